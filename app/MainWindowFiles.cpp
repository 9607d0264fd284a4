#include "app/MainWindow.h"

#include <QAction>

#include <exception>
#include <filesystem>

#include "app/MainWindowInternal.h"
#include "document/ConfigPaths.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Settings.h"
#include "document/SettingsList.h"
#include "document/Wins.h"
#include "foundation/Messages.h"
#include "views/Monitor.h"

namespace {

using mainwin::Q;

// The folder of a file name, or "" when it has none.
std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string ProgramFolder()
{
    const std::string exe = ExecutablePath();
    const std::string folder = FolderOf(exe);
    return folder.empty() ? std::string(".") : folder;
}

} // namespace

// ---------------------------------------------------------------------------
// Documents and files
// ---------------------------------------------------------------------------

CDoc* TMainForm::FileNew()
{
    CDoc* doc = docs_.NewDocument();
    doc->InitFromSettings();
    if (CWin* win = doc->OpenWindow(kWinRun, true))
        if (g_ActiveWin != win)
            docs_.Activate(doc, win);
    PaintNavigationBar();
    monitor_->Refresh(true);
    UpdateControlWindow();
    doc->modified = false;
    return doc;
}

void TMainForm::OpenFile(const std::string& given)
{
    // Our own copy: the caller's string may live in a list that opening
    // changes (the recent files).
    const std::string path = given;
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) {
        // A folder on the way that may not be searched says why.
        WarningBox("Open", FileFailureText("File not found:", path, ec ? SystemErrorText(ec.value()) : ""));
        return;
    }
    CDoc* doc = docs_.NewDocument();
    bool ok = false;
    std::string detail;
    try {
        ok = doc->LoadFromFile(path, &detail);
    } catch (...) {
        // Out of memory while its windows are made, for one: said as the
        // system says it.
        detail = ExceptionReason(std::current_exception());
    }
    if (docs_.IndexOf(doc) < 0)
        return;  // went while something ran the event loop
    // The last window read is the active one, as if the user had opened
    // them in turn.
    if (doc->wins->Count() > 0 && (g_ActiveDoc != doc || doc->wins->IndexOf(g_ActiveWin) < 0))
        docs_.Activate(doc, doc->wins->Get(doc->wins->Count() - 1));
    if (ok) {
        AddToMRU(path);
        PaintNavigationBar();
        monitor_->Refresh(true);
        doc->modified = false;
        UpdateControlWindow();
        return;
    }
    PaintNavigationBar();
    UpdateControlWindow();
    WarningBox("Open", FileFailureText("Error opening file:", path, detail));
}

bool TMainForm::FileSave(CDoc* doc)
{
    if (!doc || doc->running || docs_.IndexOf(doc) < 0)
        return false;
    if (doc->fileName.empty())
        return FileSaveAs(doc, false);
    const std::string name = doc->fileName;
    std::string reason;
    if (doc->SaveToFile(name, &reason))
        return true;
    WarningBox("Save", FileFailureText("Error saving file:", name, reason));
    return false;
}

bool TMainForm::FileSaveAs(CDoc* doc, bool autoName)
{
    if (!doc || doc->running || docs_.IndexOf(doc) < 0)
        return false;
    const std::string title = "Save " + doc->title + " As";
    const std::string preset = autoName ? MakeAutoSaveFileName(doc) : doc->fileName;
    std::string folder = FolderOf(doc->fileName);
    if (folder.empty())
        folder = ProgramFolder();
    const std::string chosen = chooseSaveFile ? chooseSaveFile(this, title, folder, preset) : std::string();
    // The dialog ran the event loop: the document may have gone or started
    // recording meanwhile.
    if (chosen.empty() || docs_.IndexOf(doc) < 0 || doc->running)
        return false;
    std::string reason;
    if (doc->SaveToFile(chosen, &reason))
        return true;
    WarningBox("Save", FileFailureText("Error saving file:", chosen, reason));
    return false;
}

bool TMainForm::FileClose(CDoc* doc)
{
    if (!doc || doc->running || docs_.IndexOf(doc) < 0)
        return false;
    if (doc->modified) {
        if (!AskYesNo("Close document", mainwin::kModifiedQuestion))
            return false;
        if (docs_.IndexOf(doc) < 0 || doc->running)
            return false;  // changed while the question was open
        doc->modified = false;  // its closing windows do not ask again
    }
    CloseDocument(doc);
    return true;
}

void TMainForm::CloseDocument(CDoc* doc) { docs_.CloseDocument(doc); }

void TMainForm::CloseWindow(CWin* win)
{
    docs_.CloseWindow(win);
    PaintNavigationBar();
}

void TMainForm::RepaintAllDocuments()
{
    for (CDoc* doc : docs_.Documents())
        doc->RepaintWindows(true);
    // Called after a settings file was read, which replaces the recent
    // files too.
    UpdateMRUMenu();
}

void TMainForm::AfterEditSettings()
{
    for (CDoc* doc : docs_.Documents()) {
        doc->UpdateFreqs();
        doc->RepaintWindows(false);
    }
    monitor_->Refresh(true);
    UpdateControlWindow();
}

void TMainForm::AddToMRU(const std::string& path)
{
    // The path may be one of the list's own entries, which the list's
    // re-ordering erases before it is inserted again.
    const std::string copy = path;
    if (AddToRecentFiles(g_MRUList, copy))
        UpdateMRUMenu();
}

void TMainForm::UpdateMRUMenu()
{
    TrimRecentFiles(g_MRUList);
    const int count = static_cast<int>(g_MRUList.size());
    mruSeparator_->setVisible(count > 0);
    for (int k = 0; k < kMaxRecentFiles; ++k) {
        QAction* item = mruItems_[static_cast<std::size_t>(k)];
        if (k < count) {
            item->setText(Q(RecentFileCaption(g_MRUList[static_cast<std::size_t>(k)])));
            item->setVisible(true);
        } else {
            item->setVisible(false);
        }
    }
}

QAction* TMainForm::MRUItem(int index) const
{
    if (index < 0 || index >= kMaxRecentFiles)
        return nullptr;
    return mruItems_[static_cast<std::size_t>(index)];
}
