// A configuration file (settings, settings list, preferences) that failed to
// load is never overwritten silently: before the first save over it, the
// file as it is on disk is kept as "<name>.bak" (an older .bak is replaced).
//
// Only the very file that failed to load is kept: the read records the
// file's stamp (device, inode, size, modification time), and the copy is
// made only while the file still has that stamp. A file that has changed
// since - another instance of the program kept it and saved over it, say -
// or that has loaded since is never copied over the .bak.
//
// A file cut short by a NUL byte failed to load: what stands before the NUL
// is read, the rest is not, and the read reports it. So did a file holding
// a NUL byte anywhere else (in a name, a value, a text): the program never
// writes one, and the element or value it stands in is not read. The
// reason names the NUL's line and shows that line, the NUL made visible.
//
// The readers go through CConfigFileRead, which records the outcome of every
// read; the writers go through SaveConfigFile. A file is known by its path
// with symbolic links and "." / ".." resolved, so two spellings of one file
// are one file.
#pragma once

#include <functional>
#include <string>

#include "foundation/XmlNode.h"

// One read of a configuration file by its reader, from the file to the end
// of the exchange. Load, then the exchange, then Finish; an exception on the
// way goes to Failed instead of Finish. Each of the three records the
// outcome (NoteConfigFileRead) and sets *error (when given) to the reason,
// "" when the file was read whole.
class CConfigFileRead {
public:
    CConfigFileRead(const std::string& path, std::string* error);
    CConfigFileRead(const CConfigFileRead&) = delete;
    CConfigFileRead& operator=(const CConfigFileRead&) = delete;

    // Reads the file into root. False when it is there but could not be read
    // or holds no start tag of root's name: root holds nothing of it. True
    // otherwise, also when it is not there. Parse errors reach the caller.
    bool Load(CXMLNode& root);
    // The exchange is done: true when the file was read whole, false when it
    // holds a NUL byte.
    bool Finish(const CXMLNode& root);
    // The read stopped at an exception (its text, fallback when that is
    // empty); false.
    bool Failed(const std::string& what, const std::string& fallback);

private:
    std::string path_;
    std::string* error_;
    SXmlFileRead read_;
};

// A settings or preferences file both ways through one exchange function
// (xchg, direction by root.storing): writing adds the "Version" element such
// a file starts with, runs the exchange and saves (SaveConfigFile); reading
// goes through CConfigFileRead, an exception in the exchange failing the
// read with its text (`invalid` when it has none). The result and *error
// are those of the save or the read.
bool ExchangeConfigFile(bool save, CXMLNode& root, const std::string& path, std::string* error,
                        const std::function<void(CXMLNode&)>& xchg, const std::string& invalid);

// Records a read of path that the reader found failed (loaded false: marked
// when a regular file was there, also one that could not be opened, with
// its stamp then) or whole (loaded true: the mark goes).
void NoteConfigFileRead(const std::string& path, const SXmlFileRead& read, bool loaded);

// Whether path failed to load and has not been kept since.
bool ConfigFileNeedsBackup(const std::string& path);

// path + ".bak"
std::string ConfigBackupPath(const std::string& path);

// Before a save over path. A marked file that still has the stamp it had
// when it failed to load is copied to ConfigBackupPath(path) (an atomic
// save, mode as the file's, its owner may write it); the mark goes. True
// when the save may go ahead: nothing to keep (not marked, or gone or
// changed since the read) or kept. False when the copy failed: the file
// must not be overwritten, and it stays marked; *reason (when given) is then
// "It could not be read and cannot be kept as <path>.bak." with the
// system's reason on the next line.
bool KeepConfigFileBeforeSave(const std::string& path, std::string* reason = nullptr);

// The writers' save: KeepConfigFileBeforeSave, then the tree to path; the
// temporary files that backups of path killed half-way left are removed on
// the way (by the copy's save, when there is a copy to make). False with
// *reason (when given) saying why.
bool SaveConfigFile(const CXMLNode& root, const std::string& path, std::string* reason = nullptr);

// For the warning about a file that failed to load, "" for a file that is
// not marked: "It will be kept as <path>.bak when the <what> are saved.",
// or, when a save could not make that copy, "It cannot be kept as
// <path>.bak (<reason>), so the <what> will not be saved over it."
std::string ConfigBackupNote(const std::string& path, const std::string& what);

// detail, with ConfigBackupNote on a line of its own after it (when there is
// one): the detail the start-up warning shows.
std::string WithConfigBackupNote(const std::string& detail, const std::string& path, const std::string& what);
