// The dialogs and tool windows the main window opens. Each is made once,
// on first use, and lives as long as the program. A modal dialog is shown
// with exec(), or, for the settings and properties dialogs, application-
// modal with show() (no nested loop; the work after it runs when it
// closes). The main window passes itself as the parent.
#pragma once

#include <string>

class QWidget;
class CDoc;

// About box: shows the program's name, version and date; its "Demo" check
// box switches the simulation mode (g_DemoMode) however the box is closed.
void ShowAboutBox(QWidget* parent);

// Rename dialog: what ("Trace:" or "Data set:"), the current name and
// label; on OK, *newLabel is the edited label with blanks trimmed at both
// ends and the result is true.
bool RenameDialog(QWidget* parent, const std::string& what, const std::string& name,
                  const std::string& label, std::string* newLabel);

// Start-up choice of the settings file from the settings list.
void ShowSelectSettings(QWidget* parent);
// The settings-list editor (from the settings dialog's Settings page).
void ShowEditSettingsList(QWidget* parent);

// The settings dialog (application-modal; shown and raised).
void ShowSettingsDialog(QWidget* parent);
// A line in the settings dialog's instrument log (the run tick's driver
// errors end up here).
void AddInstrumentLogLine(const std::string& line);
// The settings dialog follows a change of the connection state.
void UpdateSettingsDialogConnection();

// The preferences dialog (modal).
void ShowPreferencesDialog(QWidget* parent);

// The document properties dialog for a document (application-modal).
void ShowPropertiesDialog(QWidget* parent, CDoc* doc);
// The active window changed: an open properties dialog closes (dropping
// unapplied edits) once its document is no longer the active one, is gone
// or runs (a run the timer started or restarted behind it).
void UpdatePropertiesDialog();

// Release the dialogs made so far (shut-down and tests): the settings
// dialog; the About box, rename, settings-selection, settings-list,
// preferences and properties dialogs.
void DestroySettingsDialog();
void DestroyOtherDialogs();
