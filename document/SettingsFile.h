// The settings file (.oss): every setting of document/Settings.h, the
// instrument's connection values and configuration records, and the recent
// files, as one XML document with the root "OST_settings". One operation
// writes it or reads it back through one exchange function per group.
#pragma once

#include <string>

class CXMLNode;

// Writes (save true) or reads the settings file at path.
//
// Writing: the result of the atomic write (false when anything fails; the
// previous file then stays as it was). The settings are unchanged. A file
// that failed to load is first kept as "<path>.bak" (document/ConfigBackup.h);
// when that fails nothing is written and the result is false.
//
// Reading: true also when the file does not exist (nothing changes, the
// recent files stay). False with nothing changed when the file cannot be read
// or holds no "OST_settings" start tag. False when the text is malformed
// (nothing changed), when an integer attribute holds other text (the values
// read before that attribute keep their new values, the later ones their old
// ones), or when a NUL byte cuts the text short (what stands before it is
// read).
//
// On every failure *error says why: the system's reason or what the reader
// found. The caller reports it naming the file (ReportConfigFileError or
// FileFailureText). *error is emptied at the start of every call. Every read
// records its outcome for the backup rule (CConfigFileRead).
bool LoadSaveSettings(bool save, const std::string& path, std::string* error = nullptr);

// One group element each, both ways by the element's storing flag; false for
// a null element (nothing changes), else true. On reading they may raise
// EConvertError on an integer attribute that holds other text.
bool XchgInstrumentSettings(CXMLNode* pvq);   // "PVQ"
bool XchgRunSettings(CXMLNode* run);          // "Run"
bool XchgMonitorSettings(CXMLNode* monitor);  // "Monitor"
bool XchgDocDefaults(CXMLNode* properties);   // "Properties"
bool XchgTraceSettings(CXMLNode* traces);     // "Traces"
bool XchgAutoSaveSettings(CXMLNode* autoSave);  // "AutoSave"
// "MRU": writing one "File" child per entry; reading empties the list, then
// takes the decoded text of every child (whatever its name) that is not empty.
bool XchgRecentFiles(CXMLNode* mru);

// Fundamental records a settings file can fill, and tracking states.
inline constexpr int kSettingsMaxFundamentals = 3;
inline constexpr int kSettingsMaxStates = 4;
