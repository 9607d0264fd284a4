// The frequency plan page: adding, removing and ordering fundamentals, the
// partner and order offers, the fields of the fundamental shown, and the
// measurement list it rebuilds.
#include <array>
#include <cfloat>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/SettingsPages.h"
#include "common/FakeWindows.h"
#include "common/Recorders.h"
#include "document/Settings.h"
#include "instrument/PvqConfig.h"

namespace {

// One fundamental as a test writes it: its frequency in Hz, its partner as a 1-based position in
// the plan with 0 for none, and its order selection with 0 for none.
struct SFund {
    std::uint32_t hz;
    std::uint32_t partner = 0;
    std::uint32_t order = 0;
};

// Writes the plan straight into g_StdConfig, g_Fundamentals and g_ActiveFundamental without going
// through the page, so each test starts from a known plan. Every entry first gets
// SetDefaultFundamental's values, so harmonics, filters and noise levels start at their defaults
// before partner and order are overwritten. Slots past funds.size() keep whatever an earlier test
// left there. The active position is stored unchecked, which lets a test set out-of-range values
// on purpose.
void SetPlan(const std::vector<SFund>& funds, int active = 0)
{
    g_StdConfig.numFunds = static_cast<std::uint32_t>(funds.size());
    for (std::size_t k = 0; k < funds.size(); ++k) {
        SetDefaultFundamental(g_Fundamentals[k], funds[k].hz);
        g_Fundamentals[k].intermodFund2 = funds[k].partner;
        g_Fundamentals[k].intermodSel = funds[k].order;
    }
    g_ActiveFundamental = active;
}

// Frequencies of the stored plan in stored order, counted with FundamentalCount(); comparing
// against an ascending vector checks that the page keeps the plan sorted.
std::vector<std::uint32_t> PlanHz()
{
    std::vector<std::uint32_t> hz;
    for (std::uint32_t k = 0; k < FundamentalCount(); ++k)
        hz.push_back(g_Fundamentals[k].freqHz);
    return hz;
}

// Frequencies of the measurement list g_Freqs in list order. As the expectations below show, each
// fundamental is followed by its ticked harmonics, and the partner products come after them.
std::vector<std::uint32_t> ListHz()
{
    std::vector<std::uint32_t> hz;
    for (int k = 0; k < g_Freqs.Count(); ++k)
        hz.push_back(g_Freqs.Get(k)->f);
    return hz;
}

// Builds the page as the dialog opens it: ShowFreqPage fills the controls from the stored plan,
// and FillFundamentalText puts the shown fundamental's frequency into the text field. Later tests
// call ShowFreqPage alone, which refreshes the controls without overwriting what was typed.
// Showing the page can also change stored values, such as a partner the page does not offer.
SFreqPage Shown()
{
    SFreqPage page;
    ShowFreqPage(page);
    FillFundamentalText(page);
    return page;
}

} // namespace

// Both duplicate texts lie within a fraction of a hertz of 13.56 MHz, so neither is offered.
// 0.3071 and 252 MHz are accepted, while 0.3 and 252.5 MHz are not. Text with a unit, empty text,
// letters, a negative number and an overflowing value are all refused.
TEST(SettingsFreqPlan, AddIsOfferedOnlyForANewFrequencyInRange)
{
    SetPlan({{2000000}, {13560000}});
    struct Case {
        const char* text;
        bool enabled;
    };
    for (const Case c : {Case{"13.56", false}, Case{"13.5600001", false}, Case{"27.12", true}, Case{"0.3", false},
                         Case{"252.5", false}, Case{"0.3071", true}, Case{"252", true}, Case{"13.56 MHz", false},
                         Case{"", false}, Case{"abc", false}, Case{"-1", false}, Case{"1e300", false}})
        EXPECT_EQ(CanAddFundamental(c.text), c.enabled) << c.text;

    // With three fundamentals in the plan, a fourth is refused by both the check and the command,
    // and numFunds stays 3.
    SetPlan({{2000000}, {13560000}, {27120000}});
    EXPECT_FALSE(CanAddFundamental("40"));
    SFreqPage page = Shown();
    EXPECT_FALSE(AddFundamental(page, "40"));
    EXPECT_EQ(g_StdConfig.numFunds, 3u);
}

