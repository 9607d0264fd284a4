// Windows keep their place across restarts and stay on the screen: the
// preferences file's placements of the main, control and monitor windows
// survive save -> restart -> save unchanged with a window frame (injected:
// the offscreen platform draws next to none), stored places off the screen
// come back inside its available area, new document windows open inside
// the MDI area, and document windows keep their place through their file.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MainWindowTestFixture.h"
#include "app/ControlWindow.h"
#include "app/PrefsFile.h"
#include "document/Settings.h"
#include "document/Doc.h"
#include "document/Wins.h"
#include "foundation/XmlNode.h"
#include "views/Monitor.h"
#include "views/WindowPlacement.h"

namespace {

class MainWindowPlacement : public FramedMainWindowFixture {
protected:
    // The "Windows" element of the preferences file, attribute by attribute.
    using Stored = std::map<std::string, std::string>;
    Stored StoredWindows() const
    {
        Stored out;
        CXMLNode root("OST_preferences");
        EXPECT_TRUE(root.LoadFromFile(g_PrefsFileName));
        CXMLNode* windows = root.FindChild("Windows");
        if (!windows)
            return out;
        for (int k = 0; k < windows->ChildCount(); ++k) {
            CXMLNode* w = windows->GetChild(k);
            for (int a = 0; a < w->AttrCount(); ++a)
                out[w->name + "." + w->AttrName(a)] = w->AttrValue(a);
        }
        return out;
    }

    // Closing saves the preferences file; a new main window reads it.
    void Restart()
    {
        ASSERT_TRUE(form->close());
        form.reset();
        Make();
    }
};

TEST_F(MainWindowPlacement, PlacementsSurviveThreeRestartsUnchanged)
{
    TMainForm& main = Make();
    const QRect area = main.screen()->availableGeometry();
    main.setGeometry(area.left() + 40, area.top() + 50, 600, 420);
    TMonitorForm* monitor = main.Monitor();
    monitor->show();
    monitor->setGeometry(QRect(QPoint(area.left() + 41, area.top() + 41), monitor->size()));
    TViewControlForm* control = main.ControlWindow();
    control->show();
    control->setGeometry(area.left() + 300, area.top() + 120, 324, 334);
    const QRect mainPlace = main.geometry(), monitorPlace = monitor->geometry(), controlPlace = control->geometry();

    Restart();
    const Stored first = StoredWindows();
    EXPECT_EQ(first.at("Monitor.Top"), std::to_string(monitorPlace.top()));
    EXPECT_EQ(first.at("Control.Left"), std::to_string(controlPlace.left()));
    EXPECT_EQ(first.at("Main.Top"), std::to_string(mainPlace.top()));
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        EXPECT_EQ(form->geometry(), mainPlace);
        EXPECT_EQ(form->Monitor()->geometry(), monitorPlace);
        EXPECT_TRUE(form->Monitor()->isVisible());
        EXPECT_EQ(form->ControlWindow()->geometry(), controlPlace);
        Restart();
        EXPECT_EQ(StoredWindows(), first);
    }
}

