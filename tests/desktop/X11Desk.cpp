#include "desktop/X11Desk.h"

#include <QProcess>
#include <QStandardPaths>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

std::vector<unsigned long> ClientStacking()
{
    std::vector<unsigned long> list;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const char name[] = "_NET_CLIENT_LIST_STACKING";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        if (atom) {
            xcb_get_property_reply_t* prop = xcb_get_property_reply(
                c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
            if (prop) {
                const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(prop));
                list.assign(ids, ids + xcb_get_property_value_length(prop) / 4);
                free(prop);
            }
            free(atom);
        }
    }
    xcb_disconnect(c);
    return list;
}

bool StackedAbove(QWidget* upper, QWidget* lower)
{
    const std::vector<unsigned long> list = ClientStacking();
    const auto u = std::find(list.begin(), list.end(), static_cast<unsigned long>(upper->winId()));
    const auto l = std::find(list.begin(), list.end(), static_cast<unsigned long>(lower->winId()));
    return u != list.end() && l != list.end() && u > l;
}

bool CanClick() { return !QStandardPaths::findExecutable("xdotool").isEmpty(); }

bool ClickAt(QPoint global)
{
    return QProcess::execute("xdotool", {"mousemove", "--sync", QString::number(global.x()),
                                         QString::number(global.y()), "click", "1"}) == 0;
}
