#include "platform/qt/X11Clipboard.h"

#ifdef OST_HAVE_XCB

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using SteadyClock = std::chrono::steady_clock;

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

struct Wait {
    SteadyClock::time_point deadline;
    int cancelFd = -1;
    bool cancelled = false;
};

// The next event that `match` takes, or null when the deadline passes, the
// wait is cancelled or the connection breaks. Other events are dropped.
XcbPtr<xcb_generic_event_t> WaitFor(xcb_connection_t* c, Wait& wait,
                                    const std::function<bool(const xcb_generic_event_t&)>& match)
{
    xcb_flush(c);
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            XcbPtr<xcb_generic_event_t> event(e);
            if (match(*event))
                return event;
        }
        if (xcb_connection_has_error(c))
            return nullptr;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wait.deadline - SteadyClock::now());
        if (left.count() <= 0)
            return nullptr;
        pollfd p[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wait.cancelFd, POLLIN, 0}};
        if (poll(p, wait.cancelFd >= 0 ? 2 : 1, static_cast<int>(left.count())) > 0 && p[1].revents != 0) {
            wait.cancelled = true;
            return nullptr;
        }
    }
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

} // namespace

bool X11ClipboardPeekBuiltIn() { return true; }

std::optional<std::string> PeekX11ClipboardText(const char* display, std::size_t maxBytes, int timeoutMs,
                                                int cancelFd)
{
    Wait wait{SteadyClock::now() + std::chrono::milliseconds(timeoutMs), cancelFd};
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, ConnectionCloser> conn(xcb_connect(display, &screenNumber));
    xcb_connection_t* c = conn.get();
    if (xcb_connection_has_error(c))
        return std::nullopt;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int k = 0; k < screenNumber && screens.rem > 0; ++k)
        xcb_screen_next(&screens);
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
        const auto notify = WaitFor(c, wait, [window](const xcb_generic_event_t& e) {
            return TypeOf(e) == XCB_SELECTION_NOTIFY &&
                   reinterpret_cast<const xcb_selection_notify_event_t&>(e).requestor == window;
        });
        if (!notify)
            return wait.cancelled ? std::nullopt : std::optional<std::string>(std::string());
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(notify.get())->property == XCB_ATOM_NONE)
            continue; // not offered in this form

        XcbPtr<xcb_get_property_reply_t> value = read();
        if (!value)
            return std::string();
        if (value->type == incr) {
            // A large text: deleting the property asks for the first chunk.
            xcb_delete_property(c, window, property);
            const auto chunk = WaitFor(c, wait, [window, property](const xcb_generic_event_t& e) {
                if (TypeOf(e) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
                return p.window == window && p.atom == property && p.state == XCB_PROPERTY_NEW_VALUE;
            });
            if (wait.cancelled)
                return std::nullopt;
            if (!chunk || !(value = read()))
                return std::string();
        }
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(value.get()));
        std::string bytes(static_cast<const char*>(xcb_get_property_value(value.get())), std::min(length, maxBytes));
        if (target == XCB_ATOM_STRING) {
            bytes = Latin1ToUtf8(bytes);
            if (bytes.size() > maxBytes)
                bytes.resize(maxBytes);
        }
        return bytes;
    }
    return std::string();
}

#else

bool X11ClipboardPeekBuiltIn() { return false; }

std::optional<std::string> PeekX11ClipboardText(const char*, std::size_t, int, int) { return std::nullopt; }

#endif
