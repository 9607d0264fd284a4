#include "platform/qt/X11Clipboard.h"

#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#ifdef OST_HAVE_XCB
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/un.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

#include "platform/qt/X11Authority.h"
#endif

// What ends a peek: its caller's cancel or its deadline. Either breaks the
// peek's connection (a shutdown of its socket for reading), which wakes
// whatever the peek waits for, in xcb or in a poll of its own. The socket
// is shut down, never closed, from outside: the peek closes it itself once
// it has let go of it here, so a cancel can never reach another file that
// took its number. Once the owner has begun a transfer in chunks, which it
// expects the peek to finish (`leaving`), only the deadline breaks it.
struct X11PeekCancel::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    bool timedOut = false;
    bool leaving = false;
    bool finished = false;
    int socket = -1;

    // With the mutex held.
    void Break()
    {
        if (socket >= 0)
            shutdown(socket, SHUT_RD);
        changed.notify_all();
    }
};

X11PeekCancel::X11PeekCancel() : state_(std::make_unique<State>()) {}
X11PeekCancel::~X11PeekCancel() = default;

void X11PeekCancel::Cancel()
{
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->cancelled = true;
    if (!state_->leaving)
        state_->Break();
}

#ifdef OST_HAVE_XCB

namespace {

using SteadyClock = std::chrono::steady_clock;
using State = X11PeekCancel::State;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

struct ConnectionCloser {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

xcb_atom_t Atom(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie)
{
    const XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_intern_atom_cookie_t Intern(xcb_connection_t* c, const char* name)
{
    return xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
}

// The next event that `match` takes, or null when the connection breaks
// (the server went, or the deadline or a cancel broke it). Other events
// are dropped.
XcbPtr<xcb_generic_event_t> WaitFor(xcb_connection_t* c, const std::function<bool(const xcb_generic_event_t&)>& match)
{
    xcb_flush(c);
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        XcbPtr<xcb_generic_event_t> event(e);
        if (match(*event))
            return event;
    }
    return nullptr;
}

int TypeOf(const xcb_generic_event_t& e) { return e.response_type & 0x7f; }

std::string Latin1ToUtf8(const std::string& latin1)
{
    std::string out;
    for (const char ch : latin1) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// A write to a connection that was broken raises SIGPIPE, which would end
// the process: the thread holds it while it peeks, and drops one that came
// meanwhile.
class PipeSignalHeld {
public:
    PipeSignalHeld()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    }
    ~PipeSignalHeld()
    {
        if (sigismember(&before_, SIGPIPE) == 1)
            return;
        sigset_t pending;
        if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_{};
    sigset_t before_{};
};

// The socket of a peek, open and known to its cancel from the start to the
// end of the peek.
class PeekSocket {
public:
    PeekSocket(State& state, int family) : state_(state)
    {
        const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return;
        const std::lock_guard<std::mutex> lock(state_.mutex);
        if (state_.cancelled || state_.timedOut) {
            close(fd);
            return;
        }
        fd_ = state_.socket = fd;
    }
    ~PeekSocket()
    {
        if (fd_ < 0)
            return;
        {
            const std::lock_guard<std::mutex> lock(state_.mutex);
            state_.socket = -1;
        }
        close(fd_);
    }
    PeekSocket(const PeekSocket&) = delete;
    PeekSocket& operator=(const PeekSocket&) = delete;
    int Fd() const { return fd_; }

private:
    State& state_;
    int fd_ = -1;
};

// Connects without waiting past the deadline; a cancel's shutdown ends the
// wait of a connection under way.
bool Connect(int fd, const X11Server& server, SteadyClock::time_point deadline)
{
    if (connect(fd, reinterpret_cast<const sockaddr*>(&server.address), server.length) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLOUT, 0};
        const int n = poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        int error = 0;
        socklen_t length = sizeof error;
        return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 &&
               (p.revents & (POLLERR | POLLHUP)) == 0;
    }
}

// The authorisation the user's authority file holds for the server, looked
// up as xcb looks it up for a connection of its own: a local server (a
// socket of this host, or its loopback address) under this host's name,
// another one under its address. The reading stops at a cancel and at the
// deadline.
std::optional<X11Authorization> AuthFor(const X11Server& server, State& state)
{
    if (server.display < 0)
        return std::nullopt;
    std::uint16_t family = kX11FamilyLocal;
    const char* address = nullptr;
    std::size_t length = 0;
    switch (server.address.ss_family) {
    case AF_INET6: {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(server.address).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&in6)) {
            address = reinterpret_cast<const char*>(&in6) + 12;
            length = 4;
            if (std::memcmp(address, "\x7f\0\0\x01", 4) != 0)
                family = kX11FamilyInternet;
        } else if (!IN6_IS_ADDR_LOOPBACK(&in6)) {
            address = reinterpret_cast<const char*>(&in6);
            length = sizeof in6;
            family = kX11FamilyInternet6;
        }
        break;
    }
    case AF_INET: {
        const auto& in = reinterpret_cast<const sockaddr_in&>(server.address).sin_addr;
        if (in.s_addr != htonl(INADDR_LOOPBACK)) {
            address = reinterpret_cast<const char*>(&in);
            length = sizeof in;
            family = kX11FamilyInternet;
        }
        break;
    }
    case AF_UNIX:
        break;
    default:
        return std::nullopt;
    }
    char host[256];
    if (family == kX11FamilyLocal) {
        if (gethostname(host, sizeof host) != 0)
            return std::nullopt;
        host[sizeof host - 1] = '\0';
        address = host;
        length = std::strlen(host);
    }
    return FindX11Authorization(server.authority, family, std::string_view(address, length),
                                std::to_string(server.display), "MIT-MAGIC-COOKIE-1", [&state] {
                                    const std::lock_guard<std::mutex> lock(state.mutex);
                                    return state.cancelled || state.timedOut;
                                });
}

