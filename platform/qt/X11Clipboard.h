// The start of a text another X client holds on the clipboard, read without
// taking the whole text.
//
// X has no way to ask for a part of a selection: the owner always converts
// the whole of it. It leaves a text of moderate size in a property of the
// requestor's window, which can be read a few bytes at a time; a large one
// goes over in chunks (the INCR protocol), each written when the requestor
// has deleted the one before. So the peek reads only the first bytes of the
// property (or of the first chunk); its window and its connection are its
// own, so nothing of the transfer reaches Qt's clipboard. An owner that gives
// its text in chunks waits for each to be taken (some for ever, even after
// they have lost the clipboard): once it has its bytes, the peek lets the
// owner finish by deleting each later chunk unread, up to the empty one that
// ends the transfer, as a requestor that takes them all would.
//
// The peek's connection goes to the X server at the other end of Qt's own
// (the display the program shows on, whatever $DISPLAY says), and no step
// of it (the authority file, connecting, the greeting, atoms, the owner,
// the transfer) waits past its deadline or after a cancel: a server that
// answers nobody (a client holding a server grab) holds it up no longer
// than that. A transfer in chunks, once the owner has begun it, is the one
// step a cancel does not cut short (the owner would wait for the rest for
// ever): its deadline does.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct xcb_connection_t;

// An X server as a peek reaches it: the address of its socket, the display
// number its authorisation is looked up under (-1: none is) and the
// authority file it is looked up in (X11Authority.h).
struct X11Server {
    sockaddr_storage address{};
    socklen_t length = 0;
    int display = -1;
    std::string authority;
};

// The server at the other end of an open connection, with the authority
// file of this process's X clients. Nothing when the connection is not a
// socket to an X server that can be reached again.
std::optional<X11Server> X11ServerOf(xcb_connection_t* connection);

// Ends one peek from any thread, at once, whatever step it is in but an
// owner's transfer in chunks (see above); also before the peek has begun.
// Never waits itself.
class X11PeekCancel {
public:
    X11PeekCancel();
    ~X11PeekCancel();
    X11PeekCancel(const X11PeekCancel&) = delete;
    X11PeekCancel& operator=(const X11PeekCancel&) = delete;

    void Cancel();

    struct State;

private:
    friend std::optional<std::string> PeekX11ClipboardText(const X11Server&, std::size_t, int, X11PeekCancel*,
                                                           const std::function<void(const std::string&)>&);
    std::unique_ptr<State> state_;
};

// The first bytes (at most maxBytes) of the text the owner of the server's
// CLIPBOARD selection offers, as UTF-8 (a Latin-1 text is converted): empty
// when there is no owner, it offers no text or the server or the owner does
// not answer within timeoutMs. Nothing when the peek cannot be made (the
// server cannot be reached, no X support in this build) or it was
// cancelled.
//
// Meant for another program's text: this program's own is at hand without
// asking the X server.
//
// It blocks until the answer (and the end of the owner's transfer), the
// deadline or the cancel, so it is meant for a thread of its own; the
// deadline takes a second thread while it runs. `answered`, when given, has
// the first bytes as soon as they have come, before the owner's transfer is
// finished (it is called on the peek's thread, at most once, and not after
// a cancel). A cancel object serves one peek.
std::optional<std::string> PeekX11ClipboardText(const X11Server& server, std::size_t maxBytes, int timeoutMs,
                                                X11PeekCancel* cancel = nullptr,
                                                const std::function<void(const std::string&)>& answered = nullptr);

// Whether this build can peek at all (it was built with X support).
bool X11ClipboardPeekBuiltIn();
