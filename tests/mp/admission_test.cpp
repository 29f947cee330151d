// The host's admission of joiners against a scripted guest on loopback: the
// guest's bytes are written here from the protocol's layouts, sent over a
// real TCP stream (and UDP for the probe), and the host's answers are read
// back as the guest would read them.
#include "mp/admission.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/checksum.h"
#include "base/config.h"
#include "base/frame.h"
#include "base/runstate.h"
#include "mp/initialstate.h"
#include "net/catalogue.h"
#include "net/connections.h"
#include "net/transport.h"
#include "platform/bytes.h"
#include "platform/sockets.h"
#include "race/racestate.h"
#include "race/sessionpackets.h"
#include "support/queued_packets.h"
#include "support/recording_reports.h"
#include "support/test_support.h"
#include "vehicle/catalogue.h"
#include "world/trackworld.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;
// A second address of the same machine, used as the source address of a guest or a datagram when
// the host has to tell two senders apart.
constexpr uint32_t kLoopbackTwo = 0x7F000002u;
using Bytes = std::vector<uint8_t>;

// One pass of the host's frame as NetworkFrame runs it for the door, the
// clients, the joiners and the UDP socket.
void HostFrame() {
  // No thread runs the host here: it moves only when a test calls this. Every wait therefore has
  // to loop over frames, or the awaited answer would never be produced. New streams are accepted
  // before the joiners are polled, so both can happen in one pass.
  HostAcceptJoiners();
  PollClients(HostReceiveTcp);
  HostPollJoiners();
  PollUdp();
}

// The guest's end of a stream to the host, with the messages it has read.
struct Guest {
  plat::SocketHandle tcp = plat::kNoSocket;
  // Raw stream bytes, starting at a message's length byte. They may end in the middle of a
  // message, or hold several.
  Bytes inbox;
  // Set once the stream has ended or failed, and not reset. Complete messages already in inbox can
  // still be read after that.
  bool closed = false;

  // The connect succeeds as soon as the system has queued the stream, before the host has accepted
  // it. The loop then runs frames until there is a joiner. If another joiner is already there it
  // ends at once, and this stream is accepted in the frames that Next or ClosedSilently runs
  // later.
  explicit Guest(uint16_t port, uint32_t from = kLoopback) {
    tcp = plat::OpenTcpSocket();
    EXPECT_TRUE(plat::BindSocket(tcp, {from, 0}));
    EXPECT_EQ(plat::ConnectTcp(tcp, {kLoopback, port}, 2000), plat::kNetOk);
    plat::SetNoDelay(tcp);  // as a guest's stream: each message goes at once
    // The host takes the stream at its next frames.
    for (int i = 0; i < 2000 && gJoinerCount == 0; ++i) {
      HostFrame();
      if (gJoinerCount == 0) ::usleep(1000);
    }
  }
  ~Guest() { plat::CloseSocket(tcp); }
  // The destructor closes the socket, so a copy would close the same handle a second time.
  Guest(const Guest&) = delete;

  // A message goes out as one length byte and then its body: a 12-byte handshake is 13 bytes on
  // the wire. The length has to fit in one byte, so a body may have at most 255 bytes.
  void Send(const Bytes& body) {
    Bytes framed = {static_cast<uint8_t>(body.size())};
    framed.insert(framed.end(), body.begin(), body.end());
    ASSERT_EQ(plat::SendBytes(tcp, framed.data(), static_cast<int32_t>(framed.size())),
              static_cast<int32_t>(framed.size()));
  }
  // Reads what has arrived without waiting.
  void Drain() {
    uint8_t buffer[4096];
    for (;;) {
      const int32_t r = plat::ReceiveBytes(tcp, buffer, sizeof buffer);
      if (r > 0) {
        inbox.insert(inbox.end(), buffer, buffer + r);
        continue;
      }
      // Zero means the host closed its end. A negative result with "would block" only means
      // nothing has arrived yet; any other error is counted as a close too.
      if (r == 0 || plat::NetLastError() != plat::kNetWouldBlock) closed = true;
      return;
    }
  }
  // inbox[0] is the body's length, so a 4-byte body is complete once five bytes are there.
  bool HasMessage() const { return !inbox.empty() && inbox.size() >= 1u + inbox[0]; }
  // The next message the host sends, running its frames until it comes;
  // empty when the stream closes first (or nothing comes in ten seconds).
  Bytes Next() {
    for (int i = 0; i < 10000 && !HasMessage() && !closed; ++i) {
      HostFrame();
      Drain();
      if (!HasMessage() && !closed) ::usleep(1000);
    }
    // Tested again after the loop, since a reason text and the close that follows it may arrive
    // together; the text must still be returned.
    if (!HasMessage()) return {};
    Bytes body(inbox.begin() + 1, inbox.begin() + 1 + inbox[0]);
    // Only this message is removed; bytes behind it stay for the next call.
    inbox.erase(inbox.begin(), inbox.begin() + 1 + inbox[0]);
    return body;
  }
  // True once the host has closed the stream with nothing more sent.
  bool ClosedSilently() {
    // Stops at the first byte received, because any byte at all means the close was not silent.
    // Call it only after every expected message has been taken out with Next.
    for (int i = 0; i < 10000 && !closed && inbox.empty(); ++i) {
      HostFrame();
      Drain();
      if (!closed) ::usleep(1000);
    }
    return closed && inbox.empty();
  }
};

// The guest's handshake: 12 bytes, 20 for kinds 0 and 3, 52 for kind 5 (or
// when a user name is given).
Bytes Handshake(uint8_t kind, uint32_t value = 0, const std::string& user = "") {
  const bool named = kind == 5 || !user.empty();
  // The size depends on more than the kind: a user name makes any kind 52 bytes long, as the
  // handshake of kind 3 for the banned user shows.
  Bytes b(named ? 52 : (kind == 0 || kind == 3 ? 20 : 12), 0);
  b[0] = 2, b[1] = 5, b[2] = 'X', b[3] = 36, b[4] = 29, b[5] = kind;
  // 20022 is 0x4E36, stored low byte first, so byte 6 is 0x36. The refusal test changes just that
  // byte to 0x35 to get another game code.
  plat::StoreLe16(b.data() + 6, 20022);
  plat::StoreLe32(b.data() + 8, value);
  // The name takes bytes 12 to 35. The block is zeroed, so a shorter name is followed by zeros;
  // one of 24 letters fills the field and has no terminator, which the host must refuse.
  if (named) std::memcpy(b.data() + 12, user.data(), std::min<size_t>(user.size(), 24));
  return b;
}

