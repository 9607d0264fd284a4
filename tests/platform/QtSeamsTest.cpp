/*
 * Checks the Qt implementations of the program's seams: byte/QString conversion, message boxes,
 * the wait cursor, the clock, the clipboard and the GUI-thread dispatcher, and how InstallQtSeams
 * puts them in place. Tests that install a local seam with SetMessages or SetWaitCursor set it
 * back to nullptr before the object goes out of scope. Modal boxes are driven by WhenModalShows
 * armed before the blocking call. Effects that arrive through Qt's event loop, such as another
 * writer's clipboard change or posted tasks, are awaited with SpinUntil.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QThread>
#include <stdexcept>
#include <thread>

#include "ModalDriver.h"
#include "common/Recorders.h"
#include "common/SpinUntil.h"
#include "foundation/Messages.h"
#include "platform/qt/QtSeams.h"

TEST(QtSeams, TextConversionKeepsUtf8AndShowsOtherBytesAsLatin1)
{
    // Valid UTF-8 is decoded as UTF-8, while a lone byte such as E9 that is not UTF-8 becomes its
    // Latin-1 character.
    EXPECT_EQ(QStringFromBytes("Gr\xC3\xBC\xC3\x9F" "e"), QString::fromUtf8("Grüße"));
    EXPECT_EQ(QStringFromBytes("\xE9t\xE9"), QString::fromUtf8("été"));
    // An embedded NUL is kept, giving three characters.
    EXPECT_EQ(QStringFromBytes(std::string("a\0b", 3)).size(), 3);
    // The way back always produces UTF-8, so é becomes C3 A9.
    EXPECT_EQ(BytesFromQString(QString::fromUtf8("été")), "\xC3\xA9t\xC3\xA9");
}

TEST(QtSeams, MessageBoxesHaveTheirButtonsAndIcons)
{
    struct Case {
        MessageKind kind;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton escape;
    };
    const Case cases[] = {
        {MessageKind::Warning, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
        {MessageKind::Question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
        {MessageKind::Info, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok},
    };
    for (const Case& c : cases) {
        // The text contains markup but must show as plain text, as the textFormat check below
        // requires.
        const auto box = QtMessages::MakeBox(c.kind, "Read config", "<b>not</b> rich", nullptr);
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_EQ(box->standardButtons(), c.buttons);
        // Escape maps to No for a question and to Ok otherwise.
        EXPECT_EQ(box->escapeButton(), box->button(c.escape));
        EXPECT_EQ(box->windowTitle(), "Read config");
        EXPECT_EQ(box->text(), "<b>not</b> rich");
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(QtMessages::ResultOf(MessageKind::Question, QMessageBox::Yes), ID_YES);
    EXPECT_EQ(QtMessages::ResultOf(MessageKind::Question, QMessageBox::No), ID_NO);
    // Any result other than Yes, including 0 from a closed box, gives ID_NO for a question.
    EXPECT_EQ(QtMessages::ResultOf(MessageKind::Question, 0), ID_NO);
    EXPECT_EQ(QtMessages::ResultOf(MessageKind::Warning, QMessageBox::Ok), ID_OK);
}

TEST(QtSeams, QuestionIsNoUnlessYesIsPressed)
{
    QtMessages messages;
    SetMessages(&messages);

    WhenModalShows([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) {
            ADD_FAILURE() << "no message box";
            w->close();
            return;
        }
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(AskYesNo("Close", "Close without saving?"));

    // Escape and closing the window both count as No.
    WhenModalShows([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_FALSE(AskYesNo("Close", "Close without saving?"));

    WhenModalShows([](QWidget* w) { w->close(); });
    EXPECT_FALSE(AskYesNo("Close", "Close without saving?"));

    WhenModalShows([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    // Escape on a warning still answers ID_OK.
    EXPECT_EQ(WarningBox("Connect", "Instrument not found"), ID_OK);
    // The local QtMessages is removed before it is destroyed.
    SetMessages(nullptr);
}

TEST(QtSeams, WaitCursorsNestAndRestoreWhatWasThere)
{
    QtWaitCursor cursor;
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    cursor.Begin();
    // Two Begins put one wait cursor over the test's cross cursor; only the second End uncovers
    // the cross, so the nesting is counted.
    cursor.Begin();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    cursor.End();
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    cursor.End();
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    cursor.End(); // unmatched: leaves the cursor alone
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // This pops the test's own cross cursor, leaving the override stack empty.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // CWaitCursor goes through the installed seam, beginning on construction and ending when the
    // guard's scope closes.
    SetWaitCursor(&cursor);
    {
        CWaitCursor guard;
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    SetWaitCursor(nullptr);
}

TEST(QtSeams, ClockIsLocalTime)
{
    QtClock clock;
    // The one-second margins on both sides let a reading that falls near a second boundary still
    // pass.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const SLocalDateTime now = clock.Now();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    const QDateTime got(QDate(now.year, now.month, now.day), QTime(now.hour, now.minute, now.second, now.millisecond));
    EXPECT_LE(before, got);
    EXPECT_LE(got, after);
}

TEST(QtSeams, ClipboardTextAndChangeCount)
{
    QtClipboard clipboard;
    const std::uint64_t start = clipboard.ChangeCount();
    clipboard.SetText("Gr\xC3\xBC\xC3\x9F" "e\r\n1\t2");
    EXPECT_EQ(clipboard.GetText(), "Gr\xC3\xBC\xC3\x9F" "e\r\n1\t2");
    // The clipboard holds the UTF-8 text as characters, with the \r\n and tab unchanged.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Grüße\r\n1\t2"));
    const std::uint64_t afterOwn = clipboard.ChangeCount();
    EXPECT_GT(afterOwn, start);

    // Another program (here: Qt directly) changes it.
    QGuiApplication::clipboard()->setText("other");
    // Another writer's change is seen only after Qt delivers it, so the count is polled.
    SpinUntil([&] { return clipboard.ChangeCount() > afterOwn; });
    EXPECT_GT(clipboard.ChangeCount(), afterOwn);
    EXPECT_EQ(clipboard.GetText(), "other");

    // Bytes that are not UTF-8 go over as Latin-1.
    clipboard.SetText("\xE9t\xE9");
    // Latin-1 é is read back as its UTF-8 form.
    EXPECT_EQ(clipboard.GetText(), "\xC3\xA9t\xC3\xA9");
}

TEST(QtSeams, ClipboardTextOfAsciiCharactersGoesOverAsItsBytes)
{
    QtClipboard clipboard;
    std::string text = "<OSTData><DataSets>\r\n1\t2 ~" + std::string(100000, 'x') + "</OSTData>";
    const std::string copy = text;
    const std::uint64_t start = clipboard.ChangeCount();
    clipboard.SetText(std::move(text));
    EXPECT_GT(clipboard.ChangeCount(), start);
    EXPECT_EQ(clipboard.GetText(), copy);
    // What other programs and Qt's own widgets are given.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasText());
    // The text/plain data holds exactly the given bytes, with no conversion of line ends.
    EXPECT_EQ(mime->data("text/plain"), QByteArray::fromStdString(copy));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(copy));

    // An empty text leaves Qt's clipboard text empty as well.
    clipboard.SetText("");
    EXPECT_EQ(clipboard.GetText(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

// The start of the text is the start of what GetText gives, also where the
// cut falls inside a character: of our own text, of our own text with
// characters beyond ASCII, and of another program's.
TEST(QtSeams, ClipboardTextPrefixIsTheStartOfTheText)
{
    QtClipboard clipboard;
    struct Case {
        const char* what;
        std::string own;     // set through SetText when not empty
        QString other;       // else set through Qt directly
    };
    const Case cases[] = {
        {"ASCII", "<OSTData><DataSets /></OSTData>", {}},
        {"UTF-8", "<Gr\xC3\xBC\xC3\x9F" "e>\xF0\x9F\x98\x80.", {}},
        {"not UTF-8", "\xE9t\xE9 OSTData", {}},
        {"another program's", {}, QString::fromUtf8("a\xF0\x9F\x98\x80\xC3\xBC" "OSTData\xF0\x9F\x98\x80")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.own.empty())
            clipboard.SetText(c.own);
        else
            QGuiApplication::clipboard()->setText(c.other);
        const std::string whole = clipboard.GetText();
        ASSERT_FALSE(whole.empty());
        // n runs two past the end, so a prefix longer than the text must equal the whole text. A
        // cut inside a multi-byte character must give the same raw bytes as substr.
        for (std::size_t n = 0; n <= whole.size() + 2; ++n)
            EXPECT_EQ(clipboard.GetTextPrefix(n), whole.substr(0, n)) << n;
    }
}

TEST(QtSeams, DispatcherRunsTasksOnTheGuiThreadInOrder)
{
    QtGuiDispatcher dispatcher;
    std::vector<int> order;
    std::vector<bool> onGui;
    // Tasks are posted from another thread and touch the vectors only when they run.
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            dispatcher.Post([&, i] {
                order.push_back(i);
                onGui.push_back(QThread::currentThread() == qApp->thread());
            });
    });
    worker.join();
    // The worker has joined, yet no task has run, so Post only queues the task.
    EXPECT_TRUE(order.empty()); // nothing runs before the event loop does
    EXPECT_TRUE(SpinUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(onGui, (std::vector<bool>{true, true, true}));
}

TEST(QtSeams, DispatcherShowsAnExceptionInsteadOfPassingItToQt)
{
    MessageRecorder rec;
    QtGuiDispatcher dispatcher;
    bool after = false;
    // The exception's text becomes one warning, and the task posted after it still runs.
    dispatcher.Post([] { throw std::runtime_error("sqrt"); });
    dispatcher.Post([&] { after = true; });
    EXPECT_TRUE(SpinUntil([&] { return after; }));
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.Last().kind, MessageKind::Warning);
    EXPECT_EQ(rec.Last().text, "sqrt");
}

TEST(QtSeams, InstallPutsEverySeamInPlace)
{
    InstallQtSeams();
    EXPECT_NE(dynamic_cast<QtMessages*>(&Messages()), nullptr);
    EXPECT_NE(dynamic_cast<QtWaitCursor*>(&WaitCursor()), nullptr);
    EXPECT_NE(dynamic_cast<QtClock*>(&Clock()), nullptr);
    EXPECT_NE(dynamic_cast<QtClipboard*>(&Clipboard()), nullptr);
    EXPECT_NE(dynamic_cast<QtGuiDispatcher*>(&GuiDispatcher()), nullptr);
    IMessages* first = &Messages();
    SetMessages(nullptr);
    // A second install after SetMessages(nullptr) puts back the same QtMessages object.
    InstallQtSeams();
    EXPECT_EQ(&Messages(), first);
}
