// The document properties dialog: filling from the document, the apply
// order with its Z0 checks, the modified flag, the edit keys and following
// the active document.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Dialogs.h"
#include "app/EditField.h"
#include "app/PropertiesDialog.h"
#include "common/FakeWindows.h"
#include "common/Recorders.h"
#include "document/Doc.h"
#include "foundation/NumText.h"
#include "platform/qt/QtSeams.h"

namespace {

std::string Text(const QLineEdit* e) { return BytesFromQString(e->text()); }
std::string Text(const QLabel* l) { return BytesFromQString(l->text()); }
std::string Text(const QPlainTextEdit* m) { return BytesFromQString(m->toPlainText()); }

class PropertiesDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.OpenWindow(kWinRun, false);
        doc.title = "Noname1";
        doc.created = "2024/01/02 10:00:00";
        doc.modifiedDate = "2024/01/03 11:00:00";
        doc.tool = "T1";
        doc.operatorName = "Ann";
        doc.recipe = "R";
        doc.batch = "B7";
        doc.comments = "first\r\nsecond";
        doc.modified = false;
        g_ActiveDoc = &doc;
        form.SetDocument(&doc);
    }
    void TearDown() override { DestroyOtherDialogs(); }
    FakeWindow* Window() { return factory.Window(0); }

    FakeClock clock{{2024, 1, 4, 9, 5, 7, 0}};
    FakeWindowFactory factory;
    CDoc doc;
    TPropertiesForm form;
};

TEST_F(PropertiesDialog, ShowsTheDocument)
{
    EXPECT_EQ(Text(form.DocumentLabel), "Noname1");
    EXPECT_EQ(Text(form.LocationEdit), "");  // never saved
    EXPECT_TRUE(form.LocationEdit->isReadOnly());
    EXPECT_EQ(Text(form.CreatedLabel), "2024/01/02 10:00:00");
    EXPECT_EQ(Text(form.ModifiedLabel), "2024/01/03 11:00:00");
    EXPECT_EQ(Text(form.ToolEdit), "T1");
    EXPECT_EQ(Text(form.OperatorEdit), "Ann");
    EXPECT_EQ(Text(form.RecipeEdit), "R");
    EXPECT_EQ(Text(form.BatchEdit), "B7");
    EXPECT_EQ(Text(form.CommentsMemo), "first\nsecond");
    EXPECT_EQ(Text(form.Z0ReEdit), "50");
    EXPECT_EQ(Text(form.Z0ImEdit), "0");
    EXPECT_FALSE(form.Z0ImEdit->isEnabled());
    EXPECT_FALSE(form.ApplyBtn->isEnabled());
}

