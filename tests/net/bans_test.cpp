// The ban lists: the file's bytes and its refusals, how long bans hold, the
// limits, user names without regard to case, and banning or kicking a guest.
#include "net/bans.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/texts.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "net/connections.h"
#include "net/netstate.h"
#include "support/recording_reports.h"
#include "support/test_support.h"

namespace {

using testsupport::FileImage;

// The fixture's clock and the one inside the ban-length test both start at this Unix second, so
// the stamps expected in the file can be worked out beforehand.
constexpr int64_t kStartUnix = 1700000000;
// The same moment as a FILETIME: 11644473600 seconds lie between 1601 and 1970 and a second has
// ten million ticks, giving 133444736000000000.
constexpr uint64_t kStartFileTime = (kStartUnix + 11644473600LL) * 10000000ull;
constexpr uint32_t kHourMs = 3600u * 1000u;
constexpr const char* kBansPath = "data/misc/bans.ban";

constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }

// Keeps ban announcements and file refusals apart; the tests compare them as whole lists, so an
// extra line fails too.
class SystemLines final : public testsupport::Installed<ReportProvider, NullReports> {
 public:
  void ShowMessageSystem(const char* text) override { system.emplace_back(text); }
  void ShowFailure(const char* text) override { failures.emplace_back(text); }
  std::vector<std::string> system, failures;
};

class Bans : public ::testing::Test {
 protected:
  // Runs once the members exist, so the relative paths fall inside the directory cwd_ was given.
  // The saved file must go as well as the list in memory, because the checks read the file too.
  void SetUp() override {
    ResetTexts();
    plat::MakeFolder("data");
    plat::MakeFolder("data\\misc");
    plat::RemoveFile(kBansPath);
    gBans = BanLists{};
  }
  void TearDown() override {
    gBans = BanLists{};
    // This loop is bounded by gClientCount, so it has to run before the count is set to zero.
    for (int32_t i = 0; i < gClientCount; ++i) gClients[i] = NetClient{};
    gClientCount = 0;
    for (GameConnection& g : gConnections) g = GameConnection{};
    std::memset(gConnectionNames, 0, sizeof gConnectionNames);
    gConnectionCount = 0;
    gMultiplayerOn = 0;
  }
  // A guest on client `client` at connection `connection`.
  void Guest(int32_t client, int32_t connection, uint32_t address, const char* user) {
    // Resets the record before filling it and raises both counts to cover the indexes used. The
    // tests put client n on connection n + 1, so mixing up the two indexes gives a wrong result.
    NetClient& c = gClients[client];
    c = NetClient{};
    c.connectionIndex = static_cast<uint8_t>(connection);
    c.tcpPeer.ip = address;
    std::snprintf(c.userName, sizeof c.userName, "%s", user);
    std::snprintf(gConnectionNames[connection], sizeof gConnectionNames[connection], "%s", user);
    if (client >= gClientCount) gClientCount = client + 1;
    if (connection >= gConnectionCount) gConnectionCount = connection + 1;
  }

  // The order of these members counts: cwd_ is built from dir_.path(), and destruction runs in
  // reverse, so dir_ outlives cwd_.
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
  plat::FakeClock clock_{1000, kStartUnix};
  SystemLines lines_;
};

// An address record takes 16 bytes: octets, a zero word and the stamp. A user record takes 40: 24
// of name, the stamp, the hours and a zero word. Each list follows its own count, and stamps go
// low half first.
TEST_F(Bans, TheFileHoldsBothListsByteForByteAndReadsBack) {
  AddIpBan(Ip(10, 1, 2, 3), 2);
  AddUserBan("Pilot", 1);
  AddUserBan("A name much longer than the field", 0);
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(kBansPath);
  // An address record has no hours field; its ban ends half a day after the stamp. Two days are
  // therefore stored as the start plus 36 hours.
  const uint64_t stamp = kStartFileTime + 2 * kFileTimeDay - kFileTimeHalfDay;
  FileImage want;
  want.Header("VTLBAN", 246).U32(1).U8(10).U8(1).U8(2).U8(3).U32(0);
  want.U32(static_cast<uint32_t>(stamp)).U32(static_cast<uint32_t>(stamp >> 32)).U32(2);
  want.Text("Pilot", 24).U32(static_cast<uint32_t>(kStartFileTime)).U32(static_cast<uint32_t>(kStartFileTime >> 32));
  want.U32(24).U32(0);
  // The 24-byte field keeps 23 characters and a NUL, so the name is cut after "than". Zero days
  // are stored as 12 hours.
  want.Text("A name much longer than", 24).U32(static_cast<uint32_t>(kStartFileTime));
  want.U32(static_cast<uint32_t>(kStartFileTime >> 32)).U32(12).U32(0);
  EXPECT_EQ(bytes, want.b);

  // Memory is emptied first, so what is found afterwards must have come from the file.
  gBans = BanLists{};
  LoadBans();
  ASSERT_EQ(gBans.ip.size(), 1u);
  EXPECT_EQ(gBans.ip[0].address, Ip(10, 1, 2, 3));
  EXPECT_EQ(gBans.ip[0].stamp, stamp);
  ASSERT_EQ(gBans.user.size(), 2u);
  EXPECT_STREQ(gBans.user[0].name, "Pilot");
  EXPECT_EQ(gBans.user[0].hours, 24u);
  EXPECT_STREQ(gBans.user[1].name, "A name much longer than");
  EXPECT_FALSE(plat::FileExists("data\\misc\\bans.ban.tmp"));
}

