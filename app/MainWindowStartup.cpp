#include "app/MainWindow.h"

#include <QCloseEvent>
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
    // Start-up runs once (a restored window is shown again), when this
    // showing has put the window on the screen: what start-up shows (the
    // choice of a settings file, a warning) comes over it.
    if (!startedUp_)
        QMetaObject::invokeMethod(this, [this] { StartUp(); }, Qt::QueuedConnection);
}

void TMainForm::StartUp()
{
    // A window closed before its start-up came round starts nothing.
    if (startedUp_ || closing_)
        return;
    startedUp_ = true;
    auto step = [this](const std::function<void()>& body) { Guard(body); };

    setWindowTitle("Ostrane");
    step([] {
        switch (LoadPVQDriver()) {
        case -1:
            WarningBox(kPVQCaption, kPVQNotFoundText);
            break;
        case -2:
            WarningBox(kPVQCaption, kPVQFunctionNotFoundText);
            break;
        default:
            break;
        }
    });
    step([] {
        SetDefaultPreferences();
        std::string error;
        if (!LoadSavePreferences(false, g_PrefsFileName, &error))
            ReportConfigFileError("Preferences", g_PrefsFileName,
                                  WithConfigBackupNote(error, g_PrefsFileName, "preferences"));
    });
    step([] {
        g_SettingsFileName = g_DefaultSettingsFileName;
        SetDefaultStdConfig();
        ResetSettings();
    });
    step([] {
        bool read = false;
        std::string error;
        try {
            read = LoadSaveSettingsList(false, g_SettingsListFileName, &error);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!read)
            ReportConfigFileError("Settings", g_SettingsListFileName,
                                  WithConfigBackupNote(error, g_SettingsListFileName, "settings"));
    });
    step([this] {
        if (g_ShowSettingsAtStartup)
            ShowSelectSettings(this);
    });
    step([] {
        std::string error;
        if (!LoadSaveSettings(false, g_SettingsFileName, &error))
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
    // Without start-up nothing was read: what the files hold stays theirs.
    if (!startedUp_)
        return;
    // Every file is saved even when another fails; the failures are told in
    // one box, and the exit goes on.
    std::string failures;
    auto save = [&failures](const std::string& path, bool (*saveTo)(bool, const std::string&, std::string*)) {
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
    save(g_PrefsFileName, &LoadSavePreferences);
    save(g_SettingsListFileName, &LoadSaveSettingsList);
    save(g_SettingsFileName, &LoadSaveSettings);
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