std::string Text(const Bytes& b) {
  std::string s(b.begin(), b.end());
  // Reply texts sit in fixed fields, so the text is cut at the first zero. Without a zero, find
  // returns npos and the whole field is returned.
  return s.substr(0, s.find('\0'));
}

// The checksum starts from the challenge and runs over the password, so the same password gives
// another proof for another challenge, and the password itself is not what travels.
uint32_t Proof(uint32_t challenge, const char* password) { return CrcAddString(challenge, password); }

// Stands in for the host's ban list. A test bans somebody by setting one of the strings, and the
// names are compared exactly.
class FakeBans final : public JoinerBanList {
 public:
  bool AddressBanned(const char* address) override { return address == bannedAddress; }
  bool UserBanned(const char* name) override { return name == bannedUser; }
  std::string bannedAddress, bannedUser;
};

class Admission : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before anything below changes gConfig; TearDown writes it back so that later tests
    // start from the same configuration.
    savedConfig_ = gConfig;
    cwd_ = std::make_unique<testsupport::ScopedCwd>(testsupport::SampleFolder());
    Provider<AdmissionProvider>::Install(&TheHostAdmission());
    SetJoinerBanList(&bans_);
    // The address and port have to be in gConfig before NetInit is called further down, and every
    // Guest connects to port_.
    port_ = testsupport::FreeLoopbackPort();
    std::snprintf(gConfig.gameIp, sizeof gConfig.gameIp, "127.0.0.1");
    std::snprintf(gConfig.gamePort, sizeof gConfig.gamePort, "%u", port_);
    std::snprintf(gConfig.gameName, sizeof gConfig.gameName, "Test Host");
    std::memset(gConfig.gamePass, 0, sizeof gConfig.gamePass);
    std::memset(gConfig.gameAdmin, 0, sizeof gConfig.gameAdmin);
    gConfig.maxConns = 4;
    gConfig.adminSlots = 0;
    gConfig.connToMaster = 0;
    gMasterUserId = 0;
    gConfig.mpFlags = 35;
    gConfig.packsPerSec = 6;
    gRunMode = RunMode::kInteractive;
    gDedicatedHost = 0;
    gNetLog = 1;
    // The tests add to this clock by hand to pass a time-out, so waits of several seconds need no
    // real time.
    gGameClock.gameTimeMs = 100000;
    gAdmission = AdmissionState{};
    ASSERT_TRUE(NetInit(true, nullptr));
    ResetMultiplayerSession(1, 0);
    gIsHost = 1;
    gMultiplayerOn = 1;
    std::snprintf(world_.siteName, sizeof world_.siteName, "Westmoor");
    std::snprintf(world_.siteCode, sizeof world_.siteCode, "WE");
    world_.currentConfig = 1;
    // The global points into this fixture, so TearDown has to clear it before world_ is destroyed.
    // The same holds for bans_, which the admission reaches through SetJoinerBanList.
    gTrackWorld = &world_;
    CreateRaceState();
    // Tests compare the whole queue with an exact list, so anything queued during the set-up has
    // to go first.
    testsupport::DropQueuedPackets();
  }
  void TearDown() override {
    NetShutdown();
    plat::NetCleanup(0);
    // Each slot is closed and then overwritten with an empty one, so a later test finds neither an
    // old socket nor the state of an old joiner.
    for (NetClient& c : gClients) CloseNetClient(c, true), c = NetClient{};
    gClientCount = gJoinerCount = 0;
    gJoinerState = JS_NONE;
    DestroyRaceState();
    gTrackWorld = nullptr;
    gMultiplayerOn = 0;
    ResetMultiplayerSession(1, 0);
    testsupport::DropQueuedPackets();
    SetJoinerBanList(nullptr);
    Provider<AdmissionProvider>::Install(nullptr);
    gAdmission = AdmissionState{};
    gNetLog = 0;
    gConfig = savedConfig_;
    cwd_.reset();
  }

  uint16_t UdpPort() const {
    plat::NetAddress a;
    // Asks the socket for the port it is really bound to, so the probe goes where the host
    // listens.
    EXPECT_TRUE(plat::LocalAddress(gUdpSocket, &a));
    return a.port;
  }
  // The guest's request (kind 3) answered through the challenge when the
  // host sets one; the host's track info.
  Bytes Request(Guest& g, const char* password = "") {
    g.Send(Handshake(3, 0));
    Bytes reply = g.Next();
    // A 4-byte reply is the challenge. Any other size is already the final answer, for instance
    // the 44 bytes of track info on a host without passwords, and goes back to the caller as it
    // is.
    if (reply.size() != 4) return reply;
    g.Send(Handshake(3, Proof(plat::LoadLe32(reply.data()), password)));
    return g.Next();
  }
  // The join up to the admission's answer.
  Bytes Join(Guest& g) {
    // The answer is two bytes, {0, n}. With n = 0 the guest goes on to the UDP test; a higher n is
    // its place in the queue, and the guest asks again by sending the same join.
    g.Send(Handshake(0));
    return g.Next();
  }
  // The UDP test from a socket of the guest's address: the 16-byte test
  // message that comes back by TCP, and the probe by UDP.
  Bytes UdpTest(Guest& g, plat::SocketHandle udp) {
    const uint8_t probe[4] = {'V', 'T', 'L', 0};
    EXPECT_EQ(plat::SendDatagram(udp, probe, 4, {kLoopback, UdpPort()}), 4);
    return g.Next();
  }
  // A guest taken through the request, the join, the UDP test and the
  // car-data check into the client table.
  void Admit(Guest& g) {
    // An ASSERT in a helper leaves only the helper, not the test that called it, so after a
    // failure here the test's own checks still run and may fail as well.
    ASSERT_EQ(Request(g).size(), 44u);
    ASSERT_EQ(Join(g), (Bytes{0, 0}));
    const plat::SocketHandle udp = plat::OpenUdpSocket();
    ASSERT_TRUE(plat::BindSocket(udp, {kLoopback, 0}));
    const Bytes test = UdpTest(g, udp);
    plat::CloseSocket(udp);
    ASSERT_EQ(test.size(), 16u);
    uint32_t sums[3];
    // The last four bytes of the test message are the seed. Host and guest make the checksums of
    // three cars from it, and they match only if the seed and the car data are the same on both
    // sides.
    CarDataChecksums(plat::LoadLe32(test.data() + 12), sums);
    // Three checksums at offsets 0, 4 and 8; the last four bytes stay zero. The size is what tells
    // the host that this is a car-data reply.
    Bytes reply(16, 0);
    for (int k = 0; k < 3; ++k) plat::StoreLe32(reply.data() + 4 * k, sums[k]);
    g.Send(reply);
    for (int i = 0; i < 10000 && gJoinerState != kJoinerAnnounced; ++i) {
      HostFrame();
      if (gJoinerState != kJoinerAnnounced) ::usleep(1000);
    }
    ASSERT_EQ(gJoinerState, kJoinerAnnounced);
  }

  ConfigBlock savedConfig_;
  // Held by pointer so that SetUp can enter the sample folder and TearDown can leave it at a
  // chosen moment, after the host has been shut down.
  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  testsupport::RecordingReports reports_;
  FakeBans bans_;
  TrackWorld world_;
  uint16_t port_ = 0;
};