TEST_F(Bans, ABanHoldsItsDaysAndAZeroDayBanTwelveHours) {
  const struct {
    bool user;
    int32_t days;
    uint32_t hours;
  } cases[] = {{false, 0, 12}, {false, 2, 48}, {false, -5, 12}, {true, 0, 12}, {true, 1, 24}, {true, 3, 72}, {true, -5, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user ? "user " : "address ") + std::to_string(c.days) + " days");
    // Each case gets its own clock at the same start, so time advanced in one case does not carry
    // into the next.
    plat::FakeClock clock(1000, kStartUnix);
    gBans = BanLists{};
    plat::RemoveFile(kBansPath);
    if (c.user) AddUserBan("Pilot", c.days);
    else AddIpBan(Ip(192, 168, 1, 9), c.days);
    auto banned = [&] { return c.user ? IsBannedUser("Pilot") : IsBannedAddress(Ip(192, 168, 1, 9)); };
    // The end is inclusive: a two-day ban still holds at exactly 48 hours and is over one second
    // later.
    clock.Advance(c.hours * kHourMs);
    EXPECT_TRUE(banned());
    clock.Advance(1000);
    EXPECT_FALSE(banned());
  }
  // Lengths whose FILETIME (85401593 days) or hours (178956971 days) would
  // wrap round to a few hours hold all the same.
  AddIpBan(Ip(10, 0, 0, 1), 85401593);
  AddUserBan("Forever", 178956971);
  // 178956971 days are 4294967304 hours, 8 more than 2^32, and the address ban's ticks pass a
  // multiple of 2^64 by about 1.6 hours. After 13 hours either wrapped ban would have run out.
  clock_.Advance(13 * kHourMs);
  EXPECT_TRUE(IsBannedAddress(Ip(10, 0, 0, 1)));
  EXPECT_TRUE(IsBannedUser("Forever"));
}

TEST_F(Bans, AFullListDropsItsOldestEntry) {
  for (uint32_t i = 0; i < 51; ++i) AddIpBan(Ip(10, 0, 0, i), 5);
  ASSERT_EQ(gBans.ip.size(), 50u);
  EXPECT_FALSE(IsBannedAddress(Ip(10, 0, 0, 0)));
  EXPECT_TRUE(IsBannedAddress(Ip(10, 0, 0, 1)));
  EXPECT_TRUE(IsBannedAddress(Ip(10, 0, 0, 50)));

  for (int i = 0; i < 401; ++i) AddUserBan(("user" + std::to_string(i)).c_str(), 5);
  ASSERT_EQ(gBans.user.size(), 400u);
  EXPECT_FALSE(IsBannedUser("user0"));
  EXPECT_TRUE(IsBannedUser("user1"));
  EXPECT_TRUE(IsBannedUser("user400"));
}

TEST_F(Bans, UserNamesMatchWithoutRegardToCase) {
  AddUserBan("Pilot", 1);
  AddUserBan("Other", 1);
  AddUserBan("PILOT", 2);
  EXPECT_TRUE(IsBannedUser("PILOT"));
  EXPECT_TRUE(IsBannedUser("pilot"));
  EXPECT_FALSE(IsBannedUser("Pilot2"));
  // One unban has to clear the name however it was spelled and although it was banned twice,
  // leaving just "Other".
  UnbanUser("pIlOt");
  EXPECT_FALSE(IsBannedUser("Pilot"));
  ASSERT_EQ(gBans.user.size(), 1u);
  EXPECT_STREQ(gBans.user[0].name, "Other");
  gBans = BanLists{};
  LoadBans();
  EXPECT_EQ(gBans.user.size(), 1u);  // the removal was saved
}

