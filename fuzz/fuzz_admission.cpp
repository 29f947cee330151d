// The host's admission fed by a hostile joiner: the first byte chooses the
// host's passwords, listing and welcome text; then records [u8 what][u8 n]
// [n bytes] are the joiner's messages (what 0), datagrams on the host's UDP
// socket from the joiner's address (1), messages of the newest client (2) and
// passes of the clock and the joiners' poll (3, n x 250 ms). The joiner's
// stream is one end of a socket pair whose other end is drained, so every
// answer is really sent. Whatever comes, the tables keep their bounds and
// the host's joiner state stays one of its values.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/config.h"
#include "base/frame.h"
#include "mp/admission.h"
#include "mp/initialstate.h"
#include "net/connections.h"
#include "net/transport.h"
#include "race/racestate.h"
#include "world/trackworld.h"

namespace {

int gPeer = -1;

void Drain() {
  uint8_t buffer[4096];
  while (gPeer >= 0 && ::recv(gPeer, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

void Check() {
  if (gClientCount < 0 || gJoinerCount < 0 || gClientCount + gJoinerCount > kNetClientCount) std::abort();
  if (gJoinerState < 0 || gJoinerState > kJoinerError) std::abort();
  if (gInitialState.phase < 0 || gInitialState.phase > kInitialStateDone) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static TrackWorld world;
  static bool once = false;
  if (!once) {
    once = true;
    std::snprintf(world.siteName, sizeof world.siteName, "Westmoor");
    std::snprintf(world.siteCode, sizeof world.siteCode, "WE");
    CreateRaceState();
  }
  gTrackWorld = &world;
  const uint8_t mode = data[0];
  std::memset(gConfig.gamePass, 0, sizeof gConfig.gamePass);
  std::memset(gConfig.gameAdmin, 0, sizeof gConfig.gameAdmin);
  if (mode & 1) std::memcpy(gConfig.gamePass, "pw", 2);
  if (mode & 2) std::memcpy(gConfig.gameAdmin, "ad", 2);
  gConfig.connToMaster = (mode >> 2) & 1;
  gMasterUserId = gConfig.connToMaster ? 77 : 0;
  gConfig.maxConns = 2 + ((mode >> 3) & 3);
  gConfig.adminSlots = (mode >> 5) & 1;
  gAdmission = AdmissionState{};
  if (mode & 0x40) std::snprintf(gAdmission.welcomeText, sizeof gAdmission.welcomeText, "Welcome");

  ResetMultiplayerSession(1, 0);
  gIsHost = 1;
  gMultiplayerOn = 1;
  gJoinerState = JS_NONE;
  for (NetClient& c : gClients) CloseNetClient(c, true), c = NetClient{};
  gClientCount = 0;
  gJoinerCount = 0;
  gOutgoingUsed = kFrameBlockHead;
  ResetInitialState();

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
  ::fcntl(pair[0], F_SETFL, O_NONBLOCK);
  gPeer = pair[1];
  NetClient& j = gClients[kTopJoinerIndex];
  j.socket = pair[0];
  j.tcpPeer = {0x7F000001u, 40000};
  std::snprintf(j.addressText, sizeof j.addressText, "127.0.0.1");
  j.joinerState = 1;
  j.stateTime = gGameClock.gameTimeMs;
  gJoinerCount = 1;

  for (size_t at = 1; at + 2 <= size;) {
    const uint8_t what = data[at] & 3;
    const size_t n = data[at + 1];
    at += 2;
    if (n > size - at) break;
    const uint8_t* bytes = data + at;
    at += n;
    switch (what) {
      case 0:
        if (n >= 1 && gJoinerCount > 0) HostHandleJoinerPacket(kTopJoinerIndex, static_cast<int32_t>(n), bytes);
        break;
      case 1:
        if (gJoinerCount > 0) HostTakeUdpProbe(bytes, static_cast<int32_t>(n), gClients[kTopJoinerIndex].tcpPeer);
        break;
      case 2:
        HostNewUserRequest(static_cast<int32_t>(n), bytes);
        break;
      default:
        gGameClock.gameTimeMs += static_cast<uint32_t>(n) * 250u;
        HostPollJoiners();
        break;
    }
    Drain();
    Check();
  }
  for (NetClient& c : gClients) CloseNetClient(c, true), c = NetClient{};
  gClientCount = gJoinerCount = 0;
  gJoinerState = JS_NONE;
  ::close(gPeer);
  gPeer = -1;
  gTrackWorld = nullptr;
  return 0;
}
