// Recorders and fakes of the platform seams for tests.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Seams.h"

// Keeps every box shown as (kind, caption, text) and answers questions from
// a script (No when the script is empty). Installs itself while it lives.
class MessageRecorder : public IMessages {
public:
    struct Entry {
        MessageKind kind;
        std::string caption;
        std::string text;
    };

    MessageRecorder() { SetMessages(this); }
    ~MessageRecorder() override { SetMessages(nullptr); }

    void Beep() override
    {
        std::lock_guard lock(mutex_);
        ++beeps;
    }
    int Show(MessageKind kind, const std::string& caption, const std::string& text) override
    {
        std::lock_guard lock(mutex_);
        entries.push_back({kind, caption, text});
        if (kind != MessageKind::Question)
            return ID_OK;
        if (answers.empty())
            return ID_NO;
        const bool yes = answers.front();
        answers.pop_front();
        return yes ? ID_YES : ID_NO;
    }
    // Answers for the next questions, in order.
    void Answer(bool yes) { answers.push_back(yes); }
    std::size_t Count() const { return entries.size(); }
    const Entry& Last() const { return entries.back(); }

    std::vector<Entry> entries;
    std::deque<bool> answers;
    int beeps = 0;

private:
    std::mutex mutex_;
};

// A clock that says what the test tells it. Installs itself while it lives.
class FakeClock : public IClock {
public:
    explicit FakeClock(SLocalDateTime t = {2024, 1, 4, 9, 5, 7, 0}) : now(t) { SetClock(this); }
    ~FakeClock() override { SetClock(nullptr); }
    SLocalDateTime Now() override { return now; }
    SLocalDateTime now;
};

// Counts Begin/End of the wait cursor. Installs itself while it lives.
class WaitCursorRecorder : public IWaitCursor {
public:
    WaitCursorRecorder() { SetWaitCursor(this); }
    ~WaitCursorRecorder() override { SetWaitCursor(nullptr); }
    void Begin() override { ++depth, ++begins; }
    void End() override { --depth; }
    int depth = 0;
    int begins = 0;
};

// Switches LC_NUMERIC to a comma-decimal locale while it lives; ok() tells
// whether one was available (make test generates de_DE.UTF-8).
class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    bool ok() const { return ok_; }

private:
    std::string previous_;
    bool ok_ = false;
};