TEST_F(Bans, TheChecksReadWhatAnotherCopyWrote) {
  AddUserBan("Early", 1);
  // The file is replaced behind the list in memory, which still holds "Early". The new record
  // starts now and lasts 24 hours, so only a check that reads the file again finds it.
  FileImage()
      .Header("VTLBAN", 246)
      .U32(0)
      .U32(1)
      .Text("Newcomer", 24)
      .U32(static_cast<uint32_t>(kStartFileTime))
      .U32(static_cast<uint32_t>(kStartFileTime >> 32))
      .U32(24)
      .U32(0)
      .Write(kBansPath);
  EXPECT_TRUE(IsBannedUser("newcomer"));
  EXPECT_FALSE(IsBannedUser("Early"));
}

TEST_F(Bans, ABadFileIsRefusedByNameAndEmptiesTheLists) {
  auto userRecords = [](FileImage& f, int n) {
    for (int i = 0; i < n; ++i) {
      f.Text("u" + std::to_string(i), 24).U32(static_cast<uint32_t>(kStartFileTime));
      f.U32(static_cast<uint32_t>(kStartFileTime >> 32)).U32(24).U32(0);
    }
  };
  // Each image has one fault: 51 addresses, all present, against a limit of 50; a user count of -1
  // when read as signed; three users promised and two given; two addresses promised and 16 bytes,
  // one record, given.
  FileImage tooManyIps, negativeUsers, shortOfRecords, shortOfIps;
  tooManyIps.Header("VTLBAN", 246).U32(51).Fill(0, 51 * 16).U32(0);
  negativeUsers.Header("VTLBAN", 246).U32(0).U32(0xFFFFFFFFu);
  shortOfRecords.Header("VTLBAN", 246).U32(0).U32(3);
  userRecords(shortOfRecords, 2);
  shortOfIps.Header("VTLBAN", 246).U32(2).Fill(0, 16);
  for (const FileImage* bad : {&tooManyIps, &negativeUsers, &shortOfRecords, &shortOfIps}) {
    // Adding a ban saves the file, so the bad image has to be written after it. Clearing the
    // failures in between leaves just the refusal from LoadBans to compare.
    AddIpBan(Ip(10, 9, 9, 9), 1);
    AddUserBan("Kept", 1);
    lines_.failures.clear();
    bad->Write(kBansPath);
    LoadBans();
    EXPECT_TRUE(gBans.ip.empty());
    EXPECT_TRUE(gBans.user.empty());
    EXPECT_EQ(lines_.failures, (std::vector<std::string>{"File is corrupted : data\\misc\\bans.ban"}));
  }

  // A later version or a missing file leaves the lists as they are.
  AddUserBan("Kept", 1);
  // Both counts in this file are zero, so the list would come out empty if the file were read.
  FileImage().Header("VTLBAN", 247).U32(0).U32(0).Write(kBansPath);
  LoadBans();
  EXPECT_EQ(gBans.user.size(), 1u);
  plat::RemoveFile(kBansPath);
  LoadBans();
  EXPECT_EQ(gBans.user.size(), 1u);

  // More than 400 user bans: the first 400 are read.
  FileImage many;
  // Unlike too many addresses, which refuse the file, surplus users are cut off: u0 to u399 stay.
  many.Header("VTLBAN", 246).U32(0).U32(450);
  userRecords(many, 450);
  many.Write(kBansPath);
  LoadBans();
  ASSERT_EQ(gBans.user.size(), 400u);
  EXPECT_STREQ(gBans.user[399].name, "u399");
}

