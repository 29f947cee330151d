// The guest's join against a scripted host on loopback: the whole sequence
// from the connect to the first frame blocks, the host's messages that end
// or turn back the join, the waits, the initial state's checks, the skin
// check and the car-data answer.
#include "mp/guestjoin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/checksum.h"
#include "base/config.h"
#include "base/frame.h"
#include "base/runstate.h"
#include "gfx/frame.h"
#include "gfx/skins.h"
#include "mp/sessionnetwork.h"
#include "net/connections.h"
#include "net/packettype.h"
#include "net/transport.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "support/installed.h"
#include "support/recording_reports.h"
#include "support/test_support.h"
#include "vehicle/catalogue.h"
#include "world/trackworld.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;
using Bytes = std::vector<uint8_t>;

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

class CarCodes final : public testsupport::Installed<SkinHolderProvider, NullSkinHolders> {
 public:
  bool IsCarCode(const char* prefix) override {
    for (const char* code : gCarCodes)
      if (std::strcmp(code, prefix) == 0) return true;
    return false;
  }
  uint32_t StartMinutes() override { return startMinutes; }
  uint32_t startMinutes = 0xFFFFFFFFu;
};

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// The host's end: the listening stream, its UDP socket on the same port and
// the accepted stream of the guest.
struct ScriptedHost {
  plat::SocketHandle listen = plat::OpenTcpSocket();
  plat::SocketHandle udp = plat::OpenUdpSocket();
  plat::SocketHandle peer = plat::kNoSocket;
  plat::NetAddress address;
  Bytes pending;
  std::function<void()> pump;  // the guest's frames while the host waits

  ScriptedHost() {
    EXPECT_TRUE(plat::BindSocket(listen, {kLoopback, 0}));
    EXPECT_TRUE(plat::ListenSocket(listen, 5));
    EXPECT_TRUE(plat::LocalAddress(listen, &address));
    EXPECT_TRUE(plat::BindSocket(udp, {kLoopback, address.port}));
  }
  ~ScriptedHost() {
    plat::CloseSocket(peer);
    plat::CloseSocket(udp);
    plat::CloseSocket(listen);
  }
  std::string Port() const { return std::to_string(address.port); }
  bool Accept() {
    for (int i = 0; i < 2000 && peer == plat::kNoSocket; ++i) {
      peer = plat::AcceptSocket(listen, nullptr);
      if (peer == plat::kNoSocket) Pause();
    }
    return peer != plat::kNoSocket;
  }
  void Send(const Bytes& body) {
    Bytes framed{static_cast<uint8_t>(body.size())};
    framed.insert(framed.end(), body.begin(), body.end());
    ASSERT_EQ(plat::SendBytes(peer, framed.data(), static_cast<int32_t>(framed.size())),
              static_cast<int32_t>(framed.size()));
  }
  // The next framed message from the guest (empty when none came).
  Bytes Next() {
    uint8_t buffer[1024];
    for (int i = 0; i < 2000; ++i) {
      if (!pending.empty() && pending.size() >= pending[0] + 1u) {
        Bytes message(pending.begin() + 1, pending.begin() + 1 + pending[0]);
        pending.erase(pending.begin(), pending.begin() + 1 + pending[0]);
        return message;
      }
      const int32_t r = plat::ReceiveBytes(peer, buffer, sizeof buffer);
      if (r > 0) {
        pending.insert(pending.end(), buffer, buffer + r);
      } else if (r == 0) {
        break;
      } else {
        if (pump) pump();
        Pause();
      }
    }
    return {};
  }
  // The next message that is not a keep-alive (handshake kind 4).
  Bytes NextNotAlive() {
    for (;;) {
      Bytes m = Next();
      if (!(m.size() == 12 && m[5] == 4)) return m;
    }
  }
  Bytes Datagram(plat::NetAddress* from) {
    uint8_t buffer[256];
    for (int i = 0; i < 2000; ++i) {
      const int32_t r = plat::ReceiveDatagram(udp, buffer, sizeof buffer, from);
      if (r >= 0) return Bytes(buffer, buffer + r);
      if (pump) pump();
      Pause();
    }
    return {};
  }
  int32_t DatagramsWaiting() {
    uint8_t buffer[256];
    plat::NetAddress from;
    int32_t n = 0;
    while (plat::ReceiveDatagram(udp, buffer, sizeof buffer, &from) >= 0) ++n;
    return n;
  }
};

