// Another program's clipboard, through a real X server: the paste check of
// the control window's Data page (run at every window activation and action
// update) costs the same whatever another client holds, leaves no owner
// waiting for it, and Paste still reads the whole text when the user asks
// for it.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "app/ControlWindow.h"
#include "app/MainWindowTestFixture.h"
#include "common/ProcessMemory.h"
#include "common/SpinUntil.h"
#include "data/DataSets.h"
#include "data/Freqs.h"
#include "desktop/ClipboardHolder.h"
#include "desktop/DesktopSession.h"
#include "desktop/ServerGrab.h"
#include "document/Doc.h"
#include "platform/Seams.h"
#include "platform/qt/QtSeams.h"
#include "platform/qt/X11Clipboard.h"

namespace {

// The text of one data set with one series of `records` records, as the
// Data page copies it.
std::string DataSetText(int records)
{
    CDataSets sets;
    CDataSet* set = sets.Add();
    set->name = "pasted";
    set->selected = true;
    CData* data = set->Add();
    data->freq->Set(13560000, 1, 0, 0);
    for (int k = 0; k < records; ++k) {
        SDataRec rec;
        rec.t = k * 0.1;
        rec.v = 1 + k;
        rec.i = 0.5;
        data->Append(&rec);
    }
    sets.CopySelectedToClipboard();
    return Clipboard().GetText();
}

// A data-set text of about `bytes` bytes: the start the writers give it,
// then record lines.
std::string LargeDataSetText(std::size_t bytes)
{
    std::string text = "<OSTData><DataSets><DataSet name=\"big\" label=\"\" selected=\"1\"><Data Freq=\"13560000,1,0,0\" "
                       "size=\"0\"> \r\nt,status,f,v,i,phase\r\n";
    const std::string line = "1234.57,0,1.356e+07,12.3456,0.123456,-12.3456\r\n";
    text.reserve(bytes + 64);
    while (text.size() < bytes)
        text += line;
    return text + "</Data></DataSet></DataSets></OSTData>";
}

// A table of about `bytes` bytes: a text that is not a data set.
std::string LargeTableText(std::size_t bytes)
{
    std::string text = "t\tV 13.56 MHz\tI 13.56 MHz\r\n";
    const std::string line = "1234.57\t12.3456\t0.123456\r\n";
    text.reserve(bytes + 64);
    while (text.size() < bytes)
        text += line;
    return text;
}

class DesktopClipboard : public MainWindowFixture {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DESKTOP();
        MainWindowFixture::SetUp();
    }
    void TearDown() override
    {
        if (!TheDesktop().Running())
            return;
        SetClipboard(nullptr);
        MainWindowFixture::TearDown();
    }

    // The main window with a document and the control window shown, on the
    // X clipboard.
    TViewControlForm& Start()
    {
        SetClipboard(&clipboard);
        TMainForm& main = Make();
        main.FileNew();
        TViewControlForm* control = main.ControlWindow();
        control->show();
        QApplication::processEvents();
        return *control;
    }

    std::string WriteFile(const std::string& name, const std::string& text)
    {
        const std::string path = File(name);
        WriteAll(path, text);
        return path;
    }

    // Waits until this program has heard of the clipboard's change.
    void AwaitChangeSince(std::uint64_t before)
    {
        ASSERT_TRUE(SpinUntil([&] { return clipboard.ChangeCount() > before; }, kDesktopWaitMs))
            << "the clipboard's change was not reported";
    }

    // Runs the paste check until it has its answer. The start of another
    // program's text comes in the background (its arrival counts as a
    // change of the clipboard, but so does a late word of the owner's
    // change): the check has its answer once the start is there. Every
    // text held here has one.
    void AwaitPasteCheck(TViewControlForm& control)
    {
        control.UpdateActions();
        SpinUntil([&] { return !clipboard.GetTextPrefix(14).empty(); }, kDesktopWaitMs);
        control.UpdateActions();
    }

    QtClipboard clipboard;
};

// ---------------------------------------------------------------------------

struct LargeCase {
    const char* name;
    const char* holderKind; // "ostrane": a second Ostrane; "text": another Qt program
    bool dataSet;           // the text is a data set
};
void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.name; }

class DesktopClipboardLarge : public DesktopClipboard, public ::testing::WithParamInterface<LargeCase> {};

