// One copy of a multiplayer session on 127.0.0.1, for the tests that run
// several copies as processes: the network's connection table and the race
// state, without screens or graphics.
//
//   vtl_netpeer <copy> <port> <report file>
//
// Copy 0 hosts on the port and takes joiners in the order it accepts them
// (the first becomes connection 1, the next connection 2; there is no
// admission or join yet); copy 1 or 2 connects to it as that connection.
// The copy writes what it sees to the report file, one line each:
//   "listening"            the host's sockets are open
//   "joined <c>"           the host took its joiner as connection c
//   "connected"            a guest's stream to the host is up
//   "fatal <c>"            the stream of connection c failed (host: c's
//                          client; guest: 0, the host's)
// It runs until its stream to the host fails (a guest) or it is stopped.
#include <poll.h>
#include <csignal>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "base/config.h"
#include "net/admission.h"
#include "net/connections.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "services/network.h"

namespace {

volatile std::sig_atomic_t gStop = 0;
void OnStop(int) { gStop = 1; }

FILE* gReport = nullptr;

void Report(const char* format, int32_t value = 0) {
  std::fprintf(gReport, format, value);
  std::fputc('\n', gReport);
  std::fflush(gReport);
}

// Joiners become clients in accept order, each carrying the next game
// connection; nothing is asked of them.
class AcceptOrderAdmission final : public NullAdmission {
 public:
  void JoinerAccepted(int32_t index) override {
    if (LockedClientCount() + 1 >= kMaxConnections) return RemoveJoiner(index);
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
    if (connection >= gConnectionCount) gConnectionCount = connection + 1;
    Report("joined %d", connection);
  }
};

// A message of an established stream; the session's dispatch comes here.
void Dispatch(int32_t, int32_t, const uint8_t*) {}

// Fatal clients are reported once.
bool gReportedFatal[kNetClientCount] = {};
void ReportFatalClients() {
  const int32_t count = LockedClientCount();
  for (int32_t i = 0; i < count; ++i) {
    if (gClients[i].fatal && !gReportedFatal[i]) {
      gReportedFatal[i] = true;
      Report("fatal %d", gClients[i].connectionIndex);
    }
  }
}

void WaitFrame() { plat::SleepMs(10); }

int RunHost() {
  AcceptOrderAdmission admission;
  Provider<AdmissionProvider>::Install(&admission);
  gConnectionCount = 1;
  if (!NetInit(true, nullptr)) return 2;
  Report("listening");
  while (!gStop) {
    HostAcceptJoiners();
    PollClients(Dispatch);
    ReportFatalClients();
    WaitFrame();
  }
  NetShutdown();
  return 0;
}

int RunGuest(int32_t connection, const char* port) {
  if (!NetInit(false, nullptr)) return 2;
  gOwnConnection = connection;
  const int32_t slot = FindFreeConnectSlot();
  if (slot < 0 || !StartConnectThread(slot, "127.0.0.1", port, 0, false, 0, 0)) return 3;
  for (;;) {
    const ConnectSlot s = ReadConnectSlot(slot);
    if (s.progress == kConnectFinished) break;
    if (s.use == kSlotFree && s.error) return 4;
    if (gStop) return 5;
    WaitFrame();
  }
  {
    std::lock_guard<std::mutex> lock(gNetLock);
    gClients[0].active = 1;
  }
  Report("connected");
  while (!gStop) {
    PollClients(Dispatch);
    ReportFatalClients();
    if (gClients[0].fatal) break;
    WaitFrame();
  }
  NetShutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: vtl_netpeer <copy 0..2> <port> <report file>\n");
    return 1;
  }
  const int32_t copy = std::atoi(argv[1]);
  gReport = std::fopen(argv[3], "w");
  if (!gReport || copy < 0 || copy > 2) return 1;
  std::signal(SIGTERM, OnStop);
  std::signal(SIGINT, OnStop);
  std::snprintf(gConfig.gameIp, sizeof gConfig.gameIp, "127.0.0.1");
  std::snprintf(gConfig.gamePort, sizeof gConfig.gamePort, "%s", argv[2]);
  const int rc = copy == 0 ? RunHost() : RunGuest(copy, argv[2]);
  plat::NetCleanup(0);
  std::fclose(gReport);
  return rc;
}
