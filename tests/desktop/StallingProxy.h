// A display of the test's own in front of the desktop's X server: the
// clients that connect to it are passed through to the server until the
// proxy is told to stall, and those that connect afterwards are held at a
// chosen step: their greeting is never answered, or nothing the server
// sends after the greeting reaches them. A held client is let go (its
// connection closed) after a limit, so that a test whose code waits for it
// fails instead of hanging. It passes bytes only, never descriptors (a Qt
// client is told not to use shared-memory images: QT_XCB_NO_MITSHM).
#pragma once

#include <atomic>
#include <string>
#include <thread>

class StallingProxy {
public:
    enum class Hold { Greeting, AfterGreeting };

    // Passes through to the X server of the display `server` (":N").
    StallingProxy(const std::string& server, int limitSeconds);
    ~StallingProxy();
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;

    bool Running() const { return listener_ >= 0; }
    const std::string& Error() const { return error_; }
    // ":M", the display the clients connect to.
    const std::string& Display() const { return display_; }

    // The clients that connect from now on are held at that step.
    void StallFromNowOn(Hold hold) { hold_ = static_cast<int>(hold); }

private:
    void Run();

    int serverNumber_ = -1;
    int limitSeconds_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::atomic<int> hold_{-1};
    std::string display_;
    std::string error_;
    std::thread thread_;
};
