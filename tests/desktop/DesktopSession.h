// A desktop of the test's own: an X server (Xvfb on a free display) with a
// window manager (openbox) on it, started before the QApplication and
// stopped when the session ends. Tests that need it skip with the reason
// when either could not be started.
#pragma once

#include <sys/types.h>

#include <string>

class DesktopSession {
public:
    DesktopSession() = default;
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Starts the server and the window manager and waits until the window
    // manager has taken the screen; on success DISPLAY names the server.
    bool Start();
    // Starts the X server alone, without a window manager, and leaves
    // DISPLAY as it is (a second display for a test); with tcp it also
    // listens on TCP port 6000 + N, and with an authority file it admits
    // only the clients that show a cookie of that file.
    bool StartServer(bool tcp = false, const std::string& authFile = "");
    void Stop();

    bool Running() const { return wm_ > 0; }
    // Why Start failed.
    const std::string& Reason() const { return reason_; }
    // ":N"
    const std::string& Display() const { return display_; }

private:
    bool StartWindowManager();

    pid_t server_ = -1;
    pid_t wm_ = -1;
    std::string display_;
    std::string reason_;
};

// How long a desktop test waits for what it checks (a window mapped,
// placed, stacked; a click or an answer arrived): far longer than the X
// server, the window manager and the program take on a machine whose every
// core is busy. Only a failure waits this long.
inline constexpr int kDesktopWaitMs = 60000;

// The session of this test program (started by its main).
DesktopSession& TheDesktop();

// Fails with the session's reason when there is no desktop: the test is
// skipped, not failed.
#define SKIP_WITHOUT_DESKTOP()                                                                     \
    do {                                                                                           \
        if (!TheDesktop().Running())                                                               \
            GTEST_SKIP() << "no X server with a window manager: " << TheDesktop().Reason();       \
    } while (0)