// Waits for the owner's next chunk of a transfer in chunks.
bool AwaitChunk(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    return WaitFor(c, [window, property](const xcb_generic_event_t& e) {
               if (TypeOf(e) != XCB_PROPERTY_NOTIFY)
                   return false;
               const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
               return p.window == window && p.atom == property && p.state == XCB_PROPERTY_NEW_VALUE;
           }) != nullptr;
}

// Lets the owner of a transfer in chunks finish it once the peek has read
// what it needs from the chunk in the property: each chunk is deleted
// unread (only its length is asked for), which asks for the next one, up
// to the empty chunk that ends the transfer. Ends early when the connection
// breaks (at the deadline).
void FinishTransfer(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    for (;;) {
        const xcb_get_property_cookie_t length =
            xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
        xcb_delete_property(c, window, property);
        const XcbPtr<xcb_get_property_reply_t> chunk(xcb_get_property_reply(c, length, nullptr));
        if (!chunk || (chunk->type != XCB_ATOM_NONE && chunk->bytes_after == 0))
            return;
        if (!AwaitChunk(c, window, property))
            return;
    }
}

// The peek itself. Nothing when the connection could not be made or broke
// (the caller tells a deadline and a cancel from other breaks).
std::optional<std::string> Peek(const X11Server& server, std::size_t maxBytes, State& state,
                                SteadyClock::time_point deadline,
                                const std::function<void(const std::string&)>& answered)
{
    const PeekSocket sock(state, server.address.ss_family);
    if (sock.Fd() < 0 || !Connect(sock.Fd(), server, deadline))
        return std::nullopt;
    std::optional<X11Authorization> auth = AuthFor(server, state);
    xcb_auth_info_t info{};
    if (auth) {
        info.namelen = static_cast<int>(auth->name.size());
        info.name = auth->name.data();
        info.datalen = static_cast<int>(auth->data.size());
        info.data = auth->data.data();
    }
    // xcb closes the descriptor it is given; the one the cancel knows stays
    // the peek's own.
    const int xcbFd = fcntl(sock.Fd(), F_DUPFD_CLOEXEC, 0);
    if (xcbFd < 0)
        return std::nullopt;
    const std::unique_ptr<xcb_connection_t, ConnectionCloser> conn(xcb_connect_to_fd(xcbFd, auth ? &info : nullptr));
    xcb_connection_t* c = conn.get();
    if (xcb_connection_has_error(c))
        return std::nullopt;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (screens.rem <= 0)
        return std::nullopt;

    const xcb_intern_atom_cookie_t cookies[] = {Intern(c, "CLIPBOARD"), Intern(c, "UTF8_STRING"), Intern(c, "INCR"),
                                                Intern(c, "OSTRANE_CLIPBOARD_PEEK")};
    const xcb_atom_t clipboard = Atom(c, cookies[0]);
    const xcb_atom_t utf8 = Atom(c, cookies[1]);
    const xcb_atom_t incr = Atom(c, cookies[2]);
    const xcb_atom_t property = Atom(c, cookies[3]);
    if (clipboard == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE || incr == XCB_ATOM_NONE || property == XCB_ATOM_NONE)
        return std::nullopt;

    const XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
    if (!owner)
        return std::nullopt;
    if (owner->owner == XCB_NONE)
        return std::string();

    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const auto longs = static_cast<std::uint32_t>((maxBytes + 3) / 4);
    auto read = [&]() -> XcbPtr<xcb_get_property_reply_t> {
        return XcbPtr<xcb_get_property_reply_t>(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
    };

    // UTF-8 first; an owner that offers only the old Latin-1 STRING is
    // asked for that.
    for (const xcb_atom_t target : {utf8, static_cast<xcb_atom_t>(XCB_ATOM_STRING)}) {
        xcb_convert_selection(c, window, clipboard, target, property, XCB_CURRENT_TIME);
        const auto notify = WaitFor(c, [window](const xcb_generic_event_t& e) {
            return TypeOf(e) == XCB_SELECTION_NOTIFY &&
                   reinterpret_cast<const xcb_selection_notify_event_t&>(e).requestor == window;
        });
        if (!notify)
            return std::nullopt;
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(notify.get())->property == XCB_ATOM_NONE)
            continue; // not offered in this form

        XcbPtr<xcb_get_property_reply_t> value = read();
        if (!value)
            return std::nullopt;
        const bool chunks = value->type == incr;
        if (chunks) {
            // A large text. The owner waits from now on for each chunk to
            // be taken: the peek lets it finish, whatever the cancel says.
            {
                const std::lock_guard<std::mutex> lock(state.mutex);
                if (state.cancelled)
                    return std::nullopt;
                state.leaving = true;
            }
            // Deleting the property asks for the first chunk.
            xcb_delete_property(c, window, property);
            if (!AwaitChunk(c, window, property) || !(value = read()))
                return std::nullopt;
        }
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(value.get()));
        std::string bytes(static_cast<const char*>(xcb_get_property_value(value.get())), std::min(length, maxBytes));
        if (target == XCB_ATOM_STRING) {
            bytes = Latin1ToUtf8(bytes);
            if (bytes.size() > maxBytes)
                bytes.resize(maxBytes);
        }
        const bool ended = !chunks || (length == 0 && value->bytes_after == 0);
        value.reset();
        bool cancelled = false;
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            cancelled = state.cancelled;
        }
        if (answered && !cancelled)
            answered(bytes);
        if (!ended)
            FinishTransfer(c, window, property);
        return bytes;
    }
    return std::string();
}

