// Documents of many windows cost memory for what the screen shows, not for
// the number of windows times their size: File > Open of a thousand Smith
// charts or Run windows, on a desktop of 1600 x 1000 with the address space
// capped at 8 GB, opens every window and peaks within 1 GB of the program
// before it; windows that cannot be seen (covered, minimised) hold no
// picture and draw the whole one when they come to be seen; a picture or a
// window that cannot be made for lack of memory is reported and the program
// goes on.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "MainWindowTestFixture.h"
#include "ManyWindowsDocument.h"
#include "common/MemoryLimit.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Wins.h"
#include "foundation/Messages.h"
#include "views/PlotFrame.h"
#include "views/RunWin.h"
#include "views/SmithDraw.h"
#include "views/SmithWin.h"

namespace {

class ManyWindowsMemory : public MainWindowFixture {
protected:
    void TearDown() override
    {
        if (platform)
            setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
        else
            unsetenv("QT_QPA_PLATFORM");
        MainWindowFixture::TearDown();
    }

    // The processes RunInFreshProcess starts from now on show on an
    // offscreen desktop of w x h.
    void FreshProcessesOnADesktopOf(int w, int h)
    {
        if (const char* old = std::getenv("QT_QPA_PLATFORM"))
            platform = old;
        const std::string config = File("screen.json");
        WriteAll(config, "{\"screens\":[{\"name\":\"desk\",\"x\":0,\"y\":0,\"width\":" + std::to_string(w) +
                             ",\"height\":" + std::to_string(h) + ",\"logicalDpi\":96}]}");
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
    }

    // The main window over the whole desktop, its events done.
    void MakeOnTheWholeDesktop()
    {
        Make();
        form->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        Settle();
    }

    static void Settle()
    {
        for (int k = 0; k < 5; ++k)
            QApplication::processEvents();
    }

    // File > Open of the file, its events done.
    void OpenThroughTheMenu(const std::string& path)
    {
        form->chooseOpenFile = [path](QWidget*) { return path; };
        form->Execute(actFileOpen);
        Settle();
    }