void Put32(Bytes& b, size_t at, uint32_t v) { plat::StoreLe32(b.data() + at, v); }
void PutText(Bytes& b, size_t at, const char* text) { std::memcpy(b.data() + at, text, std::strlen(text)); }

Bytes TrackInfo(const char* track, uint8_t flags, const char* welcome) {
  Bytes b(welcome ? 244 : 44, 0);
  b[0] = flags;
  b[1] = 1;
  Put32(b, 4, 0xC0FFEE);
  Put32(b, 8, 35);
  PutText(b, 12, track);
  if (welcome) PutText(b, 44, welcome);
  return b;
}

Bytes ConnectionResult(uint8_t guests, const char* track) {
  Bytes b(68, 0);
  PutText(b, 0, "Test Host");
  b[32] = guests;
  b[33] = 1;
  PutText(b, 36, track);
  return b;
}

Bytes ConnectionRecord(uint8_t id, const char* name) {
  Bytes b(60, 0);
  b[0] = TypeByte(PacketType::kConnectionRecord);
  b[1] = id;
  PutText(b, 4, name);
  return b;
}

Bytes SessionSettings(uint8_t id) {
  Bytes b(72, 0);
  b[0] = TypeByte(PacketType::kSessionSettings);
  b[1] = id;
  b[4] = 3;  // race length
  b[8] = 7;  // packet delay
  return b;
}

Bytes DriverRecord(uint8_t connection, uint8_t playerId, const char* name) {
  PlayerInfo info{};
  std::snprintf(info.name, sizeof info.name, "%s", name);
  info.connectionIndex = connection;
  info.playerId = playerId;
  Bytes b(68, 0);
  b[0] = TypeByte(PacketType::kPlayerInfo);
  info.WriteBytes(b.data() + 4);
  return b;
}

class GuestJoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gRunMode = RunMode::kInteractive;
    gDeviceLost = 0;
    gNetLog = 0;
    gJoinParams = JoinParameters{};
    gReconnectCounter = 0;
    std::snprintf(gConfig.plyName, sizeof gConfig.plyName, "Kim");
    std::snprintf(world_.siteName, sizeof world_.siteName, "Westmoor");
    gTrackWorld = &world_;
    gConfig.autoGetSkins = 1;
    gConfig.helmetSkins = -1;
    ResetMultiplayerSession(1, 0);
    DestroyRaceState();
  }
  void TearDown() override {
    gGuestJoin = nullptr;
    NetShutdown();
    plat::NetCleanup(0);
    gTrackWorld = nullptr;
    SetMultiplayerMode(0);
    ResetMultiplayerSession(1, 0);
    DestroyRaceState();
    std::memset(gConfig.serverPass, 0, sizeof gConfig.serverPass);
    gUdpConfirmed = 0;
  }
  // Frames at the join's own clock until `done`, waiting for the sockets
  // between them (the clock does not move, so no wait runs out).
  bool RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      GuestJoinFrame(join_, now_);
      Pause();
    }
    return done();
  }
  void Frame(uint32_t advance = 0) {
    now_ += advance;
    GuestJoinFrame(join_, now_);
  }
  void OpenByAddress(const std::string& port) {
    std::snprintf(gJoinParams.typedAddress, sizeof gJoinParams.typedAddress, "127.0.0.1");
    std::snprintf(gJoinParams.typedPort, sizeof gJoinParams.typedPort, "%s", port.c_str());
    gJoinParams.joinByName = 0;
    gJoinParams.pendingDirectJoin = 1;
    OpenGuestJoin(join_, nullptr, nullptr, nullptr, nullptr, kJoinChosen, now_);
  }
  // Opens the join and brings it through the connect and the track info to
  // the state the track info leads to.
  void ConnectAndSendTrackInfo(ScriptedHost& host, const Bytes& trackInfo) {
    OpenByAddress(host.Port());
    ASSERT_TRUE(RunUntil([&] { return join_.state == 11; }));
    ASSERT_TRUE(host.Accept());
    ASSERT_EQ(host.Next().size(), 52u);
    host.Send(trackInfo);
    ASSERT_TRUE(RunUntil([&] { return join_.state != 11; }));
  }

  testsupport::RecordingReports reports_;
  CarCodes carCodes_;
  TrackWorld world_;
  GuestJoin join_;
  uint32_t now_ = 100000;
};

