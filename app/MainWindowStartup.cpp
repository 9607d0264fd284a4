#include "app/MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QShowEvent>

#include <exception>
#include <functional>

#include "app/Dialogs.h"
#include "app/MainWindowInternal.h"
#include "app/PrefsFile.h"
#include "document/ConfigBackup.h"
#include "document/ConfigPaths.h"
#include "document/Doc.h"
#include "document/Preferences.h"
#include "document/RunControl.h"
#include "document/Settings.h"
#include "document/SettingsFile.h"
#include "document/SettingsList.h"
#include "document/Wins.h"
#include "foundation/Messages.h"
#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"
#include "views/Monitor.h"

using mainwin::kModifiedQuestion;

// ---------------------------------------------------------------------------
// Start-up and closing
// ---------------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Start-up runs once (a restored window is shown again). The preferences
    // are read now, before this showing puts the window on the screen, so
    // that it comes up where they place it; the rest runs once it is there,
    // so that what it shows (the choice of a settings file, a warning) comes
    // over the window.
    if (startedUp_ || closing_)
        return;
    // The showing has grown the window's least size (the status bar's size
    // grip comes with it) through layout requests still posted: settled
    // first, the stored placement is fitted at the size the window takes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ReadPreferencesFile();
    QMetaObject::invokeMethod(this, [this] { StartUp(); }, Qt::QueuedConnection);
}

void TMainForm::ReadPreferencesFile()
{
    if (preferencesRead_)
        return;
    preferencesRead_ = true;
    // Called from the show event: nothing may escape, and a failure is told
    // by start-up at its place.
    std::string error;
    bool read = false;
    try {
        SetDefaultPreferences();
        read = LoadSavePreferences(false, g_PrefsFileName, &error);
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "Unknown error";
    }
    if (!read)
        preferencesError_ = error;
}

void TMainForm::StartUp()
{
    // A window closed before its start-up came round starts nothing.
    if (startedUp_ || closing_)
        return;
    startedUp_ = true;
    // A step may wait in a dialog or a box, where the main window can be
    // closed (the session ends): start-up then goes no further.
    auto step = [this](const std::function<void()>& body) {
        if (!closing_)
            Guard(body);
    };

    setWindowTitle("Ostrane");
    step([] {
        if (LoadPVQDriver() != 0)
            WarningBox(kPVQCaption, PVQDriverLoadFailureText());
    });
    // Read by the first showing, unless start-up came without one.
    ReadPreferencesFile();
    step([this] {
        // Read, and told below when it failed: exit may save over it.
        readAtStartUp_.preferences = preferencesRead_;
        if (preferencesError_)
            ReportConfigFileError("Preferences", g_PrefsFileName,
                                  WithConfigBackupNote(*preferencesError_, g_PrefsFileName, "preferences"));
    });
    step([] {
        g_SettingsFileName = g_DefaultSettingsFileName;
        SetDefaultStdConfig();
        ResetSettings();
    });
    step([this] {
        std::string error;
        const bool read = LoadSaveSettingsList(false, g_SettingsListFileName, &error);
        readAtStartUp_.settingsList = true;
        if (!read)
            ReportConfigFileError("Settings", g_SettingsListFileName,
                                  WithConfigBackupNote(error, g_SettingsListFileName, "settings"));
    });
    step([this] {
        if (g_ShowSettingsAtStartup)
            ShowSelectSettings(this);
    });
    step([this] {
        std::string error;
        const bool read = LoadSaveSettings(false, g_SettingsFileName, &error);
        readAtStartUp_.settings = true;
        if (!read)
            ReportConfigFileError("Settings", g_SettingsFileName,
                                  WithConfigBackupNote(error, g_SettingsFileName, "settings"));
    });
    step([] { BuildFreqList(); });
    step([this] {
        PaintNavigationBar();
        monitor_->Refresh(true);
        UpdateControlWindow();
        RepaintStatusBar();
        UpdateMRUMenu();
    });
    UpdateActions();
}

bool TMainForm::CloseQuery()
{
    if (g_RunningDoc) {
        WarningBox("Close document", "The document cannot be closed while PVQ is running");
        return false;
    }
    const std::vector<CDoc*> docs = docs_.Documents();
    for (CDoc* doc : docs) {
        if (docs_.IndexOf(doc) < 0)
            continue;  // went while a question was open
        if (doc->wins->Count() == 1) {
            if (!doc->CanCloseWindow())
                return false;
        } else if (doc->modified) {
            // Unsaved changes are asked about once per document, however
            // many windows show it.
            if (!AskYesNo("Close document", kModifiedQuestion))
                return false;
        }
    }
    // A question's event loop may have let a run start meanwhile.
    return !g_RunningDoc;
}

void TMainForm::FormClose()
{
    // A file start-up has not read yet (closed before start-up, or while it
    // waits for the choice of a settings file or in a warning) holds what
    // the user kept in it, not what this run would write: it stays as it
    // is. Every other file is saved even when another fails; the failures
    // are told in one box, and the exit goes on.
    std::string failures;
    auto save = [&failures](bool read, const std::string& path,
                            bool (*saveTo)(bool, const std::string&, std::string*)) {
        if (!read)
            return;
        std::string reason;
        bool saved = false;
        try {
            saved = saveTo(true, path, &reason);
        } catch (const std::exception& e) {
            reason = e.what();
        }
        if (!saved)
            failures += (failures.empty() ? "" : "\n\n") + FileFailureText("Error saving file:", path, reason);
    };
    save(readAtStartUp_.preferences, g_PrefsFileName, &LoadSavePreferences);
    save(readAtStartUp_.settingsList, g_SettingsListFileName, &LoadSaveSettingsList);
    save(readAtStartUp_.settings, g_SettingsFileName, &LoadSaveSettings);
    if (!failures.empty())
        WarningBox("Save", failures);
}

bool TMainForm::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    bool ok = false;
    Guard([&] { ok = CloseQuery(); });
    if (!ok) {
        event->ignore();
        return;
    }
    FormClose();
    closing_ = true;
    if (monitor_)
        monitor_->hide();
    event->accept();
}