TEST_F(MainWindowPlacement, PlacesOffTheScreenComeBackInsideItsAvailableArea)
{
    Make();
    const QRect area = form->screen()->availableGeometry();
    // The control window's design place lies partly off a small screen.
    EXPECT_TRUE(area.contains(FrameOf(form->ControlWindow()))) << area.width() << "x" << area.height();

    // A monitor whose title bar went above the screen, a control window off
    // to the right, a main window below the bottom.
    form.reset();
    CXMLNode root("OST_preferences");
    CXMLNode* windows = root.AddChild("Windows");
    CXMLNode* main = windows->AddChild("Main");
    main->SetAttr("State", 0);
    main->SetAttr("Top", area.bottom() + 500);
    main->SetAttr("Left", 20);
    main->SetAttr("Width", 500);
    main->SetAttr("Height", 400);
    CXMLNode* control = windows->AddChild("Control");
    control->SetAttr("Left", area.right() - 100);
    control->SetAttr("Top", area.top() + 100);
    control->SetAttr("Width", 324);
    control->SetAttr("Height", 334);
    CXMLNode* monitor = windows->AddChild("Monitor");
    monitor->SetAttr("Left", area.left() + 41);
    monitor->SetAttr("Top", area.top() - 29);
    monitor->SetAttr("Width", 300);
    monitor->SetAttr("Height", 150);
    ASSERT_TRUE(root.SaveToFile(g_PrefsFileName));

    Make();
    for (QWidget* w : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(form->ControlWindow()),
                       static_cast<QWidget*>(form->Monitor())}) {
        SCOPED_TRACE(w->windowTitle().toStdString());
        EXPECT_TRUE(area.contains(FrameOf(w)));
    }
    EXPECT_EQ(form->Monitor()->geometry().top(), area.top() + kFrame.top());
    EXPECT_EQ(form->ControlWindow()->geometry().size(), QSize(324, 334));
    EXPECT_EQ(form->size(), QSize(500, 400));

    // Once inside, they stay where they are.
    const Stored placed = (Restart(), StoredWindows());
    Restart();
    EXPECT_EQ(StoredWindows(), placed);
}

TEST_F(MainWindowPlacement, NewDocumentWindowsOpenInsideTheMdiArea)
{
    TMainForm& main = Make();
    main.resize(760, 520);
    QMdiArea* area = main.MdiArea();
    for (int k = 0; k < 3; ++k) {
        main.FileNew();
        main.Execute(actAddSmith);
        main.Execute(actAddData);
        main.Execute(actAddRun);
    }
    const QRect view = area->viewport()->rect();
    ASSERT_GT(area->subWindowList().size(), 10);
    for (QMdiSubWindow* sub : area->subWindowList()) {
        SCOPED_TRACE(sub->windowTitle().toStdString());
        EXPECT_TRUE(view.contains(sub->geometry()));
    }
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
}

