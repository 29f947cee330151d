// One copy of a multiplayer session on 127.0.0.1, for the tests that run
// several copies as processes: the network's connection table, the packet
// transport and the race state, without screens or graphics.
//
//   vtl_netpeer <copy> <port> <script> <report file>
//
// Copy 0 hosts on the port and takes joiners in the order it accepts them
// (the first becomes connection 1, the next connection 2; there is no
// admission or join yet); copy 1 or 2 connects to it as that connection.
// Each copy has the same race state: one participant of each connection
// (player ids 20, 21, 22).
//
// The session begins at a time every copy is given: once the file "start"
// appears in the working folder it holds the moment (the system's monotonic
// clock, ms). Every copy takes that moment as its session start, so their
// session frames agree without a clock alignment. Then each copy steps the
// session as the game session's frame does online and, at set steps, queues
// the packets of its script (below) and sends immediate packets. After step
// kLastStep, or when no step can run for kStallMs, it stops stepping but
// keeps its streams served until it is stopped (SIGTERM).
//
// Scripts: "fair" (every copy keeps the rules), "hostid" (guest 2 also sends
// the host's player's flags), "remove" (guest 2 also sends packet 63, which
// only the host may send).
//
// The report file, one line each:
//   "listening"          the host's sockets are open
//   "joined <c>"         the host took its joiner as connection c
//   "connected"          a guest's stream to the host is up
//   "S <step> <c> <hex>" a session packet from connection c reached the
//                        session processor (it passed the gate) at that step
//   "I <c> <hex>"        an immediate packet from connection c reached the
//                        immediate processor (it passed the gate)
//   "fatal <c>"          the stream of connection c failed (host: c's
//                        client; guest: 0, the host's)
//   "done <step>"        the copy stopped stepping after that step
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/frame.h"
#include "net/admission.h"
#include "net/connections.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "race/gamepackets.h"
#include "race/racestate.h"
#include "net/network.h"
#include "services/session.h"

