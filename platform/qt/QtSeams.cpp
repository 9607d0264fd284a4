#include "platform/qt/QtSeams.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QMimeData>
#include <QPointer>
#include <QSpacerItem>
#include <QStyle>
#include <QStringDecoder>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "foundation/Messages.h"

QString QStringFromBytes(const std::string& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!decoder.hasError())
        return text;
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string BytesFromQString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// ---- message boxes

namespace {

// A window system cuts a title that is wider than its title bar leaves
// room for, and shows the program's name for an empty one. The box is made
// at least as wide as its title in a bold title font, with room for the
// title bar's icon, its buttons and their gaps (five title bars' height).
void KeepTitleWhole(QMessageBox* box)
{
    QString title = box->windowTitle();
    if (title.isEmpty())
        title = QGuiApplication::applicationDisplayName();
    QFont font = QApplication::font();
    font.setBold(true);
    const int room = 5 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
    const int width = QFontMetrics(font).horizontalAdvance(title) + room;
    // The box sizes itself from its layout when shown: a spacer as wide as
    // the title across its last row (the buttons') sets its least width.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      std::max(grid->rowCount() - 1, 0), 0, 1, grid->columnCount());
}

} // namespace

void QtMessages::Beep() { QApplication::beep(); }

std::unique_ptr<QMessageBox> QtMessages::MakeBox(MessageKind kind, const std::string& caption,
                                                 const std::string& text, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(QStringFromBytes(caption));
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringFromBytes(text));
    box->setWindowModality(Qt::ApplicationModal);
    switch (kind) {
    case MessageKind::Warning:
        box->setIcon(QMessageBox::Warning);
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
        break;
    case MessageKind::Question:
        box->setIcon(QMessageBox::Question);
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::No);
        break;
    case MessageKind::Info:
        box->setIcon(QMessageBox::NoIcon);
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
        break;
    }
    KeepTitleWhole(box.get());
    return box;
}

int QtMessages::ResultOf(MessageKind kind, int execResult)
{
    if (kind == MessageKind::Question)
        return execResult == QMessageBox::Yes ? ID_YES : ID_NO;
    return ID_OK;
}

int QtMessages::Show(MessageKind kind, const std::string& caption, const std::string& text)
{
    QPointer<QWidget> owner = QApplication::activeWindow();
    const std::unique_ptr<QMessageBox> box = MakeBox(kind, caption, text, owner.data());
    return ResultOf(kind, box->exec());
}

// ---- wait cursor

void QtWaitCursor::Begin()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++depth_;
}

void QtWaitCursor::End()
{
    if (depth_ == 0)
        return;
    --depth_;
    QGuiApplication::restoreOverrideCursor();
}

// ---- clock

SLocalDateTime QtClock::Now()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
}

// ---- clipboard

namespace {

const QString kTextPlain = QStringLiteral("text/plain");
// As long as Qt waits for another client's clipboard.
constexpr int kPeekTimeoutMs = 5000;

// Whether every byte is below 0x80; 64 bytes (eight words) at a time.
bool IsAscii(const std::string& text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    std::uint64_t any = 0;
    for (; end - p >= 64; p += 64) {
        std::uint64_t w[8];
        std::memcpy(w, p, sizeof w);
        any |= w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7];
        if (any & 0x8080808080808080ull)
            return false;
    }
    for (; p != end; ++p)
        any |= static_cast<unsigned char>(*p);
    return (any & 0x8080808080808080ull) == 0;
}

// Plain text held as the ASCII bytes it was given. For ASCII, the UTF-8
// bytes and the Latin-1 reading are the text itself, so Qt's text/plain
// forms are made from the bytes only when they are asked for.
class TAsciiTextMime final : public QMimeData {
public:
    explicit TAsciiTextMime(std::string bytes) : bytes_(std::move(bytes)) {}
    const std::string& Bytes() const { return bytes_; }
    bool hasFormat(const QString& mimeType) const override { return mimeType == kTextPlain; }
    QStringList formats() const override { return {kTextPlain}; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType != kTextPlain)
            return {};
        const auto size = static_cast<qsizetype>(bytes_.size());
        if (type.id() == QMetaType::QString)
            return QString::fromLatin1(bytes_.data(), size);
        return QByteArray(bytes_.data(), size);
    }

private:
    std::string bytes_;
};

