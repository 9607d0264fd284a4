// Entry point of the desktop tests: they run on an X server with a window
// manager of their own (see DesktopSession), never on the offscreen
// platform the other widget tests use. Without Xvfb or openbox every test
// skips with the reason.
//
// The program is also its own second client: with --hold-clipboard it puts
// a file's text on the clipboard and keeps it there until it is ended
// (see ClipboardHolder.h), with --grab-server it holds the X server
// (ServerGrab.h), and with --program it runs the program's main window in
// a process of its own (ProgramChild.h).
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/TestEnvironment.h"
#include "desktop/ClipboardHolder.h"
#include "desktop/DesktopSession.h"
#include "desktop/ProgramChild.h"
#include "desktop/ServerGrab.h"
#include "platform/qt/PaintThreads.h"

int main(int argc, char** argv)
{
    setenv("OST_DRIVER_PATH", OST_TEST_DRIVER_PATH, 0);
    if (argc >= 4 && std::strcmp(argv[1], kHoldClipboardOption) == 0)
        return HoldClipboard(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], kGrabServerOption) == 0)
        return GrabServer(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], kProgramOption) == 0)
        return RunProgram(argc, argv);

    bool listing = false;
    for (int k = 1; k < argc; ++k)
        listing = listing || std::strncmp(argv[k], "--gtest_list_tests", 18) == 0;
    if (!listing)
        TheDesktop().Start();
    // The environment of `make test` asks for the offscreen platform.
    qputenv("QT_QPA_PLATFORM", TheDesktop().Running() ? "xcb" : "offscreen");

    auto app = std::make_unique<QApplication>(argc, argv);
    StartPaintThreads();  // as the program does
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new OstTestEnvironment);
    const int result = RUN_ALL_TESTS();
    // The application lets go of the display before the server goes.
    app.reset();
    TheDesktop().Stop();
    return result;
}
