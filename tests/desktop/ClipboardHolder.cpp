/*
 * Runs a helper process that puts a file's bytes on the clipboard, and drives that process from
 * the test side. HoldClipboard is the helper's main. It sets the text, then polls every 10 ms and
 * prints kHeld once each time it owns the clipboard. ClipboardHolder starts this same executable
 * with kHoldClipboardOption and waits for that line. It sends SIGUSR1 to make the helper take the
 * clipboard again, and SIGSTOP or SIGCONT to freeze or resume it.
 */
#include "desktop/ClipboardHolder.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "desktop/DesktopSession.h"
#include "platform/Seams.h"
#include "platform/qt/QtSeams.h"

namespace {
constexpr char kHeld[] = "held";
// Set by SIGUSR1: take the clipboard again.
volatile std::sig_atomic_t g_takeAgain = 0;
// The handler only sets the flag; the poll timer does the work on the event loop.
void TakeAgain(int) { g_takeAgain = 1; }
} // namespace

int HoldClipboard(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::string kind = argv[2];
    std::ifstream in(argv[3], std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    QClipboard* cb = QGuiApplication::clipboard();
    // Exit code 2 when the file cannot be read or there is no clipboard.
    if (!in || !cb)
        return 2;
    const std::string text = s.str();
    if (kind == "ostrane")
        InstallQtSeams();
    auto take = [&kind, &text, cb] {
        if (kind == "ostrane")
            Clipboard().SetText(text);
        else
            cb->setText(QString::fromUtf8(text));
    };
    take();
    std::signal(SIGUSR1, TakeAgain);
    // Says so each time the clipboard has become ours.
    bool said = false;
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [cb, &said, &take] {
        if (g_takeAgain) {
            g_takeAgain = 0;
            // Clearing the flag lets the new ownership be reported again, so Take's AwaitHeld sees
            // a fresh line.
            said = false;
            take();
        }
        if (said || !cb->ownsClipboard())
            return;
        said = true;
        std::printf("%s\n", kHeld);
        std::fflush(stdout);
    });
    poll->start(10);
    return QApplication::exec();
}

ClipboardHolder::ClipboardHolder(const std::string& kind, const std::string& file, const std::string& display)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{kHoldClipboardOption, QString::fromStdString(kind), QString::fromStdString(file)};
    if (!display.empty())
        args << "-display" << QString::fromStdString(display);
    process_.start(QCoreApplication::applicationFilePath(), args);
    if (!process_.waitForStarted(kDesktopWaitMs)) {
        error_ = "the holder did not start";
        return;
    }
    holding_ = AwaitHeld();
    if (!holding_)
        error_ = "the holder did not take the clipboard";
}

bool ClipboardHolder::AwaitHeld()
{
    QByteArray out;
    // Output is accumulated because the line may arrive split. The loop stops at the first wait of
    // kDesktopWaitMs that brings nothing.
    while (!out.contains(kHeld) && process_.waitForReadyRead(kDesktopWaitMs))
        out += process_.readAllStandardOutput();
    return out.contains(kHeld);
}

bool ClipboardHolder::Take()
{
    if (process_.state() != QProcess::Running)
        return false;
    kill(static_cast<pid_t>(process_.processId()), SIGUSR1);
    return holding_ = AwaitHeld();
}

void ClipboardHolder::Pause(bool paused)
{
    if (process_.state() == QProcess::Running)
        kill(static_cast<pid_t>(process_.processId()), paused ? SIGSTOP : SIGCONT);
}

ClipboardHolder::~ClipboardHolder()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    Pause(false);
    process_.kill();
    process_.waitForFinished(10000);
}
