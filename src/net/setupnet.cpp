// What the race setup screen asks of the session's connections: the rows of
// its connection list, the guest's goodbye and the guests' track-loaded
// marks.
#include <cstdint>

#include "net/packettype.h"
#include "net/connections.h"
#include "net/transport.h"

bool DescribeConnection(int32_t index, ConnectionView* out) {
  if (!out || index < 0 || index >= gConnectionCount || index >= kMaxConnections) return false;
  const GameConnection& c = gConnections[index];
  out->id = c.id;
  out->admin = c.admin;
  out->playerName = c.name;
  return true;
}

void SendBye() {
  if (gIsHost || !gConnectedToHost) return;
  const uint8_t packet[4] = {TypeByte(PacketType::kBye), 0, 0, 0};
  ::SendToHost(packet, 4);
}

bool AllGuestsHaveTrack() {
  for (int32_t i = 1; i < gConnectionCount && i < kMaxConnections; ++i)
    if (!gConnections[i].trackLoadedMark) return false;
  return true;
}

void ClearTrackLoadedMarks() {
  for (GameConnection& c : gConnections) c.trackLoadedMark = 0;
}