TEST_F(MainWindowPlacement, DocumentWindowsKeepTheirPlaceThroughTheirFile)
{
    TMainForm& main = Make();
    CDoc* doc = main.FileNew();
    main.Execute(actAddSmith);
    main.Execute(actAddData);
    const QRect places[] = {{10, 20, 400, 260}, {150, 60, 360, 240}, {40, 200, 300, 180}};
    QList<QMdiSubWindow*> subs = main.MdiArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(subs.size(), 3);
    for (int k = 0; k < 3; ++k)
        subs[k]->setGeometry(places[k]);

    // The attributes of every "Window" element of a document file.
    auto windowsOf = [](const std::string& path) {
        CXMLNode root("Ostrane");
        EXPECT_TRUE(root.LoadFromFile(path));
        std::string text;
        std::function<void(CXMLNode&)> walk = [&](CXMLNode& node) {
            if (node.name == "Window")
                for (int a = 0; a < node.AttrCount(); ++a)
                    text += node.AttrName(a) + "=" + node.AttrValue(a) + " ";
            for (int k = 0; k < node.ChildCount(); ++k)
                walk(*node.GetChild(k));
        };
        walk(root);
        return text;
    };
    saveAnswer = File("placed.ost");
    ASSERT_TRUE(main.FileSaveAs(doc, false));
    const std::string first = windowsOf(File("placed.ost"));
    ASSERT_FALSE(first.empty());
    main.CloseDocument(doc);

    main.OpenFile(File("placed.ost"));
    subs = main.MdiArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(subs.size(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(subs[k]->geometry(), places[k]) << k;
    saveAnswer = File("again.ost");
    ASSERT_TRUE(main.FileSaveAs(main.GetDocument(0), false));
    EXPECT_EQ(windowsOf(File("again.ost")), first);
}

TEST_F(MainWindowPlacement, CascadeKeepsEveryDocumentWindowUsable)
{
    TMainForm& main = Make();
    main.resize(1100, 760);
    QMdiArea* area = main.MdiArea();
    const QSize view = area->viewport()->size();
    struct Case {
        const char* what;
        std::vector<EAction> add;  // after File > New
        bool maximise;
    };
    const std::vector<Case> cases = {
        {"one Run window", {}, false},
        {"a Run window, a Smith chart and a table", {actAddSmith, actAddData}, false},
        {"a maximised Run window", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main.FileNew();
        for (EAction a : c.add)
            main.Execute(a);
        if (c.maximise)
            area->activeSubWindow()->showMaximized();
        QMdiSubWindow* active = area->activeSubWindow();
        std::map<QMdiSubWindow*, QSize> before;
        for (QMdiSubWindow* sub : area->subWindowList())
            before[sub] = sub->isMaximized() ? sub->normalGeometry().size() : sub->size();

        main.Execute(actWindowCascade);
        for (QMdiSubWindow* sub : area->subWindowList()) {
            SCOPED_TRACE(sub->windowTitle().toStdString());
            EXPECT_FALSE(sub->isMaximized());
            EXPECT_GE(sub->width(), std::min(before[sub].width(), view.width() / 2));
            EXPECT_GE(sub->height(), std::min(before[sub].height(), view.height() / 2));
            EXPECT_TRUE(QRect(QPoint(0, 0), view).contains(sub->geometry()));
        }
        EXPECT_EQ(area->activeSubWindow(), active);
        EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).back(), active);
        for (CDoc* doc = main.GetDocument(0); doc; doc = main.GetDocument(0))
            main.CloseDocument(doc);
    }
}

TEST_F(MainWindowPlacement, WindowsFromHostileFilesAreFittedAtTheSizeTheyReallyHave)
{
    // Every window far off to the right and below, with a negative size.
    auto hostile = [](CXMLNode* w) {
        w->SetAttr("Left", INT_MAX);
        w->SetAttr("Top", INT_MAX);
        w->SetAttr("Width", -5);
        w->SetAttr("Height", -5);
    };
    {
        Make(false);
        CXMLNode root("OST_preferences");
        CXMLNode* windows = root.AddChild("Windows");
        for (const char* name : {"Main", "Control", "Monitor"}) {
            CXMLNode* w = windows->AddChild(name);
            w->SetAttr("State", 0);
            hostile(w);
        }
        ASSERT_TRUE(root.SaveToFile(g_PrefsFileName));
        form.reset();
    }
    Make();
    const QRect area = form->screen()->availableGeometry();
    for (QWidget* w : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(form->ControlWindow()),
                       static_cast<QWidget*>(form->Monitor())}) {
        SCOPED_TRACE(w->windowTitle().toStdString());
        ASSERT_TRUE(w->isVisible());
        EXPECT_TRUE(area.contains(FrameOf(w))) << FrameOf(w).x() << "," << FrameOf(w).y() << " "
                                               << FrameOf(w).width() << "x" << FrameOf(w).height();
    }

    // A document whose windows were stored the same way.
    CDoc* doc = form->FileNew();
    form->Execute(actAddSmith);
    form->Execute(actAddData);
    saveAnswer = File("hostile.ost");
    ASSERT_TRUE(form->FileSaveAs(doc, false));
    form->CloseDocument(doc);
    CXMLNode file("Ostrane");
    ASSERT_TRUE(file.LoadFromFile(File("hostile.ost")));
    std::function<void(CXMLNode&)> walk = [&](CXMLNode& node) {
        if (node.name == "Window") {
            node.SetAttr("left", INT_MAX);
            node.SetAttr("top", INT_MAX);
            node.SetAttr("width", -5);
            node.SetAttr("height", -5);
        }
        for (int k = 0; k < node.ChildCount(); ++k)
            walk(*node.GetChild(k));
    };
    walk(file);
    ASSERT_TRUE(file.SaveToFile(File("hostile.ost")));
    form->OpenFile(File("hostile.ost"));
    const QList<QMdiSubWindow*> subs = form->MdiArea()->subWindowList();
    ASSERT_EQ(subs.size(), 3);
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    for (QMdiSubWindow* sub : subs) {
        SCOPED_TRACE(sub->windowTitle().toStdString());
        // As large as the user could make it at least, and 100 px of it (or
        // all of it) on the desktop each way.
        EXPECT_GE(sub->width(), sub->minimumSizeHint().width());
        EXPECT_GE(sub->height(), sub->minimumSizeHint().height());
        const QRect shown = desktop.intersected(sub->geometry());
        EXPECT_GE(shown.width(), std::min(100, sub->width()));
        EXPECT_GE(shown.height(), std::min(100, sub->height()));
    }
}

