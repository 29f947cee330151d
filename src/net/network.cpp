/*
 * Defines the shared network record, looks up client states and names by connection, and supplies
 * the null network.
 */
#include "net/network.h"

#include "base/debuglog.h"

NetworkState gNetState;

int32_t FindClientState(int32_t connection, const char* tag) {
  const int32_t state = Network().ClientState(connection);
  if (state < 0) DebugLogf("%s : Could not find client for connection %d", tag ? tag : "", connection);
  return state;
}

const char* ConnectionName(int index) {
  if (index < 0 || index >= gConnectionCount || index >= kMaxConnections) return "";
  // Ends a name that fills all 24 bytes.
  gConnectionNames[index][23] = 0;
  return gConnectionNames[index];
}


template <>
NetworkProvider& Provider<NetworkProvider>::Null() {
  static NullNetwork null;
  return null;
}
