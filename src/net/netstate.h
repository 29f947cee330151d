// The state of this copy's network: one record, read and written by the
// transport and by the layers above it. The old names stay as references
// into the record.
#pragma once

#include <cstdint>

inline constexpr int kMaxConnections = 48;

// How the program was started for multiplayer: a direct join (the command
// line's address and port) or not.
enum class StartModeWord : int32_t { kNone = 0, kDirectJoin = 3 };
// The host restart request (read by the entry screen).
enum class HostRestart : int32_t {
  kExit = -1,
  kNone = 0,
  kRestartNow = 2,     // restart now
  kWaiting = 3,        // waiting for the restart time
  kStopAndRestart = 4, // stop the host, then restart
};

struct NetworkState {
  int32_t multiplayerOn = 0;    // a multiplayer session is active
  int32_t isHost = 1;           // 1 host or single player, 0 guest
  int32_t connectedToHost = 0;  // a guest's connection to its host is up
  int32_t guestConnecting = 0;  // a guest is in the join sequence
  int32_t dedicatedHost = 0;    // this copy runs as a dedicated host
  int32_t connectionCount = 0;  // game connections in use (0 is the host)
  int32_t allowedCarMask = 0xFFFFF;  // the host's allowed cars, bit i = car i
  int32_t restartMinDelay = 0;  // seconds
  int32_t restartEndDelay = 0;  // seconds
  char directJoinAddress[16] = "";
  char directJoinPort[8] = "";
  StartModeWord startModeWord = StartModeWord::kNone;
  HostRestart hostRestartState = HostRestart::kNone;
  int32_t netHoldWord = 0;      // views draw nothing while non-zero
  int32_t netHoldFlag = 0;
  bool downloadedSkinWaiting = false;  // a finished skin download waits for the main thread
  // The host's option word (bit 7: car resets allowed, bit 0x200: no
  // wrong-way checks) and its wrong-way action (0 none, 1 kick, 2 ban).
  uint32_t hostOptions = 0;
  int32_t hostWrongWayAction = 0;

  // The session clock (read and advanced by the in-game session's frame and
  // the multiplayer step): the game time (ms) from which frames are counted,
  // the stamp of the last flushed block of game packets, the frames (0..100)
  // the multiplayer steps stay behind gSessionFrame, the steps done at the
  // race start, and the multiplayer steps done.
  uint32_t sessionStartMs = 0;
  uint32_t flushedFrame = 0;
  int32_t frameDelay = 0;
  uint32_t raceStartFrame = 0;
  uint32_t framesDone = 0;

  char connectionNames[kMaxConnections][24] = {};  // the user name of each game connection
};

extern NetworkState gNetState;

inline int32_t& gMultiplayerOn = gNetState.multiplayerOn;
inline int32_t& gIsHost = gNetState.isHost;
inline int32_t& gConnectedToHost = gNetState.connectedToHost;
inline int32_t& gGuestConnecting = gNetState.guestConnecting;
inline int32_t& gDedicatedHost = gNetState.dedicatedHost;
inline int32_t& gConnectionCount = gNetState.connectionCount;
inline int32_t& gAllowedCarMask = gNetState.allowedCarMask;
inline int32_t& gRestartMinDelay = gNetState.restartMinDelay;
inline int32_t& gRestartEndDelay = gNetState.restartEndDelay;
inline char (&gDirectJoinAddress)[16] = gNetState.directJoinAddress;
inline char (&gDirectJoinPort)[8] = gNetState.directJoinPort;
inline StartModeWord& gStartModeWord = gNetState.startModeWord;
inline HostRestart& gHostRestartState = gNetState.hostRestartState;
inline int32_t& gNetHoldWord = gNetState.netHoldWord;
inline int32_t& gNetHoldFlag = gNetState.netHoldFlag;
inline bool& gDownloadedSkinWaiting = gNetState.downloadedSkinWaiting;
inline uint32_t& gHostOptions = gNetState.hostOptions;
inline int32_t& gHostWrongWayAction = gNetState.hostWrongWayAction;
inline uint32_t& gSessionStartMs = gNetState.sessionStartMs;
inline uint32_t& gFlushedFrame = gNetState.flushedFrame;
inline int32_t& gFrameDelay = gNetState.frameDelay;
inline uint32_t& gRaceStartFrame = gNetState.raceStartFrame;
inline uint32_t& gFramesDone = gNetState.framesDone;
inline char (&gConnectionNames)[kMaxConnections][24] = gNetState.connectionNames;

// The user name of a game connection; "" for an index not in use.
const char* ConnectionName(int index);