// ---- handshakes: each refused one gets its reason text or a silent close ----

struct HandshakeCase {
  const char* what;
  // Run before the guest connects, because some of the refusals depend on the host's
  // configuration.
  std::function<void()> settings;
  std::function<Bytes()> message;
  const char* reply;  // null: closed without a reply
};

TEST_F(Admission, RefusedHandshakesGetTheirReasonOrAClose) {
  // A row changes one thing in an otherwise good handshake, so the reply can have only that cause.
  // In the row on accepted versions the host takes 36 * 256 + 'Y' = 9305 alone, while the guest
  // sends 36 and 'X', which makes 9304.
  const HandshakeCase cases[] = {
      {"another version head", [] {}, [] { Bytes b = Handshake(3); b[1] = 4; return b; }, "Host is a different version"},
      {"another game code", [] {}, [] { Bytes b = Handshake(3); b[6] = 0x35; return b; }, nullptr},
      {"another protocol", [] {}, [] { Bytes b = Handshake(3); b[4] = 28; return b; }, "Host is VTL E2 0.5X36"},
      {"a join of 12 bytes", [] {}, [] { Bytes b = Handshake(3); b.resize(12); return b; },
       "Host is VTL E2 0.5X36"},
      {"a version the host does not take",
       [] { gAdmission.acceptedVersionCount = 1, gAdmission.acceptedVersions[0] = 36 * 256 + 'Y'; },
       [] { return Handshake(3); }, "Host is VTL E2 0.5X36"},
      {"a user name filling all 24 bytes", [] {}, [] { return Handshake(3, 0, std::string(24, 'N')); }, nullptr},
      {"a banned user name", [this] { bans_.bannedUser = "Pilot"; }, [] { return Handshake(3, 0, "Pilot"); },
       "Host refused connection"},
      {"a message of no known length", [] {}, [] { return Bytes(7, 1); }, nullptr},
      {"a car-data reply before the UDP test", [] {}, [] { return Bytes(16, 0); }, nullptr},
      {"a local guest on a listed host without its master link",
       [] { gConfig.connToMaster = 1, gMasterUserId = 77; },
       [] { return Handshake(5, 0, "Pilot"); }, "Host has lost master connection"},
      {"a join on a listed host that the master did not authorise",
       [] { gConfig.connToMaster = 1, gMasterUserId = 77; },
       [] { return Handshake(3); }, "Unauthorised connection"},
  };
  for (const HandshakeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes what the previous row's settings changed; without this a refusal could come from an
    // earlier row.
    gAdmission.acceptedVersionCount = 0;
    gConfig.connToMaster = 0;
    gMasterUserId = 0;
    bans_.bannedUser.clear();
    c.settings();
    Guest g(port_);
    g.Send(c.message());
    if (c.reply) {
      const Bytes reply = g.Next();
      EXPECT_EQ(reply.size(), 32u);
      EXPECT_EQ(Text(reply), c.reply);
      // The rejected joiner is closed 2000 ms later.
      gGameClock.gameTimeMs += kRejectedCloseMs + 1;
      EXPECT_TRUE(g.ClosedSilently());
    } else {
      EXPECT_TRUE(g.ClosedSilently());
    }
    // The table has to be empty before the next row: the Guest constructor waits only until there
    // is some joiner, and one left over would end that wait too early.
    for (int i = 0; i < 100 && gJoinerCount; ++i) HostFrame();
    EXPECT_EQ(gJoinerCount, 0);
  }
  // After all of them a fair guest still gets through, also on a host set
  // to be listed that never logged in at the master server (it runs local).
  gAdmission.acceptedVersionCount = 0;
  gConfig.connToMaster = 1;
  gMasterUserId = 0;
  bans_.bannedUser.clear();
  Guest fair(port_);
  Admit(fair);
}

TEST_F(Admission, ABannedAddressIsClosedAtTheDoorBeforeAnyByteIsRead) {
  bans_.bannedAddress = "127.0.0.2";
  // A plain socket instead of a Guest, whose constructor would run 2000 frames waiting for a
  // joiner that must not appear.
  const plat::SocketHandle s = plat::OpenTcpSocket();
  ASSERT_TRUE(plat::BindSocket(s, {kLoopbackTwo, 0}));
  ASSERT_EQ(plat::ConnectTcp(s, {kLoopback, port_}, 2000), plat::kNetOk);
  Guest fair(port_);  // the door takes the fair one after the banned one
  EXPECT_EQ(gJoinerCount, 1);
  // The first joiner sits in the slot at kTopJoinerIndex, so this shows which of the two streams
  // was let in.
  EXPECT_EQ(std::string(gClients[kTopJoinerIndex].addressText), "127.0.0.1");
  uint8_t byte;
  int32_t r = -1;
  for (int i = 0; i < 2000 && r < 0; ++i) {
    r = plat::ReceiveBytes(s, &byte, 1);
    // A reset connection counts as closed too. Only "would block" leaves r at -1 and keeps the
    // loop going; a byte from the host would make r 1 and fail the check.
    if (r < 0 && plat::NetLastError() != plat::kNetWouldBlock) r = 0;
    if (r < 0) ::usleep(1000);
  }
  EXPECT_EQ(r, 0);
  plat::CloseSocket(s);
}

