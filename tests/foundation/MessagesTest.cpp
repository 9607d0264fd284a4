#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/Recorders.h"
#include "foundation/Messages.h"

namespace {

constexpr int kDriverSuccess = 0x2000002;

// Records beeps and boxes in one sequence, to see that each box follows
// its beep.
class OrderRecorder : public MessageRecorder {
public:
    void Beep() override
    {
        MessageRecorder::Beep();
        events.push_back("beep");
    }
    int Show(MessageKind kind, const std::string& caption, const std::string& text) override
    {
        events.push_back("box " + caption);
        return MessageRecorder::Show(kind, caption, text);
    }
    std::vector<std::string> events;
};

} // namespace

TEST(Messages, EachBoxFollowsTheBeep)
{
    OrderRecorder rec;
    EXPECT_EQ(WarningBox("W", "warn"), ID_OK);
    ShowWarning("S", "shown");
    rec.Answer(true);
    EXPECT_TRUE(AskYesNo("Q", "yes?"));
    EXPECT_EQ(InfoBox("I", "info"), ID_OK);
    BeepAlert();

    const std::vector<std::string> expected = {"beep", "box W", "beep", "box S", "beep", "box Q",
                                               "beep", "box I", "beep"};
    EXPECT_EQ(rec.events, expected);
    ASSERT_EQ(rec.Count(), 4u);
    EXPECT_EQ(rec.entries[0].kind, MessageKind::Warning);
    EXPECT_EQ(rec.entries[0].text, "warn");
    EXPECT_EQ(rec.entries[1].kind, MessageKind::Warning);
    EXPECT_EQ(rec.entries[2].kind, MessageKind::Question);
    EXPECT_EQ(rec.entries[3].kind, MessageKind::Info);
    EXPECT_EQ(rec.entries[3].caption, "I");
}

TEST(Messages, AskYesNoIsTrueOnlyForYes)
{
    MessageRecorder rec;
    rec.Answer(false);
    EXPECT_FALSE(AskYesNo("Close", "Close without saving?"));
    // No scripted answer: the box was closed.
    EXPECT_FALSE(AskYesNo("Close", "Close without saving?"));
    EXPECT_EQ(rec.Count(), 2u);
}

TEST(Messages, ReportDriverError)
{
    MessageRecorder rec;
    EXPECT_TRUE(ReportDriverError("Read config", kDriverSuccess));
    EXPECT_EQ(rec.Count(), 0u);
    EXPECT_EQ(rec.beeps, 0);

    // No provider installed yet.
    EXPECT_FALSE(ReportDriverError("Read config", 0x2000010));
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.Last().kind, MessageKind::Warning);
    EXPECT_EQ(rec.Last().caption, "Read config");
    EXPECT_EQ(rec.Last().text, "Unknown error");

    int asked = 0;
    SetDriverErrorTextProvider([&](int code) {
        asked = code;
        return std::string("Instrument not connected");
    });
    EXPECT_FALSE(ReportDriverError("Connect", -5));
    EXPECT_EQ(asked, -5);
    EXPECT_EQ(rec.Last().caption, "Connect");
    EXPECT_EQ(rec.Last().text, "Instrument not connected");

    SetDriverErrorTextProvider([](int) -> std::string { throw std::runtime_error("no driver"); });
    EXPECT_FALSE(ReportDriverError("Write config", 1));
    EXPECT_EQ(rec.Last().text, "Unknown error");

    SetDriverErrorTextProvider([](int) -> std::string { throw 42; });
    EXPECT_FALSE(ReportDriverError("Write config", 1));
    EXPECT_EQ(rec.Last().text, "Unknown error");
    EXPECT_EQ(rec.beeps, 4);
}

TEST(Messages, WaitCursorGuardsNest)
{
    WaitCursorRecorder cursor;
    {
        CWaitCursor outer;
        EXPECT_EQ(cursor.depth, 1);
        {
            CWaitCursor inner;
            EXPECT_EQ(cursor.depth, 2);
        }
        EXPECT_EQ(cursor.depth, 1);
    }
    EXPECT_EQ(cursor.depth, 0);
    EXPECT_EQ(cursor.begins, 2);
}

TEST(Messages, LocalDateAndTimeComeFromTheClock)
{
    FakeClock clock;
    EXPECT_EQ(NowText(), "2024/01/04 09:05:07");
    clock.now = {987, 12, 31, 23, 59, 0, 999};
    EXPECT_EQ(NowText(), " 987/12/31 23:59:00");

    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = -1;
    GetLocalDateTime(&y, &mo, &d, &h, &mi, &s);
    EXPECT_EQ(y, 987);
    EXPECT_EQ(mo, 12);
    EXPECT_EQ(d, 31);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(mi, 59);
    EXPECT_EQ(s, 0);
}
