// The host's messages to a joining guest, by the state the join is in: the
// first byte chooses the state (the track wait, the skin list, the OK wait,
// the UDP test or the initial state), the rest is a stream of [n][n bytes]
// messages handed to the join's handlers as they come. Whatever they say,
// the join stays inside its tables: a state of the machine, at most 64
// skins, at most 9 welcome lines, the connections inside the session's
// table, the race's slots inside theirs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/runstate.h"
#include "mp/guestjoin.h"
#include "net/connections.h"
#include "net/transport.h"
#include "race/racestate.h"
#include "world/trackworld.h"

namespace {

constexpr int32_t kStates[] = {11, 16, 20, 23, 27};

TrackWorld& World() {
  static TrackWorld world;
  std::snprintf(world.siteName, sizeof world.siteName, "Westmoor");
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  gRunMode = RunMode::kInvisible;
  gTrackWorld = &World();
  static GuestJoin join;
  OpenGuestJoin(join, nullptr, nullptr, nullptr, nullptr, kJoinChosen, 1000);
  join.state = kStates[data[0] % (sizeof kStates / sizeof kStates[0])];
  const bool initial = join.state == 27;
  if (initial) {
    CreateRaceState();
    ResetMultiplayerSession(3, 2);
    gConnectionCount = 0;
    join.ownConnectionIndex = 2 + data[0] / 8 % 4;
  }
  for (size_t at = 1; at < size && !join.closeRequested;) {
    const size_t n = data[at];
    if (n == 0 || at + 1 + n > size) break;
    if (initial)
      GuestHandlePacket(0, static_cast<int32_t>(n), data + at + 1);
    else
      GuestHandleJoinPacket(0, static_cast<int32_t>(n), data + at + 1);
    at += 1 + n;
    if (join.state < 0 || join.state > 28) std::abort();
    if (join.skinCount < 0 || join.skinCount > kJoinSkinEntries) std::abort();
    if (join.welcome.CountLines() > kJoinWelcomeLines) std::abort();
    if (gConnectionCount < 0 || gConnectionCount > kMaxConnections) std::abort();
    if (gRaceState.slotCount < 0 || gRaceState.slotCount > kMaxRaceSlots) std::abort();
  }
  gGuestJoin = nullptr;
  SetMultiplayerMode(0);
  DestroyRaceState();
  ResetMultiplayerSession(1, 0);
  gTrackWorld = nullptr;
  return 0;
}