TEST_P(DesktopClipboardLarge, PasteCheckAndWindowActivationCostTheSameWhateverAnotherProgramHolds)
{
    const LargeCase& c = GetParam();
    constexpr std::size_t kHeld = 64u << 20;
    TViewControlForm& control = Start();
    const std::string doc = File("small.ost");
    ASSERT_TRUE(g_ActiveDoc->SaveToFile(doc));
    {
        const std::string text = c.dataSet ? LargeDataSetText(kHeld) : LargeTableText(kHeld);
        const std::string held = WriteFile("held.txt", text);
        const std::uint64_t before = clipboard.ChangeCount();
        ClipboardHolder holder(c.holderKind, held);
        ASSERT_TRUE(holder.Holding()) << holder.Error();
        AwaitChangeSince(before);

        ASSERT_TRUE(ResetPeakResident());
        const long start = StatusKb("VmRSS");
        // File > Open activates a new window; the control window follows
        // it and checks the clipboard, and so do its action updates.
        form->OpenFile(doc);
        QApplication::processEvents();
        AwaitPasteCheck(control);
        form->FileNew();
        QApplication::processEvents();
        control.UpdateActions();
        const long growth = StatusKb("VmHWM") - start;

        EXPECT_EQ(control.PasteDataAction->isEnabled(), c.dataSet);
        EXPECT_LT(growth, 16 * 1024) << "the paste check took " << growth / 1024 << " MB";
    }
}

