#include "desktop/DesktopSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Far longer than the server and the window manager take to start on a
// machine whose every core is busy.
constexpr auto kStartTimeout = std::chrono::seconds(60);

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string file = dirs.substr(start, end - start) + "/" + program;
        if (access(file.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Starts argv[0] with its output discarded; the child dies with this
// process. keepFd stays open in the child.
pid_t Spawn(const std::vector<std::string>& args, int keepFd = -1)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(127);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (null > 2 && null != keepFd)
            close(null);
    }
    execvp(argv[0], argv.data());
    _exit(127);
}

bool Alive(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

void End(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = -1;
}

// Whether a window manager has announced itself on the display's first
// screen (the EWMH check window on the root).
bool WindowManagerUp(xcb_connection_t* c)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return false;
    xcb_get_property_reply_t* prop = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool up = prop && xcb_get_property_value_length(prop) == 4;
    free(prop);
    free(atom);
    return up;
}

// Whether the window manager manages windows. Openbox announces itself
// before it has gone through its start (configuration, theme), and a
// window mapped meanwhile is never managed: it stays unmapped (under load
// the program's first windows met this). A window of ours is asked to be
// mapped until the window manager frames it (gives it a parent of its own).
bool WindowManagerManages(xcb_connection_t* c, Clock::time_point deadline)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    bool framed = false;
    for (int poll = 0; !framed && Clock::now() < deadline && !xcb_connection_has_error(c); ++poll) {
        if (poll % 5 == 0) {
            xcb_map_window(c, probe);
            xcb_flush(c);
        }
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, probe), nullptr);
        framed = tree && tree->parent != screen->root;
        free(tree);
        if (!framed)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    return framed;
}

} // namespace

DesktopSession::~DesktopSession() { Stop(); }

bool DesktopSession::Start()
{
    if (Running())
        return true;
    if (!StartServer() || !StartWindowManager()) {
        Stop();
        return false;
    }
    setenv("DISPLAY", display_.c_str(), 1);
    return true;
}

bool DesktopSession::StartServer(bool tcp, const std::string& authFile)
{
    if (!OnPath("Xvfb")) {
        reason_ = "Xvfb is not installed";
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        reason_ = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // The server picks a free display and writes its number to the pipe
    // once it accepts connections.
    std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24",
                                  tcp ? "-listen" : "-nolisten", "tcp", "-noreset"};
    if (!authFile.empty())
        args.insert(args.end(), {"-auth", authFile});
    server_ = Spawn(args, fds[1]);
    close(fds[1]);
    std::string number;
    const auto deadline = Clock::now() + kStartTimeout;
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    if (number.empty() || !Alive(server_)) {
        reason_ = "Xvfb did not start";
        return false;
    }
    display_ = ":" + number;
    return true;
}

bool DesktopSession::StartWindowManager()
{
    if (!OnPath("openbox")) {
        reason_ = "openbox is not installed";
        return false;
    }
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        reason_ = "cannot connect to the X server " + display_;
        return false;
    }
    setenv("DISPLAY", display_.c_str(), 1);
    wm_ = Spawn({"openbox", "--sm-disable"});
    bool up = false;
    const auto deadline = Clock::now() + kStartTimeout;
    while (Clock::now() < deadline && Alive(wm_)) {
        if ((up = WindowManagerUp(c)))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    up = up && WindowManagerManages(c, deadline);
    xcb_disconnect(c);
    if (!up) {
        End(wm_);
        reason_ = "openbox did not start on " + display_;
        return false;
    }
    return true;
}

void DesktopSession::Stop()
{
    End(wm_);
    End(server_);
}

DesktopSession& TheDesktop()
{
    static DesktopSession session;
    return session;
}
