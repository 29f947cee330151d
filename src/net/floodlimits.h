// Flood limits on chat lines and commands, and the classes of command names.
//
// A copy lets one line or command through every 501 ms: one clock for what
// the local user does (opening the chat box, toggling message blocking, a
// limited typed line) and, on a guest, one for the lines it sends to its
// host. A refusal plays the "InvalidKey" sound; the caller drops the line.
//
// The host does not rely on its guests keeping to that: it keeps a bucket
// per guest connection for each kind of message a guest can repeat at will
// (chat lines and commands, and the immediate packets 3, 10, 21, 44, 65 and
// 80). A bucket holds 4 and gets one back every 501 ms; a message that finds
// it empty is dropped before it is run or relayed, and a guest whose
// messages have been dropped for 10 s without a pause that fills its bucket
// again gets leave reason 3 (kicked).
//
// Main thread only.
#pragma once

#include <cstdint>

inline constexpr uint32_t kFloodGapMs = 501;
inline constexpr int32_t kFloodBucketSize = 4;
inline constexpr uint32_t kFloodKickMs = 10000;
// SplitCommandName's limit for command names: at most 15 characters.
inline constexpr int32_t kCommandNameLimit = 16;

// The local user's clock: true (and the clock takes the time) when 501 ms
// passed since the last accepted command or message; otherwise the sound
// and false.
bool CommandFloodCheck();
// True on the host; on a guest the same rule on the guest's own clock for
// the lines it sends to the host.
bool GuestLineFloodCheck();
// A typed line: a command ("/name ...") other than "me" is limited by
// CommandFloodCheck only when its name has a master class; a plain line or a
// "me" passes with `exempt`, otherwise CommandFloodCheck decides.
bool TypedLineFloodCheck(const char* line, bool exempt);

// Copies the name after the leading "/" of `line` into `name` until a NUL,
// "=" or blank, or until limit - 1 characters are copied, and ends it with a
// NUL. Returns where the parameter begins: after the character that ended
// the name, past any further blanks (the end of the line at its end). A line
// without the "/" is taken from its first character. limit >= 1.
const char* SplitCommandName(int32_t limit, char* name, const char* line);

// Command names compared without regard to case. The master class: 1 "m",
// 2 "find", 3 "w", 4 "ws", 5 "i" (relayed by the host to the master server),
// 0 otherwise. The setting class: 1 "qual", 2 "laps", 3 "hours", 4 "wind", 0
// otherwise.
int32_t MasterCommandClass(const char* name);
int32_t SettingCommandClass(const char* name);

// The host's bucket for an immediate packet of `type` from guest connection
// `connection` (true for the host's own connection, for a guest copy and
// for the types the buckets leave alone). False: drop it unrun; after 10 s of
// drops the connection is marked kicked.
bool HostFloodAllows(int32_t connection, int32_t type);
// Every bucket full again (a new session), or those of one connection id
// (given out to a new guest).
void ResetFloodBuckets();
void ResetFloodBucketsOf(int32_t id);