// Inserting 1 MHz in front shifts every stored position by one. The partner of 13.56 MHz goes from
// 1 to 2, and g_TriggerFund goes from 1 to 2, so both still name 2 MHz. The new fundamental gets
// the default first harmonic and filter and becomes the one shown, and the text stays as typed.
TEST(SettingsFreqPlan, AddKeepsAscendingOrderAndRenumbers)
{
    AppNotifyRecorder notify;
    SetPlan({{2000000}, {13560000, 1, 1}}, 1);
    // g_TriggerFund uses the same 1-based positions; 0 stands for all fundamentals, as the remove
    // tests below show.
    g_TriggerFund = 1;
    SFreqPage page = Shown();
    page.fundText = "1";
    ASSERT_TRUE(AddFundamental(page, "1"));
    EXPECT_EQ(PlanHz(), (std::vector<std::uint32_t>{1000000, 2000000, 13560000}));
    EXPECT_EQ(g_ActiveFundamental, 0);  // the new one is shown
    EXPECT_EQ(page.tabIndex, 0);
    EXPECT_EQ(page.tabs, (std::vector<std::string>{"1 MHz", "2 MHz", "13.56 MHz"}));
    EXPECT_EQ(g_Fundamentals[2].intermodFund2, 2u);  // still names 2 MHz
    EXPECT_EQ(g_TriggerFund, 2);                     // still names 2 MHz
    EXPECT_EQ(g_Fundamentals[0].h1, 1u);
    EXPECT_EQ(g_Fundamentals[0].detFilter, 0u);
    EXPECT_EQ(page.fundText, "1");
    EXPECT_EQ(notify.events.back(), "monitor+resize");  // the monitor shows the rebuilt list

    // A duplicate changes nothing.
    EXPECT_FALSE(AddFundamental(page, "2.0000004"));
    // 2.0000004 MHz is 0.4 Hz above 2 MHz, so it is refused as the existing fundamental and the
    // plan is unchanged.
    EXPECT_EQ(PlanHz(), (std::vector<std::uint32_t>{1000000, 2000000, 13560000}));
}

// The active fundamental is 13.56 MHz, with one lower fundamental as possible partner. With 2 MHz,
// 13.56 − 3×2 = 7.56 MHz stays positive and all three orders are offered. With 6 MHz, the
// third-order difference 13.56 − 18 = −4.44 MHz is negative and only two orders are offered. With
// 13.4 MHz the first-order difference is only 0.16 MHz, and no partner is listed at all.
TEST(SettingsFreqPlan, PartnerAndOrderOffers)
{
    struct Case {
        std::uint32_t partnerHz;
        std::size_t partnersListed;
        std::array<bool, 3> orders;
    };
    for (const Case c : {Case{2000000, 1, {true, true, true}}, Case{6000000, 1, {true, true, false}},
                         Case{13400000, 0, {false, false, false}}}) {
        SetPlan({{c.partnerHz}, {13560000, 1, 1}}, 1);
        SFreqPage page = Shown();
        // partnerItems starts with "None", so a list of n partners has n + 1 items and index 1 is
        // the first real partner.
        EXPECT_EQ(page.partnerItems.size(), c.partnersListed + 1) << c.partnerHz;
        EXPECT_EQ(page.partnerEnabled, c.partnersListed > 0);
        EXPECT_EQ(page.orderShown, c.orders) << c.partnerHz;
        // When the stored partner is not offered, merely showing the page resets it and its order
        // to 0 in g_Fundamentals. Otherwise the stored order 1 shows as the first order box
        // ticked.
        if (c.partnersListed == 0) {
            EXPECT_EQ(page.partnerIndex, 0);
            EXPECT_EQ(g_Fundamentals[1].intermodFund2, 0u);
            EXPECT_EQ(g_Fundamentals[1].intermodSel, 0u);
        } else {
            EXPECT_EQ(page.partnerIndex, 1);
            EXPECT_EQ(page.orderChecked, (std::array<bool, 3>{true, false, false}));
        }
    }

    // The lowest fundamental never has a partner.
    SetPlan({{2000000, 2, 1}, {13560000}}, 0);
    // The higher 13.56 MHz fundamental is not offered as a partner of 2 MHz, so the stored partner
    // 2 is cleared just by showing the page.
    SFreqPage page = Shown();
    EXPECT_EQ(page.partnerItems, (std::vector<std::string>{"None"}));
    EXPECT_FALSE(page.partnerEnabled);
    EXPECT_EQ(g_Fundamentals[0].intermodFund2, 0u);
}