INSTANTIATE_TEST_SUITE_P(Holders, DesktopClipboardLarge,
                         ::testing::Values(LargeCase{"SecondOstraneWithDataSets", "ostrane", true},
                                           LargeCase{"SecondOstraneWithTable", "ostrane", false},
                                           LargeCase{"OtherProgramWithDataSets", "text", true},
                                           LargeCase{"OtherProgramWithTable", "text", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

struct PasteCase {
    const char* name;
    const char* holderKind;
    std::string text;
    int records; // of the data set in the text; -1: not a data set
};
void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

class DesktopClipboardPaste : public DesktopClipboard, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(DesktopClipboardPaste, PasteReadsWhatAnotherProgramOffersWhenTheUserAsks)
{
    const PasteCase& c = GetParam();
    TViewControlForm& control = Start();
    const std::string held = WriteFile("held.txt", c.text);
    const std::uint64_t before = clipboard.ChangeCount();
    ClipboardHolder holder(c.holderKind, held);
    ASSERT_TRUE(holder.Holding()) << holder.Error();
    AwaitChangeSince(before);

    const bool dataSet = c.records >= 0;
    AwaitPasteCheck(control);
    EXPECT_EQ(control.PasteDataAction->isEnabled(), dataSet);
    // The command as the user gives it (for text that is not a data set,
    // as it answers when it is given all the same).
    control.PasteDataActionExecute();
    CDataSets& sets = *g_ActiveDoc->dataSets;
    ASSERT_EQ(sets.Count(), dataSet ? 1 : 0);
    if (dataSet) {
        EXPECT_EQ(sets.Get(0)->name, "pasted");
        EXPECT_TRUE(sets.Get(0)->selected);
        ASSERT_EQ(sets.Get(0)->Count(), 1);
        EXPECT_EQ(sets.Get(0)->Get(0)->Count(), c.records);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DesktopClipboardPaste,
    // 3,000 records go over in one piece, 30,000 in chunks (the peek of
    // the check leaves a chunked transfer after its first chunk).
    ::testing::Values(PasteCase{"DataSetsFromASecondOstrane", "ostrane", DataSetText(3000), 3000},
                      PasteCase{"DataSetsFromAnotherProgram", "text", DataSetText(3000), 3000},
                      PasteCase{"ManyRecordsFromASecondOstrane", "ostrane", DataSetText(30000), 30000},
                      PasteCase{"ManyRecordsFromAnotherProgram", "text", DataSetText(30000), 30000},
                      PasteCase{"TextThatIsNotADataSet", "text", "OSTData, but not at the second character", -1},
                      PasteCase{"ShortText", "text", "<OSTDat", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST_F(DesktopClipboard, AnOwnerThatDoesNotAnswerHoldsUpNeitherTheCheckNorItsLaterAnswer)
{
    TViewControlForm& control = Start();
    const std::string held = WriteFile("held.txt", DataSetText(10));
    const std::uint64_t before = clipboard.ChangeCount();
    ClipboardHolder holder("text", held);
    ASSERT_TRUE(holder.Holding()) << holder.Error();
    AwaitChangeSince(before);

    // The check runs while the other program answers nobody; once it goes
    // on, its answer arrives all the same.
    holder.Pause(true);
    control.UpdateActions();
    form->FileNew();
    QApplication::processEvents();
    EXPECT_FALSE(control.PasteDataAction->isEnabled());
    holder.Pause(false);
    EXPECT_TRUE(SpinUntil(
        [&] {
            control.UpdateActions();
            return control.PasteDataAction->isEnabled();
        },
        kDesktopWaitMs));
}

// ---------------------------------------------------------------------------

struct FollowCase {
    const char* name;
    std::string stalled; // the text of the owner that answers nobody
    std::string offered; // the text of the one that takes the clipboard
    bool dataSet;        // the offered text is a data set
};
void PrintTo(const FollowCase& c, std::ostream* os) { *os << c.name; }

class DesktopClipboardFollow : public DesktopClipboard, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(DesktopClipboardFollow, AChangeOfOwnerIsFollowedAtOnceWhileTheOldOwnerAnswersNobody)
{
    const FollowCase& c = GetParam();
    TViewControlForm& control = Start();
    // The next owner runs from the start, so that it can take the
    // clipboard as soon as the check has asked the old one.
    std::uint64_t before = clipboard.ChangeCount();
    ClipboardHolder next("text", WriteFile("offered.txt", c.offered));
    ASSERT_TRUE(next.Holding()) << next.Error();
    AwaitChangeSince(before);
    before = clipboard.ChangeCount();
    ClipboardHolder stalled("text", WriteFile("stalled.txt", c.stalled));
    ASSERT_TRUE(stalled.Holding()) << stalled.Error();
    // The owner answers nobody from before the check asks it (for far
    // longer than any time-out).
    stalled.Pause(true);
    AwaitChangeSince(before);
    QElapsedTimer asked;
    asked.start();
    control.UpdateActions();
    QApplication::processEvents();

    const std::uint64_t taken = clipboard.ChangeCount();
    ASSERT_TRUE(next.Take());
    AwaitChangeSince(taken);
    // The new owner's answer, before the old question's time-out (5 s),
    // which the check would otherwise have waited for; the control
    // window's own update follows it.
    const std::string start = c.offered.substr(0, 14);
    constexpr qint64 kBeforeTheTimeOut = 4500;
    EXPECT_TRUE(SpinUntil([&] { return clipboard.GetTextPrefix(14) == start; },
                          static_cast<int>(std::max<qint64>(0, kBeforeTheTimeOut - asked.elapsed()))))
        << "the check still waits for the old owner";
    EXPECT_TRUE(SpinUntil([&] { return control.PasteDataAction->isEnabled() == c.dataSet; }, kDesktopWaitMs));

    // The old owner answers at last: its answer is not taken.
    stalled.Pause(false);
    SpinUntil([] { return false; }, 500);
    EXPECT_EQ(clipboard.GetTextPrefix(14), start);
    control.UpdateActions();
    EXPECT_EQ(control.PasteDataAction->isEnabled(), c.dataSet);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, DesktopClipboardFollow,
    ::testing::Values(FollowCase{"DataSetsAfterATable", LargeTableText(4096), DataSetText(10), true},
                      FollowCase{"ATableAfterDataSets", DataSetText(10), LargeTableText(4096), false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

// xclip gives a text this large in chunks, each when the one before has
// been taken, and ends when it has lost the clipboard, but not before the
// transfer under way has ended.
class XclipOwner {
public:
    explicit XclipOwner(const std::string& file)
    {
        const QString xclip = QStandardPaths::findExecutable("xclip");
        if (xclip.isEmpty()) {
            error_ = "xclip is not installed";
            return;
        }
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        // -quiet: in the foreground, the process the test started.
        process_.start(xclip, {"-quiet", "-selection", "clipboard", "-i", QString::fromStdString(file)});
        if (!process_.waitForStarted(10000))
            error_ = "xclip did not start";
    }
    ~XclipOwner()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished(10000);
    }
    XclipOwner(const XclipOwner&) = delete;
    XclipOwner& operator=(const XclipOwner&) = delete;

    const std::string& Error() const { return error_; }
    bool WaitForEnd(int ms) { return process_.state() == QProcess::NotRunning || process_.waitForFinished(ms); }

private:
    QProcess process_;
    std::string error_;
};

TEST_F(DesktopClipboard, AnOwnerThatGivesItsTextInChunksIsLeftFreeToEnd)
{
    TViewControlForm& control = Start();
    const std::string held = WriteFile("held.txt", LargeDataSetText(100u << 20));
    const std::uint64_t before = clipboard.ChangeCount();
    XclipOwner owner(held);
    if (!owner.Error().empty())
        GTEST_SKIP() << owner.Error();
    AwaitChangeSince(before);

    ASSERT_TRUE(ResetPeakResident());
    const long start = StatusKb("VmRSS");
    // The check asks xclip and has its answer.
    EXPECT_TRUE(SpinUntil([&] {
        control.UpdateActions();
        return control.PasteDataAction->isEnabled();
    }));
    const long growth = StatusKb("VmHWM") - start;
    EXPECT_LT(growth, 16 * 1024) << "the paste check took " << growth / 1024 << " MB";

    // Another program takes the clipboard: xclip ends.
    const std::uint64_t taken = clipboard.ChangeCount();
    ClipboardHolder next("text", WriteFile("next.txt", "next"));
    ASSERT_TRUE(next.Holding()) << next.Error();
    AwaitChangeSince(taken);
    EXPECT_TRUE(owner.WaitForEnd(kDesktopWaitMs)) << "xclip still waits for the rest of its transfer";
    EXPECT_TRUE(SpinUntil([&] {
        control.UpdateActions();
        return !control.PasteDataAction->isEnabled();
    }));
}

TEST_F(DesktopClipboard, AQuestionCancelledInATransferInChunksLeavesTheOwnerFreeToEnd)
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    const std::optional<X11Server> server = X11ServerOf(x11->connection());
    ASSERT_TRUE(server.has_value());
    XclipOwner owner(WriteFile("held.txt", LargeDataSetText(100u << 20)));
    if (!owner.Error().empty())
        GTEST_SKIP() << owner.Error();
    const std::string start = "<OSTData><Data";
    ASSERT_TRUE(SpinUntil([&] { return PeekX11ClipboardText(*server, 14, 5000) == start; }))
        << "xclip did not take the clipboard";

    // A question is cancelled as its answer comes, in the middle of the
    // transfer (as when the clipboard changes then).
    X11PeekCancel cancel;
    std::string answer;
    const std::optional<std::string> result =
        PeekX11ClipboardText(*server, 14, 20000, &cancel, [&](const std::string& bytes) {
            answer = bytes;
            cancel.Cancel();
        });
    EXPECT_EQ(answer, start);
    EXPECT_FALSE(result.has_value());

    ClipboardHolder next("text", WriteFile("next.txt", "next"));
    ASSERT_TRUE(next.Holding()) << next.Error();
    EXPECT_TRUE(owner.WaitForEnd(kDesktopWaitMs)) << "xclip still waits for the rest of its transfer";
}

TEST_F(DesktopClipboard, AServerThatAnswersNobodyHoldsTheCheckNoLongerThanItsTimeOut)
{
    const std::uint64_t held = clipboard.ChangeCount();
    ClipboardHolder holder("text", WriteFile("held.txt", DataSetText(10)));
    ASSERT_TRUE(holder.Holding()) << holder.Error();
    AwaitChangeSince(held);
    // The grab holds the check's connection in its greeting (and would
    // hold each later step the same way) for far longer than the check's
    // time-out (5 s). Meanwhile nothing else reaches this program from the
    // server: the change that comes is the check's answer, no text (a
    // check that outlived the grab would have the owner's).
    ServerGrab grab(20);
    ASSERT_TRUE(grab.Holding()) << grab.Error();
    const std::uint64_t before = clipboard.ChangeCount();
    EXPECT_EQ(clipboard.GetTextPrefix(14), "");
    EXPECT_TRUE(SpinUntil([&] { return clipboard.ChangeCount() > before; }, kDesktopWaitMs)) << "no answer";
    EXPECT_EQ(clipboard.GetTextPrefix(14), "");
}

TEST_F(DesktopClipboard, AQuestionToAServerThatAnswersNobodyEndsAtOnceWithTheCheck)
{
    ClipboardHolder holder("text", WriteFile("held.txt", DataSetText(10)));
    ASSERT_TRUE(holder.Holding()) << holder.Error();
    auto check = std::make_unique<QtClipboard>();
    ServerGrab grab(20);
    ASSERT_TRUE(grab.Holding()) << grab.Error();
    // Either step would take the check's time-out (5 s) if it waited for
    // the server.
    constexpr qint64 kAtOnce = 4000;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(check->GetTextPrefix(14), "");
    EXPECT_LT(t.elapsed(), kAtOnce) << "the check waited for the server";
    // The question is under way, in the greeting the server holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.restart();
    check.reset();
    EXPECT_LT(t.elapsed(), kAtOnce) << "the check's end waited for the server";
}

} // namespace