TEST_F(GuestJoinTest, AGuestJoinsAScriptedHostFromTheConnectToTheFirstBlocks) {
  ScriptedHost host;
  host.pump = [&] { GuestJoinFrame(join_, now_); };
  std::snprintf(gConfig.serverPass, sizeof gConfig.serverPass, "hunter2");
  std::snprintf(gJoinParams.password, sizeof gJoinParams.password, "secret");
  OpenByAddress(host.Port());
  EXPECT_EQ(join_.state, 7);
  EXPECT_EQ(gMaxRaceCars, 12);
  ASSERT_TRUE(RunUntil([&] { return join_.state == 11; }));
  ASSERT_TRUE(host.Accept());

  // The local-network handshake: user name field, no account proof.
  const Bytes hello = host.Next();
  ASSERT_EQ(hello.size(), 52u);
  EXPECT_EQ(hello[5], kHandshakeLocalGuest);
  for (size_t i = 46; i < 52; ++i) EXPECT_EQ(hello[i], 0) << i;

  // The password challenge: the answer is the password's CRC from the word,
  // and the typed password is gone afterwards.
  const uint32_t word = 0x4A5B0001u;
  Bytes challenge(4);
  Put32(challenge, 0, word);
  host.Send(challenge);
  const Bytes answer = host.Next();
  ASSERT_EQ(answer.size(), 20u);
  EXPECT_EQ(answer[5], kHandshakeJoinWithPassword);
  EXPECT_EQ(plat::LoadLe32(answer.data() + 8), CrcAddString(word, "secret"));
  EXPECT_EQ(gJoinParams.password[0], 0);

  // Track info with the welcome text and a skin list to follow.
  host.Send(TrackInfo("Westmoor", 1, "Welcome to the test host\nRace fair\n"));
  ASSERT_TRUE(RunUntil([&] { return join_.state == 16; }));
  EXPECT_STREQ(join_.welcome.lines[0], "Welcome to the test host");
  EXPECT_STREQ(join_.welcome.lines[1], "Race fair");
  EXPECT_EQ(host.Next(), (Bytes{1, 0, 0, 0}));

  // One skin that is nowhere here and cannot be fetched: it becomes DEFAULT.
  Bytes chunk(196, 0);
  chunk[1] = 1;
  Put32(chunk, 4, 5);
  const std::string skin = std::string(gCarCodes[0]) + "_RED";
  PutText(chunk, 8, skin.c_str());
  host.Send(chunk);
  ASSERT_TRUE(RunUntil([&] { return join_.state == 19; }));
  EXPECT_EQ(join_.skinCount, 1);
  EXPECT_EQ(std::string(join_.skins[0].name), std::string(gCarCodes[0]) + "_DEFAULT");

  // The welcome text holds the join 4000 ms.
  Frame(3999);
  EXPECT_EQ(join_.state, 19);
  Frame(1);
  EXPECT_EQ(join_.state, 20);
  const Bytes joinRequest = host.NextNotAlive();
  ASSERT_EQ(joinRequest.size(), 20u);
  EXPECT_EQ(joinRequest[5], kHandshakeJoin);

  // Admitted: the UDP probe, the UDP test and the car-data answer.
  host.Send({0, 0});
  ASSERT_TRUE(RunUntil([&] { return join_.state == 23; }));
  plat::NetAddress guestUdp;
  EXPECT_EQ(host.Datagram(&guestUdp), (Bytes{'V', 'T', 'L', 0}));
  Bytes test(16, 0);
  Put32(test, 0, 0x00F0F0);
  Put32(test, 4, 35);
  Put32(test, 12, 0x12345678);
  host.Send(test);
  ASSERT_TRUE(RunUntil([&] { return join_.udpTestReceived; }));
  const Bytes sums = host.Next();
  ASSERT_EQ(sums.size(), 16u);
  for (int i = 0; i < 3; ++i) {
    uint32_t expected = 0;
    CarDataCheck(gCarNames[i], 0x12345678, &expected);
    EXPECT_EQ(plat::LoadLe32(sums.data() + 4 * i), expected) << i;
  }
  EXPECT_EQ(plat::LoadLe32(sums.data() + 12), 0u);
  EXPECT_EQ(gAllowedCarMask, 0x00F0F0);
  EXPECT_EQ(gMaxRaceCars, 32);

  // The connection result: one guest before this one.
  host.Send(ConnectionResult(1, "Westmoor"));
  ASSERT_TRUE(RunUntil([&] { return join_.state == 27; }));
  EXPECT_EQ(join_.ownConnectionIndex, 2);
  EXPECT_STREQ(join_.hostName, "Test Host");
  EXPECT_EQ(host.Next(), (Bytes{1, 22, 0, 0, 0}));
  EXPECT_EQ(gPacketLead, 50u);

  // The initial state: a driver (pulling the next message), the two
  // connections and the session settings with this copy's id.
  host.Send(DriverRecord(0, 1, "Hosty"));
  ASSERT_TRUE(RunUntil([&] { return std::strncmp(join_.text, "in race", 7) == 0; }));
  EXPECT_EQ(host.Next(), (Bytes{1, 22, 0, 0, 0}));
  host.Send(ConnectionRecord(0, "Hosty"));
  host.Send(ConnectionRecord(3, "Guesty"));
  host.Send(SessionSettings(5));
  ASSERT_TRUE(RunUntil([&] { return join_.state == 28; }));
  EXPECT_EQ(gConnectionCount, 3);
  EXPECT_EQ(gOwnConnection, 2);
  EXPECT_EQ(gConnections[1].id, 3);
  EXPECT_EQ(gConnections[2].id, 5);
  EXPECT_EQ(gFrameDelay, 7);
  EXPECT_EQ(gMultiplayerOn, 1);
  const Bytes newUser = host.Next();
  ASSERT_EQ(newUser.size(), 37u);
  EXPECT_EQ(newUser[1], TypeByte(PacketType::kNewUserRequest));
  EXPECT_EQ(newUser[2], 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(newUser.data() + 5), "Kim");
  // No datagram came from the host: positions are asked for by stream.
  EXPECT_EQ(host.Next(), (Bytes{1, TypeByte(PacketType::kUseTcpPositions), 0, 0, 0}));

  // The first blocks of the host and of the other guest (relayed) let the
  // guest into the session.
  host.Send({0, 0, 0, 0, 0});
  EXPECT_FALSE(join_.enteredGame);
  host.Send({2, 3, 0, 0, 0, 0, 0});
  ASSERT_TRUE(RunUntil([&] { return join_.enteredGame; }));
  EXPECT_EQ(gConnectedToHost, 1);
  EXPECT_EQ(gGuestConnecting, 0);
  // The session's provider names the host and says goodbye to it.
  EXPECT_STREQ(ProgramSessionNetwork().JoinedHostName(), "Test Host");
  ProgramSessionNetwork().GuestLeave();
  Bytes bye;
  do bye = host.Next();
  while (!bye.empty() && bye[0] != kMsgImmediate);
  EXPECT_EQ(bye, (Bytes{kMsgImmediate, TypeByte(PacketType::kBye), 0, 0, 0}));
  // No password reached any line or box.
  for (const auto* lines : {&reports_.messages, &reports_.boxes, &reports_.failures})
    for (const std::string& line : *lines) {
      EXPECT_EQ(line.find("secret"), std::string::npos) << line;
      EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    }
}