TEST(SettingsFreqPlan, ChoosingPartnerAndOrderBuildsTheList)
{
    SetPlan({{2000000}, {13560000}}, 1);
    SFreqPage page = Shown();
    ASSERT_EQ(page.partnerItems, (std::vector<std::string>{"None", "2 MHz"}));
    FreqPartnerChanged(page, 1);
    EXPECT_EQ(g_Fundamentals[1].intermodFund2, 1u);
    EXPECT_EQ(g_Fundamentals[1].intermodSel, 1u);
    FreqOrderClicked(page, 2);
    // h2 is stored directly, bypassing the page, so only the following ShowFreqPage brings it into
    // the list.
    g_Fundamentals[1].h2 = 1;
    ShowFreqPage(page);
    EXPECT_EQ(ListHz(), (std::vector<std::uint32_t>{2000000, 13560000, 27120000, 9560000, 11560000, 15560000,
                                                    17560000}));
    using Row = std::array<std::string, 8>;
    ASSERT_EQ(page.grid.size(), 7u);
    EXPECT_EQ(page.grid[0], (Row{"2", "1", "", "", "2", "1 MHz", "CW", "Fixed"}));
    EXPECT_EQ(page.grid[2], (Row{"13.56", "2", "", "", "27.12", "1 MHz", "CW", "Fixed"}));
    EXPECT_EQ(page.grid[3], (Row{"13.56", "1", "-2", "2", "9.56", "1 MHz", "CW", "Fixed"}));
    EXPECT_EQ(page.grid[5], (Row{"13.56", "1", "+1", "2", "15.56", "1 MHz", "CW", "Fixed"}));

    // "None" clears the order again.
    FreqPartnerChanged(page, 0);
    EXPECT_EQ(g_Fundamentals[1].intermodFund2, 0u);
    EXPECT_EQ(g_Fundamentals[1].intermodSel, 0u);
    EXPECT_EQ(page.orderShown, (std::array<bool, 3>{false, false, false}));
    // The products leave the list, and only the two fundamentals and the 27.12 MHz harmonic
    // remain.
    EXPECT_EQ(ListHz(), (std::vector<std::uint32_t>{2000000, 13560000, 27120000}));
}

// Box 1 is unticked, yet h1 is stored as 1 and shown ticked again afterwards, so the first
// harmonic stays on. Tracking item 2 stores trackingMode 1 with viTracking 1 and shows as "V" in
// the grid's last column. The noise texts are stored as floats and shown back as typed.
TEST(SettingsFreqPlan, ApplyStoresTheFundamentalShown)
{
    SetPlan({{13560000}});
    SFreqPage page = Shown();
    page.harm = {false, true, false, true, false};  // box "1" unticked by the user
    page.ftIndex = 2;                                // "V"
    page.dfIndex = 3;
    page.vNoise = "1.25";
    page.iNoise = "0.5";
    ASSERT_TRUE(ApplyFreqPage(page));
    const SPVQFundamental& f = g_Fundamentals[0];
    EXPECT_EQ(f.h1, 1u);
    EXPECT_EQ(f.h2, 1u);
    EXPECT_EQ(f.h3, 0u);
    EXPECT_EQ(f.h4, 1u);
    EXPECT_EQ(f.trackingMode, 1u);
    EXPECT_EQ(f.viTracking, 1u);
    EXPECT_EQ(f.detFilter, 3u);
    EXPECT_FLOAT_EQ(f.vNoiseLevel, 1.25f);
    EXPECT_FLOAT_EQ(f.iNoiseLevel, 0.5f);
    ShowFreqPage(page);
    EXPECT_TRUE(page.harm[0]);  // box "1" is ticked again
    EXPECT_EQ(page.ftIndex, 2);
    EXPECT_EQ(page.grid[0][7], "V");
    EXPECT_EQ(page.vNoise, "1.25");
}