TEST_F(Admission, SixtySocketsFillTheTableAndAHalfHandshakeTimesOut) {
  std::vector<plat::SocketHandle> sockets;
  for (int i = 0; i < 60; ++i) {
    sockets.push_back(plat::OpenTcpSocket());
    ASSERT_EQ(plat::ConnectTcp(sockets.back(), {kLoopback, port_}, 2000), plat::kNetOk);
    HostFrame();  // the door keeps its backlog short
  }
  // Half a handshake on the first stream: its length and five bytes.
  const uint8_t half[6] = {20, 2, 5, 'X', 36, 29};
  ASSERT_EQ(plat::SendBytes(sockets[0], half, 6), 6);
  for (int i = 0; i < 10000 && gJoinerCount < kMaxClientsAndJoiners; ++i) {
    HostFrame();
    if (gJoinerCount < kMaxClientsAndJoiners) ::usleep(1000);
  }
  // More frames after the table is full, so that the streams still waiting are handled too and the
  // count is shown not to go past the limit.
  for (int i = 0; i < 200; ++i) HostFrame();
  EXPECT_EQ(gJoinerCount, kMaxClientsAndJoiners) << "the rest are closed at the door";
  gGameClock.gameTimeMs += kJoinerTimeoutMs + 1;
  HostFrame();
  EXPECT_EQ(gJoinerCount, 0) << "every silent or half-sent joiner times out";
  for (plat::SocketHandle s : sockets) plat::CloseSocket(s);
}

// ---- the request and its password modes ----

struct PasswordCase {
  const char* what;
  const char* game;
  const char* admin;
  const char* answer;  // what the guest's proof is made from
  // The lowest bit of the challenge tells the guest that a game password is needed. With only an
  // admin password there is still a challenge, but the bit is clear.
  bool challengeBit;
  const char* outcome;  // "track", "admin" or the reason text
};

TEST_F(Admission, TheRequestTakesOnlyTheRightAnswerToItsOwnChallenge) {
  const PasswordCase cases[] = {
      {"no password", "", "", "", false, "track"},
      {"the game password", "s3cret", "", "s3cret", true, "track"},
      {"a wrong game password", "s3cret", "", "guess", true, "Wrong password"},
      {"an admin password only, a guest answers anything", "", "b0ss", "guess", false, "track"},
      {"an admin password only, the admin", "", "b0ss", "b0ss", false, "admin"},
      {"both, the admin", "s3cret", "b0ss", "b0ss", true, "admin"},
      {"both, a guest with the game password", "s3cret", "b0ss", "s3cret", true, "track"},
  };
  for (const PasswordCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::snprintf(gConfig.gamePass, sizeof gConfig.gamePass, "%s", c.game);
    std::snprintf(gConfig.gameAdmin, sizeof gConfig.gameAdmin, "%s", c.admin);
    Guest g(port_);
    g.Send(Handshake(3, 0));
    Bytes reply = g.Next();
    // Either password makes the host send a challenge first; with neither, the first reply is
    // already the track info.
    if (c.game[0] || c.admin[0]) {
      ASSERT_EQ(reply.size(), 4u);
      const uint32_t challenge = plat::LoadLe32(reply.data());
      EXPECT_EQ((challenge & 1) != 0, c.challengeBit);
      g.Send(Handshake(3, Proof(challenge, c.answer)));
      reply = g.Next();
    }
    if (std::string(c.outcome) == "track" || std::string(c.outcome) == "admin") {
      EXPECT_EQ(reply.size(), 44u);
      // The guest of a "track" row and the admin get the same 44 bytes. The difference is kept on
      // the host, in passwordAccepted.
      EXPECT_EQ(gClients[kTopJoinerIndex].passwordAccepted, std::string(c.outcome) == "admin" ? 1 : 0);
      EXPECT_EQ(gClients[kTopJoinerIndex].requestStep, 2);
      EXPECT_EQ(gClients[kTopJoinerIndex].challengeWord, 0u) << "the challenge is forgotten once answered";
    } else {
      EXPECT_EQ(Text(reply), c.outcome);
    }
    plat::CloseSocket(g.tcp);
    // Cleared so that the destructor does not close the old number again, which the system may
    // have given to another socket by then.
    g.tcp = plat::kNoSocket;
    for (int i = 0; i < 100 && gJoinerCount; ++i) HostFrame();
    ASSERT_EQ(gJoinerCount, 0);
  }
  // None of the messages reported during all rows may contain a password, whether it was accepted
  // or refused.
  for (const std::string& line : reports_.messages) {
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_EQ(line.find("b0ss"), std::string::npos) << line;
  }
}

TEST_F(Admission, AnAnswerMadeForAnotherChallengeOrSentBeforeOneIsRefused) {
  std::snprintf(gConfig.gamePass, sizeof gConfig.gamePass, "s3cret");
  // A fair guest's answer, seen on the wire.
  Guest fair(port_);
  fair.Send(Handshake(3, 0));
  const Bytes first = fair.Next();
  ASSERT_EQ(first.size(), 4u);
  const uint32_t seen = Proof(plat::LoadLe32(first.data()), "s3cret");
  fair.Send(Handshake(3, seen));
  ASSERT_EQ(fair.Next().size(), 44u);

  // Replayed at once by another stream, with no challenge asked for: the
  // host answers with a challenge of its own, not the track.
  gGameClock.gameTimeMs += 7;
  Guest replay(port_);
  replay.Send(Handshake(3, seen));
  const Bytes second = replay.Next();
  ASSERT_EQ(second.size(), 4u);
  // The proof depends on the challenge, so a repeated one would make an answer seen earlier valid
  // again.
  EXPECT_NE(plat::LoadLe32(second.data()), plat::LoadLe32(first.data()));
  // Replayed against that challenge: refused, and nothing more is taken.
  replay.Send(Handshake(3, seen));
  EXPECT_EQ(Text(replay.Next()), "Wrong password");
  // This answer is the right one for the second challenge. It has to be ignored all the same,
  // because the joiner was already rejected.
  replay.Send(Handshake(3, Proof(plat::LoadLe32(second.data()), "s3cret")));
  gGameClock.gameTimeMs += kRejectedCloseMs + 1;
  EXPECT_TRUE(replay.ClosedSilently()) << "a rejected joiner gets no second try";
}