const TAsciiTextMime* OwnAsciiText(const QClipboard* cb)
{
    return dynamic_cast<const TAsciiTextMime*>(cb->mimeData(QClipboard::Clipboard));
}

// Whether the clipboard holds another X client's text, which the paste
// check asks the X server for itself.
bool AnotherXClientsText(const QClipboard* cb)
{
    return cb && !cb->ownsClipboard() && X11ClipboardPeekBuiltIn() &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

// What a question's thread shares with the clipboard: its cancel, and the
// clipboard to hand its answer to while that still exists. The thread is
// never waited for; the clipboard lets go of it when it goes.
struct QtClipboard::Link {
    explicit Link(QtClipboard* owner) : clipboard(owner) {}

    // Runs task on the clipboard's thread, unless the clipboard has gone
    // first (by then or before the task runs).
    template <class Task>
    void Post(Task task)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (clipboard)
            QMetaObject::invokeMethod(
                clipboard, [c = clipboard, task = std::move(task)]() mutable { task(*c); }, Qt::QueuedConnection);
    }
    void Forget()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        clipboard = nullptr;
    }

    X11PeekCancel cancel;
    std::mutex mutex;
    QtClipboard* clipboard;
};

QtClipboard::QtClipboard(QObject* parent) : QObject(parent)
{
    if (QClipboard* cb = QGuiApplication::clipboard())
        connect(cb, &QClipboard::dataChanged, this, [this] { Changed(); });
}

QtClipboard::~QtClipboard()
{
    // Every step of a question ends at its cancel or its deadline, but
    // reading a file may still hold its thread: nothing waits for it.
    if (open_) {
        open_->link->Forget();
        open_->link->cancel.Cancel();
    }
}

void QtClipboard::Drop()
{
    if (!open_ || open_->dropped)
        return;
    open_->dropped = true;
    open_->link->cancel.Cancel();
}

void QtClipboard::Changed()
{
    ++content_;
    ++changes_;
    // The owner asked is no longer the owner: its answer, whenever it
    // comes, is of no use, and the new owner is asked once the question
    // has ended (at once, as it is cancelled).
    if (open_ && !open_->dropped) {
        wanted_ = std::max(wanted_, open_->maxBytes);
        Drop();
    }
}

std::string QtClipboard::GetText()
{
    const QClipboard* cb = QGuiApplication::clipboard();
    if (!cb)
        return {};
    if (const TAsciiTextMime* own = OwnAsciiText(cb))
        return own->Bytes();
    return BytesFromQString(cb->text(QClipboard::Clipboard));
}

std::string QtClipboard::GetTextPrefix(std::size_t maxBytes)
{
    const QClipboard* cb = QGuiApplication::clipboard();
    if (!cb)
        return {};
    // Through Qt another client's text would arrive whole (hundreds of
    // megabytes, perhaps), while the GUI waits: on X only its first bytes
    // are asked for, by a thread of their own. Asked first, as Qt's
    // clipboard contents cost a question to the X server (which may be
    // held by another client's grab) and the check needs none here.
    if (AnotherXClientsText(cb) && Server())
        return PeekedStart(maxBytes);
    if (const TAsciiTextMime* own = OwnAsciiText(cb))
        return own->Bytes().substr(0, maxBytes);
    // A text in this process: only its start is converted. Each UTF-16
    // unit gives at least one byte, and a surrogate pair is converted whole.
    const QString text = cb->text(QClipboard::Clipboard);
    auto units = static_cast<qsizetype>(std::min(static_cast<std::size_t>(text.size()), maxBytes));
    if (units > 0 && units < text.size() && text.at(units - 1).isHighSurrogate())
        ++units;
    std::string bytes = BytesFromQString(text.first(units));
    if (bytes.size() > maxBytes)
        bytes.resize(maxBytes);
    return bytes;
}

void QtClipboard::SetText(std::string text)
{
    const std::uint64_t before = changes_;
    if (QClipboard* cb = QGuiApplication::clipboard()) {
        if (IsAscii(text))
            cb->setMimeData(new TAsciiTextMime(std::move(text)), QClipboard::Clipboard);
        else
            cb->setText(QStringFromBytes(text), QClipboard::Clipboard);
    }
    // Platforms that report the change later still count it now.
    if (changes_ == before)
        Changed();
}

