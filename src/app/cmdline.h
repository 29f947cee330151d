// The command line, the hand-off of a file to a running copy, and the status
// files by which outside programs watch a host or a guest.
//
// The program takes one command-line text. A text that begins with '/' is a
// list of options ("/host=My Host/pass=/usemaster=no") that set up a host, a
// join or a dedicated host; the same list may come from a host configuration
// file ("/cfg=name"). Any other text names a replay, setup or layout file: it
// is copied into the data folder and, when another copy already runs, handed
// to it over the per-user instance socket.
#pragma once

#include <cstdint>
#include <string>

#include "base/runstate.h"  // RunMode, gRunMode, StartAction, HandOffKind


inline constexpr int kHandOffNameSize = 68;
inline constexpr int kCommandLineOptionCount = 42;

extern StartAction gStartAction;
extern std::string gCommandLineError;
extern HandOffKind gHandOffKind;
extern char gHandOffName[kHandOffNameSize];  // replay file name without folder and extension
extern std::string gHostConfigText;  // the "cfg" option's file while it is parsed
extern char gTracksFileName[32];
extern std::string gExolinkPortText;
extern char gMprPattern[32];        // "data\mpr\%s.mpr"
extern char gMprSearch[32];         // "data\mpr\*.mpr"

// The multiplayer replay file of that name: gMprPattern with its "%s"
// replaced by the name (the pattern is never a printf format).
std::string MprFilePath(const char* name);

// The option names in option order, and the keyword lists of the options.
extern const char* const kCommandLineOptions[kCommandLineOptionCount];

// Index of the first entry equal to text without regard to case; -1 when
// none or when count < 1.
int FindKeywordIndex(const char* text, const char* const* table, int count);

// True when name is one of the program's own files in its folder: the
// settings files, the status files ("host<port>.txt" for any port,
// "guest.txt"), the instance socket and the files the command line read
// (host configuration, welcome and tracks files). Letter case is ignored.
// A log file is never one of them: the log empties its file first.
bool IsProgramFile(const char* name);

// True when the line is a run of options: each "/name" or "/name=value"
// names one of the 42 options (a "//" comment may follow one). A path such
// as "/home/me/race.spr" is not.
bool IsOptionList(const std::string& line);

// Parses an option list. The result is in gStartAction (kRefused with the
// message in gCommandLineError when the line is refused) and in the settings
// it changes. An empty line does nothing.
void ParseCommandLine(const std::string& line);

// 0 when "data\<folder>\file.fl" can be created (and is deleted again) or,
// failing that, when "data\<folder>" can be created; otherwise non-zero.
// Non-zero also for a folder name that is not a plain file name.
int TestDataFolderWritable(const char* folder);

// A car list such as "ALL-RACE" or "ARH+BRC": 1 and the 20-bit mask, or 0.
int ParseCarList(const char* text, int32_t* mask);

// Where the hand-off finds the other copy and the program's own command line.
struct HandOffEnvironment {
  std::string socketPath;      // the running copy's instance socket
  std::string workingFolder;   // the folder the program was started in
  std::string executablePath;  // the program file itself
};
// The environment of this process: the default instance socket, the current
// folder and the program file (/proc/self/exe).
HandOffEnvironment CurrentHandOffEnvironment();

// Start-up: 1 go on starting, 0 end the program (the file was passed on, or
// the hand-off failed and said so in an error box).
int HandOffFileToRunningInstance(bool otherInstance, const std::string& commandLine);
int HandOffFileToRunningInstance(bool otherInstance, const std::string& commandLine,
                                 const HandOffEnvironment& environment);

// The running copy's side: a file kind and name handed over by another copy
// of the same user. Only kinds 1..4 and plain file names (no folder, at most
// 67 characters) are passed to the window (DeliverHandOff); anything else is
// answered 4 ("Atom error") and changes nothing.
int32_t AcceptHandOff(int32_t kind, const std::string& name);

// The status files: "host<Game Port>.txt" while this copy hosts or plays
// alone, "guest.txt" while it is a guest. Nothing is written or deleted
// while a multiplayer replay plays. False when the file could not be written.
bool WriteStatusFile();
void DeleteStatusFile();
// The status file's name and text for the current state (what WriteStatusFile
// writes); an empty name when the port is not a plain number.
std::string StatusFileName();
std::string StatusFileText();