// Adding 0.5 MHz puts it first and shows it, and the filter list switches to the low-frequency
// one, starting at item 0. Low item 2 ("1 kHz") stores detFilter 3. FreqChanged applies it without
// an Apply and refreshes the grid's filter column.
TEST(SettingsFreqPlan, LowFrequencyFilterList)
{
    SetPlan({{2000000}});
    SFreqPage page = Shown();
    ASSERT_TRUE(AddFundamental(page, "0.5"));
    EXPECT_TRUE(page.lowFilter);
    EXPECT_EQ(page.dfLowIndex, 0);  // "100 kHz"
    page.dfLowIndex = 2;            // "1 kHz"
    FreqChanged(page);
    EXPECT_EQ(g_Fundamentals[0].detFilter, 3u);
    EXPECT_EQ(page.grid[0][5], "1 kHz");
}

// "0.35" matches the stored 350 kHz fundamental. Apply first stores the other fields into the
// fundamental shown before (position 2), then switches to position 0. A frequency not in the plan
// leaves both the text and the fundamental shown alone. Text that is no number warns with an empty
// caption and restores the shown fundamental's text. It still stores the rest, so Apply returns
// true.
TEST(SettingsFreqPlan, FundamentalTextPicksTheFundamentalShown)
{
    MessageRecorder rec;
    SetPlan({{350000}, {2000000}, {13560000}}, 2);
    SFreqPage page = Shown();
    page.fundText = "0.35";
    page.vNoise = "1";
    ASSERT_TRUE(ApplyFreqPage(page));
    EXPECT_EQ(g_ActiveFundamental, 0);
    EXPECT_FLOAT_EQ(g_Fundamentals[2].vNoiseLevel, 1.f);  // stored into the one shown before
    ShowFreqPage(page);
    EXPECT_EQ(page.tabIndex, 0);

    // Another frequency leaves the text for Add and keeps the fundamental.
    page.fundText = "27.12";
    ASSERT_TRUE(ApplyFreqPage(page));
    EXPECT_EQ(g_ActiveFundamental, 0);
    EXPECT_EQ(page.fundText, "27.12");

    // Not a number: the warning, the text of the fundamental shown, and the
    // rest of the page applied all the same.
    page.fundText = "abc";
    page.harm[1] = true;
    ASSERT_TRUE(ApplyFreqPage(page));
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.Last().caption, "");
    EXPECT_EQ(rec.Last().text, "Fundamental\nInvalid number");
    EXPECT_EQ(page.fundText, "0.35");
    EXPECT_EQ(g_ActiveFundamental, 0);
    EXPECT_EQ(g_Fundamentals[0].h2, 1u);
}

// Each case fails once with one warning. Harmonics and tracking come first, so they are stored.
// The voltage level is stored only when its own text is valid; otherwise it keeps the 2.5 default.
// The current level keeps 0.03 in every case: either its own text is bad, or the bad voltage stops
// Apply before it. 1e39 fits a double but exceeds the largest float, about 3.4e38.
TEST(SettingsFreqPlan, BadNoiseLevelStopsAfterTheOtherFields)
{
    struct Case {
        const char* v;
        const char* i;
        const char* text;
    };
    for (const Case c : {Case{"abc", "1", "Voltage noise level\nInvalid number"},
                         Case{"1", "x", "Current noise level\nInvalid number"},
                         Case{"1e999", "1", "Voltage noise level\nInfinite value"},
                         // Finite as a double but beyond a 32-bit float.
                         Case{"1e39", "1", "Voltage noise level\nInfinite value"},
                         Case{"1", "-1e300", "Current noise level\nInfinite value"}}) {
        MessageRecorder rec;
        SetPlan({{13560000}});
        SFreqPage page = Shown();
        page.harm[2] = true;
        page.ftIndex = 1;
        page.vNoise = c.v;
        page.iNoise = c.i;
        EXPECT_FALSE(ApplyFreqPage(page)) << c.v << " " << c.i;
        ASSERT_EQ(rec.Count(), 1u);
        EXPECT_EQ(rec.Last().text, c.text);
        EXPECT_EQ(g_Fundamentals[0].h3, 1u);
        EXPECT_EQ(g_Fundamentals[0].trackingMode, 1u);
        EXPECT_FLOAT_EQ(g_Fundamentals[0].vNoiseLevel, std::string(c.v) == "1" ? 1.f : 2.5f);
        EXPECT_FLOAT_EQ(g_Fundamentals[0].iNoiseLevel, 0.03f);
    }
}