const X11Server* QtClipboard::Server()
{
    if (!serverLooked_) {
        serverLooked_ = true;
#if QT_CONFIG(xcb)
        if (const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            server_ = X11ServerOf(x11->connection());
#endif
    }
    return server_ ? &*server_ : nullptr;
}

std::string QtClipboard::PeekedStart(std::size_t maxBytes)
{
    if (peek_.valid && peek_.content == content_ && peek_.maxBytes >= maxBytes)
        return peek_.bytes.substr(0, maxBytes);
    if (open_) {
        // Asked already: a change follows the answer. A question for fewer
        // bytes gives way to this one, which is asked when it has ended.
        if (!open_->dropped && !open_->answered && open_->maxBytes >= maxBytes)
            return {};
        wanted_ = std::max(wanted_, maxBytes);
        Drop();
        return {};
    }
    Ask(maxBytes);
    return {};
}

void QtClipboard::Ask(std::size_t maxBytes)
{
    const X11Server* server = Server();
    if (!server)
        return;
    Question q;
    q.id = ++lastQuestion_;
    q.content = content_;
    q.maxBytes = maxBytes;
    q.link = std::make_shared<Link>(this);
    try {
        std::thread([link = q.link, where = *server, maxBytes, id = q.id] {
            bool answered = false;
            const std::optional<std::string> start = PeekX11ClipboardText(
                where, maxBytes, kPeekTimeoutMs, &link->cancel, [&](const std::string& bytes) {
                    answered = true;
                    link->Post([id, bytes](QtClipboard& c) { c.Answered(id, bytes); });
                });
            // Nothing (no peek could be made, or it was cancelled) counts
            // as no text.
            link->Post([id, bytes = answered ? std::string() : start.value_or(std::string())](QtClipboard& c) mutable {
                c.Ended(id, std::move(bytes));
            });
        }).detach();
    } catch (const std::system_error&) {
        return; // asked again at the next check
    }
    open_ = std::move(q);
}

void QtClipboard::Answered(std::uint64_t id, std::string bytes)
{
    if (!open_ || open_->id != id || open_->answered)
        return;
    open_->answered = true;
    if (open_->dropped || open_->content != content_)
        return;
    peek_ = Peek{content_, open_->maxBytes, true, std::move(bytes)};
    ++changes_;
}

void QtClipboard::Ended(std::uint64_t id, std::string bytes)
{
    if (!open_ || open_->id != id)
        return;
    Answered(id, std::move(bytes));
    open_.reset();
    const std::size_t wanted = std::exchange(wanted_, 0);
    if (wanted > 0 && AnotherXClientsText(QGuiApplication::clipboard()))
        Ask(wanted);
}

std::uint64_t QtClipboard::ChangeCount() { return changes_; }

// ---- dispatcher

void QtGuiDispatcher::Post(std::function<void()> task)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !task)
        return;
    QMetaObject::invokeMethod(
        app,
        [task = std::move(task)] {
            try {
                task();
            } catch (const std::exception& e) {
                ShowWarning(BytesFromQString(QGuiApplication::applicationDisplayName()), e.what());
            } catch (...) {
                ShowWarning(BytesFromQString(QGuiApplication::applicationDisplayName()), "Unknown error");
            }
        },
        Qt::QueuedConnection);
}

// ---- installation

namespace {

// Owns the Qt seams for the life of the application and hands the seams
// back to their defaults when the application is destroyed.
class QtSeamsHolder final : public QObject {
public:
    explicit QtSeamsHolder(QObject* app) : QObject(app) { Install(); }
    void Install()
    {
        SetMessages(&messages);
        SetWaitCursor(&waitCursor);
        SetClock(&clock);
        SetClipboard(&clipboard);
        SetGuiDispatcher(&dispatcher);
    }
    ~QtSeamsHolder() override
    {
        if (&Messages() == &messages)
            SetMessages(nullptr);
        if (&WaitCursor() == &waitCursor)
            SetWaitCursor(nullptr);
        if (&Clock() == &clock)
            SetClock(nullptr);
        if (&Clipboard() == &clipboard)
            SetClipboard(nullptr);
        if (&GuiDispatcher() == &dispatcher)
            SetGuiDispatcher(nullptr);
    }

    QtMessages messages;
    QtWaitCursor waitCursor;
    QtClock clock;
    QtClipboard clipboard;
    QtGuiDispatcher dispatcher;
};

QPointer<QtSeamsHolder> g_holder;

} // namespace

void InstallQtSeams()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (g_holder)
        g_holder->Install();
    else
        g_holder = new QtSeamsHolder(app);
}