TEST_F(Bans, ABanOrKickMarksTheFirstMatchingGuestFromTheClientGiven) {
  Guest(0, 1, Ip(10, 0, 0, 5), "alpha");
  Guest(1, 2, Ip(10, 0, 0, 6), "beta");
  Guest(2, 3, Ip(10, 0, 0, 6), "gamma");

  EXPECT_EQ(BanOrKickAddress(Ip(10, 0, 0, 6), false, 0, 0), 1);
  EXPECT_EQ(gConnections[2].state, kLeaveKicked);
  EXPECT_TRUE(gBans.ip.empty());
  EXPECT_TRUE(lines_.system.empty());

  // Clients 1 and 2 share this address; starting from client 2 passes over the one already kicked.
  // The value returned is the client's index, while the state is set on its connection.
  EXPECT_EQ(BanOrKickAddress(Ip(10, 0, 0, 6), true, 0, 2), 2);
  EXPECT_EQ(gConnections[3].state, kLeaveBanned);
  EXPECT_TRUE(IsBannedAddress(Ip(10, 0, 0, 6)));
  EXPECT_EQ(lines_.system, (std::vector<std::string>{"12 hour ban imposed on IP address"}));

  gConnections[1].state = 0;
  EXPECT_EQ(BanOrKickAddress(Ip(10, 0, 0, 5), false, 0, -1), -1);
  EXPECT_EQ(BanOrKickAddress(Ip(10, 0, 0, 5), false, 0, 1), -1);  // the guest lies before the client given
  EXPECT_EQ(BanOrKickAddress(Ip(10, 0, 0, 5), false, 0, 7), -1);
  EXPECT_EQ(gConnections[1].state, 0);
}

TEST_F(Bans, AUserBanOnAnUnlistedHostAlsoBansTheAddress) {
  const struct {
    int32_t days;
    const char* line;
  } cases[] = {{0, "12 hour ban imposed on user name"}, {1, "User is banned for 1 day"}, {5, "User is banned for 5 days"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    // Run by hand to give each case empty lists, no file and fresh guests. Neither call touches
    // lines_, hence the separate clear.
    TearDown();
    SetUp();
    lines_.system.clear();
    Guest(0, 1, Ip(10, 0, 0, 5), "alpha");
    Guest(1, 2, Ip(10, 0, 0, 6), "Beta");
    EXPECT_EQ(BanOrKickUser("BETA", true, c.days, 0), 1);
    EXPECT_EQ(gConnections[2].state, kLeaveBanned);
    EXPECT_EQ(gConnections[1].state, 0);
    EXPECT_EQ(lines_.system, (std::vector<std::string>{c.line}));
    EXPECT_TRUE(IsBannedUser("beta"));
    ASSERT_EQ(gBans.ip.size(), 1u);
    EXPECT_EQ(gBans.ip[0].address, Ip(10, 0, 0, 6));
    // Adding the half day back gives the end of the ban: 12 hours after the start for zero days,
    // 120 hours for five.
    EXPECT_EQ(gBans.ip[0].stamp + kFileTimeHalfDay,
              kStartFileTime + (c.days == 0 ? kFileTimeHalfDay : c.days * kFileTimeDay));
  }
  // A kick bans nothing.
  gConnections[1].state = 0;
  // The guests of the last round are still connected. The three days are passed to show that a
  // kick ignores the length.
  EXPECT_EQ(BanOrKickUser("alpha", false, 3, 0), 0);
  EXPECT_EQ(gConnections[1].state, kLeaveKicked);
  EXPECT_FALSE(IsBannedUser("alpha"));
  EXPECT_FALSE(IsBannedAddress(Ip(10, 0, 0, 5)));
}

TEST_F(Bans, AListedHostReportsTheUserToTheMasterInsteadOfBanningTheAddress) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // One end of the socket pair plays the master link, so whatever is sent to it can be read from
  // the other end.
  gMasterLink.socket = fds[0];
  gMasterLink.active = 1;
  gMultiplayerOn = 1;
  Guest(0, 1, Ip(10, 0, 0, 5), "alpha");
  gConnections[1].masterId = 0x01020304;
  EXPECT_EQ(BanOrKickUser("Alpha", true, 2, 0), 0);
  EXPECT_TRUE(gBans.ip.empty());
  uint8_t got[32] = {};
  // MSG_DONTWAIT makes the test fail instead of hanging when nothing was sent. The first byte, 9,
  // equals the number of bytes after it, and the last four are masterId, low byte first.
  EXPECT_EQ(::recv(fds[1], got, sizeof got, MSG_DONTWAIT), 10);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 10), (std::vector<uint8_t>{9, 'K', 'T', 'P', 0, 3, 4, 3, 2, 1}));
  // TearDown does not touch gMasterLink, so it is reset here before later tests run.
  ResetMasterLinkRecord();
  ::close(fds[1]);
}

}  // namespace