TEST_F(PropertiesDialog, Z0IsCheckedAfterTheTextsAreStored)
{
    struct Case {
        const char* typed;
        const char* warning;  // "" none
        double z0;
        int repaints;
    };
    const std::vector<Case> cases = {
        {"abc", "Re (Z0): wrong number format", 50, 0},
        {"50 ohm", "Re (Z0): wrong number format", 50, 0},
        {"1e999", "Re (Z0): wrong number format", 50, 0},
        {"nan", "Re (Z0): wrong number format", 50, 0},
        {"0", "Re (Z0) <= 0", 50, 0},
        {"-75", "Re (Z0) <= 0", 50, 0},
        {"50.0", "", 50, 0},  // the same value: nothing repainted
        {"50.0000001", "", 50.0000001, 1},
        {"75 ", "", 75, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MessageRecorder messages;
        doc.z0Re = 50;
        doc.tool = "T1";
        form.FillFromDocument();
        const int repaintsBefore = Window()->repaints;
        form.ToolEdit->setText("new tool");
        form.Z0ReEdit->setText(c.typed);
        form.ApplyToDocument();
        EXPECT_EQ(doc.tool, "new tool");
        EXPECT_EQ(doc.z0Re, c.z0);
        EXPECT_EQ(Window()->repaints - repaintsBefore, c.repaints);
        if (*c.warning) {
            ASSERT_EQ(messages.Count(), 1u);
            EXPECT_EQ(messages.Last().caption, "");
            EXPECT_EQ(messages.Last().text, c.warning);
        } else {
            EXPECT_EQ(messages.Count(), 0u);
        }
        EXPECT_EQ(form.Z0ReEdit->text().toStdString(), FormatNumber(doc.z0Re, 6));  // shown again
        EXPECT_FALSE(form.ApplyBtn->isEnabled());
    }
}

TEST_F(PropertiesDialog, Z0TextIsReadAndShownWithAPointUnderACommaLocale)
{
    CommaLocale comma;
    if (!comma.ok())
        GTEST_SKIP() << "no comma-decimal locale installed";
    MessageRecorder messages;
    form.Z0ReEdit->setText("75.5");
    form.ApplyToDocument();
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(doc.z0Re, 75.5);
    EXPECT_EQ(Text(form.Z0ReEdit), "75.5");
    form.Z0ReEdit->setText("75,5");
    form.ApplyToDocument();
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(doc.z0Re, 75.5);
}

TEST_F(PropertiesDialog, ChangedValuesMarkTheDocumentModifiedUnchangedOnesDoNot)
{
    struct Case {
        const char* name;
        std::function<void(TPropertiesForm&)> edit;
        bool modified;
    };
    const std::vector<Case> cases = {
        {"nothing edited", [](TPropertiesForm&) {}, false},
        {"text typed back as it was", [](TPropertiesForm& f) { f.BatchEdit->setText("B7"); }, false},
        {"Z0 typed as the same value", [](TPropertiesForm& f) { f.Z0ReEdit->setText("5e1"); }, false},
        {"rejected Z0", [](TPropertiesForm& f) { f.Z0ReEdit->setText("x"); }, false},
        {"operator", [](TPropertiesForm& f) { f.OperatorEdit->setText("Bob"); }, true},
        {"comments", [](TPropertiesForm& f) { f.CommentsMemo->setPlainText("first\nsecond\nthird"); }, true},
        {"Z0", [](TPropertiesForm& f) { f.Z0ReEdit->setText("75"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        doc.operatorName = "Ann";
        doc.comments = "first\r\nsecond";
        doc.z0Re = 50;
        doc.modified = false;
        doc.modifiedDate = "2024/01/03 11:00:00";
        form.FillFromDocument();
        c.edit(form);
        form.ApplyToDocument();
        EXPECT_EQ(doc.modified, c.modified);
        EXPECT_EQ(doc.modifiedDate, c.modified ? "2024/01/04 09:05:07" : "2024/01/03 11:00:00");
        EXPECT_EQ(Text(form.ModifiedLabel), doc.modifiedDate);
    }
}

TEST_F(PropertiesDialog, CommentsKeepCrLfAndValuesTheFieldsCannotShowSurvive)
{
    form.CommentsMemo->setPlainText("a\nb\n");
    form.ApplyToDocument();
    EXPECT_EQ(doc.comments, "a\r\nb\r\n");

    // Lone line feeds, bytes that are not UTF-8 and a Z0 with more digits
    // than shown stay as they are when only another field is applied.
    doc.comments = "x\ny";
    doc.recipe = "caf\xE9";
    doc.z0Re = 50.00000001;
    form.FillFromDocument();
    form.ToolEdit->setText("T2");
    form.ApplyToDocument();
    EXPECT_EQ(doc.tool, "T2");
    EXPECT_EQ(doc.comments, "x\ny");
    EXPECT_EQ(doc.recipe, "caf\xE9");
    EXPECT_EQ(doc.z0Re, 50.00000001);
}

TEST(PropertiesComments, LineEndsBetweenMemoAndDocument)
{
    EXPECT_EQ(CommentsForMemo("a\r\nb\rc\nd"), "a\nb\nc\nd");
    EXPECT_EQ(CommentsFromMemo("a\nb\n"), "a\r\nb\r\n");
    EXPECT_EQ(CommentsFromMemo(CommentsForMemo("one\r\ntwo")), "one\r\ntwo");
}

TEST_F(PropertiesDialog, EnterInAnEditAppliesEnterInTheMemoStartsALine)
{
    form.show();
    QTest::keyClicks(form.CommentsMemo, "x");
    QTest::keyClick(form.CommentsMemo, Qt::Key_Return);
    EXPECT_TRUE(TEditFieldGroup::IsEdited(form.CommentsMemo));
    EXPECT_TRUE(form.ApplyBtn->isEnabled());
    EXPECT_EQ(doc.comments, "first\r\nsecond");  // not applied
    EXPECT_TRUE(form.isVisible());

    form.ToolEdit->setFocus();
    QTest::keyClicks(form.ToolEdit, "+");
    EXPECT_TRUE(TEditFieldGroup::IsEdited(form.ToolEdit));
    QTest::keyClick(form.ToolEdit, Qt::Key_Return);
    EXPECT_EQ(doc.tool, "+T1");  // a filled field starts with the cursor at its start
    EXPECT_EQ(CommentsForMemo(doc.comments), Text(form.CommentsMemo));  // every page applied
    EXPECT_NE(doc.comments.find('x'), std::string::npos);
    EXPECT_FALSE(TEditFieldGroup::IsEdited(form.ToolEdit));
    EXPECT_FALSE(TEditFieldGroup::IsEdited(form.CommentsMemo));
    EXPECT_FALSE(form.ApplyBtn->isEnabled());
    EXPECT_TRUE(form.isVisible());
}

TEST_F(PropertiesDialog, EscRevertsEveryFieldFromEitherKindOfField)
{
    for (const bool fromMemo : {false, true}) {
        SCOPED_TRACE(fromMemo ? "memo" : "edit");
        form.show();
        QTest::keyClicks(form.ToolEdit, "zz");
        QTest::keyClicks(form.Z0ReEdit, "9");
        QTest::keyClicks(form.CommentsMemo, "yy");
        QTest::keyClick(fromMemo ? static_cast<QWidget*>(form.CommentsMemo) : form.Z0ReEdit, Qt::Key_Escape);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(Text(form.ToolEdit), "T1");
        EXPECT_EQ(Text(form.Z0ReEdit), "50");
        EXPECT_EQ(Text(form.CommentsMemo), "first\nsecond");
        EXPECT_FALSE(TEditFieldGroup::IsEdited(form.ToolEdit));
        EXPECT_FALSE(TEditFieldGroup::IsEdited(form.CommentsMemo));
        EXPECT_EQ(doc.tool, "T1");
        EXPECT_TRUE(form.ApplyBtn->isEnabled());  // a revert leaves Apply as it was
    }
}

TEST_F(PropertiesDialog, ApplyingANewZ0RepaintsTheWindowsWithoutRecalculating)
{
    form.show();
    form.Pages->setCurrentIndex(2);
    form.Z0ReEdit->setFocus();
    form.Z0ReEdit->selectAll();
    QTest::keyClicks(form.Z0ReEdit, "75");
    ASSERT_TRUE(form.ApplyBtn->isEnabled());
    const int repaints = Window()->repaints;
    const int recalcs = Window()->recalcs;
    QTest::mouseClick(form.ApplyBtn, Qt::LeftButton);
    EXPECT_EQ(doc.z0Re, 75);
    EXPECT_EQ(Window()->repaints, repaints + 1);
    EXPECT_EQ(Window()->recalcs, recalcs);
}

// A comment of a few megabytes and many lines, with every kind of line
// end, empty lines, a no-break space and letters beyond ASCII.
std::string LongComment()
{
    std::string text;
    for (int k = 0; text.size() < (3u << 20); ++k) {
        text += "line " + std::to_string(k) + (k % 7 == 0 ? " caf\xC3\xA9\xC2\xA0" "end" : "");
        text += k % 50 == 0 ? "\n" : k % 51 == 0 ? "\r" : k % 53 == 0 ? "\r\n\r\n" : "\r\n";
    }
    return text;
}

// The memo's text with its line ends as line feeds, nothing else changed.
std::string MemoLines(const QPlainTextEdit* memo)
{
    QString text = memo->document()->toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    return BytesFromQString(text);
}

TEST_F(PropertiesDialog, LongCommentIsShownWholeAndComesBackUnchanged)
{
    const std::string comment = LongComment();
    doc.comments = comment;
    form.resize(400, 300);
    form.show();
    int refills = 0;
    QObject::connect(form.CommentsMemo, &QPlainTextEdit::textChanged, [&] { ++refills; });
    form.FillFromDocument();
    EXPECT_EQ(refills, 1);
    EXPECT_EQ(MemoLines(form.CommentsMemo), CommentsForMemo(comment));
    // Many lines share a paragraph: the memo does not lay out or keep a
    // paragraph per line.
    EXPECT_LT(form.CommentsMemo->document()->blockCount(), 10000);

    // Going through the pages neither refills the memo nor changes it.
    for (int page : {1, 2, 0, 1}) {
        form.Pages->setCurrentIndex(page);
        QCoreApplication::processEvents();
    }
    form.resize(500, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(refills, 1);

    // Applied unedited, it stays as it is, lone line ends included.
    form.ToolEdit->setText("T2");
    form.ApplyToDocument();
    EXPECT_EQ(doc.tool, "T2");
    EXPECT_EQ(doc.comments, comment);

    // An edit in the middle of a paragraph of many lines and a new line at
    // the end: the comment comes back with those changes and CR LF line ends.
    QTextCursor cursor(form.CommentsMemo->document());
    const std::string shown = CommentsForMemo(comment);
    const std::size_t at = shown.find("line 20000\n");
    ASSERT_NE(at, std::string::npos);
    cursor.setPosition(static_cast<int>(QStringFromBytes(shown.substr(0, at + 9)).size()));
    form.CommentsMemo->setTextCursor(cursor);
    form.CommentsMemo->setFocus();
    QTest::keyClicks(form.CommentsMemo, "x");
    QTest::keyClick(form.CommentsMemo, Qt::Key_Return);
    QTest::keyClicks(form.CommentsMemo, "y");
    form.CommentsMemo->moveCursor(QTextCursor::End);
    QTest::keyClick(form.CommentsMemo, Qt::Key_Return);
    QTest::keyClicks(form.CommentsMemo, "last");
    form.ApplyToDocument();
    std::string expected = shown;
    expected.insert(at + 9, "x\ny");
    expected += "\nlast";
    EXPECT_EQ(doc.comments, CommentsFromMemo(expected));
    EXPECT_EQ(MemoLines(form.CommentsMemo), expected);
}

// A line longer than the memo shows (a comment of megabytes in one line
// costs about a second a megabyte to lay out) is cut for the memo, which
// then cannot be edited: an apply keeps the comment byte for byte. Shorter
// lines stay whole and editable.
TEST_F(PropertiesDialog, OverlongLinesAreShownCutAndTheCommentIsKept)
{
    struct Case {
        const char* what;
        std::string comment;
        bool cut;
    };
    const std::string longLine(5u << 20, 'x');
    const std::string limitLine(100000, 'y');
    // A letter outside the basic plane straddles the cut.
    std::string straddling(99999, 'z');
    straddling += "\xF0\x9D\x84\x9E" + std::string(10, 'z');
    const Case cases[] = {
        {"one line of 5 MB", longLine, true},
        {"between short lines", "first\r\n" + longLine + "\r\nlast", true},
        {"a line at the limit", limitLine + "\r\n" + limitLine, false},
        {"a surrogate pair at the cut", straddling, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc.comments = c.comment;
        doc.modified = false;
        form.SetDocument(&doc);
        form.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.CommentsMemo->isReadOnly(), c.cut);
        const QTextDocument* memo = form.CommentsMemo->document();
        for (QTextBlock b = memo->begin(); b.isValid(); b = b.next()) {
            EXPECT_LE(b.length(), 100002);
            if (!b.text().isEmpty()) {
                EXPECT_FALSE(b.text().back().isHighSurrogate());
            }
        }
        if (c.cut) {
            form.CommentsMemo->setFocus();
            QTest::keyClicks(form.CommentsMemo, "typed");
            QTest::keyClick(form.CommentsMemo, Qt::Key_Backspace);
            EXPECT_FALSE(TEditFieldGroup::IsEdited(form.CommentsMemo));
        }
        form.ToolEdit->setText("T9");
        form.ApplyToDocument();
        EXPECT_EQ(doc.tool, "T9");
        EXPECT_TRUE(doc.comments == c.comment) << "the comment is kept byte for byte";
        doc.tool.clear();
    }
}

TEST_F(PropertiesDialog, FollowingTheSameActiveDocumentKeepsTheMemoAsItIs)
{
    doc.comments = LongComment();
    ShowPropertiesDialog(nullptr, &doc);
    TPropertiesForm* shown = PropertiesFormInstance();
    ASSERT_NE(shown, nullptr);
    int refills = 0;
    QObject::connect(shown->CommentsMemo, &QPlainTextEdit::textChanged, [&] { ++refills; });
    shown->CommentsMemo->moveCursor(QTextCursor::End);
    QTest::keyClicks(shown->CommentsMemo, "typed");
    const int typed = refills;
    UpdatePropertiesDialog();  // the main window's update after any change
    EXPECT_EQ(refills, typed);
    EXPECT_EQ(MemoLines(shown->CommentsMemo), CommentsForMemo(doc.comments) + "typed");

    // Closed, it lets go of the document and of its comments.
    shown->hide();
    UpdatePropertiesDialog();
    EXPECT_EQ(shown->doc, nullptr);
    EXPECT_TRUE(shown->CommentsMemo->document()->isEmpty());
    ShowPropertiesDialog(nullptr, &doc);
    EXPECT_EQ(shown->doc, &doc);
    EXPECT_EQ(MemoLines(shown->CommentsMemo), CommentsForMemo(doc.comments));
}

TEST_F(PropertiesDialog, ClosesWhenItsDocumentIsNoLongerActiveAndNeverStoresIntoAnotherOne)
{
    CDoc other;
    other.title = "Noname2";
    other.fileName = "/data/run.ost";
    other.tool = "T9";

    // Shown through the dialog functions: modal, on the active document.
    ShowPropertiesDialog(nullptr, &doc);
    TPropertiesForm* shown = PropertiesFormInstance();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), shown);
    UpdatePropertiesDialog();  // still the active document: it stays
    EXPECT_TRUE(shown->isVisible());
    shown->ToolEdit->setText("meant for doc");
    g_ActiveDoc = &other;
    UpdatePropertiesDialog();
    EXPECT_FALSE(shown->isVisible());
    EXPECT_EQ(doc.tool, "T1");
    EXPECT_EQ(other.tool, "T9");

    // Shown again, on another document; its run or the loss of any active
    // document closes it as well.
    ShowPropertiesDialog(nullptr, &other);
    EXPECT_EQ(shown->doc, &other);
    EXPECT_EQ(Text(shown->DocumentLabel), "Noname2");
    EXPECT_EQ(Text(shown->LocationEdit), "/data/run.ost");
    other.running = true;
    UpdatePropertiesDialog();
    EXPECT_FALSE(shown->isVisible());
    other.running = false;
    ShowPropertiesDialog(nullptr, &other);
    g_ActiveDoc = nullptr;
    UpdatePropertiesDialog();
    EXPECT_FALSE(shown->isVisible());
    EXPECT_EQ(other.tool, "T9");

    // The fixture's form still shows doc, which is no longer active: an
    // apply stores nothing and the form takes up the active document.
    g_ActiveDoc = &other;
    form.ToolEdit->setText("meant for doc");
    form.ApplyToDocument();
    EXPECT_EQ(doc.tool, "T1");
    EXPECT_EQ(other.tool, "T9");
    EXPECT_EQ(form.doc, &other);
    EXPECT_EQ(Text(form.ToolEdit), "T9");
}

} // namespace