// Messages of the host that end or turn back the join, each in the state it
// comes in.
TEST_F(GuestJoinTest, HostMessagesThatEndOrTurnBackTheJoin) {
  struct Case {
    const char* name;
    int32_t state;
    Bytes message;
    const char* box;   // the box raised ("" none)
    bool close;        // the join is ended
    const char* line;  // a message line ("" none)
  };
  Bytes reason(32, 0);
  PutText(reason, 0, "Host is full");
  Bytes privateHost(4, 0);
  privateHost[0] = 1;
  Bytes foreignChunk(196, 0);
  foreignChunk[0] = 1;
  foreignChunk[1] = 1;
  const Case cases[] = {
      {"refusal text", 11, reason, "Host is full", false, ""},
      {"password wanted", 11, privateHost, "Private host requires password", false, ""},
      {"challenge out of place", 20, privateHost, "", false, "Unexpected request"},
      {"49 guests", 23, ConnectionResult(49, "Westmoor"), "Number of guests out of bounds", true, ""},
      {"47 guests leave no own place", 23, ConnectionResult(47, "Westmoor"), "Number of guests out of bounds", true,
       ""},
      {"another track", 23, ConnectionResult(1, "Ashvale"), "Unexpected track change", true, ""},
      {"result out of place", 11, ConnectionResult(1, "Westmoor"), "", false, "Unexpected guest packet"},
      {"UDP test out of place", 20, Bytes(16, 0), "Unexpected guest packet", true, ""},
      {"track info out of place", 20, TrackInfo("Westmoor", 0, nullptr), "", false, "Unexpected track packet"},
      {"admission out of place", 11, Bytes{0, 0}, "", false, "Unexpected OK packet"},
      {"unknown length", 11, Bytes(7, 0), "Unexpected size packet", true, ""},
      {"skin chunk of another list", 16, foreignChunk, "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports_.boxes.clear();
    reports_.messages.clear();
    OpenGuestJoin(join_, nullptr, nullptr, nullptr, nullptr, kJoinChosen, now_);
    join_.state = c.state;
    GuestHandleJoinPacket(0, static_cast<int32_t>(c.message.size()), c.message.data());
    EXPECT_EQ(std::string(join_.boxRaised ? join_.boxText : ""), c.box);
    EXPECT_EQ(join_.closeRequested, c.close);
    if (c.line[0]) {
      EXPECT_TRUE(Contains(reports_.messages, c.line));
    }
    if (!c.box[0]) {
      EXPECT_EQ(join_.state, c.state);
    }
  }
  // A skin list of another list changes nothing; the host's last chunk with
  // no entries goes straight to the welcome pause.
  EXPECT_EQ(join_.skinCount, 0);
  Bytes emptyLast(196, 0);
  emptyLast[1] = 1;
  GuestHandleJoinPacket(0, 196, emptyLast.data());
  EXPECT_EQ(join_.state, 19);
}

TEST_F(GuestJoinTest, ARefusalDuringTheTrackWaitReturnsToTheForm) {
  ScriptedHost host;
  OpenByAddress(host.Port());
  ASSERT_TRUE(RunUntil([&] { return join_.state == 11; }));
  ASSERT_TRUE(host.Accept());
  Bytes reason(32, 0);
  PutText(reason, 0, "Host refused connection");
  host.Send(reason);
  ASSERT_TRUE(RunUntil([&] { return join_.state == 0; }));
  EXPECT_TRUE(Contains(reports_.boxes, "Host refused connection"));
  EXPECT_FALSE(join_.closeRequested);
  EXPECT_EQ(gNetInitialised, 0);
}

// A host without a skin list sends the guest to the welcome pause at once;
// a track the program does not have is never looked for.
TEST_F(GuestJoinTest, TrackInfoChoosesTheNextStage) {
  {
    ScriptedHost host;
    ConnectAndSendTrackInfo(host, TrackInfo("Westmoor", 0, nullptr));
    EXPECT_EQ(join_.state, 19);
    Frame();
    EXPECT_EQ(join_.state, 20);  // no welcome text: no pause
  }
  NetShutdown();
  {
    ScriptedHost host;
    ConnectAndSendTrackInfo(host, TrackInfo("..\\..\\etc", 1, nullptr));
    EXPECT_EQ(join_.state, 14);
    Frame();
    Frame();
    EXPECT_TRUE(join_.closeRequested);
    EXPECT_STREQ(join_.boxText, "Could not load track");
    EXPECT_EQ(gTrackWorld, &world_);
  }
}

TEST_F(GuestJoinTest, TheWaitsRunOutOrRepeat) {
  ScriptedHost host;
  ConnectAndSendTrackInfo(host, TrackInfo("Westmoor", 1, nullptr));
  ASSERT_EQ(join_.state, 16);
  ASSERT_EQ(host.Next(), (Bytes{1, 0, 0, 0}));

  // Queued: the join is repeated every 3000 ms and each repeat starts the
  // 8000 ms wait again.
  join_.state = 20;
  join_.stateTime = join_.lastJoinSend = now_;
  host.Send({0, 2});
  ASSERT_TRUE(RunUntil([&] { return join_.queuePosition == 2; }));
  EXPECT_STREQ(join_.text, "Queue position : 2");
  for (int i = 0; i < 4; ++i) {
    Frame(kJoinRepeatMs);
    const Bytes repeat = host.NextNotAlive();
    ASSERT_EQ(repeat.size(), 20u) << i;
    EXPECT_EQ(repeat[5], kHandshakeJoin);
  }
  EXPECT_EQ(join_.state, 20);
  EXPECT_FALSE(join_.boxRaised);

  // Admitted after a queue: the lost probe is sent again every 250 ms until
  // the UDP test comes; 8000 ms without guest info end the join.
  host.Send({0, 0});
  ASSERT_TRUE(RunUntil([&] { return join_.state == 23; }));
  plat::NetAddress from;
  ASSERT_EQ(host.Datagram(&from).size(), 4u);
  Frame(249);
  EXPECT_EQ(host.DatagramsWaiting(), 0);
  Frame(1);
  ASSERT_EQ(host.Datagram(&from).size(), 4u);
  Frame(kJoinWaitMs - 250);
  EXPECT_FALSE(join_.closeRequested);
  Frame(1);
  EXPECT_TRUE(join_.closeRequested);
  EXPECT_STREQ(join_.boxText, "Did not receive guest info");
}

// The host's welcome text: 9 lines at most, each of at most 64 characters,
// and a pause of 4000 ms only when the text came.
TEST_F(GuestJoinTest, TheWelcomeTextKeepsNineLinesOf64) {
  std::string many;
  for (int i = 1; i <= 12; ++i) {
    many += 'L';
    many += std::to_string(i);
    many += '\n';
  }
  const std::string longLine = std::string(40, 'a') + " " + std::string(40, 'b');
  struct Case {
    std::string text;
    int lines;
    std::string first, last;
    uint32_t pause;
  };
  const Case cases[] = {
      {many, 9, "L1", "L9", kJoinWelcomePauseMs},
      {longLine, 2, std::string(40, 'a') + " ", std::string(40, 'b'), kJoinWelcomePauseMs},  // wrapped at the blank
      {std::string(199, 'w'), 4, std::string(64, 'w'), std::string(7, 'w'), kJoinWelcomePauseMs},
      {"", 0, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OpenGuestJoin(join_, nullptr, nullptr, nullptr, nullptr, kJoinChosen, now_);
    join_.state = 11;
    Bytes info = TrackInfo("Westmoor", 0, "");
    std::memcpy(info.data() + 44, c.text.data(), std::min<size_t>(c.text.size(), 200));
    info[243] = 'Z';  // the last byte is never text
    GuestHandleJoinPacket(0, 244, info.data());
    EXPECT_EQ(join_.welcome.CountLines(), c.lines);
    EXPECT_EQ(join_.hasWelcome, c.lines > 0);
    if (c.lines > 0) {
      EXPECT_EQ(std::string(join_.welcome.lines[0]), c.first);
      EXPECT_EQ(std::string(join_.welcome.lines[c.lines - 1]), c.last);
    }
    EXPECT_EQ(join_.state, 19);
    EXPECT_EQ(join_.welcomeEnd, now_ + c.pause);
  }
}

// Each wait of the join, on a stream the host keeps silent: its text once
// the wait is over by a millisecond, back to the form or the join ended.
TEST_F(GuestJoinTest, EveryWaitEndsWithItsText) {
  struct Case {
    int32_t state;
    uint32_t wait;
    const char* box;
    bool close;
  };
  const Case cases[] = {
      {11, kJoinWaitMs, "Did not receive track info", false},
      {16, kJoinWaitMs, "Did not receive skin info", true},
      {20, kJoinWaitMs, "Did not receive OK", false},
      {23, kJoinWaitMs, "Did not receive guest info", true},
      {27, kJoinWaitMs, "Did not receive driver info", true},
      {28, kJoinFirstBlocksMs, "Did not receive messages from all guests", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    ScriptedHost host;
    ConnectAndSendTrackInfo(host, TrackInfo("Westmoor", 0, nullptr));
    ResetMultiplayerSession(2, 1);
    join_.state = c.state;
    join_.stateTime = join_.lastJoinSend = join_.lastUdpSend = now_;
    join_.udpTestReceived = true;
    join_.boxRaised = false;
    Frame(c.wait);
    EXPECT_EQ(join_.state, c.state);
    EXPECT_FALSE(join_.boxRaised);
    Frame(1);
    EXPECT_STREQ(join_.boxText, c.box);
    EXPECT_EQ(join_.closeRequested, c.close);
    if (!c.close) {
      EXPECT_EQ(join_.state, 0);
    }
    NetShutdown();
  }
}

// A reconnect presses connect 2000 ms after the screen opened, at most twice
// in a row; a box turns it into a plain join.
TEST_F(GuestJoinTest, AReconnectConnectsAfterTwoSecondsAtMostTwice) {
  std::snprintf(gJoinParams.typedAddress, sizeof gJoinParams.typedAddress, "127.0.0.1");
  std::snprintf(gJoinParams.typedPort, sizeof gJoinParams.typedPort, "1");
  gJoinParams.joinByName = 0;
  EXPECT_TRUE(RequestJoinReconnect());
  EXPECT_TRUE(RequestJoinReconnect());
  EXPECT_FALSE(RequestJoinReconnect());
  EXPECT_EQ(gReconnectCounter, 2);
  OpenGuestJoin(join_, nullptr, nullptr, nullptr, nullptr, kJoinReconnect, now_);
  EXPECT_STREQ(JoinTitle(join_), "Reconnecting...");
  Frame(kJoinReconnectDelayMs - 1);
  EXPECT_EQ(join_.state, 0);
  Frame(1);
  EXPECT_EQ(join_.state, 8);

  OpenGuestJoin(join_, nullptr, nullptr, nullptr, nullptr, kJoinReconnect, now_);
  join_.boxRaised = true;
  Frame(kJoinReconnectDelayMs);
  EXPECT_EQ(join_.mode, kJoinChosen);
  join_.boxRaised = false;
  Frame(kJoinReconnectDelayMs);
  EXPECT_EQ(join_.state, 0);
}

// A host by name and the user search need the master server: both answer
// that it cannot be reached and return to the form.
TEST_F(GuestJoinTest, JoinsThroughTheMasterServerAnswerAtOnce) {
  for (const int32_t mode : {kJoinChosen, kJoinUserSearch}) {
    SCOPED_TRACE(mode);
    std::snprintf(gJoinParams.typedHostName, sizeof gJoinParams.typedHostName, "^1Far ^7Host");
    gJoinParams.joinByName = 1;
    OpenGuestJoin(join_, nullptr, nullptr, nullptr, nullptr, mode, now_);
    if (mode == kJoinChosen) {
      EXPECT_STREQ(gJoinParams.hostName, "Far Host");
      StartJoin(join_);
      EXPECT_EQ(join_.state, 3);
    } else {
      EXPECT_EQ(join_.state, 1);
    }
    Frame();
    EXPECT_STREQ(join_.boxText, "Could not create master thread");
    EXPECT_EQ(join_.state, 0);
    EXPECT_EQ(gNetInitialised, 0);
  }
  // The user search closes once it is back at its form.
  Frame();
  EXPECT_TRUE(join_.closeScreen);
}

// The initial state's packets are held to the session the connection result
// announced.
TEST_F(GuestJoinTest, TheInitialStateIsCheckedBeforeItIsTaken) {
  CreateRaceState();
  ResetMultiplayerSession(3, 2);
  gConnectionCount = 0;
  struct Case {
    const char* name;
    std::vector<Bytes> packets;
    const char* box;
    const char* line;
    int32_t connections;
  };
  Bytes wear(56, 0);
  wear[0] = TypeByte(PacketType::kDamageState);
  wear[1] = 9;
  Bytes block(132, 0);
  block[0] = TypeByte(PacketType::kRaceStateResync);
  block[1] = 25;
  Bytes shortRecord = ConnectionRecord(0, "Hosty");
  shortRecord.pop_back();
  const Case cases[] = {
      {"the host first", {ConnectionRecord(4, "Guesty")}, "Number of guests out of bounds", "", 0},
      {"an id twice", {ConnectionRecord(0, "Hosty"), ConnectionRecord(0, "Again")}, "Number of guests out of bounds",
       "", 1},
      {"more connections than announced",
       {ConnectionRecord(0, "Hosty"), ConnectionRecord(3, "Guesty"), ConnectionRecord(4, "Extra")},
       "Number of guests out of bounds", "", 2},
      {"settings before the connections", {ConnectionRecord(0, "Hosty"), SessionSettings(5)},
       "Number of guests out of bounds", "", 1},
      {"settings with a taken id", {ConnectionRecord(0, "Hosty"), ConnectionRecord(3, "G"), SessionSettings(3)},
       "Number of guests out of bounds", "", 2},
      // (The table has no stream, so the pull that follows a driver fails.)
      {"a driver of a connection not in the session", {DriverRecord(2, 7, "Ghost")},
       "Error sending connection result", "Not found - Could not add player", 0},
      {"wear of no participant", {wear}, "", "Not found - Could not add wear", 0},
      {"race state past the slots", {block}, "UNEXPECTED PACKET (59)", "", 0},
      {"a stream type", {Bytes{10, 0, 0, 0}}, "UNEXPECTED PACKET (10)", "", 0},
      {"a record cut short", {shortRecord}, "UNEXPECTED PACKET (7)", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports_.messages.clear();
    gConnectionCount = 0;
    gRaceState.slotCount = 0;
    join_ = GuestJoin{};
    gGuestJoin = &join_;
    join_.state = 27;
    join_.ownConnectionIndex = 2;
    for (const Bytes& p : c.packets) GuestHandlePacket(0, static_cast<int32_t>(p.size()), p.data());
    EXPECT_EQ(std::string(join_.boxRaised ? join_.boxText : ""), c.box);
    EXPECT_EQ(join_.closeRequested, c.box[0] != 0);
    if (c.line[0]) {
      EXPECT_TRUE(Contains(reports_.messages, c.line));
    }
    EXPECT_EQ(gConnectionCount, c.connections);
    EXPECT_EQ(gRaceState.slotCount, 0);
    EXPECT_EQ(join_.state, 27);
  }
}

TEST_F(GuestJoinTest, TheSkinCheckLooksLocallyThenAtTheDownloadedFileByItsMinute) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  const std::string car = gCarCodes[0];
  ASSERT_TRUE(plat::MakeFolder("data"));
  ASSERT_TRUE(plat::MakeFolder("data\\skins_x"));
  ASSERT_TRUE(plat::MakeFolder("data\\skins_y"));
  ASSERT_TRUE(plat::WriteWholeFile("data\\skins_x\\" + car + "_OLD.dds", "x", 1));
  ASSERT_TRUE(plat::WriteWholeFile("data\\skins_y\\HEL_BLUE.dds", "x", 1));
  const uint32_t minute = static_cast<uint32_t>(plat::FileTimeMinutes("data\\skins_x\\" + car + "_OLD.dds"));
  struct Case {
    std::string name;
    uint32_t stamp;
    uint32_t startMinutes;
    int32_t helmetSetting;
    bool downloads;
    std::string chosen;
    int32_t quality;
    bool download;
  };
  const Case cases[] = {
      {car + "_OLD", minute, 0xFFFFFFFFu, -1, false, car + "_OLD", 2, false},      // current
      {car + "_OLD", minute + 1, 0xFFFFFFFFu, -1, true, car + "_OLD", 2, true},    // outdated: fetched again
      {car + "_OLD", minute + 1, 0xFFFFFFFFu, -1, false, car + "_OLD", 2, false},  // outdated: kept
      {car + "_OLD", minute + 1, minute, -1, true, car + "_OLD", 2, false},        // stamp held to the start
      {car + "_NEW", 0, 0xFFFFFFFFu, -1, false, car + "_DEFAULT", 1, false},       // missing
      {car + "_NEW", 0, 0xFFFFFFFFu, -1, true, car + "_NEW", 2, true},             // missing: fetched
      {"HEL_BLUE", 0, 0xFFFFFFFFu, 2, false, "HEL_BLUE", 3, false},                // helmet, second folder
      {"hel_BLUE", 0, 0xFFFFFFFFu, 2, false, "DEFAULT", 1, false},                 // no such prefix
      {car + "_..\\..\\x", 0, 0xFFFFFFFFu, -1, true, car + "_DEFAULT", 1, false},  // not a file name
      {"NOPREFIX", 0, 0xFFFFFFFFu, -1, true, "DEFAULT", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gConfig.helmetSkins = c.helmetSetting;
    JoinSkinEntry entry;
    entry.stamp = c.stamp;
    std::snprintf(entry.name, sizeof entry.name, "%s", c.name.c_str());
    const JoinSkinChoice choice = CheckJoinSkin(entry, c.downloads, c.startMinutes);
    EXPECT_EQ(choice.name, c.chosen);
    EXPECT_EQ(choice.quality, c.quality);
    EXPECT_EQ(choice.download, c.download);
  }
}

}  // namespace
