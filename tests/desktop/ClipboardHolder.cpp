#include "desktop/ClipboardHolder.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/Seams.h"
#include "platform/qt/QtSeams.h"

namespace {
constexpr char kHeld[] = "held";
}

int HoldClipboard(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::string kind = argv[2];
    std::ifstream in(argv[3], std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    QClipboard* cb = QGuiApplication::clipboard();
    if (!in || !cb)
        return 2;
    if (kind == "ostrane") {
        InstallQtSeams();
        Clipboard().SetText(s.str());
    } else {
        cb->setText(QString::fromUtf8(s.str()));
    }
    // Says so once the clipboard is ours.
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [cb, poll] {
        if (!cb->ownsClipboard())
            return;
        poll->stop();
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
    if (!process_.waitForStarted(10000)) {
        error_ = "the holder did not start";
        return;
    }
    QByteArray out;
    while (!out.contains(kHeld) && process_.waitForReadyRead(30000))
        out += process_.readAllStandardOutput();
    holding_ = out.contains(kHeld);
    if (!holding_)
        error_ = "the holder did not take the clipboard";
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