// The display number in the name of an X server's socket ("/tmp/.X11-unix/X0",
// also in the abstract namespace); -1 for another name.
int DisplayOfSocketName(const char* name, std::size_t length)
{
    while (length > 0 && name[length - 1] == '\0')
        --length;
    std::size_t digits = 0;
    while (digits < length && digits < 9 && name[length - 1 - digits] >= '0' && name[length - 1 - digits] <= '9')
        ++digits;
    if (digits == 0 || digits == length || name[length - 1 - digits] != 'X')
        return -1;
    return std::atoi(std::string(name + length - digits, digits).c_str());
}

} // namespace

bool X11ClipboardPeekBuiltIn() { return true; }

std::optional<X11Server> X11ServerOf(xcb_connection_t* connection)
{
    if (!connection || xcb_connection_has_error(connection))
        return std::nullopt;
    X11Server server;
    server.length = sizeof server.address;
    if (getpeername(xcb_get_file_descriptor(connection), reinterpret_cast<sockaddr*>(&server.address),
                    &server.length) != 0 ||
        server.length > sizeof server.address)
        return std::nullopt;
    server.authority = X11AuthorityFile();
    switch (server.address.ss_family) {
    case AF_UNIX: {
        const auto& un = reinterpret_cast<const sockaddr_un&>(server.address);
        const std::size_t offset = offsetof(sockaddr_un, sun_path);
        if (server.length <= offset)
            return std::nullopt; // a socket without a name (a pair): nothing to connect to
        server.display = DisplayOfSocketName(un.sun_path, server.length - offset);
        return server;
    }
    case AF_INET:
    case AF_INET6: {
        const in_port_t port = server.address.ss_family == AF_INET
                                   ? reinterpret_cast<const sockaddr_in&>(server.address).sin_port
                                   : reinterpret_cast<const sockaddr_in6&>(server.address).sin6_port;
        const int number = ntohs(port) - 6000;
        server.display = number >= 0 ? number : -1;
        return server;
    }
    default:
        return std::nullopt;
    }
}

std::optional<std::string> PeekX11ClipboardText(const X11Server& server, std::size_t maxBytes, int timeoutMs,
                                                X11PeekCancel* cancel,
                                                const std::function<void(const std::string&)>& answered)
{
    X11PeekCancel own;
    State& state = *(cancel ? cancel : &own)->state_;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    std::optional<std::string> text;
    {
        const PipeSignalHeld held;
        // The deadline breaks the connection as a cancel does, whatever
        // step the peek is in (xcb waits for the server without a limit).
        std::thread watchdog;
        try {
            watchdog = std::thread([&state, deadline] {
                std::unique_lock<std::mutex> lock(state.mutex);
                if (!state.changed.wait_until(lock, deadline, [&state] { return state.finished; })) {
                    state.timedOut = true;
                    state.Break();
                }
            });
        } catch (const std::system_error&) {
            return std::nullopt;
        }
        text = Peek(server, maxBytes, state, deadline, answered);
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            state.finished = true;
        }
        state.changed.notify_all();
        watchdog.join();
    }
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (state.cancelled)
        return std::nullopt;
    if (!text && state.timedOut)
        return std::string();
    return text;
}

#else

bool X11ClipboardPeekBuiltIn() { return false; }

std::optional<X11Server> X11ServerOf(xcb_connection_t*) { return std::nullopt; }

std::optional<std::string> PeekX11ClipboardText(const X11Server&, std::size_t, int, X11PeekCancel*,
                                                const std::function<void(const std::string&)>&)
{
    return std::nullopt;
}

#endif
