// The text command interpreter and script files.
//
// Every line the player types, every line of a script file
// ("data\script\%s.vtl") and every text handed over from outside (the
// remote-control link, the master server, the dedicated host's console) goes
// through RunTextCommand. A line that starts with '/' is a command; what the
// interpreter does not know goes to the host-command handler and then out as
// a chat line. Any other line is a chat line.
//
// Lines from outside act as typed lines, except that they never start a
// program or touch a file a typed line could not: "exec", "wait" and "log"
// do nothing for them, and the mark stays on everything they set off while
// they run (scripts, "say", simulated key presses and the function-key
// messages those run).
//
// Main thread only.
#pragma once

#include <cstdint>

inline constexpr int kCommandOutputSize = 96;  // 95 characters and a zero
inline constexpr int kMaxScriptDepth = 16;
inline constexpr int kMaxScriptBytes = 2048;

extern char gCommandOutput[kCommandOutputSize];
extern int32_t gScriptDepth;

// Command names of the camera view modes 0..4.
extern const char* const kViewNames[5];

// Interprets one line. fromScript: 1 for script lines and lines re-entered by
// "say". fromOutside: 1 for lines of the remote-control link and the master
// server.
void RunTextCommand(const char* line, int fromScript, int fromOutside);
// A typed line (the window's typed-line and function-key service).
void RunTypedLine(const char* line);

// 1 while a line from outside, or anything it set off, is being run (the
// host-command handler refuses its file and program commands then too).
int TextCommandFromOutside();

// A command's result or error: a message line in the failure colour for a
// typed line, the output buffer (cut to 95 characters) for a script line.
void CommandOutput(const char* text, int fromScript);
// 1 when the parameter is not empty; otherwise reason 37 and 0.
int RequireParameter(const char* parameter, int fromScript);
// The first word (up to 15 characters) as a decimal number, the rest as a
// name of at most nameSize - 1 characters. 0 with reason 38 when there is
// no rest.
int ParseNumberAndName(const char* parameter, int32_t* number, char* name, int nameSize, int fromScript);
// The first word must be one character (reason 45 otherwise), taken in upper
// case as the key code; the rest (up to 15 characters) is the name; reason 38
// when there is no rest. name holds 16 bytes.
int ParseCharAndName(const char* parameter, int32_t* code, char* name, int fromScript);

// Runs "data\script\<name>.vtl" line by line.
void RunScriptFile(const char* name);
