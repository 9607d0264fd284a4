// Where the program's own configuration files lie, and how a failure to read
// one is reported.
//
// The preferences (.osp), settings-list (.osl) and default settings (.oss)
// files carry the executable's name. They lie beside the executable; when
// that folder is not writable, in $XDG_CONFIG_HOME/ostrane/ (by default
// ~/.config/ostrane/). The environment variable OSTRANE_CONFIG_DIR names a
// folder that overrides both.
#pragma once

#include <string>

struct SConfigPaths {
    std::string folder;           // where the three files lie, no trailing '/'
    std::string prefs;            // <folder>/<name>.osp
    std::string settingsList;     // <folder>/<name>.osl
    std::string defaultSettings;  // <folder>/<name>.oss
};

// The running executable's full path ("" when the system does not tell).
std::string ExecutablePath();

// The three paths for the executable at exePath (the running one when
// empty), by the rules above. Reads the environment; a folder other than the
// executable's is created when missing.
SConfigPaths ComputeConfigPaths(const std::string& exePath = std::string());

// Sets g_PrefsFileName, g_SettingsListFileName, g_DefaultSettingsFileName
// and g_SettingsFileName (= the default settings file) from
// ComputeConfigPaths(exePath). Run once by the main window before anything
// reads a configuration file.
void SetConfigFileNames(const std::string& exePath = std::string());

// "Error reading file:" + LF + path (shortened in the middle when long),
// then LF + detail when there is one: the text of the warning shown when a
// configuration file cannot be read.
std::string ConfigFileErrorText(const std::string& path, const std::string& detail);
// Shows that text in a warning box under `caption` ("Settings", "Preferences").
void ReportConfigFileError(const std::string& caption, const std::string& path, const std::string& detail);