// Removing the shown fundamental shows the one that moved into its place, and removing the last
// shows the new last. Removing the only one leaves no fundamentals, a single empty grid row, an
// empty measurement list and Remove disabled.
TEST(SettingsFreqPlan, RemoveShowsTheNextAndRenumbers)
{
    SetPlan({{1000000}, {2000000}, {13560000}}, 1);
    SFreqPage page = Shown();
    RemoveFundamental(page);
    EXPECT_EQ(PlanHz(), (std::vector<std::uint32_t>{1000000, 13560000}));
    EXPECT_EQ(g_ActiveFundamental, 1);  // the former third
    EXPECT_EQ(page.fundText, "13.56");

    RemoveFundamental(page);  // the last: the new last is shown
    EXPECT_EQ(PlanHz(), (std::vector<std::uint32_t>{1000000}));
    EXPECT_EQ(g_ActiveFundamental, 0);
    EXPECT_EQ(page.fundText, "1");

    RemoveFundamental(page);
    EXPECT_FALSE(page.hasFunds);
    EXPECT_EQ(page.grid.size(), 1u);
    EXPECT_EQ(page.grid[0], (std::array<std::string, 8>{}));
    EXPECT_EQ(g_Freqs.Count(), 0);
    EXPECT_FALSE(CanRemoveFundamental());
}

// 2 MHz is the partner of both others, so removing it clears their partners and orders instead of
// renumbering them. The trigger on it becomes 0.
TEST(SettingsFreqPlan, RemovingAPartnerClearsItsUsers)
{
    SetPlan({{2000000}, {5000000, 1, 1}, {13560000, 1, 2}}, 0);
    g_TriggerFund = 1;
    SFreqPage page = Shown();
    RemoveFundamental(page);
    EXPECT_EQ(PlanHz(), (std::vector<std::uint32_t>{5000000, 13560000}));
    for (int k : {0, 1}) {
        EXPECT_EQ(g_Fundamentals[k].intermodFund2, 0u) << k;
        EXPECT_EQ(g_Fundamentals[k].intermodSel, 0u) << k;
    }
    // A trigger on the removed first fundamental moves to every fundamental.
    EXPECT_EQ(g_TriggerFund, 0);
}

// Removing the 1 MHz fundamental moves every higher position down by one. Partner 2 becomes 1 and
// trigger 3 becomes 2, so both still name the same frequencies.
TEST(SettingsFreqPlan, RemovingRenumbersHigherPartnersAndTrigger)
{
    SetPlan({{1000000}, {2000000}, {13560000, 2, 1}}, 0);
    g_TriggerFund = 3;
    SFreqPage page = Shown();
    RemoveFundamental(page);
    EXPECT_EQ(g_Fundamentals[1].freqHz, 13560000u);
    EXPECT_EQ(g_Fundamentals[1].intermodFund2, 1u);  // still 2 MHz
    EXPECT_EQ(g_TriggerFund, 2);                     // still 13.56 MHz
}

// The recorder answers No until Answer(true), so the first call asks and deletes nothing. After
// Yes, numFunds, the shown position and the trigger all return to 0, and the page shows no
// fundamentals.
TEST(SettingsFreqPlan, DeleteAllAsksFirst)
{
    MessageRecorder rec;
    SetPlan({{2000000}, {13560000}}, 1);
    g_TriggerFund = 2;
    SFreqPage page = Shown();
    EXPECT_FALSE(DeleteAllFundamentals(page));
    EXPECT_EQ(g_StdConfig.numFunds, 2u);
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.Last().caption, "Frequencies");
    EXPECT_EQ(rec.Last().text, "Do you want to delete all fundamentals?");

    rec.Answer(true);
    EXPECT_TRUE(DeleteAllFundamentals(page));
    EXPECT_EQ(g_StdConfig.numFunds, 0u);
    EXPECT_EQ(g_ActiveFundamental, 0);
    EXPECT_EQ(g_TriggerFund, 0);
    EXPECT_FALSE(page.hasFunds);
}

