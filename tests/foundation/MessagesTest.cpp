/*
 * Checks the message helpers: boxes and beeps, driver-error reports, wait-cursor nesting, clock
 * text, shortening of long text, NUL excerpts, system error texts, and the layout of file paths
 * for message boxes. Each test makes a recorder or fake (MessageRecorder, WaitCursorRecorder,
 * FakeClock) as a local and then calls the free functions, and the expectations show those calls
 * reach it while it lives. The recorder's entries, beep count and scripted answer are the shared
 * state that the checks read. Cases built from kQuotedValueMax, kCaptionMax, kPathLineMax,
 * kPathShownMax and kPathNameMax follow the header's values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/Recorders.h"
#include "foundation/Exceptions.h"
#include "foundation/Messages.h"

namespace {

// The tests treat this code as success: ReportDriverError returns true for it and shows nothing.
constexpr int kDriverSuccess = 0x2000002;

// Records beeps and boxes in one sequence, to see that each box follows
// its beep.
class OrderRecorder : public MessageRecorder {
public:
    // Calls the base first so its beep count still rises, then logs the event.
    void Beep() override
    {
        MessageRecorder::Beep();
        events.push_back("beep");
    }
    // Logs the box by caption, then hands back whatever the base recorder answers, so scripted
    // answers still reach AskYesNo.
    int Show(MessageKind kind, const std::string& caption, const std::string& text) override
    {
        events.push_back("box " + caption);
        return MessageRecorder::Show(kind, caption, text);
    }
    // Beeps and boxes in call order, e.g. "beep" then "box W".
    std::vector<std::string> events;
};

} // namespace

TEST(Messages, EachBoxFollowsTheBeep)
{
    // Created before the calls so that every call below reaches it.
    OrderRecorder rec;
    EXPECT_EQ(WarningBox("W", "warn"), ID_OK);
    ShowWarning("S", "shown");
    // Scripts the next answer as yes, so AskYesNo returns true.
    rec.Answer(true);
    EXPECT_TRUE(AskYesNo("Q", "yes?"));
    EXPECT_EQ(InfoBox("I", "info"), ID_OK);
    // BeepAlert beeps without a box, so the events end in a lone beep and the entries stay at
    // four.
    BeepAlert();

    // Each of the four boxes comes right after exactly one beep; the ninth event is BeepAlert's.
    const std::vector<std::string> expected = {"beep", "box W", "beep", "box S", "beep", "box Q",
                                               "beep", "box I", "beep"};
    EXPECT_EQ(rec.events, expected);
    // The four entries come from WarningBox, ShowWarning, AskYesNo and InfoBox; ShowWarning is
    // recorded as a Warning too.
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
    // A scripted no gives false.
    rec.Answer(false);
    EXPECT_FALSE(AskYesNo("Close", "Close without saving?"));
    // No scripted answer: the box was closed.
    EXPECT_FALSE(AskYesNo("Close", "Close without saving?"));
    // Both calls showed a box, whether it was answered or closed.
    EXPECT_EQ(rec.Count(), 2u);
}

TEST(Messages, ReportDriverError)
{
    MessageRecorder rec;
    // Success shows no box and no beep.
    EXPECT_TRUE(ReportDriverError("Read config", kDriverSuccess));
    EXPECT_EQ(rec.Count(), 0u);
    EXPECT_EQ(rec.beeps, 0);

    // No provider installed yet.
    EXPECT_FALSE(ReportDriverError("Read config", 0x2000010));
    // Any other code gives one warning with the caption as its title; with no provider the text
    // falls back to "Unknown error".
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.Last().kind, MessageKind::Warning);
    EXPECT_EQ(rec.Last().caption, "Read config");
    EXPECT_EQ(rec.Last().text, "Unknown error");

    int asked = 0;
    // The provider gets the raw code, here -5, and its string becomes the box text.
    SetDriverErrorTextProvider([&](int code) {
        asked = code;
        return std::string("Instrument not connected");
    });
    EXPECT_FALSE(ReportDriverError("Connect", -5));
    EXPECT_EQ(asked, -5);
    EXPECT_EQ(rec.Last().caption, "Connect");
    EXPECT_EQ(rec.Last().text, "Instrument not connected");

    // A provider that throws a standard exception falls back to the default text and does not
    // propagate.
    SetDriverErrorTextProvider([](int) -> std::string { throw std::runtime_error("no driver"); });
    EXPECT_FALSE(ReportDriverError("Write config", 1));
    EXPECT_EQ(rec.Last().text, "Unknown error");

    // A throw of a non-exception type, here an int, is caught the same way.
    SetDriverErrorTextProvider([](int) -> std::string { throw 42; });
    EXPECT_FALSE(ReportDriverError("Write config", 1));
    EXPECT_EQ(rec.Last().text, "Unknown error");
    // One beep per failing report: four failures, and none for the success.
    EXPECT_EQ(rec.beeps, 4);
}

TEST(Messages, WaitCursorGuardsNest)
{
    // Tracks the current nesting depth and how many guards have begun.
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
    // Each guard counts as a begin, so there are two, while the depth is back to zero once both
    // are destroyed.
    EXPECT_EQ(cursor.begins, 2);
}

TEST(Messages, LocalDateAndTimeComeFromTheClock)
{
    FakeClock clock;
    EXPECT_EQ(NowText(), "2024/01/04 09:05:07");
    // Only the first six fields appear in the text, and year 987 is padded to four columns with a
    // space, as the next check shows.
    clock.now = {987, 12, 31, 23, 59, 0, 999};
    EXPECT_EQ(NowText(), " 987/12/31 23:59:00");

    // s starts at -1 so that the check proves seconds 0 was really written.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = -1;
    GetLocalDateTime(&y, &mo, &d, &h, &mi, &s);
    EXPECT_EQ(y, 987);
    EXPECT_EQ(mo, 12);
    EXPECT_EQ(d, 31);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(mi, 59);
    EXPECT_EQ(s, 0);
}

TEST(Messages, ShortenTextKeepsWholeCharactersAndMarksTheCut)
{
    // The cut mark, as UTF-8 bytes.
    const std::string ellipsis = "\xE2\x80\xA6";
    struct Case {
        const char* what;
        std::string text;
        std::size_t maxChars;
        std::string expected;
    };
    // maxChars counts characters; text at or under the limit comes back unchanged, while longer
    // text keeps maxChars characters and gets one mark.
    const Case cases[] = {
        {"short enough", "abc", 3, "abc"},
        {"empty", "", 0, ""},
        {"cut", "abcdef", 3, "abc" + ellipsis},
        {"nothing kept", "abc", 0, ellipsis},
        // Two-byte letters count once each; a cut never splits one.
        {"UTF-8 within the limit", "\xC3\xA4\xC3\xB6\xC3\xBC", 3, "\xC3\xA4\xC3\xB6\xC3\xBC"},
        {"UTF-8 cut", "\xC3\xA4\xC3\xB6\xC3\xBCx", 2, "\xC3\xA4\xC3\xB6" + ellipsis},
        {"four-byte letters", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80z", 1, "\xF0\x9F\x98\x80" + ellipsis},
        // Bytes that are not UTF-8 are characters of their own, and the mark
        // is plain dots so that the text still shows as Latin-1.
        {"Latin-1 cut", "\xE4\xF6\xFC\xDF", 2, "\xE4\xF6..."},
        {"a split sequence at the end", "ab\xC3", 2, "ab" + ellipsis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShortenText(c.text, c.maxChars), c.expected);
    }
    // QuotedValue cuts at kQuotedValueMax characters: 4 << 20 (4194304) digits shrink to that many
    // plus the mark, and text exactly at the limit is left as it is.
    EXPECT_EQ(QuotedValue(std::string(4 << 20, '9')), std::string(kQuotedValueMax, '9') + ellipsis);
    EXPECT_EQ(QuotedValue(std::string(kQuotedValueMax, '9')), std::string(kQuotedValueMax, '9'));
    // CaptionText cuts text one over kCaptionMax down to kCaptionMax plus the mark.
    EXPECT_EQ(CaptionText(std::string(kCaptionMax + 1, 'n')), std::string(kCaptionMax, 'n') + ellipsis);
}

TEST(Messages, ANulIsShownWhereItWouldCutTheMessageShort)
{
    using namespace std::string_literals;
    const std::string ellipsis = "\xE2\x80\xA6";
    struct Case {
        const char* what;
        std::string text;
        std::size_t at;
        std::string expected;  // with 3 characters on either side
    };
    // at is the NUL's byte offset. Each NUL becomes a backslash and a zero, and three characters
    // are kept on each side, with a mark on any side that was cut. E.g. "abcdef\0ghijkl" at 6
    // keeps "def" and "ghi".
    const Case cases[] = {
        {"short enough", "ab\0cd"s, 2, "ab\\0cd"},
        {"cut on both sides", "abcdef\0ghijkl"s, 6, ellipsis + "def\\0ghi" + ellipsis},
        {"every NUL shown", "a\0b\0c"s, 1, "a\\0b\\0c"},
        {"UTF-8 letters kept whole", "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\0\xC3\xB6\xC3\xB6\xC3\xB6\xC3\xB6"s, 8,
         ellipsis + "\xC3\xA4\xC3\xA4\xC3\xA4\\0\xC3\xB6\xC3\xB6\xC3\xB6" + ellipsis},
        // Plain dots beside bytes that are not UTF-8, so that the whole
        // message still shows as Latin-1.
        {"Latin-1", "\xE4\xE4\xE4\xE4\0\xF6\xF6\xF6\xF6"s, 4, "...\xE4\xE4\xE4\\0\xF6\xF6\xF6..."},
        {"Latin-1 after the NUL only", "abcd\0\xF6\xF6\xF6\xF6"s, 4, "...bcd\\0\xF6\xF6\xF6..."},
        {"past the end", "abc", 10, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExcerptAround(c.text, c.at, 3), c.expected);
    }

    // An exception's text is a C string: a NUL in it would end it there.
    const EConvertError error("'25\0x' is not a valid integer value"s);
    // The exception escapes the NUL as it is built, so what() holds the whole text.
    EXPECT_STREQ(error.what(), "'25\\0x' is not a valid integer value");
}

TEST(Messages, NoBoxShowsAMegabyteLine)
{
    MessageRecorder rec;
    // 4 << 20 is 4194304 copies of one letter.
    const std::string huge(4 << 20, 'p');
    // The huge middle line is shortened, but the lines around it survive.
    WarningBox("Open", "File not found:\n" + huge + "\nsecond line");
    InfoBox(huge, "short");
    rec.Answer(true);
    EXPECT_TRUE(AskYesNo("Q", huge));
    ASSERT_EQ(rec.Count(), 3u);
    const std::string& text = rec.entries[0].text;
    // rfind at position 0 checks for a prefix.
    EXPECT_EQ(text.rfind("File not found:\nppp", 0), 0u);
    // 400 is this test's ceiling for each shortened text.
    EXPECT_LT(text.size(), 400u);
    // The last 12 characters are the newline and "second line", so the line after the long one is
    // kept.
    EXPECT_EQ(text.substr(text.size() - 12), "\nsecond line");
    // InfoBox shortens the caption and leaves the short text untouched.
    EXPECT_LT(rec.entries[1].caption.size(), 400u);
    EXPECT_EQ(rec.entries[1].text, "short");
    EXPECT_LT(rec.entries[2].text.size(), 400u);
    // Ordinary texts pass unchanged.
    WarningBox("Save", "Error saving file:\n/data/report.ost");
    EXPECT_EQ(rec.Last().text, "Error saving file:\n/data/report.ost");
}


TEST(Messages, SystemErrorTextsAreTheSystemsEnglishWordsWhateverTheLocale)
{
    // The expected English texts, compared while the German locale may be active.
    const std::pair<int, const char*> cases[] = {
        {EACCES, "Permission denied"},
        {ENOSPC, "No space left on device"},
        {EFBIG, "File too large"},
        {EROFS, "Read-only file system"},
        {EISDIR, "Is a directory"},
        {ELOOP, "Too many levels of symbolic links"},
        {ENAMETOOLONG, "File name too long"},
    };
    // Qt switches the program to the user's locale; a German one translates
    // the C library's own texts.
    const std::string old = std::setlocale(LC_MESSAGES, nullptr);
    // This fails when the locale is not installed; the checks then still run in the current
    // locale.
    const bool german = std::setlocale(LC_MESSAGES, "de_DE.UTF-8") != nullptr;
    for (const auto& [number, text] : cases) {
        SCOPED_TRACE(text);
        // errno is set before each call and checked after it, so SystemErrorText must leave errno
        // as it found it.
        errno = EINTR;
        EXPECT_EQ(SystemErrorText(number), text);
        EXPECT_EQ(errno, EINTR);
    }
    // Restores the locale before any skip, so later tests keep the old one.
    std::setlocale(LC_MESSAGES, old.c_str());
    // The skip comes after the checks, which have already run.
    if (!german)
        GTEST_SKIP() << "no German locale installed: checked in this locale only";
}

namespace {

// Removes every line break, so the result can be compared with the input path to show that nothing
// else was dropped.
std::string WithoutLineBreaks(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

} // namespace

// A path is shown whole, broken after folder separators into lines a box
// can show; only a path no screen could show is shortened, keeping its start
// and its file name.
TEST(Messages, PathsAreShownWholeInLinesBrokenAtFolderSeparators)
{
    // A folder of 150 characters, longer than one line of 100.
    const std::string f150 = std::string(150, 'f');
    // A name of 184 characters, also longer than a line.
    const std::string longName = std::string(180, 'n') + ".ost";
    // The cases hardcode 99, 100 and 51, so a changed limit must stop the build.
    static_assert(kPathLineMax == 100, "the cases below are laid out for lines of 100 characters");
    // 20 folders of 9 characters: 180 characters in all.
    std::string deep;
    // Each folder is "/folder", a letter and a digit, e.g. "/foldera0".
    for (int k = 0; k < 20; ++k)
        deep += "/folder" + std::string(1, static_cast<char>('a' + k)) + std::to_string(k % 10);
    struct Case {
        const char* what;
        std::string path;
        std::string expected;
    };
    // Lines break right after a '/', so each line but the last ends with a separator. In deep, 11
    // folders take 99 characters and the twelfth folder's '/' makes 100. The 350-letter name
    // splits as 100, 100, 100 and 51 characters, counting the leading slash.
    const Case cases[] = {
        {"short enough", "/data/report.ost", "/data/report.ost"},
        {"one line", "/" + std::string(kPathLineMax - 1, 'a'), "/" + std::string(kPathLineMax - 1, 'a')},
        {"a line and a name", "/" + std::string(kPathLineMax - 1, 'a') + "/r.ost",
         "/" + std::string(kPathLineMax - 1, 'a') + "/\nr.ost"},
        {"many folders: each line as full as the separators allow", deep + "/x.ost",
         deep.substr(0, 100) + "\n" + deep.substr(100) + "/x.ost"},
        {"a folder longer than a line has its own", "/home/user/" + f150 + "/report.ost",
         "/home/user/\n" + f150 + "/\nreport.ost"},
        {"a name longer than a line stays whole", "/data/" + longName, "/data/\n" + longName},
        {"a trailing slash stays with the last folder", "/home/user/" + f150 + "/last/",
         "/home/user/\n" + f150 + "/\nlast/"},
        {"a name longer than any file name is broken inside", "/" + std::string(350, 'n'),
         "/" + std::string(99, 'n') + "\n" + std::string(100, 'n') + "\n" + std::string(100, 'n') + "\n" +
             std::string(51, 'n')},
        {"Latin-1 bytes count as characters", "/\xE4" + std::string(120, 'x') + "/r.ost",
         "/\xE4" + std::string(120, 'x') + "/\nr.ost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PathForMessage(c.path), c.expected);
        // Stripping the breaks must give back the input, so only newlines were added.
        EXPECT_EQ(WithoutLineBreaks(PathForMessage(c.path)), c.path) << "whole";
    }
    // Whole up to the limit, of which a box shows every line.
    std::string longest = "/data";
    // Adds ten-character folders while they fit, then a name that fills exactly kPathShownMax.
    while (longest.size() + 10 <= kPathShownMax)
        longest += "/123456789";
    // The -1 leaves room for the name's own slash.
    longest += "/" + std::string(kPathShownMax - longest.size() - 1, 'r');
    ASSERT_EQ(longest.size(), kPathShownMax);
    const std::string shown = PathForMessage(longest);
    EXPECT_EQ(WithoutLineBreaks(shown), longest);
    // At most 15 breaks, so at most 16 lines.
    EXPECT_LE(std::count(shown.begin(), shown.end(), '\n'), 15);
}

TEST(Messages, APathTooLongForAnyScreenIsShortenedKeepingItsStartAndFileName)
{
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string name = "/measurement of the third chamber.ost";
    const std::string start = "/home/user/projects/";
    struct Case {
        const char* what;
        std::string path;
        std::string head;  // what the shown path starts with
        std::string tail;  // and ends with
        std::string dots;
    };
    // Each shown path keeps head and tail with the mark between; for the one long name only its
    // last 100 letters and ".ost" survive.
    const Case cases[] = {
        {"folders of thousands of characters", start + std::string(5000, 'f') + name, start, name, ellipsis},
        {"one hostile name", start + std::string(5000, 'n') + ".ost", start, std::string(100, 'n') + ".ost",
         ellipsis},
        {"Latin-1 bytes get plain dots", start + "\xE4" + std::string(3000, 'f') + name, start, name, "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shown = PathForMessage(c.path);
        const std::string flat = WithoutLineBreaks(shown);
        EXPECT_EQ(flat.rfind(c.head, 0), 0u) << shown;
        EXPECT_EQ(flat.substr(flat.size() - c.tail.size()), c.tail) << shown;
        EXPECT_NE(flat.find(c.dots), std::string::npos);
        EXPECT_LE(flat.size(), kPathShownMax + 2);
        EXPECT_GE(flat.size(), kPathShownMax - 2);
        // Everything before the mark is the path's own start, byte for byte.
        EXPECT_EQ(flat.substr(0, flat.find(c.dots)), c.path.substr(0, flat.find(c.dots))) << "the start";
        // Every line fits a box.
        std::size_t from = 0;
        // Walks each line break; every line, newline excluded, must be at most kPathNameMax + 1
        // long.
        for (std::size_t nl; (nl = shown.find('\n', from)) != std::string::npos; from = nl + 1)
            EXPECT_LE(nl - from, kPathNameMax + 1);
    }
}

TEST(Messages, AFileFailureIsTheTextThenThePathThenTheReason)
{
    EXPECT_EQ(FileFailureText("Error saving file:", "/data/x.ost", "File too large"),
              "Error saving file:\n/data/x.ost\nFile too large");
    // An empty reason drops its line, leaving no trailing newline.
    EXPECT_EQ(FileFailureText("File not found:", "/data/x.ost", ""), "File not found:\n/data/x.ost");
    const std::string path = "/" + std::string(300, 'd') + "/x.ost";
    // A long path is laid out by PathForMessage before it is joined.
    EXPECT_EQ(FileFailureText("Error reading file:", path, "Is a directory"),
              "Error reading file:\n" + PathForMessage(path) + "\nIs a directory");
}
