// The text command interpreter and script files.
//
// Every line the player types, every line of a script file
// ("data\script\%s.vtl") and every text handed over from outside (the
// remote-control link, the master server, the dedicated host's console) goes
// through RunTextCommand. A line that starts with '/' is a command; what the
// interpreter does not know goes to the host-command handler and then out as
// a chat line. Any other line is a chat line.
//
// Every way in takes the line's origin (LineOrigin, services/commands.h).
// Lines from outside act as typed lines, except that they never start a
// program or touch a file a typed line could not: "exec", "wait" and "log"
// do nothing for them, and the mark stays on everything they set off while
// they run (scripts, "say", simulated key presses, the function-key messages
// those run and the host-command handler).
//
// Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "services/commands.h"

inline constexpr int kCommandOutputSize = 96;  // 95 characters and a zero
inline constexpr int kMaxScriptDepth = 16;
inline constexpr int kMaxScriptBytes = 2048;

extern char gCommandOutput[kCommandOutputSize];
extern int32_t gScriptDepth;

// Command names of the camera view modes 0..4.
extern const char* const kViewNames[5];

// Interprets one line. fromScript: 1 for script lines and lines re-entered by
// "say". origin: kOutside for lines of peers, hosts, the master server and
// the remote-control link.
void RunTextCommand(const char* line, int fromScript, LineOrigin origin);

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

// Runs "data\script\<name>.vtl" line by line, each line with that origin.
void RunScriptFile(const char* name, LineOrigin origin);

// How long "wait" waits for its program; one still running then is left
// running and the main loop goes on.
inline constexpr std::chrono::milliseconds kProgramWaitBound{3000};

// What became of a started program.
enum class ProgramStart : uint8_t { kNotStarted, kStarted, kEnded, kStillRunning };
struct StartedProgram {
  ProgramStart result = ProgramStart::kNotStarted;
  pid_t pid = 0;
};
// Starts the program (found on the search path, never through a shell) with
// its one argument text when that is not empty. With a wait, waits at most
// that long for it to end: kEnded, or kStillRunning when it was left running.
// Without one: kStarted. Its end is collected in the background either way;
// nothing ever waits for it at shut-down.
StartedProgram StartProgram(const std::string& program, const std::string& argument, bool wait,
                            std::chrono::milliseconds bound = kProgramWaitBound);
