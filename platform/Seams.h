// The small interfaces through which the model reaches the desktop: message
// boxes, the wait cursor, the clock, the clipboard and the GUI thread.
// The application installs Qt implementations (platform/qt); tests install
// recorders and fakes. With nothing installed, quiet defaults answer: boxes
// are not shown (OK, No), the clock is the system's local time, the
// clipboard is a string in memory, posted tasks wait for RunPostedTasks().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Results of a message box, as the boxes return them.
enum : int { ID_OK = 1, ID_CANCEL = 2, ID_YES = 6, ID_NO = 7 };

enum class MessageKind { Warning, Question, Info };

class IMessages {
public:
    virtual ~IMessages() = default;
    // The short alert beep that goes before every box.
    virtual void Beep() = 0;
    // A modal box: Warning has OK and the exclamation icon, Question has Yes
    // and No and the question icon, Info has OK and no icon.
    virtual int Show(MessageKind kind, const std::string& caption, const std::string& text) = 0;
};

struct SLocalDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

class IClock {
public:
    virtual ~IClock() = default;
    virtual SLocalDateTime Now() = 0;
};

class IWaitCursor {
public:
    virtual ~IWaitCursor() = default;
    virtual void Begin() = 0; // show the hour-glass, remembering what was shown
    virtual void End() = 0;   // restore what Begin found
};

class IClipboard {
public:
    virtual ~IClipboard() = default;
    // The whole plain text.
    virtual std::string GetText() = 0;
    // The first bytes of the plain text as GetText gives them, at most
    // maxBytes of them. Implementations that can read a part of the text
    // read no more of it than that (a probe of a clipboard that holds
    // megabytes); this default reads the whole text.
    virtual std::string GetTextPrefix(std::size_t maxBytes);
    // The text is handed over: a caller that has no further use for it
    // moves it in, so that a text of many megabytes is not copied again.
    virtual void SetText(std::string text) = 0;
    // Grows whenever the clipboard's content changes (ours or another program's).
    virtual std::uint64_t ChangeCount() = 0;
};

// Runs work on the GUI thread from any thread, without waiting for it.
class IGuiDispatcher {
public:
    virtual ~IGuiDispatcher() = default;
    virtual void Post(std::function<void()> task) = 0;
};

// The installed implementations; passing null restores the default.
IMessages& Messages();
void SetMessages(IMessages* impl);
IClock& Clock();
void SetClock(IClock* impl);
IWaitCursor& WaitCursor();
void SetWaitCursor(IWaitCursor* impl);
IClipboard& Clipboard();
void SetClipboard(IClipboard* impl);
IGuiDispatcher& GuiDispatcher();
void SetGuiDispatcher(IGuiDispatcher* impl);

// Runs the tasks posted to the default dispatcher (tests; the Qt dispatcher
// runs them from its event loop). Returns how many ran.
int RunPostedTasks();
