// The state checks of a multiplayer session: every copy reduces its session
// state to fifteen section checksums and one overall checksum at the step
// where it applies the host's seed (game packet 36); each guest sends its
// record back in the stream (game packet 47) and the host compares it with
// its own, computed at the same step from the same seed.
//
// The record (gStateCheck, the 20-byte body of packet 47): byte 0 is 47 once
// a check has been computed (0 before), bytes 1 to 15 the low bytes of the
// section registers COUNT, MPSYS, CONNS, VOTE, READY, RACE, PLY, COL, SET,
// WIND, OBJS, CAR, WHL, ENG, RES, bytes 16 to 19 the MAIN register (u32,
// little-endian). The registers take their values through the CRC register
// operations of base/checksum.h.
//
// A guest that differs is reported out of sync (OOS) and fails (connection
// state 5); a joining guest (none of its replies matched) that differs in
// the race progress alone (RES) is first sent every participant's race
// progress again (packet 59), up to five times, before it is reported as
// failing its initial synchronisation (JOOS). The checks
// are held for 800 steps after a connection is removed and paused while a
// guest that joined a running race has not entered it (packet 41).
// Main thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t kStateCheckBytes = 20;
inline constexpr int32_t kStateSectionCount = 15;
inline constexpr int32_t kStateMaxResyncs = 5;
inline constexpr uint32_t kStateCheckPostponeSteps = 200;
inline constexpr uint32_t kStateCheckHoldSteps = 800;
inline constexpr uint8_t kConnectionFailed = 5;  // GameConnection::state of a failed guest

// The sections in record order (byte 1 + the section's index).
enum StateSection : int32_t {
  kSecCount = 0,
  kSecMpSys,
  kSecConns,
  kSecVote,
  kSecReady,
  kSecRace,
  kSecPly,
  kSecCol,
  kSecSet,
  kSecWind,
  kSecObjs,
  kSecCar,
  kSecWhl,
  kSecEng,
  kSecRes,
};
// " COUNT" ... " RES" for the sections, " MAIN" for index 15.
const char* StateSectionName(int32_t index);

extern uint8_t gStateCheck[kStateCheckBytes];

// The host's timing words, in session steps: the step from which the next
// check may be started, the step at which the last seed was applied, the
// step up to which nothing is evaluated (and no seed started), and the pause
// while a guest joins a running race.
struct StateCheckClock {
  uint32_t nextCheckStep = 0;
  uint32_t lastSeedStep = 0;
  uint32_t holdStep = 0;
  uint8_t paused = 0;
};
extern StateCheckClock gStateCheckClock;

// A new session: no record, the timing words cleared.
void ResetStateChecks();
// The next check comes no sooner than 200 steps from now. Called for every
// packet that changes checked state.
void PostponeSyncCheck();
// A connection was removed: nothing is evaluated (or started) for the next
// 800 steps, and the next check is postponed.
void HoldStateChecks();
// A guest joins a running race: checks pause until it enters the race.
void PauseStateChecks();

// Computes gStateCheck for `seed` from the current state; on a guest,
// queues the record as packet 47.
void ComputeStateChecks(uint32_t seed);

// The processors' cases: the stream's 36 (every copy) and 47 (the active
// host evaluates it), and the host's immediate 41 (a guest entered the
// race: new race conditions, checks resumed). 1 when acted upon.
int32_t ApplyStateCheckSeed(const uint8_t* packet, int32_t length, int32_t connection);
int32_t EvaluateStateCheckReply(const uint8_t* packet, int32_t length, int32_t connection);
int32_t GuestEnteredRace(const uint8_t* packet, int32_t length, int32_t connection);

// Every participant's race progress (Car::WritePitState; zeros without a
// car) as packets 59 of eight records each, to one client (none: nothing).
void SendRaceStateBlocks(int32_t client);
// The race-state block of 8 participants from `first` (packet 59, 132
// bytes): each participant's race progress as its car's pit state, zero for
// a participant without a car.
int32_t BuildRaceStateBlock(int32_t first, uint8_t out[132]);
