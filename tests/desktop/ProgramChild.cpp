/*
 * Runs the program in a child process and drives it from the parent test. RunProgram is the
 * child's main. It sets up the Qt application, paint threads, Qt seams and shared globals in that
 * order, opens the main and control windows, then follows the mode in argv[2], answering on stdout
 * one line at a time and listening on stdin. ProgramChild is the parent's side: it starts this
 * same executable with kProgramOption, the mode and Qt's arguments, reads the child's lines and
 * writes lines to it, and kills the child if it is still running when destroyed.
 */
#include "desktop/ProgramChild.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/ControlWindow.h"
#include "app/MainWindow.h"
#include "common/Recorders.h"
#include "common/SpinUntil.h"
#include "desktop/DesktopSession.h"
#include "document/Settings.h"
#include "platform/Seams.h"
#include "platform/qt/PaintThreads.h"
#include "platform/qt/QtSeams.h"

namespace {
// Each line is flushed at once: stdout is a pipe to the parent, so stdio would otherwise buffer
// it, and the parent waits for the line before going on.
void Say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}
} // namespace

int RunProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    StartPaintThreads();
    // An empty or unknown mode matches no branch below, so the windows open and the child returns
    // at once.
    const std::string mode = argc > 2 ? argv[2] : "";
    // Closing the main window must not quit the application; the child ends only by returning from
    // here.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallQtSeams();
    // The clipboard's owner took it before this process started: the first
    // change this process hears of is the answer of the control window's
    // check.
    const std::uint64_t beforeTheCheck = Clipboard().ChangeCount();
    // A box would wait for a click nobody makes.
    MessageRecorder messages;
    // Paired with ExitSharedGlobals below; the form lives in the inner scope so its windows are
    // destroyed before the globals are torn down.
    InitSharedGlobals();
    {
        TMainForm form;
        form.show();
        form.FileNew();
        TViewControlForm* control = form.ControlWindow();
        control->show();
        // Handles the events queued by the shows above before any mode waits on the windows.
        QApplication::processEvents();
        if (mode == "paste-check") {
            // The control window checks on its own, as it does for the user;
            // once the check has its answer, the action shows it.
            SpinUntil([&] { return control->PasteDataAction->isEnabled() || Clipboard().ChangeCount() > beforeTheCheck; },
                      kDesktopWaitMs);
            // The state is read once more after the wait, whichever way it ended, so the reply
            // reflects the check's answer.
            control->UpdateActions();
            Say(control->PasteDataAction->isEnabled() ? "paste enabled" : "paste disabled");
        } else if (mode == "exit") {
            Say("ready");
            std::string line;
            // Blocks here until the parent writes a line; no Qt events are processed meanwhile.
            std::getline(std::cin, line);
            // Another program takes the clipboard meanwhile: the check
            // has an owner to ask.
            const std::uint64_t seen = Clipboard().ChangeCount();
            // The count is taken after the parent's line, so only a change after it ends the wait,
            // or kDesktopWaitMs passes.
            SpinUntil([&] { return Clipboard().ChangeCount() > seen; }, kDesktopWaitMs);
            control->UpdateActions();
            // With a condition that is never true, the call lasts its full 300 ms: the moment
            // before the window closes.
            SpinUntil([] { return false; }, 300);
            form.close();
        } else if (mode == "follow") {
            Say("ready");
            bool quit = false;
            // Watches descriptor 0, the parent's pipe, so input is read from within the event loop
            // instead of blocking it.
            QSocketNotifier input(0, QSocketNotifier::Read);
            std::string pending;
            QObject::connect(&input, &QSocketNotifier::activated, [&] {
                char buf[256];
                const ssize_t n = read(0, buf, sizeof buf);
                // Zero means the parent closed its end and negative means the read failed; either
                // ends the loop.
                if (n <= 0) {
                    quit = true;
                    return;
                }
                // One read may hold part of a line or several lines, so bytes gather here and each
                // full line is handled and erased. For example, reads of "cou" and then
                // "nt\nquit\n" handle "count", then "quit".
                pending.append(buf, static_cast<std::size_t>(n));
                for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                    const std::string line = pending.substr(0, end);
                    if (line == "count") {
                        // The check the control window's timer makes.
                        control->UpdateActions();
                        // For example "changes 3", taken after UpdateActions has made its check.
                        Say(("changes " + std::to_string(Clipboard().ChangeCount())).c_str());
                    } else if (line == "quit") {
                        quit = true;
                    }
                }
            });
            // Sleeps until some event arrives; quit is set only inside the notifier's slot.
            while (!quit)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            form.close();
        }
    }
    ExitSharedGlobals();
    return 0;
}

ProgramChild::ProgramChild(const std::string& mode, const QStringList& qtArgs, const QProcessEnvironment& env)
{
    // The child's stderr goes straight to the test's own, while its stdout is kept for ReadLine.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setProcessEnvironment(env);
    // Qt's arguments follow the mode, so in the child argv[1] is kProgramOption and argv[2] the
    // mode.
    process_.start(QCoreApplication::applicationFilePath(),
                   QStringList{kProgramOption, QString::fromStdString(mode)} + qtArgs);
    // If the child does not start, ReadLine returns empty and WaitForEnd returns true at once.
    process_.waitForStarted(kDesktopWaitMs);
}

ProgramChild::~ProgramChild()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // A child still running is killed rather than asked to quit, then waited on for up to 10 s.
    process_.kill();
    process_.waitForFinished(10000);
}

std::string ProgramChild::ReadLine(int ms)
{
    QElapsedTimer t;
    t.start();
    // Waits in slices of what is left of ms, and at least 1 ms, since -1 would mean no time-out.
    // It stops once a full line is buffered, the time is spent or the child has ended.
    while (!process_.canReadLine() && t.elapsed() < ms && process_.state() != QProcess::NotRunning)
        process_.waitForReadyRead(static_cast<int>(std::max<qint64>(ms - t.elapsed(), 1)));
    if (!process_.canReadLine())
        return {};
    // trimmed drops the line end along with any surrounding white space.
    return process_.readLine().trimmed().toStdString();
}

void ProgramChild::Say(const std::string& line)
{
    process_.write(QByteArray::fromStdString(line + "\n"));
    process_.waitForBytesWritten(1000);
}

bool ProgramChild::WaitForEnd(int ms)
{
    // True at once for a child that has already ended; otherwise waits up to ms.
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(ms);
}
