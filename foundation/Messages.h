// Message boxes (each after the alert beep) and small utilities.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>

// Texts from outside (files, the clipboard) put into a message or a window
// caption are shortened: a quoted value to kQuotedValueMax characters, a
// caption to kCaptionMax, with an ellipsis after what was cut. Characters
// are UTF-8 sequences where the text is UTF-8, else single bytes; a cut
// never splits one.
inline constexpr std::size_t kQuotedValueMax = 100;
inline constexpr std::size_t kCaptionMax = 100;
// The text itself when it has at most maxChars characters; else its first
// maxChars characters and "\u2026" ("..." when the kept part is not UTF-8).
// Costs what the kept part costs, whatever the length of the text.
std::string ShortenText(const std::string& text, std::size_t maxChars);
// ShortenText(value, kQuotedValueMax): a bad value as an error quotes it.
std::string QuotedValue(const std::string& value);
// A NUL byte as a message shows it where a NUL itself would end the text
// (an exception's text is a C string) and cut the message short.
inline constexpr char kNulShown[] = "\\0";
// The text with every NUL byte shown as kNulShown.
std::string ShowNuls(const std::string& text);
// The part of text around the byte at `at` (at most `chars` characters
// before it, the byte itself and at most `chars` after it), with an ellipsis
// ("\u2026", "..." when the part is not UTF-8) where it was cut, and its NUL
// bytes shown (ShowNuls). The whole text, shortened, for an `at` past its
// end.
std::string ExcerptAround(const std::string& text, std::size_t at, std::size_t chars);
// ShortenText(text, kCaptionMax): a name or text that becomes a caption.
std::string CaptionText(const std::string& text);

// A path as a message shows it: whole, in lines of at most kPathLineMax
// characters broken after a folder separator ('/'); a name longer than a
// line has a line of its own, and only one longer than any file name
// (kPathNameMax) is broken inside. A path of more than kPathShownMax
// characters (no screen shows it: a hostile entry) is first shortened in
// the middle: the start of the path, "\u2026" ("..." when the path is not
// UTF-8), then the last component with its '/' (its end, when it alone is
// longer than what is shown).
inline constexpr std::size_t kPathLineMax = 100;
inline constexpr std::size_t kPathNameMax = 255;
inline constexpr std::size_t kPathShownMax = 1000;
std::string PathForMessage(const std::string& path);

// The system's text for an error number, worded as the C library words it
// in English whatever the locale: "Permission denied", "No space left on
// device", "File too large", "Read-only file system", "Is a directory",
// "Too many levels of symbolic links", "File name too long", ...
std::string SystemErrorText(int errorNumber);

// A failure with a file, as every box that reports one words it: head (the
// program's own text, "Error saving file:"), the path (PathForMessage) on
// the next line, then the reason on a line of its own when there is one.
std::string FileFailureText(const std::string& head, const std::string& path, const std::string& reason);

// Why an exception was raised, as a message words it: the system's text for
// running out of memory ("Cannot allocate memory") for std::bad_alloc, the
// exception's own text for any other std::exception, else "Unknown error".
std::string ExceptionReason(const std::exception_ptr& e);

// An exception that ended a command, told the user: a warning under the
// command's name saying "<command> failed:" and, on the next line, the
// reason (ExceptionReason). Without a name the caption is empty and the text
// the reason alone. Never raises: when even the box cannot be made (memory
// is short still), the report goes to the standard error stream.
void ReportCommandFailure(const std::string& command, const std::exception_ptr& e) noexcept;

void BeepAlert();
int WarningBox(const std::string& caption, const std::string& text);
void ShowWarning(const std::string& caption, const std::string& text);
bool AskYesNo(const std::string& caption, const std::string& text);
int InfoBox(const std::string& caption, const std::string& text);

// Where ReportDriverError gets the driver's text for a code (the driver
// binding installs it). With none installed, or one that throws, the text is
// "Unknown error".
using DriverErrorTextProvider = std::function<std::string(int code)>;
void SetDriverErrorTextProvider(DriverErrorTextProvider provider);

// True and nothing shown for the driver's success code 0x2000002
// (PVQ_SUCCESS of driver/PvqDriver.h); else a warning with the driver's text
// under `caption`, and false.
bool ReportDriverError(const std::string& caption, int code);

// Shows the hour-glass cursor while it lives.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// The local date and time, "2024/01/04 09:05:07".
std::string NowText();
void GetLocalDateTime(int* year, int* month, int* day, int* hour, int* minute, int* second);

// The colour dialogs' sixteen custom colours, shared by every colour dialog
// of the program and kept in the preferences: comma text of "ColorA=RRGGBB"
// to "ColorP=..." entries, each six hex digits of the colour value 0xBBGGRR.
extern std::string g_CustomColors;