TEST_F(Admission, TheHostIsFullWhenThePlayersReachTheMaximum) {
  gConfig.maxConns = 4;
  for (int present : {2, 3}) {
    SCOPED_TRACE(present);
    // The host and `present` guests.
    gClientCount = present;
    Guest g(port_);
    const Bytes reply = Request(g);
    if (present + 1 >= 4)
      EXPECT_EQ(Text(reply), "Host is full");
    else
      EXPECT_EQ(reply.size(), 44u);
    plat::CloseSocket(g.tcp);
    g.tcp = plat::kNoSocket;
    for (int i = 0; i < 100 && gJoinerCount; ++i) HostFrame();
  }
  gClientCount = 0;
}

TEST_F(Admission, TheTrackInfoCarriesTheWelcomeTextOnce) {
  std::snprintf(gAdmission.welcomeText, sizeof gAdmission.welcomeText, "Welcome to the test host");
  world_.currentConfig = 2;
  world_.reversed = 1;
  world_.currentEnvironment = 1;
  Guest g(port_);
  const Bytes info = Request(g);
  // The usual 44 bytes followed by a text field of 200: 44 + 200 = 244. The track name takes the
  // 32 bytes from offset 12.
  ASSERT_EQ(info.size(), 244u);
  EXPECT_EQ(info[0], 1);  // not listed
  EXPECT_EQ(info[1], 2);
  EXPECT_EQ(info[2], 1);
  EXPECT_EQ(info[3], 1);
  EXPECT_EQ(plat::LoadLe32(info.data() + 8), 35u);
  EXPECT_EQ(Text(Bytes(info.begin() + 12, info.begin() + 44)), "Westmoor");
  EXPECT_EQ(Text(Bytes(info.begin() + 44, info.end())), "Welcome to the test host");
  // The same guest on the same stream asks again, so the text is counted as sent for the joiner
  // and not for a new connection.
  g.Send(Handshake(3, 0));
  EXPECT_EQ(g.Next().size(), 44u) << "the welcome text goes once";
}

TEST_F(Admission, NamePingAndSkinListAnswers) {
  Guest g(port_);
  g.Send(Handshake(1));
  const Bytes name = g.Next();
  ASSERT_EQ(name.size(), 36u);
  EXPECT_EQ(name[0], 1);  // the host alone
  EXPECT_EQ(name[1], 4);
  EXPECT_EQ(plat::LoadLe16(name.data() + 2), 35u);
  EXPECT_EQ(Text(Bytes(name.begin() + 4, name.end())), "Test Host");
  g.Send(Handshake(2));
  const Bytes ping = g.Next();
  ASSERT_EQ(ping.size(), 12u);
  // The site code followed by the number of the configuration, both set in SetUp. The two bytes
  // checked next are the same 'X' (88) and 36 that the guest puts into its handshake.
  EXPECT_EQ(Text(Bytes(ping.begin(), ping.begin() + 4)), "WE1");
  EXPECT_EQ(ping[4], 88);
  EXPECT_EQ(ping[5], 36);
  EXPECT_EQ(plat::LoadLe32(ping.data() + 8), static_cast<uint32_t>(gAllowedCarMask));
  g.Send({1, 0, 0, 0});
  const Bytes skins = g.Next();
  ASSERT_EQ(skins.size(), 196u);
  EXPECT_EQ(skins[0], 0);
  EXPECT_EQ(skins[1], 1) << "one chunk, the last";
}

// ---- the join: queue, UDP test, car-data check ----

TEST_F(Admission, ASecondJoinerWaitsInTheQueueUntilTheFirstIsThroughAnd2000msPassed) {
  Guest first(port_), second(port_);
  ASSERT_EQ(Request(first).size(), 44u);
  ASSERT_EQ(Request(second).size(), 44u);
  // Only one joiner at a time can be in the UDP test, which gJoinerState records. The second guest
  // has made its request as well, but has to queue.
  EXPECT_EQ(Join(first), (Bytes{0, 0}));
  EXPECT_EQ(gJoinerState, kJoinerUdpTest);
  EXPECT_EQ(Join(second), (Bytes{0, 2})) << "one verified joiner before it";
  // The first is through and its connection was added.
  gJoinerState = JS_NONE;
  // Takes a short cut: the state is reset and the socket closed by hand, as if the first guest had
  // finished, without running its UDP test and car check.
  CloseNetSocket(gClients[kTopJoinerIndex]);
  HostFrame();
  // One millisecond short of the spacing the guest is first in line but still held back with 1.
  // Two more milliseconds take it just past the limit, and the same join is answered with 0.
  gGameClock.gameTimeMs += kAdmissionSpacingMs - 1;
  EXPECT_EQ(Join(second), (Bytes{0, 1}));
  gGameClock.gameTimeMs += 2;
  EXPECT_EQ(Join(second), (Bytes{0, 0}));
}

TEST_F(Admission, AQueuedGuestThatRepeatsItsJoinOutlastsTheRequestTimeOut) {
  Guest first(port_), second(port_);
  ASSERT_EQ(Request(first).size(), 44u);
  ASSERT_EQ(Request(second).size(), 44u);
  ASSERT_EQ(Join(first), (Bytes{0, 0}));
  for (int i = 0; i < 3; ++i) {
    // Each round ends 1000 ms before the time-out would strike, and the rounds add up. The second
    // guest lasts only because each join starts its waiting time again.
    gGameClock.gameTimeMs += kJoinerRequestTimeoutMs - 1000;
    first.Send(Handshake(4));  // the admitted one's keep-alive
    EXPECT_EQ(Join(second), (Bytes{0, 2}));
  }
}

TEST_F(Admission, AJoinBeforeTheRequestIsClosed) {
  Guest g(port_);
  // A join of kind 0 needs the request of kind 3 before it. The host gives no reason text here, it
  // just closes.
  g.Send(Handshake(0));
  EXPECT_TRUE(g.ClosedSilently());
}

