// A configuration file (settings, settings list, preferences) that failed to
// load is never overwritten silently: before the first save over it, the
// file as it is on disk is kept as "<name>.bak" (an older .bak is replaced).
//
// The readers record the outcome of every read (NoteConfigFileRead); the
// writers call KeepConfigFileBeforeSave just before they write. A file is
// known by its path with symbolic links and "." / ".." resolved, so two
// spellings of one file are one file.
#pragma once

#include <string>

class CXMLNode;

// Records a read of path. loaded false marks the file when it is a regular
// file (through links) that is there; loaded true clears the mark (the file
// loaded, or it was not there).
void NoteConfigFileRead(const std::string& path, bool loaded);

// Whether path failed to load and has not been kept since.
bool ConfigFileNeedsBackup(const std::string& path);

// path + ".bak"
std::string ConfigBackupPath(const std::string& path);

// Before a save over path. A marked file is copied to ConfigBackupPath(path)
// (through a temporary file renamed over it) and the mark is cleared.
// True when the save may go ahead: nothing to keep (not marked, or the file
// has gone meanwhile) or kept. False when the copy failed: the file must not
// be overwritten, and it stays marked.
bool KeepConfigFileBeforeSave(const std::string& path);

// The writers' save: KeepConfigFileBeforeSave, then the tree to path.
bool SaveConfigFile(const CXMLNode& root, const std::string& path);

// For the warning about a file that failed to load: the line
// "It will be kept as <path>.bak when the <what> are saved." for a marked
// file, "" otherwise.
std::string ConfigBackupNote(const std::string& path, const std::string& what);

// detail, with ConfigBackupNote on a line of its own after it (when there is
// one): the detail the start-up warning shows.
std::string WithConfigBackupNote(const std::string& detail, const std::string& path, const std::string& what);
