// The numbers of the table window's text written straight into one growing
// buffer: the time as FormatFixed (6 decimals, trimmed) writes it and the
// quantity values as FormatNumber writes them, character for character,
// without a string per cell. Common values take a short path; the rest
// (near a rounding tie, very large or small, infinite) go through the
// formatting functions themselves.
#pragma once

#include <complex>
#include <cstddef>
#include <cstring>
#include <string>

struct SDataRec;

// Text appended at the end of a string through a pointer, the string grown
// in large steps and cut to the written length by Finish.
class CTextSink {
public:
    explicit CTextSink(std::string& out, std::size_t expected = 0);
    ~CTextSink() { Finish(); }
    CTextSink(const CTextSink&) = delete;
    CTextSink& operator=(const CTextSink&) = delete;

    // Room for at least n more characters at Pos().
    void Reserve(std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - pos_) < n)
            Grow(n);
    }
    char* Pos() const { return pos_; }
    // Characters of the string up to Pos().
    std::size_t Size() const { return static_cast<std::size_t>(pos_ - out_.data()); }
    // The characters up to p (within the reserved room) are written.
    void Advance(char* p) { pos_ = p; }
    void Put(char c)
    {
        Reserve(1);
        *pos_++ = c;
    }
    void Put(const char* text, std::size_t n)
    {
        Reserve(n);
        std::memcpy(pos_, text, n);
        pos_ += n;
    }
    void Put(const std::string& text) { Put(text.data(), text.size()); }
    // Cuts the string to what was written; nothing more may be written.
    void Finish();

private:
    void Grow(std::size_t n);

    std::string& out_;
    char* pos_ = nullptr;
    char* end_ = nullptr;
    bool finished_ = false;
};

// Writes FormatNumber(v, digits) to the sink.
void PutNumberText(CTextSink& sink, double v, int digits);
// Writes FormatFixed(t, 6, true) to the sink.
void PutTimeText(CTextSink& sink, double t);