TEST_F(Admission, TheUdpTestTakesOnlyTheProbeFromTheJoinersOwnAddress) {
  Guest g(port_);
  ASSERT_EQ(Request(g).size(), 44u);
  ASSERT_EQ(Join(g), (Bytes{0, 0}));
  // A probe from another address changes nothing.
  const plat::SocketHandle stranger = plat::OpenUdpSocket();
  ASSERT_TRUE(plat::BindSocket(stranger, {kLoopbackTwo, 0}));
  const uint8_t probe[4] = {'V', 'T', 'L', 0};
  ASSERT_EQ(plat::SendDatagram(stranger, probe, 4, {kLoopback, UdpPort()}), 4);
  for (int i = 0; i < 50; ++i) HostFrame();
  // Frames have run since the stranger's datagram, so it has been read by now. The step must still
  // be 1, or somebody else could complete the test for the joiner.
  EXPECT_EQ(gClients[kTopJoinerIndex].udpTestStep, 1);
  plat::CloseSocket(stranger);

  const plat::SocketHandle udp = plat::OpenUdpSocket();
  ASSERT_TRUE(plat::BindSocket(udp, {kLoopback, 0}));
  const Bytes test = UdpTest(g, udp);
  ASSERT_EQ(test.size(), 16u);
  // The layout of the test message: the mask of allowed cars, the host's flags, a zero, and the
  // checksum seed at offset 12.
  EXPECT_EQ(plat::LoadLe32(test.data()), static_cast<uint32_t>(gAllowedCarMask));
  EXPECT_EQ(plat::LoadLe32(test.data() + 4), 35u);
  EXPECT_EQ(plat::LoadLe32(test.data() + 8), 0u);
  // The host's probe comes back by UDP.
  uint8_t back[8] = {};
  int32_t n = -1;
  for (int i = 0; i < 2000 && n < 0; ++i) {
    // Nothing received gives a negative result, so the loop waits up to about two seconds of sleep
    // for the datagram.
    n = plat::ReceiveDatagram(udp, back, sizeof back, nullptr);
    if (n < 0) ::usleep(1000);
  }
  EXPECT_EQ(n, 4);
  EXPECT_EQ(std::memcmp(back, probe, 4), 0);
  plat::CloseSocket(udp);

  // Checksums made from another seed do not match the host's cars.
  // The kit's first three cars have their data, so each checksum is made
  // from the car's bytes and is not the seed itself.
  uint32_t sums[3];
  const uint32_t seed = plat::LoadLe32(test.data() + 12);
  CarDataChecksums(seed, sums);
  for (uint32_t sum : sums) EXPECT_NE(sum, seed);
  // Flipping one bit of the seed is enough to make the checksums differ, although the car data is
  // the same.
  CarDataChecksums(seed ^ 1u, sums);
  Bytes reply(16, 0);
  for (int k = 0; k < 3; ++k) plat::StoreLe32(reply.data() + 4 * k, sums[k]);
  g.Send(reply);
  EXPECT_EQ(Text(g.Next()), "Cars don't match host cars");
  EXPECT_EQ(gClientCount, 0);
}

TEST_F(Admission, AJoinerWithMatchingCarsMovesIntoTheClientTable) {
  Guest g(port_);
  Admit(g);
  EXPECT_EQ(gClientCount, 1);
  EXPECT_EQ(gJoinerCount, 0);
  // Connection 0 is the host itself, so the first guest is meant to become connection 1.
  EXPECT_EQ(gClients[0].connectionIndex, 1);
  EXPECT_EQ(gClients[0].active, 0) << "frame blocks wait for its connection";
  // The packet of type 32 has to reach every copy of the session. The host only queues it here;
  // what it does when applied is tested further down.
  EXPECT_EQ(testsupport::QueuedPackets(), (std::vector<Bytes>{{32, 0, 0, 0}}));
}

TEST_F(Admission, TheLastSecondDelayPutsTheJoinerBackInTheQueue) {
  Guest g(port_);
  ASSERT_EQ(Request(g).size(), 44u);
  ASSERT_EQ(Join(g), (Bytes{0, 0}));
  const plat::SocketHandle udp = plat::OpenUdpSocket();
  ASSERT_TRUE(plat::BindSocket(udp, {kLoopback, 0}));
  const Bytes test = UdpTest(g, udp);
  plat::CloseSocket(udp);
  ASSERT_EQ(test.size(), 16u);
  // Set after the UDP test has passed, so the host notices it only when the car-data reply comes
  // in.
  gConnections[0].leaving = 1;  // a connection leaves meanwhile
  uint32_t sums[3];
  CarDataChecksums(plat::LoadLe32(test.data() + 12), sums);
  Bytes reply(16, 0);
  for (int k = 0; k < 3; ++k) plat::StoreLe32(reply.data() + 4 * k, sums[k]);
  g.Send(reply);
  EXPECT_EQ(g.Next(), (Bytes{0, 1}));
  // The place for the one joiner under way is free again, so the guest has to send a new join to
  // go on.
  EXPECT_EQ(gJoinerState, JS_NONE);
  EXPECT_EQ(gClientCount, 0);
  gConnections[0].leaving = 0;
}

// ---- time-outs ----

TEST_F(Admission, SilentJoinersAndStalledJoinsTimeOut) {
  Guest silent(port_);
  // Exactly at the limit the joiner is still there; it goes one millisecond later. The comparison
  // is "greater than", not "at least".
  gGameClock.gameTimeMs += kJoinerTimeoutMs;
  HostFrame();
  EXPECT_EQ(gJoinerCount, 1) << "not before 6000 ms";
  gGameClock.gameTimeMs += 1;
  EXPECT_TRUE(silent.ClosedSilently());
  EXPECT_NE(std::find(reports_.messages.begin(), reports_.messages.end(), "New guest timed out"),
            reports_.messages.end());

  Guest joining(port_);
  Admit(joining);
  // Drops the packet of type 32 that Admit left in the queue, so the check below sees only what
  // the time-out queued.
  testsupport::DropQueuedPackets();
  gGameClock.gameTimeMs += kFinalStagesTimeoutMs + 1;
  HostFrame();
  EXPECT_EQ(gJoinerState, JS_NONE);
  EXPECT_EQ(gClientCount, 0);
  EXPECT_EQ(testsupport::QueuedPackets(), (std::vector<Bytes>{{33, 0, 0, 0}}));
}

