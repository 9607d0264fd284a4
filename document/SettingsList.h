// The settings list (the settings files a user can choose from at start-up)
// and its file, and the names under which documents are saved
// automatically.
#pragma once

#include <string>

class CDoc;

// Writes (save) or reads the settings-list file: root "OST_settings_list"
// with "Startup" (g_ShowSettingsAtStartup) and a "File" element per entry of
// g_SettingsList with "Title" and "Name" (the path), both URL-encoded.
// Writing: whether the file was written (atomically; a failure leaves the
// old file; a file that failed to load is first kept as "<path>.bak", and
// when that fails nothing is written). Reading: false, list and flag
// unchanged, when the file cannot be read or holds no "OST_settings_list"
// start tag; false too when a NUL byte cuts the text short (the entries
// before it are read); true otherwise, also for a file that does not exist
// (the list is then empty); false, list and flag unchanged, for malformed
// text. Every child element is an entry, whatever its name; a missing
// attribute reads as "". On a false result *error (when given) says why; it
// is emptied at the start of every call.
bool LoadSaveSettingsList(bool save, const std::string& path, std::string* error = nullptr);

// The automatic file name of a document: g_AutoSavePath (with a '/' added
// when it lacks one), then the parts the AutoSave settings ask for - tool,
// operator, recipe and batch texts (when not empty), the date "20240104",
// the time "153012", "Run" + g_RunCounter - joined by '_' or a blank, then
// ".ost". A '/' or control character in a text becomes '_'. With a
// document the run counter advances when the name has a run part, and the
// name never names an existing file: "_2", "_3", ... go before ".ost".
// With null, the example the settings dialog shows: the words Tool,
// Operator, Recipe and Batch stand in for the texts, the counter stays and
// no file is looked at.
std::string MakeAutoSaveFileName(CDoc* doc);
