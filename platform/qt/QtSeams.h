// The Qt side of the desktop seams: message boxes, the beep, the wait
// cursor, the clock, the clipboard and the GUI-thread dispatcher.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Seams.h"
#include "platform/qt/X11Clipboard.h"

class QMessageBox;
class QWidget;

// Our 8-bit strings to Qt and back: UTF-8, and bytes that are not valid
// UTF-8 taken as Latin-1.
QString QStringFromBytes(const std::string& bytes);
std::string BytesFromQString(const QString& text);

// Message boxes with QMessageBox. Warning: OK and the warning icon;
// Question: Yes and No with the question icon, where Esc and closing the
// box answer No; Info: OK without an icon. The text is shown as plain text.
class QtMessages final : public IMessages {
public:
    void Beep() override;
    int Show(MessageKind kind, const std::string& caption, const std::string& text) override;

    // The box Show runs, unshown (tests look at it).
    static std::unique_ptr<QMessageBox> MakeBox(MessageKind kind, const std::string& caption,
                                                const std::string& text, QWidget* parent);
    // Show's result for the button the box returned from exec().
    static int ResultOf(MessageKind kind, int execResult);
};

// The hour-glass as Qt's application override cursor. Nested Begin/End
// pairs restore in order; an End without its Begin does nothing.
class QtWaitCursor final : public IWaitCursor {
public:
    void Begin() override;
    void End() override;

private:
    int depth_ = 0;
};

// The local date and time from QDateTime.
class QtClock final : public IClock {
public:
    SLocalDateTime Now() override;
};

// The system clipboard's plain text. The change count grows with every
// change that QClipboard reports and with every SetText.
//
// A text of ASCII characters only (data-set texts, tables) is put on the
// clipboard as the bytes it is handed, not copied into a QString: Qt makes
// its own forms of it only when a program asks for them. Reading it back
// from this program takes those bytes as they are; GetTextPrefix reads only
// the bytes asked for.
//
// Another program's text on X is not fetched whole for GetTextPrefix, and
// the GUI thread does not wait for that program: a thread of its own asks
// the display the program shows on for the first bytes only
// (X11Clipboard.h). Until they have come, GetTextPrefix gives an empty
// text; when they come, the change count grows (so the paste check looks
// again) and GetTextPrefix gives them until the clipboard changes. One
// question is open at a time: a change drops the open one (it is cancelled
// and its answer never used) and the new owner is asked as soon as it has
// ended.
class QtClipboard final : public QObject, public IClipboard {
    Q_OBJECT
public:
    explicit QtClipboard(QObject* parent = nullptr);
    // Cancels the question still open and never waits for it: its thread
    // ends on its own and no longer reaches this object.
    ~QtClipboard() override;
    std::string GetText() override;
    std::string GetTextPrefix(std::size_t maxBytes) override;
    void SetText(std::string text) override;
    std::uint64_t ChangeCount() override;

private:
    struct Link;

    void Changed();
    std::string PeekedStart(std::size_t maxBytes);
    void Drop();
    void Ask(std::size_t maxBytes);
    const X11Server* Server();
    void Answered(std::uint64_t id, std::string bytes);
    void Ended(std::uint64_t id, std::string bytes);

    std::atomic<std::uint64_t> changes_{0};
    std::uint64_t content_ = 0; // grows with the clipboard's own changes only

    // The start of another X client's text, for the content it was asked
    // for (GUI thread only; a peek thread hands its answer over through
    // the event loop).
    struct Peek {
        std::uint64_t content = 0;
        std::size_t maxBytes = 0;
        bool valid = false;
        std::string bytes;
    };
    Peek peek_;
    // The question whose thread has not ended, if any: for the current
    // content, or dropped (cancelled) by a change or a longer question.
    struct Question {
        std::uint64_t id = 0;
        std::uint64_t content = 0;
        std::size_t maxBytes = 0;
        bool dropped = false;
        bool answered = false;
        std::shared_ptr<Link> link; // shared with its thread
    };
    std::optional<Question> open_;
    // The bytes to ask for once the open question has ended (0: none).
    std::size_t wanted_ = 0;
    std::uint64_t lastQuestion_ = 0;
    // The X server Qt shows on, found at the first question.
    std::optional<X11Server> server_;
    bool serverLooked_ = false;
};

// Queues tasks to the GUI thread's event loop (safe from any thread). An
// exception escaping a task is shown in a warning box; it never reaches Qt.
// Tasks posted when no application exists are dropped.
class QtGuiDispatcher final : public IGuiDispatcher {
public:
    void Post(std::function<void()> task) override;
};

// Installs the Qt implementations of every seam; call once after the
// QApplication is made. When the application goes away the seams return to
// their defaults. A later call installs the same implementations again.
void InstallQtSeams();