// ---- the initial state and the new user ----

class InitialState : public Admission {
 protected:
  void SetUp() override {
    // The base class goes first, because it creates the race state and opens the host that the
    // lines below fill in.
    Admission::SetUp();
    // Two participants (the second with a join record), one result.
    PlayerInfo a{}, b{};
    std::snprintf(a.name, sizeof a.name, "Host Driver");
    a.playerId = 1;
    std::snprintf(b.name, sizeof b.name, "Second");
    b.playerId = 2;
    // This slot is the one given a car name below, and it is sent with a join record of its own
    // after the participant.
    b.kind = 2;
    ASSERT_TRUE(gRaceState.AddSlot(a));
    RaceSlot* s = gRaceState.AddSlot(b);
    ASSERT_TRUE(s);
    std::snprintf(s->body.carName, sizeof s->body.carName, "%s", gCarNames[0]);
    gRaceState.resultCount = 1;
    std::snprintf(gRaceState.results[0].name, sizeof gRaceState.results[0].name, "Host Driver");
    std::snprintf(gConnections[0].name, sizeof gConnections[0].name, "Host Driver");
  }
  // Packets the host sent raw-framed (no kind byte) for one request.
  std::vector<Bytes> Step(Guest& g) {
    // The first byte is the kind of message; the packet of type 22 with three zeros follows it.
    // One such request brings one step of the initial state.
    g.Send({1, 22, 0, 0, 0});
    std::vector<Bytes> got;
    got.push_back(g.Next());
    // A step may consist of several packets, and Next returns after the first. Fifty more frames
    // collect the rest before the inbox is emptied.
    for (int i = 0; i < 50; ++i) {
      HostFrame();
      g.Drain();
    }
    while (g.HasMessage()) got.push_back(g.Next());
    return got;
  }
};

std::vector<std::pair<int, size_t>> Shape(const std::vector<Bytes>& packets) {
  std::vector<std::pair<int, size_t>> shape;
  // The first byte of a packet is its type. An empty entry, which Next returns when nothing came,
  // appears as -1 instead of reading past the end.
  for (const Bytes& p : packets) shape.emplace_back(p.empty() ? -1 : p[0], p.size());
  return shape;
}

TEST_F(InitialState, ComesOneStepARequestInItsOrderAndSizes) {
  Guest g(port_);
  Admit(g);
  using S = std::vector<std::pair<int, size_t>>;
  EXPECT_EQ(Shape(Step(g)), (S{{4, 68}})) << "the first participant, without a join record";
  EXPECT_EQ(Shape(Step(g)), (S{{4, 68}, {5, 212}}));
  const std::vector<Bytes> results = Step(g);
  EXPECT_EQ(Shape(results), (S{{49, 88}}));
  EXPECT_EQ(results[0][1], 1) << "the last result is flagged";
  const std::vector<Bytes> last = Step(g);
  // The results are finished, so the fourth request brings the last three packets together. Byte 1
  // of the packet of type 19 is the id given to this guest, which it has to repeat in its new-user
  // request.
  EXPECT_EQ(Shape(last), (S{{7, 60}, {59, 132}, {19, 72}}));
  const int id = last[2][1];
  EXPECT_NE(id, 0);
  EXPECT_EQ(gClients[0].givenId, id);

  // The new user with another id than its settings gave: refused.
  Bytes request(36, 0);
  request[0] = 24;
  request[1] = static_cast<uint8_t>(id + 1);
  std::memcpy(request.data() + 4, "Joiner", 6);
  Bytes message = {1};
  message.insert(message.end(), request.begin(), request.end());
  testsupport::DropQueuedPackets();
  g.Send(message);
  const Bytes refusal = g.Next();
  // The kind byte and a packet of 68 bytes. The packet starts with 4 bytes of its own, so the text
  // begins at offset 5.
  ASSERT_EQ(refusal.size(), 69u);
  EXPECT_EQ(refusal[0], kMsgImmediate);
  EXPECT_EQ(refusal[1], 43);
  EXPECT_EQ(Text(Bytes(refusal.begin() + 5, refusal.end())), "Name is already used");
  EXPECT_EQ(gClients[0].fatal, 1);
  EXPECT_TRUE(testsupport::QueuedPackets().empty());
}

TEST_F(InitialState, TheNewUserWithItsGivenIdQueuesItsConnection) {
  Guest g(port_);
  Admit(g);
  std::vector<Bytes> last;
  // The state is done after four requests with this set-up; the limit of 8 only keeps a failure
  // from looping for ever.
  for (int i = 0; i < 8 && gInitialState.phase != kInitialStateDone; ++i) last = Step(g);
  ASSERT_EQ(gInitialState.phase, kInitialStateDone);
  const uint8_t id = gClients[0].givenId;
  Bytes message = {1, 24, id, 0, 0};
  const std::string name = "A driver name longer than 23";
  message.insert(message.end(), name.begin(), name.end());
  // One kind byte and a 36-byte packet. The name starts at offset 5, so its field has 32 bytes:
  // the 28 characters used here fit, and it is the host that cuts them to 23.
  message.resize(37, 0);
  testsupport::DropQueuedPackets();
  g.Send(message);
  for (int i = 0; i < 1000 && testsupport::QueuedPackets().empty(); ++i) {
    HostFrame();
    ::usleep(1000);
  }
  const std::vector<Bytes> queued = testsupport::QueuedPackets();
  ASSERT_EQ(queued.size(), 1u);
  ConnectionPacket record;
  ASSERT_TRUE(ReadConnectionRecord(queued[0].data(), 60, record));
  EXPECT_EQ(record.type, 20);
  EXPECT_EQ(record.connectionId, id);
  EXPECT_EQ(std::string(record.nickname), name.substr(0, 23));
  // Queued but not applied yet: the join is still under way, and the guest becomes a connection
  // only when the record is applied.
  EXPECT_EQ(gJoinerState, kJoinerProtected);
}

// ---- the welcome file ----