    std::optional<std::string> platform;
};

TEST_F(ManyWindowsMemory, EachDocumentOpensWithinAGigabyteOfTheProgramBeforeIt)
{
    if (!kAddressSpaceLimitWorks)
        GTEST_SKIP() << "memory is not counted as the program uses it under a sanitizer";
    FreshProcessesOnADesktopOf(1600, 1000);
    for (const SLargeWindowDocument& c : kLargeWindowDocuments) {
        SCOPED_TRACE(c.what);
        const std::string path = File(std::string(c.label) + ".ost");
        WriteAll(path, ManyWindows(c.kind, kMaxStoredWindows, c.width, c.height));
        const std::string found = RunInFreshProcess(c.label, [&](ChildChecks& check) {
            const QSize desk = QGuiApplication::primaryScreen()->size();
            check.Expect(desk == QSize(1600, 1000), "a desktop of 1600 x 1000, not " + std::to_string(desk.width()) +
                                                        " x " + std::to_string(desk.height()));
            MakeOnTheWholeDesktop();
            check.Expect(ResetPeakResident(), "the peak can be measured");
            const long before = StatusKb("VmHWM");
            check.Expect(CapAddressSpace(kLargeWindowsAddressSpace), "the address space is capped");

            OpenThroughTheMenu(path);
            const long grown = StatusKb("VmHWM") - before;
            RaiseAddressSpaceLimit();

            check.Expect(form->Documents().Count() == 1, "the document is open");
            const int windows = g_ActiveDoc ? g_ActiveDoc->wins->Count() : 0;
            check.Expect(windows == kMaxStoredWindows, "every window opened, not " + std::to_string(windows));
            check.Expect(messages.Count() == 0, "no box: " + (messages.Count() ? messages.Last().text : ""));
            check.Expect(grown <= kAllowedPeakGrowthKb, "the peak grew by " + std::to_string(grown / 1024) + " MB");
        });
        EXPECT_EQ(found, "");
    }
}

// Windows that fill the area, one over the other: only the one on top
// holds a picture. Minimising it gives its picture back, and the one that
// comes to be seen draws its whole picture; restored, it draws its picture
// whole again, as it does when the Window menu brings a covered one up.
TEST_F(ManyWindowsMemory, OnlyWindowsThatCanBeSeenHoldPictures)
{
    MakeOnTheWholeDesktop();
    const std::string path = File("stacked.ost");
    std::string text = ManyWindows("Smith", 6, 30000, 30000);
    // One over the other, at the same place.
    for (std::size_t at = text.find("top=\""); at != std::string::npos; at = text.find("top=\"", at + 1))
        text.replace(at, text.find("\" width", at) - at, "top=\"0\" left=\"0");
    WriteAll(path, text);
    OpenThroughTheMenu(path);
    ASSERT_EQ(form->Documents().Count(), 1);
    CDoc* doc = form->GetDocument(0);
    ASSERT_EQ(doc->wins->Count(), 6);
    std::vector<TSmithWinForm*> charts;
    for (int k = 0; k < 6; ++k)
        charts.push_back(dynamic_cast<TSmithWinForm*>(doc->wins->Get(k)->form));
    for (TSmithWinForm* chart : charts)
        ASSERT_NE(chart, nullptr);
    auto holding = [&] {
        std::string s;
        for (TSmithWinForm* chart : charts)
            s += !chart->PaintBox->Frame().isNull() ? '+' : '-';
        return s;
    };
    auto sub = [&](int k) { return qobject_cast<QMdiSubWindow*>(HostFrame(charts[static_cast<std::size_t>(k)])); };
    // The picture a whole paint gives of the chart's view.
    auto whole = [&](int k) {
        TSmithWinForm* chart = charts[static_cast<std::size_t>(k)];
        SSmithState view = chart->state;
        QImage image;
        RenderSmithImage(image, chart->PaintBox->width(), chart->PaintBox->height(), view, doc, chart->traces.get());
        return image;
    };
    auto shown = [&](int k) {
        QImage image = charts[static_cast<std::size_t>(k)]->PaintBox->Frame().copy();
        FrameSmithImage(image);
        return image;
    };
    EXPECT_EQ(g_ActiveWin, doc->wins->Get(5));
    EXPECT_EQ(holding(), "-----+");
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(charts[static_cast<std::size_t>(k)]->WholePaints(), 0) << "window " << k << " was never seen";
    EXPECT_EQ(shown(5), whole(5));

    sub(5)->showMinimized();
    Settle();
    EXPECT_TRUE(charts[5]->PaintBox->Frame().isNull()) << "minimised";
    const std::string after = holding();
    EXPECT_EQ(std::count(after.begin(), after.end(), '+'), 1) << after;
    const int seen = static_cast<int>(after.find('+'));
    ASSERT_GE(seen, 0);
    EXPECT_EQ(shown(seen), whole(seen));

    sub(5)->showNormal();
    form->Execute(actFitScreen); // a view the picture must follow
    Settle();
    EXPECT_FALSE(charts[5]->PaintBox->Frame().isNull());
    EXPECT_EQ(shown(5), whole(5));

    // The Window menu brings a covered window up: it draws its picture.
    QMenu* windowMenu = nullptr;
    for (QAction* a : form->menuBar()->actions())
        if (a->text() == "&Window")
            windowMenu = a->menu();
    ASSERT_NE(windowMenu, nullptr);
    emit windowMenu->aboutToShow();
    QAction* first = nullptr;
    for (QAction* a : windowMenu->actions())
        if (a->text() == "&1 " + sub(0)->windowTitle())
            first = a;
    ASSERT_NE(first, nullptr);
    first->trigger();
    Settle();
    EXPECT_EQ(g_ActiveWin, doc->wins->Get(0));
    EXPECT_FALSE(charts[0]->PaintBox->Frame().isNull());
    EXPECT_EQ(shown(0), whole(0));
    EXPECT_EQ(messages.Count(), 0u);
}

// Running out of memory while the windows of a file are opened and drawn:
// on a desktop of 4000 x 3000 a picture of a window that fills it takes
// about 46 MB, where the limit leaves 96 MB, less than the picture and the
// reserve kept beside it for Qt's own work. The file opens with all its
// windows; the picture that cannot be made is reported once, as the
// program reports a failure (one "Window" box with the system's reason),
// however often it is asked for again; with memory back the next paint
// draws it, the picture a whole paint gives.
TEST_F(ManyWindowsMemory, APictureThatCannotBeMadeIsReportedAndTheProgramGoesOn)
{
    if (!kAddressSpaceLimitWorks)
        GTEST_SKIP() << "an address-space limit cannot be tested under a sanitizer";
    FreshProcessesOnADesktopOf(4000, 3000);
    const std::string path = File("large.ost");
    std::string text = ManyWindows("Run", 2, 30000, 30000);
    const std::string smith = ManyWindows("Smith", 2, 30000, 30000);
    const std::string windows = smith.substr(smith.find("<Smith>"), smith.find("</Windows>") - smith.find("<Smith>"));
    text.insert(text.find("</Windows>"), windows);
    WriteAll(path, text);
    const std::string found = RunInFreshProcess("large", [&](ChildChecks& check) {
        MakeOnTheWholeDesktop();
        check.Expect(LimitAddressSpace(std::size_t{96} << 20), "the limit is set");
        OpenThroughTheMenu(path);
        form->Execute(actSmithZoomIn); // the picture is asked for again
        Settle();
        const std::size_t boxes = messages.Count();
        const MessageRecorder::Entry box = boxes > 0 ? messages.Last() : MessageRecorder::Entry{};
        auto* chart = dynamic_cast<TSmithWinForm*>(g_ActiveForm);
        const bool drawn = chart && !chart->PaintBox->Frame().isNull();
        RaiseAddressSpaceLimit();

        check.Expect(form->Documents().Count() == 1, "the document is open");
        const int count = g_ActiveDoc ? g_ActiveDoc->wins->Count() : 0;
        check.Expect(count == 4, "every window opened, not " + std::to_string(count));
        check.Expect(boxes == 1, "one box, not " + std::to_string(boxes));
        check.Expect(box.kind == MessageKind::Warning && box.caption == "Window" &&
                         box.text == "Window failed:\n" + SystemErrorText(ENOMEM),
                     "the box: \"" + box.caption + "\", \"" + box.text + "\"");
        check.Expect(chart != nullptr, "the last chart is the active window");
        if (!chart)
            return;
        check.Expect(!drawn, "no picture without room beside it");

        form->Execute(actSmithZoomIn);
        Settle();
        check.Expect(!chart->PaintBox->Frame().isNull(), "with memory back the picture is drawn");
        SSmithState view = chart->state;
        QImage whole;
        RenderSmithImage(whole, chart->PaintBox->width(), chart->PaintBox->height(), view, g_ActiveDoc,
                         chart->traces.get());
        QImage shown = chart->PaintBox->Frame().copy();
        FrameSmithImage(shown);
        check.Expect(shown == whole, "the picture a whole paint gives");
        check.Expect(messages.Count() == 1, "no other box");
    });
    EXPECT_EQ(found, "");
}

// Running out of memory while the windows of a file are made: they stop
// where the memory does, with room left for the program to go on. The Open
// box says why (the path and the system's reason), a picture that could not
// be made is told in one "Window" box, the windows made so far stay, and
// with memory back File > New makes a document whose window is drawn.
TEST_F(ManyWindowsMemory, RunningOutOfMemoryWhileWindowsAreMadeStopsThemAndTheProgramGoesOn)
{
    if (!kAddressSpaceLimitWorks)
        GTEST_SKIP() << "an address-space limit cannot be tested under a sanitizer";
    const std::string path = File("thousand.ost");
    WriteAll(path, ManyWindows("Smith", kMaxStoredWindows, 200, 150));
    const std::string found = RunInFreshProcess("windows", [&](ChildChecks& check) {
        MakeOnTheWholeDesktop();
        check.Expect(LimitAddressSpace(std::size_t{96} << 20), "the limit is set");
        OpenThroughTheMenu(path);
        const int made = g_ActiveDoc ? g_ActiveDoc->wins->Count() : -1;
        const std::vector<MessageRecorder::Entry> boxes = messages.entries;
        RaiseAddressSpaceLimit();

        check.Expect(form->Documents().Count() == 1, "the document is open");
        check.Expect(made >= 0 && made < kMaxStoredWindows, "the windows stopped, at " + std::to_string(made));
        int open = 0, window = 0;
        for (const MessageRecorder::Entry& box : boxes) {
            if (box.caption == "Open" &&
                box.text == FileFailureText("Error opening file:", path, SystemErrorText(ENOMEM)))
                ++open;
            else if (box.caption == "Window" && box.text == "Window failed:\n" + SystemErrorText(ENOMEM))
                ++window;
            else
                check.Expect(false, "a box \"" + box.caption + "\": \"" + box.text + "\"");
        }
        check.Expect(open == 1, "one Open box, not " + std::to_string(open));
        check.Expect(window <= 1, "at most one Window box, not " + std::to_string(window));

        form->Execute(actFileNew);
        Settle();
        check.Expect(form->Documents().Count() == 2, "File > New makes a document");
        auto* run = dynamic_cast<TRunWinForm*>(g_ActiveForm);
        check.Expect(run && !run->PaintBox()->Frame().isNull(), "its window is drawn");
    });
    EXPECT_EQ(found, "");
}

} // namespace
