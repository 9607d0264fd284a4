// The recent-files menu driven through the real main window: picking an
// entry (the same file again, another one), a settings file opened from the
// settings dialog that replaces the list, and the list carried over an exit
// and a new start on the same configuration folder.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <string>
#include <vector>

#include "FileDialogAnswer.h"
#include "MainWindowTestFixture.h"
#include "app/Commands.h"
#include "app/SettingsDialog.h"
#include "document/Doc.h"
#include "document/Settings.h"
#include "document/SettingsFile.h"

namespace {

class RecentFilesMenu : public MainWindowFixture {
protected:
    // The captions of the visible recent-file items, top first.
    std::vector<std::string> Captions() const
    {
        std::vector<std::string> out;
        for (int k = 0; k < kMaxRecentFiles; ++k)
            if (form->MRUItem(k)->isVisible())
                out.push_back(WithoutAccessKey(form->MRUItem(k)->text().toStdString()));
        return out;
    }
    // A caption less the access letter the menu gives it ("&&" stays).
    static std::string WithoutAccessKey(const std::string& caption)
    {
        std::string out;
        for (std::size_t k = 0; k < caption.size(); ++k) {
            if (caption[k] == '&' && k + 1 < caption.size() && caption[k + 1] != '&')
                continue;
            out += caption[k];
            if (caption[k] == '&')
                out += caption[++k];
        }
        return out;
    }
    static std::vector<std::string> CaptionsOf(const std::vector<std::string>& paths)
    {
        std::vector<std::string> out;
        for (const std::string& p : paths)
            out.push_back(RecentFileCaption(p));
        return out;
    }
    void OpenByCommand(const std::string& path)
    {
        form->chooseOpenFile = [path](QWidget*) { return path; };
        form->Execute(actFileOpen);
    }
    // The file name of the document opened last.
    std::string LastOpened() const
    {
        const int n = form->Documents().Count();
        return n > 0 ? form->GetDocument(n - 1)->fileName : std::string();
    }
};

TEST_F(RecentFilesMenu, PickingEntriesKeepsTheListWholeThroughOpenSettingsAndARestart)
{
    // Paths long enough that the strings live on the heap.
    const std::string demo1 = File("demo1-recent-files-entry.ost");
    const std::string demo2 = File("demo2-recent-files-entry.ost");
    const std::string demo3 = File("demo3-recent-files-entry.ost");
    for (const std::string& path : {demo1, demo2, demo3}) {
        CDoc doc;
        ASSERT_TRUE(doc.SaveToFile(path));
    }
    const std::string other = File("other.oss");
    g_MRUList = {demo3, demo2};
    ASSERT_TRUE(LoadSaveSettings(true, other));
    g_MRUList.clear();

    Make();
    EXPECT_TRUE(Captions().empty());
    OpenByCommand(demo1);
    EXPECT_EQ(Captions(), CaptionsOf({demo1}));

    // The entry of the file just opened.
    form->MRUItem(0)->trigger();
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(form->Documents().Count(), 2);
    EXPECT_EQ(LastOpened(), demo1);
    EXPECT_EQ(g_MRUList, (std::vector<std::string>{demo1}));
    EXPECT_EQ(Captions(), CaptionsOf({demo1}));

    // Another entry moves to the top; nothing is lost or doubled.
    OpenByCommand(demo2);
    EXPECT_EQ(Captions(), CaptionsOf({demo2, demo1}));
    form->MRUItem(1)->trigger();
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(LastOpened(), demo1);
    EXPECT_EQ(g_MRUList, (std::vector<std::string>{demo1, demo2}));
    EXPECT_EQ(Captions(), CaptionsOf({demo1, demo2}));

    // "Open settings..." replaces the list: the menu shows the new one and
    // a click opens what it shows.
    form->Execute(actEditSettings);
    TSettingsForm* settings = SettingsForm();
    ASSERT_NE(settings, nullptr);
    AnswerFileDialog(form.get(), other);
    settings->LoadBtn->click();
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(g_MRUList, (std::vector<std::string>{demo3, demo2}));
    EXPECT_EQ(Captions(), CaptionsOf({demo3, demo2}));
    settings->close();
    EXPECT_EQ(Captions(), CaptionsOf({demo3, demo2}));
    form->MRUItem(1)->trigger();
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(LastOpened(), demo2);
    EXPECT_EQ(Captions(), CaptionsOf({demo2, demo3}));

    // Exit saves the list; a new start on the same folder shows it again.
    ASSERT_TRUE(form->close());
    const std::string saved = ReadAll(g_DefaultSettingsFileName);
    EXPECT_EQ(saved.find("%00"), std::string::npos) << saved;
    form.reset();
    g_MRUList.clear();
    Make();
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(g_MRUList, (std::vector<std::string>{demo2, demo3}));
    EXPECT_EQ(Captions(), CaptionsOf({demo2, demo3}));
    form->MRUItem(0)->trigger();
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(LastOpened(), demo2);
    EXPECT_EQ(g_MRUList, (std::vector<std::string>{demo2, demo3}));


    // However the list was replaced, the File menu shows it as it is when
    // it opens.
    g_MRUList = {demo1};
    QMenu* fileMenu = form->menuBar()->actions().front()->menu();
    ASSERT_NE(fileMenu, nullptr);
    fileMenu->popup(QPoint(0, 0));
    EXPECT_EQ(Captions(), CaptionsOf({demo1}));
    fileMenu->hide();
}

} // namespace