TEST(WelcomeFile, KeepsAtMost199BytesAndNamesAFileItCannotRead) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  testsupport::RecordingReports reports;
  testsupport::WriteFileText(dir / "long.txt", std::string(300, 'w'));
  ASSERT_TRUE(LoadWelcomeFile("long.txt"));
  // 300 characters are cut to 199, which leaves the last byte of the 200-byte field for the
  // terminator.
  EXPECT_EQ(std::string(gAdmission.welcomeText), std::string(199, 'w'));
  EXPECT_FALSE(LoadWelcomeFile("missing.txt"));
  // A failed load empties the text, so the welcome of an earlier file is not sent on.
  EXPECT_EQ(gAdmission.welcomeText[0], 0);
  ASSERT_FALSE(reports.messages.empty());
  EXPECT_EQ(reports.messages.back(), "Could not read welcome file missing.txt");
  EXPECT_FALSE(LoadWelcomeFile("../cfg.txt"));
}

TEST(WelcomeFile, TheKitsSampleLoads) {
  testsupport::ScopedCwd cwd(testsupport::SampleFolder());
  ASSERT_TRUE(LoadWelcomeFile("welcome.txt"));
  EXPECT_NE(gAdmission.welcomeText[0], 0);
  // No fixture cleans up here, so the global is reset by hand before other tests use it.
  gAdmission = AdmissionState{};
}

}  // namespace

// ---- the session packets that end the admission on every copy ----

// A session packet applied here as connection 0's block carries it.
void ApplySession(const Bytes& packet) {
  ProgramPacketProcessors().ProcessSessionPacket(packet.data(), static_cast<int32_t>(packet.size()), 0);
}

bool Shown(const testsupport::RecordingReports& reports, const std::string& line) {
  return std::find(reports.messages.begin(), reports.messages.end(), line) != reports.messages.end();
}

TEST_F(InitialState, TheGuestListAndTheNewConnectionTakeTheGuestIntoTheSession) {
  Guest g(port_);
  Admit(g);
  ApplySession({32, 0, 0, 0});
  const Bytes list = g.Next();
  // The host's name in 32 bytes, four single bytes, and the track name in 32: 32 + 4 + 32 = 68.
  ASSERT_EQ(list.size(), 68u);
  EXPECT_EQ(Text(Bytes(list.begin(), list.begin() + 32)), "Test Host");
  EXPECT_EQ(list[32], 0) << "no guest before it";
  EXPECT_EQ(list[33], 1) << "the loaded configuration";
  EXPECT_EQ(Text(Bytes(list.begin() + 36, list.end())), "Westmoor");
  EXPECT_EQ(gJoinerState, kJoinerListed);
  EXPECT_EQ(gGuestConnecting, 1);

  for (int i = 0; i < 8 && gInitialState.phase != kInitialStateDone; ++i) Step(g);
  ASSERT_EQ(gInitialState.phase, kInitialStateDone);
  const uint8_t id = gClients[0].givenId;
  Bytes message = {1, 24, id, 0, 0, 'J', 'o', 'i', 'n', 'e', 'r'};
  message.resize(37, 0);
  testsupport::DropQueuedPackets();
  g.Send(message);
  for (int i = 0; i < 1000 && testsupport::QueuedPackets().empty(); ++i) {
    HostFrame();
    ::usleep(1000);
  }
  const std::vector<Bytes> queued = testsupport::QueuedPackets();
  ASSERT_EQ(queued.size(), 1u);
  ASSERT_EQ(queued[0].size(), 60u);
  // Applies the record just as the host queued it. Only now does the guest become a connection,
  // and the admission becomes free for the next joiner.
  ApplySession(queued[0]);
  EXPECT_EQ(gConnectionCount, 2);
  EXPECT_EQ(gConnections[1].id, id);
  EXPECT_STREQ(gConnections[1].name, "Joiner");
  // The same frame is sent to the guest in the start info below. Both sides have to agree on the
  // first step that the new connection takes part in.
  EXPECT_EQ(gConnections[1].nextStep, gFramesDone + 1);
  EXPECT_EQ(gClients[0].active, 1) << "frame blocks now go to it";
  EXPECT_EQ(gJoinerState, JS_NONE);
  EXPECT_EQ(gGuestConnecting, 0);
  // The start info as an immediate packet (the guest's first step and the
  // race start), then the host's empty block stamped with its last frame.
  const Bytes start = g.Next();
  ASSERT_EQ(start.size(), 13u);
  EXPECT_EQ(start[0], kMsgImmediate);
  EXPECT_EQ(start[1], 34);
  EXPECT_EQ(plat::LoadLe32(start.data() + 5), gFramesDone + 1);
  EXPECT_EQ(plat::LoadLe32(start.data() + 9), gRaceStartFrame);
  // An empty block has five bytes: the kind, the stamp with its low byte first, and two zeros.
  EXPECT_EQ(g.Next(), (Bytes{kMsgFrameBlock, static_cast<uint8_t>(gLastStamp), static_cast<uint8_t>(gLastStamp >> 8), 0, 0}));
  // A second record of the same id adds nothing.
  ApplySession(queued[0]);
  EXPECT_EQ(gConnectionCount, 2);
}

TEST_F(InitialState, AGuestGoneBeforeItsListFailsTheJoinOnEveryCopy) {
  Guest g(port_);
  Admit(g);
  plat::CloseSocket(g.tcp);
  g.tcp = plat::kNoSocket;
  // The host learns of the closed stream only by polling it. The slot stays in the table with no
  // socket, and that is what the packet applied next has to cope with.
  for (int i = 0; i < 2000 && gClients[0].socket != plat::kNoSocket; ++i) {
    HostFrame();
    ::usleep(1000);
  }
  testsupport::DropQueuedPackets();
  ApplySession({32, 0, 0, 0});
  EXPECT_TRUE(Shown(reports_, "Removed joiner - player disconnecting"));
  // The join is not ended on the spot. A packet of type 33 is queued instead, and the state is
  // cleared only when that packet is applied, so every copy drops the joiner at the same point of
  // the session.
  EXPECT_EQ(testsupport::QueuedPackets(), (std::vector<Bytes>{{33, 0, 0, 0}}));
  ApplySession({33, 0, 0, 0});
  EXPECT_EQ(gJoinerState, JS_NONE);
  EXPECT_EQ(gGuestConnecting, 0);
}
