// The desktop the tests start: once Start has returned, the window manager
// manages a window mapped at once, as it must manage the program's first
// windows however soon they come.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "desktop/DesktopSession.h"

namespace {

// Whether `window` is framed by the window manager (its parent is not the
// root) before the deadline.
bool FramedWithin(xcb_connection_t* c, xcb_window_t window, int ms)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        const bool framed = tree && tree->parent != screen->root;
        free(tree);
        if (framed || std::chrono::steady_clock::now() > deadline)
            return framed;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(DesktopSession, AWindowMappedAsSoonAsTheDesktopHasStartedIsManaged)
{
    SKIP_WITHOUT_DESKTOP();
    // A desktop of its own; this program's stays as it is.
    const char* shown = std::getenv("DISPLAY");
    const std::optional<std::string> display = shown ? std::optional<std::string>(shown) : std::nullopt;
    DesktopSession session;
    const bool started = session.Start();
    if (display)
        setenv("DISPLAY", display->c_str(), 1);
    else
        unsetenv("DISPLAY");
    ASSERT_TRUE(started) << session.Reason();

    xcb_connection_t* c = xcb_connect(session.Display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, window);
    xcb_flush(c);
    EXPECT_TRUE(FramedWithin(c, window, kDesktopWaitMs)) << "the window manager never managed the window";
    xcb_disconnect(c);
}

} // namespace
