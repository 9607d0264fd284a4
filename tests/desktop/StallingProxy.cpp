/*
 * Relays X connections between clients and a real server, and stalls the ones that connect after a
 * chosen moment. The constructor binds a listener on a free abstract display number and starts Run
 * on its own thread. StallFromNowOn sets hold_, which Run copies into each link as it accepts it.
 * On each pass Run polls the stop pipe, the listener and every open link, forwards bytes both
 * ways, and limits how much it reads from a held link's server. The destructor writes to the stop
 * pipe and joins the thread before closing the descriptors Run uses.
 */
#include "desktop/StallingProxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The abstract socket xcb tries first for display N.
sockaddr_un AddressOf(int display, socklen_t& length)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(display);
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    // sun_path[0] stays zero, which makes the name abstract; the length counts that byte and the
    // name with no terminator. For example, display 600 gives the 19-byte "/tmp/.X11-unix/X600"
    // and offsetof + 20.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return a;
}

bool WriteAll(int fd, const char* p, std::size_t n)
{
    // Retries writes interrupted by a signal; a failed or zero-byte write returns false, and the
    // caller then closes the link.
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// One client and its connection to the server.
struct Link {
    int client = -1;
    int server = -1;
    // A Hold value as int, copied from hold_ when the link was accepted.
    int hold = -1;          // -1: passed through
    Clock::time_point held; // when it was taken in
    // Bytes read from the server so far, compared with Allowed.
    std::size_t fromServer = 0;
    std::string greeting;   // the first bytes of the server's answer
    char order = 'l';       // the client's byte order, its first byte
    bool ordered = false;
    bool Open() const { return client >= 0; }
    void Close()
    {
        if (client >= 0)
            close(client);
        if (server >= 0)
            close(server);
        client = server = -1;
    }
    // How many of the server's bytes may reach the client: all, or (held
    // after its greeting) the greeting's 8 bytes and its length in words
    // (bytes 6 and 7, in the client's byte order).
    std::size_t Allowed(char order) const
    {
        if (hold != static_cast<int>(StallingProxy::Hold::AfterGreeting))
            return static_cast<std::size_t>(-1);
        // Until 8 bytes have come the length is unknown, so only those 8 may be read.
        if (greeting.size() < 8)
            return 8;
        const auto lo = static_cast<unsigned char>(greeting[order == 'l' ? 6 : 7]);
        const auto hi = static_cast<unsigned char>(greeting[order == 'l' ? 7 : 6]);
        // For example, a little-endian greeting whose bytes 6 and 7 are 0x2A and 0x01 allows 8 + 4
        // * 298 = 1200 bytes.
        return 8 + 4 * (lo | (hi << 8));
    }
};

} // namespace

StallingProxy::StallingProxy(const std::string& server, int limitSeconds) : limitSeconds_(limitSeconds)
{
    // Skips the leading ':' of ":N"; atoi stops at any screen suffix such as ".0".
    serverNumber_ = std::atoi(server.c_str() + (server.empty() ? 0 : 1));
    // The stop pipe lets the destructor wake Run's poll at once.
    if (pipe(stop_) != 0) {
        error_ = "pipe";
        return;
    }
    // A display number no X server of the tests takes (they start at the
    // lowest free one).
    for (int n = 600; n < 700 && listener_ < 0; ++n) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t length = 0;
        const sockaddr_un a = AddressOf(n, length);
        // A bind that fails, for example because the name is in use, moves on to the next number.
        if (bind(fd, reinterpret_cast<const sockaddr*>(&a), length) == 0 && listen(fd, 16) == 0) {
            listener_ = fd;
            display_ = ":" + std::to_string(n);
        } else {
            close(fd);
        }
    }
    if (listener_ < 0) {
        error_ = "no free display number for the proxy";
        return;
    }
    thread_ = std::thread([this] { Run(); });
}

StallingProxy::~StallingProxy()
{
    // thread_ is joinable only when the constructor got as far as starting Run; one byte on the
    // pipe makes Run's poll return and its loop break.
    if (thread_.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t n = write(stop_[1], &stop, 1);
        thread_.join();
    }
    // Closed only after the join, since Run polls these until it ends.
    for (const int fd : {listener_, stop_[0], stop_[1]})
        if (fd >= 0)
            close(fd);
}

void StallingProxy::Run()
{
    std::vector<Link> links;
    char buf[65536];
    for (;;) {
        // Rebuilt each pass: the stop pipe and listener sit at indices 0 and 1, followed by the
        // links' descriptors, and owners records which link and side each of those belongs to.
        std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        std::vector<std::pair<std::size_t, bool>> owners; // link, from the client
        for (std::size_t k = 0; k < links.size(); ++k) {
            Link& l = links[k];
            if (!l.Open())
                continue;
            // A held link past limitSeconds_ is closed, so its client sees its connection end.
            if (l.hold >= 0 && Clock::now() - l.held > std::chrono::seconds(limitSeconds_)) {
                l.Close(); // let go at last
                continue;
            }
            if (l.hold == static_cast<int>(Hold::Greeting))
                continue; // never read: its greeting waits
            fds.push_back({l.client, POLLIN, 0});
            owners.emplace_back(k, true);
            // The server side is polled only while it may still send, so once a held link has its
            // allowed bytes the server's data stays unread.
            if (l.fromServer < l.Allowed(l.order)) {
                fds.push_back({l.server, POLLIN, 0});
                owners.emplace_back(k, false);
            }
        }
        // The 100 ms timeout keeps the loop turning, so held links reach their limit even with no
        // traffic.
        if (poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            Link l;
            l.client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            // hold_ is read once per accepted client, so a stall applies only to connections made
            // after StallFromNowOn.
            l.hold = hold_;
            l.held = Clock::now();
            // A client held at the greeting gets no server connection and is never read, so its
            // greeting is never answered.
            if (l.client >= 0 && l.hold != static_cast<int>(Hold::Greeting)) {
                l.server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                socklen_t length = 0;
                const sockaddr_un a = AddressOf(serverNumber_, length);
                // A failed connect closes the client too, and that link is not kept.
                if (connect(l.server, reinterpret_cast<const sockaddr*>(&a), length) != 0)
                    l.Close();
            }
            if (l.client >= 0)
                links.push_back(l);
        }
        for (std::size_t k = 2; k < fds.size(); ++k) {
            if (fds[k].revents == 0)
                continue;
            Link& l = links[owners[k - 2].first];
            // Skips a link closed earlier in this pass.
            if (!l.Open())
                continue;
            const bool fromClient = owners[k - 2].second;
            std::size_t want = sizeof buf;
            if (!fromClient)
                want = std::min(want, l.Allowed(l.order) - l.fromServer);
            const ssize_t n = read(fromClient ? l.client : l.server, buf, want);
            if (n <= 0) {
                l.Close();
                continue;
            }
            if (fromClient && !l.ordered) {
                // A client's first byte is its byte order, 'l' or 'B' in X's connection setup.
                l.order = buf[0];
                l.ordered = true;
            }
            if (!fromClient) {
                // Only the first 8 bytes are kept, enough for Allowed to find the length.
                if (l.greeting.size() < 8)
                    l.greeting.append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), 8 - l.greeting.size()));
                l.fromServer += static_cast<std::size_t>(n);
            }
            if (!WriteAll(fromClient ? l.server : l.client, buf, static_cast<std::size_t>(n)))
                l.Close();
        }
    }
    // On stop or a poll error, every link still open is closed.
    for (Link& l : links)
        l.Close();
}