// Sizes no window can use (none, negative, larger than the screen) give the
// main and control windows their first sizes, fitted on the screen; the
// monitor, which sizes itself to its table, ends wholly on the screen after
// it has done so, also when the window system's frame turns out wider than
// the one known when it was placed. Across a restart they stay as they are.
TEST_F(MainWindowPlacement, UnusableStoredSizesGiveTheFirstSizesWhollyOnTheScreen)
{
    QSize mainFirst, controlFirst;
    {
        Make(false);
        mainFirst = form->size();
        controlFirst = form->ControlWindow()->size();
        form.reset();
    }
    CXMLNode root("OST_preferences");
    CXMLNode* windows = root.AddChild("Windows");
    CXMLNode* main = windows->AddChild("Main");
    main->SetAttr("State", 0);
    main->SetAttr("Top", -900);
    main->SetAttr("Left", 5000);
    main->SetAttr("Width", 99999);
    main->SetAttr("Height", -20);
    CXMLNode* control = windows->AddChild("Control");
    control->SetAttr("Left", 40);
    control->SetAttr("Top", 60);
    control->SetAttr("Width", -5);
    control->SetAttr("Height", 99999);
    CXMLNode* monitor = windows->AddChild("Monitor");
    monitor->SetAttr("Left", INT_MAX);
    monitor->SetAttr("Top", 100);
    monitor->SetAttr("Width", -5);
    monitor->SetAttr("Height", -5);
    ASSERT_TRUE(root.SaveToFile(g_PrefsFileName));

    Make();
    TMonitorForm* shownMonitor = form->Monitor();
    const QRect area = form->screen()->availableGeometry();
    EXPECT_EQ(form->size(), mainFirst.boundedTo(area.size().shrunkBy(kFrame))) << "the first size, fitted";
    EXPECT_EQ(form->ControlWindow()->size(), controlFirst);
    EXPECT_EQ(form->ControlWindow()->geometry().topLeft(), QPoint(40, 60));
    for (QWidget* w : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(form->ControlWindow()),
                       static_cast<QWidget*>(shownMonitor)}) {
        SCOPED_TRACE(w->windowTitle().toStdString());
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(area.contains(FrameOf(w))) << FrameOf(w).x() << "," << FrameOf(w).y() << " "
                                               << FrameOf(w).width() << "x" << FrameOf(w).height();
    }

    // Across restarts nothing moves any more.
    const QRect mainPlace = form->geometry(), controlPlace = form->ControlWindow()->geometry(),
                monitorPlace = form->Monitor()->geometry();
    Restart();
    EXPECT_EQ(form->geometry(), mainPlace);
    EXPECT_EQ(form->ControlWindow()->geometry(), controlPlace);
    EXPECT_EQ(form->Monitor()->geometry(), monitorPlace);

    // The monitor placed against the right edge while the window system had
    // told only of the title bar; it draws borders as well by the time the
    // monitor grows with its table: it ends wholly on the screen all the
    // same.
    SetWindowFrameMarginsOverride(QMargins(0, kFrame.top(), 0, 0));
    ASSERT_TRUE(form->Monitor()->Xchg(monitor));
    const QSize placedSize = form->Monitor()->size();
    form->Monitor()->setGeometry(QRect(QPoint(area.right() + 1 - placedSize.width(), 100), placedSize));
    SetWindowFrameMarginsOverride(kFrame);
    const int before = form->Monitor()->width();
    ASSERT_TRUE(form->Monitor()->StepFont(1));
    ASSERT_GT(form->Monitor()->width(), before) << "the monitor grew with its table";
    EXPECT_TRUE(area.contains(FrameOf(form->Monitor())))
        << FrameOf(form->Monitor()).x() << "," << FrameOf(form->Monitor()).y() << " "
        << FrameOf(form->Monitor()).width() << "x" << FrameOf(form->Monitor()).height();
}

} // namespace
