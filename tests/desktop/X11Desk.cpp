/*
 * Asks the X server directly about the windows a test shows, and clicks through xdotool. Each
 * query opens its own xcb connection to the display in DISPLAY and closes it before returning. The
 * answers come from the server and the window manager rather than from Qt's own bookkeeping, so a
 * test can compare the two.
 */
#include "desktop/X11Desk.h"

#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

std::vector<unsigned long> ClientStacking()
{
    std::vector<unsigned long> list;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // A failed connection, a missing atom or a missing property all leave the list empty.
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
                // The value length is in bytes, and each window id takes 4.
                list.assign(ids, ids + xcb_get_property_value_length(prop) / 4);
                free(prop);
            }
            free(atom);
        }
    }
    // Called even after a connection error, since xcb_disconnect also frees a failed connection.
    xcb_disconnect(c);
    return list;
}

bool StackedAbove(QWidget* upper, QWidget* lower)
{
    const std::vector<unsigned long> list = ClientStacking();
    const auto u = std::find(list.begin(), list.end(), static_cast<unsigned long>(upper->winId()));
    const auto l = std::find(list.begin(), list.end(), static_cast<unsigned long>(lower->winId()));
    // The list runs from bottom to top, so the later position is the higher window; if either
    // window is missing the result is false.
    return u != list.end() && l != list.end() && u > l;
}

namespace {

// The child of the root that holds `window` (its window manager's frame),
// or 0.
xcb_window_t TopLevelOf(xcb_connection_t* c, xcb_window_t window)
{
    // Climbs parents until the one whose parent is the root, for at most 16 levels; a failed query
    // gives 0.
    for (int depth = 0; window && depth < 16; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            return 0;
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        free(tree);
        if (parent == root)
            return window;
        window = parent;
    }
    return 0;
}

} // namespace

QRect ServerGeometry(QWidget* w)
{
    const auto window = static_cast<xcb_window_t>(w->winId());
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QRect shown;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        xcb_translate_coordinates_reply_t* at =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, screen->root, 0, 0), nullptr);
        // Only a viewable window gets a rectangle; an unmapped one, or any failed reply, leaves
        // the QRect empty.
        if (attributes && geometry && at && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            shown = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
        free(attributes);
        free(geometry);
        free(at);
    }
    xcb_disconnect(c);
    return shown;
}

bool ShownWhereQtSeesIt(QWidget* w)
{
    const QRect shown = ServerGeometry(w);
    // An empty server rectangle never matches, even if Qt's rectangle is empty too.
    return !shown.isEmpty() && shown == QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

bool OnTopAt(QWidget* w, QPoint global)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool onTop = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        // The root's child under the point: the top one there.
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            c,
            xcb_translate_coordinates(c, screen->root, screen->root, static_cast<int16_t>(global.x()),
                                      static_cast<int16_t>(global.y())),
            nullptr);
        // child is 0 where no top-level window covers the point; otherwise it is compared with the
        // frame that holds w.
        if (at && at->child)
            onTop = at->child == TopLevelOf(c, static_cast<xcb_window_t>(w->winId()));
        free(at);
    }
    xcb_disconnect(c);
    return onTop;
}

bool CanClick() { return !QStandardPaths::findExecutable("xdotool").isEmpty(); }

bool ClickAt(QPoint global)
{
    // --sync waits for the pointer to arrive before the click; the result is true only when
    // xdotool exits with 0.
    return QProcess::execute("xdotool", {"mousemove", "--sync", QString::number(global.x()),
                                         QString::number(global.y()), "click", "1"}) == 0;
}
