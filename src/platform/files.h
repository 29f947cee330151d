// The one file layer of the program. Every file the program opens goes through
// here: program paths are written with backslashes ("data\wld\%s.wld") and
// relative to the program's folder (the working directory); they are mapped to
// '/' and each existing component is found without regard to letter case, as
// the data folders were made on systems that ignore it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plat {

// Program path -> host path: backslashes become '/', and every component that
// exists under another letter case is replaced by the name on disk. Components
// that do not exist are kept as written (so a file can be created).
std::string HostPath(const std::string& programPath);

// fopen through HostPath. Modes as fopen's; "t" is accepted and ignored.
FILE* OpenFile(const std::string& programPath, const char* mode);

bool FileExists(const std::string& programPath);    // a regular file
bool FolderExists(const std::string& programPath);  // a directory
bool MakeFolder(const std::string& programPath);    // true when it exists afterwards
bool RemoveFile(const std::string& programPath);
// Replaces `to` atomically when both lie on one file system.
bool RenameFile(const std::string& from, const std::string& to);
bool CopyFile(const std::string& from, const std::string& to);
// Size in bytes, -1 when the file cannot be read.
int64_t FileSize(const std::string& programPath);

// Whole file into `out`; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& programPath, std::vector<uint8_t>& out);
// Writes to "<path>.tmp" and renames it into place, so a failed write never
// leaves a half-written file where the old one was. A file that is replaced
// keeps its mode; a read-only file (IsReadOnlyFile) is never replaced. False
// on any failure.
// True for an existing regular file that has no write bit or that this
// process may not write.
bool IsReadOnlyFile(const std::string& programPath);
// An exclusive lock on a folder ("" or "." the working folder) held for as
// long as the returned descriptor stays open (the process's life, as a rule).
// -1 when the folder cannot be opened or another process holds the lock
// (*heldElsewhere is then true).
int LockFolderForLife(const std::string& programFolder, bool* heldElsewhere);
bool WriteWholeFile(const std::string& programPath, const void* data, size_t size);

// Splits a text into lines, accepting CR LF, LF and a lone CR; the line ends
// are not kept.
std::vector<std::string> SplitLines(const std::string& text);

// File modification time as whole minutes since 1 January 1601 UTC (the unit
// file lists sort and compare by); 0 when the file does not exist.
uint64_t FileTimeMinutes(const std::string& programPath);
// The same unit from a Unix time in seconds.
uint64_t UnixToMinutes1601(int64_t unixSeconds);

struct FolderEntry {
  std::string name;  // as on disk
  bool isFolder = false;
  uint64_t timeMinutes = 0;  // minutes since 1601 UTC
  int64_t unixTime = 0;      // seconds since 1970 UTC
  int32_t nanoseconds = 0;   // the part of the second after unixTime, 0..999999999
  int64_t size = 0;
  // Of two files, the one written later: the whole time, so that two files
  // written within one second still keep their order.
  bool NewerThan(const FolderEntry& other) const {
    return unixTime != other.unixTime ? unixTime > other.unixTime : nanoseconds > other.nanoseconds;
  }
};
// Entries of a folder whose names match a pattern of the Windows kind
// ("*.spr", "*_*.set", "*"): '*' any run, '?' one character, compared without
// regard to case. "." and ".." are never listed. Sorted by name (byte order)
// so that callers never depend on the order of the directory itself.
std::vector<FolderEntry> ListFolder(const std::string& programFolder, const std::string& pattern);

bool WildcardMatch(const char* pattern, const char* name);  // case-insensitive

}  // namespace plat
