// The Smith chart window as a widget: its life with the document and the
// "Smith" element.
#include "SmithWinFixture.h"

namespace {

// ---------------------------------------------------------------------------
// Life with the document
// ---------------------------------------------------------------------------

TEST_F(SmithWinTest, NewWindowLinksItsRecordAndTraceList)
{
    // The global status mode is set before the window opens, so the check on state.statusMode
    // below shows that a new window takes its status mode from it (3 here) at creation.
    g_StatusSmith = 3;
    TSmithWinForm* f = Open();
    ASSERT_NE(f, nullptr);
    // The form and its CWin record point at each other, and the record is the document's first
    // window. A form that is found through a record must lead back to that same record.
    EXPECT_EQ(f->Kind(), kWinSmith);
    EXPECT_EQ(f->win, doc->wins->Get(0));
    EXPECT_EQ(f->win->form, static_cast<IDocWindow*>(f));
    EXPECT_EQ(f->doc, doc.get());
    // The trace list points back at this form as its Smith view and has no time view. Trace
    // changes are therefore tied to this window only.
    EXPECT_EQ(f->traces->smithView, static_cast<IDocWindow*>(f));
    EXPECT_EQ(f->traces->timeView, nullptr);
    EXPECT_EQ(f->traces->doc, doc.get());
    EXPECT_EQ(f->Traces(), f->traces.get());
    // The caption joins the document title with the window's kind and number; the second window
    // opened below gets "Smith2".
    EXPECT_EQ(f->Caption(), "Noname1 - Smith1");
    EXPECT_EQ(f->size(), QSize(527, 345));

    // These are the view-state defaults a new window starts with: centre 0,0, scale 1, grid 0,
    // lines on, point markers off, data mode 2, no gradient, legend hidden at relative position
    // 0.95, 0.05, and mouse mode 0.
    const SSmithState& s = f->state;
    EXPECT_EQ(s.statusMode, 3);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(s.scale, 1);
    EXPECT_EQ(s.grid, 0);
    EXPECT_TRUE(s.line);
    EXPECT_FALSE(s.points);
    EXPECT_EQ(s.dataMode, 2);
    EXPECT_FALSE(s.gradient);
    EXPECT_FALSE(s.legendVisible);
    EXPECT_EQ(s.legendX, 0.95);
    EXPECT_EQ(s.legendY, 0.05);
    EXPECT_EQ(s.mouseMode, 0);
    // A new window has no drag in progress, and all three status-bar panels start with empty text.
    EXPECT_FALSE(f->IsDragging());
    for (int panel = 0; panel < 3; ++panel)
        EXPECT_EQ(f->StatusText(panel), "");

    // A window opened with defaults gets a "Z" trace per fundamental.
    g_Freqs.Clear();
    // There are two frequency entries at 13.56 MHz, but the count checked below shows that only
    // one of them yields a default trace.
    g_Freqs.Add(1, 13560000, 1, 0, 0);
    g_Freqs.Add(0, 13560000, 2, 0, 0);
    // Passing true asks the document for a window with defaults. The form is reached through the
    // record's form pointer and cast, because the record holds it only as an IDocWindow.
    CWin* second = doc->OpenWindow(kWinSmith, true);
    ASSERT_NE(second, nullptr);
    auto* g = static_cast<TSmithWinForm*>(second->form);
    ASSERT_EQ(g->traces->Count(), 1);
    EXPECT_EQ(g->traces->Get(0)->quantity, QZ);
    // The default trace is Z, it is the only trace, and it starts selected.
    EXPECT_TRUE(g->traces->Get(0)->selected);
    EXPECT_EQ(g->Caption(), "Noname1 - Smith2");
}

TEST_F(SmithWinTest, ActivationPublishesTheWindowAndRepaints)
{
    TSmithWinForm* f = Open();
    // The paint box is given a 400x200 frame and some data, so that pictures taken before and
    // after a view change can differ.
    ASSERT_TRUE(ShowWithPaintBox(f, 400, 200));
    AddData(f, {0, 0.5, {0.2, 0.4}});
    f->FormPaint();
    // The test notes the count of whole redraws and takes a deep copy of the frame. This lets it
    // show that activation reuses the kept picture while the view is unchanged.
    const int paints = f->WholePaints();
    const QImage shown = f->PaintBox->Frame().copy();
    f->FormActivate();
    EXPECT_EQ(g_ActiveWin, f->win);
    EXPECT_EQ(g_ActiveDoc, doc.get());
    EXPECT_EQ(g_ActiveForm, static_cast<IDocWindow*>(f));
    EXPECT_EQ(g_ActiveKind, kWinSmith);
    // Activation notifies the main window in a fixed order: first "activated", then the navigation
    // bar, then the controls.
    EXPECT_EQ(notify.events, (std::vector<std::string>{"activated", "nav", "control"}));
    // The view has not changed: the kept frame is its picture, and nothing
    // is drawn again.
    EXPECT_EQ(f->WholePaints(), paints);
    EXPECT_EQ(f->PaintBox->Frame(), shown);
    // A view that changed meanwhile is drawn anew.
    f->state.x = 0.3;
    // Moving the view centre makes the kept frame out of date, so this activation must redraw
    // exactly once.
    f->FormActivate();
    EXPECT_EQ(f->WholePaints(), paints + 1);
    EXPECT_NE(f->PaintBox->Frame(), shown);

    // A click on a window that is not the active one activates it, whatever
    // the button; only the left button starts a drag.
    g_ActiveForm = nullptr;
    // Clearing both globals makes the window inactive without touching the form itself.
    g_ActiveKind = kWinNone;
    QTest::mousePress(f->PaintBox, Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_EQ(g_ActiveForm, static_cast<IDocWindow*>(f));
    EXPECT_EQ(g_ActiveKind, kWinSmith);
    EXPECT_FALSE(f->IsDragging());
    // The release completes the right-button click, so no half-finished mouse state carries into
    // the steps that follow.
    QTest::mouseRelease(f->PaintBox, Qt::RightButton, {}, QPoint(50, 50));

    // Once detached, activation does nothing.
    g_ActiveForm = nullptr;
    notify.events.clear();
    // Detach cuts the form off from its document and its record, so activation has nothing left to
    // publish.
    f->Detach();
    f->FormActivate();
    EXPECT_EQ(g_ActiveForm, nullptr);
    EXPECT_TRUE(notify.events.empty());
}

TEST_F(SmithWinTest, HostedInAnMdiAreaTheSubWindowIsActivatedByAClick)
{
    // A real QMdiArea is used here, so activation is checked through the sub-window and not only
    // through the globals.
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    TSmithWinForm* a = Open();
    TSmithWinForm* b = Open();
    QMdiSubWindow* subA = area.addSubWindow(a);
    QMdiSubWindow* subB = area.addSubWindow(b);
    subA->show();
    subB->show();
    area.setActiveSubWindow(subB);
    // The area and the global both name b as active, so any change to a can only come from the
    // click.
    g_ActiveForm = b;

    QTest::mousePress(a->PaintBox, Qt::LeftButton, {}, QPoint(20, 20));
    // A left press on a's paint box makes a's sub-window the area's active one and also publishes
    // a as the active form.
    EXPECT_EQ(area.activeSubWindow(), subA);
    EXPECT_EQ(g_ActiveForm, static_cast<IDocWindow*>(a));
    QTest::mouseRelease(a->PaintBox, Qt::LeftButton, {}, QPoint(20, 20));

    // The placement is the sub-window's.
    subA->setGeometry(30, 40, 300, 200);
    // Xchg on a new node writes into it. The placement it writes is the sub-window's geometry
    // (30,40 with size 300x200), not the form's position inside the sub-window.
    CXMLNode element("Smith");
    a->Xchg(&element);
    CXMLNode* window = element.FindChild("Window");
    EXPECT_EQ(window->GetAttr("left", 0), 30);
    EXPECT_EQ(window->GetAttr("top", 0), 40);
    EXPECT_EQ(window->GetAttr("width", 0), 300);
    EXPECT_EQ(window->GetAttr("height", 0), 200);
}

TEST_F(SmithWinTest, ClosingAsksTheDocumentAndReportsToTheMainWindow)
{
    MessageRecorder messages;
    // QPointer turns null once Qt deletes the form, so after FlushDeletes it shows whether a close
    // really went through.
    QPointer<TSmithWinForm> f = Open();
    // The record is kept so it can be compared with the one reported as closed.
    CWin* win = f->win;

    // The only window of a running document: refused with a warning.
    doc->running = true;
    // close() returns false when the close is refused. Here it is refused because the document is
    // running and this is its only window.
    EXPECT_FALSE(f->close());
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
    EXPECT_EQ(messages.Last().caption, "Close document");
    doc->running = false;

    // Of a modified document: No keeps it, Yes lets it go.
    doc->modified = true;
    // With no answer queued, the question is answered No, so the close is refused.
    EXPECT_FALSE(f->close());
    // Deferred deletes are run here, so a refused close that still scheduled a deletion would show
    // up as a null pointer.
    FlushDeletes();
    ASSERT_FALSE(f.isNull());
    EXPECT_EQ(f->win, win);
    EXPECT_TRUE(notify.events.empty());

    // Answer(true) queues a Yes for the next question.
    messages.Answer(true);
    EXPECT_TRUE(f->close());
    // An accepted close sends exactly one "closed" notification, carrying the record. The record
    // then leaves the document's window list, which drops to zero.
    EXPECT_EQ(notify.events, std::vector<std::string>{"closed"});
    EXPECT_EQ(notify.closed, win);
    EXPECT_EQ(doc->wins->Count(), 0);
    FlushDeletes();
    EXPECT_TRUE(f.isNull());

    // One of two windows closes without a question, even while running.
    doc->running = true;
    // The document is running and has two windows. Closing one of them must neither warn nor ask.
    QPointer<TSmithWinForm> g = Open();
    Open();
    // The message count is taken before the close, so any new message would be noticed.
    const std::size_t asked = messages.Count();
    EXPECT_TRUE(g->close());
    EXPECT_EQ(messages.Count(), asked);
    FlushDeletes();
    EXPECT_TRUE(g.isNull());
    EXPECT_EQ(doc->wins->Count(), 1);
    doc->running = false;
}

TEST_F(SmithWinTest, DeletingTheDocumentLetsItsWindowsGoWithoutTouchingIt)
{
    QPointer<TSmithWinForm> f = Open();
    QPointer<TSmithWinForm> g = Open();
    AddData(f, {0, 0.5});
    ASSERT_TRUE(ShowWithPaintBox(f, 400, 200));
    // Activating f makes it the global active form, so the test can check that deleting the
    // document clears that global.
    f->FormActivate();
    ASSERT_EQ(g_ActiveForm, static_cast<IDocWindow*>(f.data()));

    // Resetting the unique_ptr deletes the document while both forms are still alive.
    doc.reset();
    // Detached before the document went: everything a window may still be
    // asked to do leaves the (deleted) document alone.
    ASSERT_FALSE(f.isNull());
    // Both of the form's links are null after the document goes, so any later path that reads them
    // must check for null first.
    EXPECT_EQ(f->doc, nullptr);
    EXPECT_EQ(f->win, nullptr);
    const QImage before = f->PaintBox->Frame().copy();
    // Repaint, activation and zoom on a detached form must leave its frame untouched.
    f->Repaint(true);
    f->FormActivate();
    f->Zoom(true);
    EXPECT_EQ(f->PaintBox->Frame(), before);  // the last picture stays
    // A full drag and one wheel notch (120 in Qt's angle-delta units) must run without reaching
    // the deleted document.
    QTest::mousePress(f->PaintBox, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(f->PaintBox, QPoint(140, 120));
    QTest::mouseRelease(f->PaintBox, Qt::LeftButton, {}, QPoint(140, 120));
    SendWheel(f->PaintBox, QPoint(100, 100), 120);
    CXMLNode element("Smith");
    // Writing into an element still returns true when there is no document.
    EXPECT_TRUE(f->Xchg(&element));
    QImage picture;
    // Rendering still yields an image the size of the paint box, 400x200.
    f->RenderToBitmap(picture);
    EXPECT_EQ(picture.size(), QSize(400, 200));

    // Windows taken down together with their document report no "closed" event.
    EXPECT_EQ(std::count(notify.events.begin(), notify.events.end(), "closed"), 0);
    // Once deferred deletes run, both forms are gone and the active-form global no longer points
    // at either of them.
    FlushDeletes();
    EXPECT_TRUE(f.isNull());
    EXPECT_TRUE(g.isNull());
    EXPECT_EQ(g_ActiveForm, nullptr);
}

// ---------------------------------------------------------------------------
// The "Smith" element
// ---------------------------------------------------------------------------

TEST_F(SmithWinTest, SmithElementRoundTrip)
{
    TSmithWinForm* f = Open();
    // The window gets a first trace, which reads back as "Z(13.56)", and a second trace with
    // quantity R and a label. The two entries differ, so their order can be checked.
    AddData(f, {0});
    // The trace is created with the list as its parent, but it joins the list only through the
    // explicit Add.
    auto* second = new CTrace(f->traces.get());
    second->SetQuantity(QR, nullptr);
    second->label = "load side";
    f->traces->Add(second);
    SSmithState& s = f->state;
    // Every field is moved off its default value, so a round trip that fell back to a default
    // would be caught.
    s.statusMode = 4;
    s.points = true;
    s.line = false;
    s.dataMode = 1;
    s.gradient = true;
    s.x = 0.25;
    s.y = -0.125;
    s.scale = 0.5;
    s.grid = 2;
    s.legendVisible = true;
    s.legendX = 0.5;
    s.legendY = 0.75;

    CXMLNode element("Smith");
    ASSERT_TRUE(f->Xchg(&element));
    // The root element holds only the status attribute. Its children are written in the order
    // Traces, Window, Screen, Legend, and Screen's attributes come in the order listed next.
    EXPECT_EQ(AttrNames(&element), std::vector<std::string>{"status"});
    EXPECT_EQ(ChildNames(&element), (std::vector<std::string>{"Traces", "Window", "Screen", "Legend"}));
    CXMLNode* screen = element.FindChild("Screen");
    EXPECT_EQ(AttrNames(screen),
              (std::vector<std::string>{"points", "line", "data_mode", "gradient", "x", "y", "scale", "grid"}));
    // The grid is written as an integer string ("2"), not in a floating-point form.
    EXPECT_EQ(screen->GetAttr("grid", std::string()), "2");
    EXPECT_EQ(AttrNames(element.FindChild("Legend")), (std::vector<std::string>{"visible", "x", "y"}));

    TSmithWinForm* g = Open();
    // Reparsed prints the element and parses it again, so every value goes through text, just as
    // it would when saved in a document file.
    auto back = Reparsed(element);
    ASSERT_TRUE(g->Xchg(back.get()));
    const SSmithState& t = g->state;
    EXPECT_EQ(t.statusMode, 4);
    EXPECT_TRUE(t.points);
    EXPECT_FALSE(t.line);
    EXPECT_EQ(t.dataMode, 1);
    EXPECT_TRUE(t.gradient);
    // 0.25, -0.125, 0.5 and 0.75 are exact binary fractions, so comparing them exactly after a
    // trip through text is meaningful.
    EXPECT_EQ(t.x, 0.25);
    EXPECT_EQ(t.y, -0.125);
    EXPECT_EQ(t.scale, 0.5);
    EXPECT_EQ(t.grid, 2);
    EXPECT_TRUE(t.legendVisible);
    EXPECT_EQ(t.legendX, 0.5);
    EXPECT_EQ(t.legendY, 0.75);
    ASSERT_EQ(g->traces->Count(), 2);
    EXPECT_EQ(g->traces->Get(0)->name, "Z(13.56)");
    EXPECT_EQ(g->traces->Get(1)->GetCaption(), "load side");

    // Xchg returns false when given no element.
    EXPECT_FALSE(g->Xchg(nullptr));
}

TEST_F(SmithWinTest, SmithElementReadsWhatIsThereAndKeepsTheRest)
{
    // Each case holds the element text and the state expected after reading it into a fresh
    // window. Fields the text does not name must keep the values a newly opened window has.
    struct Case {
        const char* name;
        const char* text;
        int status, grid;
        double x, scale;
        bool legend;
        double legendX, legendY;
        int traces;
    };
    // The cases show how values are read. A fractional grid is truncated toward zero (2.9 gives 2,
    // -0.7 gives 0), a grid that is not a number is ignored, and 1e30 saturates at INT_MAX. Trace
    // children count whatever their element name, and scale 0 or -3 is stored unchanged.
    const Case cases[] = {
        {"empty element", "<Smith />", 0, 0, 0, 1, false, 0.95, 0.05, 0},
        {"status only", R"(<Smith status="2" />)", 2, 0, 0, 1, false, 0.95, 0.05, 0},
        {"screen without legend", R"(<Smith><Screen x="0.5" grid="3" /></Smith>)", 0, 3, 0.5, 1, false, 0.95, 0.05,
         0},
        {"hand-edited grid truncates", R"(<Smith><Screen grid="2.9" /></Smith>)", 0, 2, 0, 1, false, 0.95, 0.05, 0},
        {"negative fraction truncates toward zero", R"(<Smith><Screen grid="-0.7" /></Smith>)", 0, 0, 0, 1, false,
         0.95, 0.05, 0},
        {"grid that is not a number keeps its value", R"(<Smith><Screen grid="nan" /></Smith>)", 0, 0, 0, 1, false,
         0.95, 0.05, 0},
        {"huge grid saturates", R"(<Smith><Screen grid="1e30" /></Smith>)", 0, INT_MAX, 0, 1, false, 0.95, 0.05, 0},
        {"legend without position", R"(<Smith><Legend visible="true" /></Smith>)", 0, 0, 0, 1, true, 0.95, 0.05, 0},
        {"traces of any element name", R"(<Smith><Traces><Trace type="Z" /><X type="R" /></Traces></Smith>)", 0, 0,
         0, 1, false, 0.95, 0.05, 2},
        {"zero scale kept as stored", R"(<Smith><Screen scale="0" /></Smith>)", 0, 0, 0, 0, false, 0.95, 0.05, 0},
        {"negative scale kept as stored", R"(<Smith><Screen scale="-3" /></Smith>)", 0, 0, 0, -3, false, 0.95, 0.05,
         0},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags each failure with the name of its case.
        SCOPED_TRACE(c.name);
        // Each case gets a new window, so no value from an earlier case carries over.
        TSmithWinForm* f = Open();
        // Parsed returns a node marked as not storing, so Xchg reads from it.
        auto node = Parsed(c.text);
        ASSERT_TRUE(f->Xchg(node.get()));
        EXPECT_EQ(f->state.statusMode, c.status);
        EXPECT_EQ(f->state.grid, c.grid);
        EXPECT_EQ(f->state.x, c.x);
        EXPECT_EQ(f->state.scale, c.scale);
        EXPECT_EQ(f->state.legendVisible, c.legend);
        EXPECT_EQ(f->state.legendX, c.legendX);
        EXPECT_EQ(f->state.legendY, c.legendY);
        EXPECT_EQ(f->traces->Count(), c.traces);
    }
}

TEST_F(SmithWinTest, UnsoundScaleIsKeptButDrawnAsASoundOne)
{
    TSmithWinForm* f = Open();
    AddData(f, {0, 0.5, {0.5, 0.5}});
    ASSERT_TRUE(ShowWithPaintBox(f, 400, 200));
    // Two reference pictures are taken, one at scale 1 and one at scale 0.01, to compare the
    // drawings of stored scales against.
    f->FormPaint();
    const QImage atOne = f->PaintBox->Frame().copy();
    // Set directly, bypassing the element.
    f->state.scale = 0.01;
    f->FormPaint();
    const QImage atSmallest = f->PaintBox->Frame().copy();

    struct Case {
        const char* text;
        const QImage* drawnAs;
    };
    // Scale 0, negative scales, NaN and -0 are all drawn as at scale 1. The tiny positive value
    // 1e-300 is drawn as at 0.01.
    const Case cases[] = {
        {"0", &atOne}, {"-3", &atOne}, {"nan", &atOne}, {"1e-300", &atSmallest}, {"-0", &atOne},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The element text is built around each scale string.
        auto node = Parsed(std::string(R"(<Smith><Screen scale=")") + c.text + R"(" /></Smith>)");
        ASSERT_TRUE(f->Xchg(node.get()));
        f->FormPaint();
        EXPECT_EQ(f->PaintBox->Frame(), *c.drawnAs);
        // What was read is written back as it was.
        CXMLNode stored("Smith");
        f->Xchg(&stored);
        // The scale is read back with a default of 99 from both the written node and the parsed
        // one. NaN never equals itself, so two NaNs are accepted as a match.
        const double again = stored.FindChild("Screen")->GetAttr("scale", 99.0);
        const double read = node->FindChild("Screen")->GetAttr("scale", 99.0);
        EXPECT_TRUE(again == read || (std::isnan(again) && std::isnan(read)));
    }
    // The first zoom starts from the scale that was drawn.
    f->state.scale = 0;
    // Scale 0 is drawn as 1, so one zoom step gives 1 × 2/3. EXPECT_DOUBLE_EQ allows for the
    // rounding in that product.
    f->Zoom(true);
    EXPECT_DOUBLE_EQ(f->state.scale, 2.0 / 3);
}

TEST_F(SmithWinTest, WindowChildStateAndPlacement)
{
    TSmithWinForm* f = Open();
    // A maximised window writes only the state attribute in its Window child.
    f->setWindowState(Qt::WindowMaximized);
    CXMLNode element("Smith");
    f->Xchg(&element);
    EXPECT_EQ(AttrNames(element.FindChild("Window")), std::vector<std::string>{"state"});

    TSmithWinForm* g = Open();
    // State "2" maximises the window. The position attributes are "x", not numbers, yet reading
    // still succeeds because they are not used when the window is maximised.
    auto maximised = Parsed(R"(<Smith><Window state="2" top="x" left="x" /></Smith>)");
    ASSERT_TRUE(g->Xchg(maximised.get()));
    EXPECT_TRUE(g->windowState() & Qt::WindowMaximized);

    // virtualGeometry spans all screens, so the expected positions follow whatever desktop the
    // test runs on.
    const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    struct Case {
        const char* text;
        int left, top;
    };
    // A window placed off the desktop is pulled back until 100 px of it stay inside. For example,
    // left -9000 with width 400 becomes desk.x() + 100 - 400.
    const Case cases[] = {
        {R"(<Smith><Window state="0" top="10" left="5000" width="300" height="200" /></Smith>)",
         desk.x() + desk.width() - 100, 10},
        {R"(<Smith><Window state="0" top="-5000" left="-9000" width="400" height="200" /></Smith>)",
         desk.x() + 100 - 400, desk.y() + 100 - 200},
        // Values at the ends of the int range neither overflow nor escape.
        {R"(<Smith><Window top="2147483647" left="2147483647" width="2147483647" height="2147483647" /></Smith>)",
         desk.x() + desk.width() - 100, desk.y() + desk.height() - 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto node = Parsed(c.text);
        ASSERT_TRUE(g->Xchg(node.get()));
        // None of these cases stores a maximised or minimised state, so after reading each one the
        // window is back to normal.
        EXPECT_FALSE(g->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
        EXPECT_EQ(g->x(), c.left);
        EXPECT_EQ(g->y(), c.top);
    }
}

} // namespace