namespace {

constexpr int32_t kCopies = 3;
constexpr uint8_t kPlayerIds[kCopies] = {20, 21, 22};
constexpr uint32_t kLastStep = 150;
constexpr uint32_t kStallMs = 3000;

volatile std::sig_atomic_t gStop = 0;
void OnStop(int) { gStop = 1; }

FILE* gReport = nullptr;

void Report(const std::string& line) {
  std::fprintf(gReport, "%s\n", line.c_str());
  std::fflush(gReport);
}

std::string Hex(const uint8_t* bytes, int32_t n) {
  std::string text;
  char pair[3];
  for (int32_t i = 0; i < n; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

// Joiners become clients in accept order, each carrying the next game
// connection; nothing is asked of them.
class AcceptOrderAdmission final : public NullAdmission {
 public:
  void JoinerAccepted(int32_t index) override {
    if (LockedClientCount() + 1 >= kCopies) return RemoveJoiner(index);
    int32_t connection = 0;
    {
      std::lock_guard<std::mutex> lock(gNetLock);
      NetClient& client = gClients[gClientCount];
      client = std::move(gClients[index]);
      gClients[index] = NetClient{};
      --gJoinerCount;
      connection = gClientCount + 1;
      client.connectionIndex = static_cast<uint8_t>(connection);
      client.active = 1;
      ++gClientCount;
    }
    Report("joined " + std::to_string(connection));
  }
};

// The processors: what the transport hands them (only what passed the gate)
// is written to the report.
class RecordingProcessors final : public CarCaseProcessors {
 public:
  int32_t ProcessGamePacket(const uint8_t* packet, int32_t length, int32_t connection) override {
    Report("I " + std::to_string(connection) + " " + Hex(packet, length));
    return 1;
  }
  int32_t ProcessSessionPacket(const uint8_t* packet, int32_t length, int32_t connection) override {
    Report("S " + std::to_string(gFramesDone) + " " + std::to_string(connection) + " " + Hex(packet, length));
    return 1;
  }
};

// Fatal clients are reported once.
bool gReportedFatal[kNetClientCount] = {};
void ReportFatalClients() {
  const int32_t count = LockedClientCount();
  for (int32_t i = 0; i < count; ++i) {
    if (gClients[i].fatal && !gReportedFatal[i]) {
      gReportedFatal[i] = true;
      Report("fatal " + std::to_string(gClients[i].connectionIndex));
    }
  }
}

// The game time is the system's monotonic clock, the same in every copy.
void ReadClock() { gGameClock.gameTimeMs = plat::TimeMs(); }

// The moment of the session start, once the test has given it.
bool StartGiven(uint32_t* start) {
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile("start", bytes) || bytes.empty() || bytes.back() != '\n') return false;
  *start = static_cast<uint32_t>(std::strtoul(std::string(bytes.begin(), bytes.end()).c_str(), nullptr, 10));
  return true;
}

// The session of three connections (this copy at `own`), its clock started
// at `start`, its rings D steps ahead, and the race state every copy has.
void BeginSession(int32_t own, uint32_t start) {
  ResetMultiplayerSession(kCopies, own);
  gIsHost = own == 0 ? 1 : 0;
  gOwnConnection = own;
  SetMultiplayerMode(1);
  gPacketLead = 50;
  for (int32_t c = 1; c < kCopies; ++c) gConnections[c].id = static_cast<uint8_t>(own == 0 ? NewConnectionId() : c);
  for (int32_t c = 0; c < kCopies; ++c) gConnections[c].numberToForward = static_cast<uint8_t>(kCopies - 1);
  gSessionStartMs = start;
  UpdateSessionFrame();
  // The first block is flushed at once, stamped with this frame, and the own
  // ring starts at it as the other copies' rings of this copy start at its
  // stamp (the join's clock alignment is not built): so a copy that begins a
  // few frames late still applies every block at the same step as the rest.
  gFlushedFrame = gSessionFrame;
  gConnections[own].nextStep = gSessionFrame;
  FlushGamePackets(1);
  CreateRaceState();
  for (int32_t c = 0; c < kCopies; ++c) {
    PlayerInfo info;
    std::snprintf(info.name, sizeof info.name, "copy %d", c);
    info.connectionIndex = static_cast<uint8_t>(c);
    info.playerId = kPlayerIds[c];
    gRaceState.AddSlot(info);
  }
  for (int32_t c = 1; c < kCopies; ++c) {
    if (gConnections[c].id != c) Report("unexpected id " + std::to_string(gConnections[c].id));
  }
}

void Queue(std::initializer_list<uint8_t> packet) {
  const std::vector<uint8_t> bytes(packet);
  QueueGamePacket(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// What this copy sends once its session clock has reached `step`.
void RunScript(int32_t copy, const std::string& script, uint32_t step) {
  const uint8_t own = kPlayerIds[copy];
  if (copy == 0) {
    if (step == 10) Queue({26, own, 1, 0});
    if (step == 20) {
      const uint8_t notice[12] = {34, 0, 0, 0, 'h', 'o', 's', 't'};
      HostBroadcastPacket(notice, sizeof notice);
    }
    if (step == 30) Queue({13, 7, 0, 0});
  } else if (copy == 1) {
    if (step == 12) Queue({26, own, 2, 0});
    if (step == 15) {
      const uint8_t request[4] = {22, 1, 0, 0};
      SendToHost(request, 4);
    }
    if (step == 25) {
      Queue({13, 5, 0, 0});
      Queue({26, own, 4, 0});
    }
  } else {
    if (step == 14) Queue({26, own, 3, 0});
    if (step == 16) {
      const uint8_t request[4] = {22, 2, 0, 0};
      SendToHost(request, 4);
    }
    if (step == 40 && script == "hostid") Queue({26, kPlayerIds[0], 9, 9});
    if (step == 40 && script == "remove") Queue({63, 1, 0, 0});
  }
}

// One frame of the network and the due steps; false once no more steps run.
bool SessionFrame(int32_t copy, const std::string& script, uint32_t* lastStepMs) {
  ReadClock();
  NetworkFrame(0);
  ReportFatalClients();
  while (gFramesDone < kLastStep && gFramesDone < gSessionFrame - static_cast<uint32_t>(gFrameDelay) &&
         AllConnectionsAhead()) {
    MultiplayerStep();
    RunScript(copy, script, gFramesDone);
    *lastStepMs = gGameClock.gameTimeMs;
  }
  return gFramesDone < kLastStep && gGameClock.gameTimeMs - *lastStepMs < kStallMs;
}

void WaitFrame() { plat::SleepMs(10); }

int Run(int32_t copy, const char* port, const std::string& script) {
  AcceptOrderAdmission admission;
  RecordingProcessors processors;
  Provider<AdmissionProvider>::Install(&admission);
  Provider<PacketProcessorProvider>::Install(&processors);
  std::snprintf(gConfig.gameIp, sizeof gConfig.gameIp, "127.0.0.1");
  std::snprintf(gConfig.gamePort, sizeof gConfig.gamePort, "%s", port);
  if (!NetInit(copy == 0, nullptr)) return 2;
  if (copy == 0) {
    Report("listening");
  } else {
    const int32_t slot = FindFreeConnectSlot();
    if (slot < 0 || !StartConnectThread(slot, "127.0.0.1", port, 0, false, 0, 0)) return 3;
    for (;;) {
      const ConnectSlot s = ReadConnectSlot(slot);
      if (s.progress == kConnectFinished) break;
      if ((s.use == kSlotFree && s.error) || gStop) return 4;
      WaitFrame();
    }
    {
      std::lock_guard<std::mutex> lock(gNetLock);
      gClients[0].active = 1;
    }
    Report("connected");
  }
  // Until the start: the host takes its joiners, nothing else runs.
  uint32_t start = 0;
  while (!gStop && !StartGiven(&start)) {
    if (copy == 0) HostAcceptJoiners();
    WaitFrame();
  }
  while (!gStop && static_cast<int32_t>(plat::TimeMs() - start) < 0) WaitFrame();
  if (gStop) return 5;
  ReadClock();
  BeginSession(copy, start);
  uint32_t lastStepMs = gGameClock.gameTimeMs;
  while (!gStop && SessionFrame(copy, script, &lastStepMs)) WaitFrame();
  Report("done " + std::to_string(gFramesDone));
  while (!gStop) {
    ReadClock();
    NetworkFrame(0);
    ReportFatalClients();
    WaitFrame();
  }
  NetShutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: vtl_netpeer <copy 0..2> <port> <fair|hostid|remove> <report file>\n");
    return 1;
  }
  const int32_t copy = std::atoi(argv[1]);
  gReport = std::fopen(argv[4], "w");
  if (!gReport || copy < 0 || copy >= kCopies) return 1;
  std::signal(SIGTERM, OnStop);
  std::signal(SIGINT, OnStop);
  const int rc = Run(copy, argv[2], argv[3]);
  plat::NetCleanup(0);
  std::fclose(gReport);
  return rc;
}
