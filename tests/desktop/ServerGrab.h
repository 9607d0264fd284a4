// Another client holding a grab of the X server: while it holds it, the
// server serves no other client (their requests, and the greeting of a new
// connection, wait). This test program started again with --grab-server.
// The grab ends when the holder is ended, and after a limit in any case, so
// that a test whose code waits for the server fails instead of hanging.
#pragma once

#include <QProcess>
#include <string>

inline constexpr char kGrabServerOption[] = "--grab-server";

// The holder's main: argv[2] is the limit in seconds.
int GrabServer(int argc, char** argv);

class ServerGrab {
public:
    explicit ServerGrab(int limitSeconds);
    ~ServerGrab();
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

    // True once the grab is in force.
    bool Holding() const { return holding_; }
    const std::string& Error() const { return error_; }

private:
    QProcess process_;
    bool holding_ = false;
    std::string error_;
};
