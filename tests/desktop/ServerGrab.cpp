/*
 * Holds a grab of the X server from a separate process. GrabServer is that process's main.
 * ServerGrab starts it with kGrabServerOption and the limit, then waits for its "grabbed" line.
 * The grab ends when the child disconnects after sleeping out the limit, or when the destructor
 * kills it.
 */
#include "desktop/ServerGrab.h"

#include <QCoreApplication>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

#include "desktop/DesktopSession.h"

namespace {
constexpr char kGrabbed[] = "grabbed";
}

int GrabServer(int argc, char** argv)
{
    // Without a limit argument the grab lasts 5 s; atoi gives 0 for text that is not a number, so
    // such a grab ends at once.
    const int limit = argc > 2 ? std::atoi(argv[2]) : 5;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_grab_server(c);
    // A reply to a later request: the grab is in force.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::printf("%s\n", kGrabbed);
    std::fflush(stdout);
    sleep(static_cast<unsigned>(limit));
    xcb_disconnect(c);
    return 0;
}

ServerGrab::ServerGrab(int limitSeconds)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QCoreApplication::applicationFilePath(), {kGrabServerOption, QString::number(limitSeconds)});
    if (!process_.waitForStarted(kDesktopWaitMs)) {
        error_ = "the grabbing client did not start";
        return;
    }
    QByteArray out;
    // One read may return only part of the marker, so output gathers until it contains all of it;
    // a read that times out ends the loop with holding_ false.
    while (!out.contains(kGrabbed) && process_.waitForReadyRead(kDesktopWaitMs))
        out += process_.readAllStandardOutput();
    holding_ = out.contains(kGrabbed);
    if (!holding_)
        error_ = "the grabbing client did not grab the server";
}

ServerGrab::~ServerGrab()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(10000);
}