// The tab change discards the typed noise level, so the 2 MHz fundamental keeps its default 2.5.
TEST(SettingsFreqPlan, TabsAndListRowsPickTheFundamentalShown)
{
    SetPlan({{2000000}, {13560000}}, 0);
    g_Fundamentals[0].h3 = 1;
    SFreqPage page = Shown();
    page.vNoise = "9";  // unapplied: dropped by a tab change
    FreqTabChanged(page, 1);
    EXPECT_EQ(g_ActiveFundamental, 1);
    EXPECT_EQ(page.fundText, "13.56");
    EXPECT_FLOAT_EQ(g_Fundamentals[0].vNoiseLevel, 2.5f);

    // Row 1 is the 2 MHz fundamental's third harmonic.
    ASSERT_TRUE(FreqListEntrySelected(page, 1));
    EXPECT_EQ(g_ActiveFundamental, 0);
    EXPECT_EQ(page.fundText, "2");
    // The list has only three rows (2 MHz, its 6 MHz third harmonic, 13.56 MHz), so row 7 selects
    // nothing and the call returns false.
    EXPECT_FALSE(FreqListEntrySelected(page, 7));
}

// SetDefaultStdConfig leaves one 13.56 MHz fundamental, so the stale shown position 2 is brought
// back to 0 when the page is shown again.
TEST(SettingsFreqPlan, DefaultsShowTheSingleDefaultFundamental)
{
    SetPlan({{2000000}, {5000000}, {13560000}}, 2);
    SFreqPage page = Shown();
    SetDefaultStdConfig();
    ShowFreqPage(page);
    FillFundamentalText(page);
    EXPECT_EQ(page.tabs, (std::vector<std::string>{"13.56 MHz"}));
    EXPECT_EQ(page.tabIndex, 0);
    EXPECT_EQ(g_ActiveFundamental, 0);
    EXPECT_EQ(page.fundText, "13.56");
}

// detFilter 9, viTracking 40 and measMode 5 match no item, so their lists show -1 and their grid
// cells stay empty, and position -4 is moved to 0. Apply with -1 selections keeps the stored
// values. Partner 7 names no fundamental, so it is cleared with its order when that tab is shown.
// Position 17 is moved to the last fundamental, 1.
TEST(SettingsFreqPlan, StoredValuesOutsideTheirRangeAreShownSafely)
{
    // As a settings file or the instrument may leave them.
    SetPlan({{2000000}, {13560000, 7, 2}});
    g_ActiveFundamental = -4;
    g_Fundamentals[0].detFilter = 9;
    g_Fundamentals[0].trackingMode = 1;
    g_Fundamentals[0].viTracking = 40;
    g_Fundamentals[0].measMode = 5;
    SFreqPage page = Shown();
    EXPECT_EQ(g_ActiveFundamental, 0);
    EXPECT_EQ(page.tabIndex, 0);
    EXPECT_EQ(page.dfIndex, -1);
    EXPECT_EQ(page.ftIndex, -1);
    EXPECT_EQ(page.grid[0][5], "");
    EXPECT_EQ(page.grid[0][6], "");
    EXPECT_EQ(page.grid[0][7], "");
    // Lists without a selection keep the stored values.
    ASSERT_TRUE(ApplyFreqPage(page));
    EXPECT_EQ(g_Fundamentals[0].detFilter, 9u);
    EXPECT_EQ(g_Fundamentals[0].viTracking, 40u);
    // A partner the list does not offer is replaced by none.
    FreqTabChanged(page, 1);
    EXPECT_EQ(g_Fundamentals[1].intermodFund2, 0u);
    EXPECT_EQ(g_Fundamentals[1].intermodSel, 0u);

    g_ActiveFundamental = 17;
    ShowFreqPage(page);
    EXPECT_EQ(g_ActiveFundamental, 1);
}
