/*
 * Keeps the multiplayer state in plain globals, looks up connections for callers, and limits how
 * often a guest may send messages.
 */
#include "services/network.h"

#include "base/debuglog.h"
#include "platform/clock.h"

int32_t gMultiplayerOn = 0;
int32_t gIsHost = 1;
int32_t gConnectedToHost = 0;
int32_t gGuestConnecting = 0;
int32_t gDedicatedHost = 0;
int32_t gConnectionCount = 0;
int32_t gAllowedCarMask = 0xFFFFF;
int32_t gRestartMinDelay = 0;
int32_t gRestartEndDelay = 0;
char gDirectJoinAddress[16] = "";
char gDirectJoinPort[8] = "";
int32_t gStartModeWord = 0;
int32_t gHostRestartState = 0;
int32_t gNetHoldWord = 0;
int32_t gNetHoldFlag = 0;
bool gDownloadedSkinWaiting = false;
char gConnectionNames[kMaxConnections][24] = {};
uint32_t gHostOptions = 0;
int32_t gHostWrongWayAction = 0;
uint32_t gSessionStartMs = 0;
uint32_t gFlushedFrame = 0;
int32_t gFrameDelay = 0;
uint32_t gRaceStartFrame = 0;
uint32_t gFramesDone = 0;

// A negative state is logged but still returned, so callers must test for it.
int32_t FindClientState(int32_t connection, const char* tag) {
  const int32_t state = Network().ClientState(connection);
  if (state < 0) DebugLogf("%s : Could not find client for connection %d", tag ? tag : "", connection);
  return state;
}

const char* ConnectionName(int index) {
  // The count is kept apart from the table, so the index is checked against both.
  if (index < 0 || index >= gConnectionCount || index >= kMaxConnections) return "";
  // Ends a name that fills all 24 bytes; the caller gets a pointer into the shared table.
  gConnectionNames[index][23] = 0;
  return gConnectionNames[index];
}


bool NullNetwork::MessageFloodCheck() {
  if (gIsHost) return true;
  const uint32_t now = plat::TimeMs();
  // Unsigned subtraction survives clock wrap: from 0xFFFFFF00 to 0x100 is 512 ms, which passes. A
  // refusal leaves floodLast_ unchanged, so retrying does not lengthen the wait.
  if (floodAny_ && now - floodLast_ < 501) return false;
  floodAny_ = true;
  floodLast_ = now;
  return true;
}

template <>
NetworkProvider& Provider<NetworkProvider>::Null() {
  static NullNetwork null;
  return null;
}
