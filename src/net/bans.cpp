/*
 * Keeps the host's bans in gBans and in a file, and marks the connections of banned or kicked
 * guests. A change by name or through BanOrKickAddress reads the file, alters the lists in memory
 * and writes both back whole; without the read first, the save would overwrite entries that
 * another copy of the program had added. ExpireBans runs before each lookup and each addition. The
 * BanOrKick functions join these steps and then set a leave reason on one connection, which is all
 * they do to the guest.
 */
#include "net/bans.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/datafile.h"
#include "base/report.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "base/textutil.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "net/connections.h"
#include "net/netstate.h"
#include "services/session.h"

BanLists gBans;

namespace {

constexpr int64_t kUnixTo1601Seconds = 11644473600LL;
constexpr uint64_t kFileTimeSecond = 10000000ull;
constexpr uint32_t kMasterBannedUser = 3;

// Days from 0 to a length whose FILETIME arithmetic cannot overflow (the
// callers give at most 999).
constexpr int32_t kLongestBanDays = 1000000;
// A negative count would turn into a huge unsigned number if cast directly; it is raised to 0
// first and so ends up as a ban of 12 hours.
uint32_t ClampedDays(int32_t days) { return static_cast<uint32_t>(std::clamp(days, 0, kLongestBanDays)); }

// A ban's length: d days, or 12 hours for 0 days.
uint64_t BanLength(uint32_t days) { return days == 0 ? kFileTimeHalfDay : days * kFileTimeDay; }

// A ban of a day or more has its stamp in the future, so the first comparison must stand before
// the unsigned subtraction, which would otherwise wrap and drop the ban at once.
bool IpBanExpired(const IpBan& b, uint64_t now) { return now > b.stamp && now - b.stamp > kFileTimeHalfDay; }

bool UserBanExpired(const UserBan& b, uint64_t now) {
  if (now <= b.imposed) return false;
  constexpr uint64_t kLongest = UINT64_MAX / kFileTimeHour;
  // The hours can come from the file and be as large as 32 bits allow. Past this limit the product
  // would wrap, so such a ban never expires.
  if (b.hours > kLongest) return false;
  return now - b.imposed > b.hours * kFileTimeHour;
}

// The first 23 characters of both names, without regard to case.
bool SameUserName(const char* a, const char* b) { return strncasecmp(a, b, kBanNameSize - 1) == 0; }

void CorruptFile() {
  gBans.ip.clear();
  gBans.user.clear();
  ReportReadFailure(CorruptFileText(), kBansFileName, nullptr, true);
}

// The first client from `from` on that `matches`, with a connection past the
// host's own; its connection gets the leave reason.
template <typename Match>
int32_t MarkFirstClient(int32_t from, bool ban, Match matches) {
  const int32_t count = LockedClientCount();
  if (from < 0) return -1;
  for (int32_t i = from; i < count; ++i) {
    const int32_t c = gClients[i].connectionIndex;
    // The range test stands before the use of c as an index into gConnections; a client without a
    // usable connection is passed over and the search goes on.
    if (c < 1 || c >= kMaxConnections || !matches(gClients[i])) continue;
    gConnections[c].state = ban ? kLeaveBanned : kLeaveKicked;
    return i;
  }
  return -1;
}

bool ClientHasUser(const NetClient& client, const char* name) {
  // Cutting the name to the field size first means the compare sees the same 23 characters that a
  // stored ban keeps.
  char own[kBanNameSize];
  CopyToField(own, client.userName, kBanNameSize);
  return SameUserName(own, name);
}

// The master server hears of a banned user through the connection that has
// that user name (the last one when several match) and its master id.
void ReportBannedUserToMaster(const char* name) {
  if (!CanSendToMaster()) return;
  int32_t found = -1;
  for (int32_t c = 0; c < gConnectionCount && c < kMaxConnections; ++c)
    if (SameUserName(ConnectionName(c), name)) found = c;
  if (found < 0 || gConnections[found].masterId == 0) return;
  const uint32_t id = gConnections[found].masterId;
  // The id goes out low byte first: 0x01020304 follows the five leading bytes as 04 03 02 01.
  const uint8_t message[9] = {'K', 'T', 'P', 0, kMasterBannedUser, static_cast<uint8_t>(id),
                              static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
                              static_cast<uint8_t>(id >> 24)};
  SendFramedTcp(gMasterLink, message, sizeof message);
}

void ShowUserBanMessage(uint32_t days) {
  if (days == 0) return Reports().ShowMessageSystem(Tx(TX_3a_banun12h));
  if (days == 1) return Reports().ShowMessageSystem(Tx(TX_3b_banusr1d));
  char line[96];
  const std::string count = std::to_string(days);
  FormatTranslated(line, sizeof line, Tx(TX_3b_banusrxd), {count.c_str()});
  Reports().ShowMessageSystem(line);
}

}  // namespace

uint64_t BanClockNow() {
  const int64_t seconds = plat::UnixTimeSeconds() + kUnixTo1601Seconds;
  // Times are whole seconds, and a clock before 1601 gives 0 instead of wrapping to a huge
  // unsigned value.
  return seconds < 0 ? 0 : static_cast<uint64_t>(seconds) * kFileTimeSecond;
}

void LoadBans() {
  DataFile f;
  int32_t version = 0;
  f.OpenRead(nullptr, kBansFileName, "VTLBAN", version, kBansFileVersion, false);
  if (!f.IsOpen()) return;
  const uint32_t ipCount = f.ReadU32();
  // The count is checked before it sizes the vector: at most 50 entries, with 16 bytes for each
  // still in the file.
  if (ipCount > static_cast<uint32_t>(kMaxIpBans) || !f.HasBytes(ipCount, 16)) return CorruptFile();
  std::vector<IpBan> ip(ipCount);
  for (IpBan& b : ip) {
    uint8_t a[4];
    f.ReadBlock(a, 4);
    b.address = static_cast<uint32_t>(a[0]) << 24 | static_cast<uint32_t>(a[1]) << 16 |
                static_cast<uint32_t>(a[2]) << 8 | a[3];
    f.ReadU32();  // reserved
    const uint64_t low = f.ReadU32();
    b.stamp = low | static_cast<uint64_t>(f.ReadU32()) << 32;
  }
  const int32_t userCount = static_cast<int32_t>(f.ReadU32());
  // A count of 450 reads the first 400 entries. A negative count stays negative here, so the next
  // line tests userCount before taken is used as a size.
  const int32_t taken = std::min(userCount, kMaxUserBans);
  if (userCount < 0 || !f.HasBytes(static_cast<uint64_t>(taken), 40)) return CorruptFile();
  std::vector<UserBan> user(static_cast<size_t>(taken));
  for (UserBan& b : user) {
    f.ReadString(b.name, kBanNameSize);
    const uint64_t low = f.ReadU32();
    b.imposed = low | static_cast<uint64_t>(f.ReadU32()) << 32;
    b.hours = f.ReadU32();
    f.ReadU32();  // reserved
  }
  f.Close();
  // Both lists were built aside and replace the old ones together, after the last count check has
  // passed.
  gBans.ip = std::move(ip);
  gBans.user = std::move(user);
  ExpireBans();
}

bool SaveBans() {
  DataFile f;
  f.OpenWrite(nullptr, kBansFileName, "VTLBAN", kBansFileVersion);
  if (!f.IsOpen()) return false;
  f.WriteU32(static_cast<uint32_t>(gBans.ip.size()));
  for (const IpBan& b : gBans.ip) {
    const uint8_t a[4] = {static_cast<uint8_t>(b.address >> 24), static_cast<uint8_t>(b.address >> 16),
                          static_cast<uint8_t>(b.address >> 8), static_cast<uint8_t>(b.address)};
    f.WriteBytes(a, 4);
    f.WriteU32(0);
    f.WriteU32(static_cast<uint32_t>(b.stamp));
    f.WriteU32(static_cast<uint32_t>(b.stamp >> 32));
  }
  f.WriteU32(static_cast<uint32_t>(gBans.user.size()));
  for (const UserBan& b : gBans.user) {
    f.WriteString(b.name, kBanNameSize);
    f.WriteU32(static_cast<uint32_t>(b.imposed));
    f.WriteU32(static_cast<uint32_t>(b.imposed >> 32));
    f.WriteU32(b.hours);
    f.WriteU32(0);
  }
  return f.Close();
}

void ExpireBans() {
  const uint64_t now = BanClockNow();
  std::erase_if(gBans.ip, [now](const IpBan& b) { return IpBanExpired(b, now); });
  std::erase_if(gBans.user, [now](const UserBan& b) { return UserBanExpired(b, now); });
}

void AddIpBan(uint32_t address, int32_t days) {
  ExpireBans();
  // Additions go to the end, so the first entry is the oldest. As expired entries are already
  // gone, a ban still in force is pushed out only when 50 of them are held.
  if (gBans.ip.size() >= static_cast<size_t>(kMaxIpBans)) gBans.ip.erase(gBans.ip.begin());
  // For 3 days the stamp lies 72 - 12 = 60 hours ahead, and the 12 hours that IpBanExpired allows
  // after it make 72 again. For 0 days the stamp is the present time.
  gBans.ip.push_back({address, BanClockNow() + BanLength(ClampedDays(days)) - kFileTimeHalfDay});
  SaveBans();
}

void AddUserBan(const char* name, int32_t days) {
  ExpireBans();
  if (gBans.user.size() >= static_cast<size_t>(kMaxUserBans)) gBans.user.erase(gBans.user.begin());
  UserBan b;
  CopyToField(b.name, name ? name : "", kBanNameSize);
  b.imposed = BanClockNow();
  const uint32_t d = ClampedDays(days);
  // The longest ban, 1000000 days, makes 24000000 hours, well inside the 32-bit field and below
  // the limit in UserBanExpired.
  b.hours = d == 0 ? 12u : d * 24u;
  gBans.user.push_back(b);
  SaveBans();
}

bool IsBannedAddress(uint32_t address) {
  // Looks at the lists in memory without reading the file. An address may be listed twice, and
  // then it stays banned until the later entry expires.
  ExpireBans();
  return std::any_of(gBans.ip.begin(), gBans.ip.end(), [address](const IpBan& b) { return b.address == address; });
}

bool IsBannedAddressText(const char* addressText) {
  if (!addressText) return false;
  unsigned a, b, c, d;
  char tail;
  // The %c matches only when something follows the fourth number, which makes the count 5. At most
  // three digits are read for a number, so 1000 fails in any place.
  if (std::sscanf(addressText, "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &tail) != 4) return false;
  if (a > 255 || b > 255 || c > 255 || d > 255) return false;
  return IsBannedAddress(a << 24 | b << 16 | c << 8 | d);
}

bool IsBannedUser(const char* name) {
  if (!name) return false;
  LoadBans();
  ExpireBans();
  return std::any_of(gBans.user.begin(), gBans.user.end(),
                     [name](const UserBan& b) { return SameUserName(b.name, name); });
}

void UnbanUser(const char* name) {
  if (!name) return;
  LoadBans();
  std::erase_if(gBans.user, [name](const UserBan& b) { return SameUserName(b.name, name); });
  SaveBans();
}

void RemoveIpBanAt(int32_t index) {
  // Only the list in memory changes. The file keeps the entry until SaveBans runs, and a
  // successful LoadBans before that brings it back.
  if (index >= 0 && static_cast<size_t>(index) < gBans.ip.size()) gBans.ip.erase(gBans.ip.begin() + index);
}

void RemoveUserBanAt(int32_t index) {
  if (index >= 0 && static_cast<size_t>(index) < gBans.user.size()) gBans.user.erase(gBans.user.begin() + index);
}

int32_t BanOrKickAddress(uint32_t address, bool ban, int32_t days, int32_t fromClient) {
  if (ban) {
    LoadBans();
    AddIpBan(address, days);
    if (ClampedDays(days) == 0) Reports().ShowMessageSystem(Tx(TX_3a_banip12h));
  }
  return MarkFirstClient(fromClient, ban, [address](const NetClient& c) { return c.tcpPeer.ip == address; });
}

int32_t BanOrKickUser(const char* name, bool ban, int32_t days, int32_t fromClient) {
  if (!name) return -1;
  if (ban) {
    LoadBans();
    AddUserBan(name, days);
    ShowUserBanMessage(ClampedDays(days));
    ReportBannedUserToMaster(name);
  }
  const int32_t marked = MarkFirstClient(fromClient, ban, [name](const NetClient& c) { return ClientHasUser(c, name); });
  // The address comes from the client just marked; when no client has the name there is no address
  // to take, and only the user ban stands.
  if (ban && marked >= 0 && !CanSendToMaster()) AddIpBan(gClients[marked].tcpPeer.ip, days);
  return marked;
}

bool CanSendToMaster() {
  return gMultiplayerOn && gIsHost && !gMprPlaying && gMasterLink.socket != plat::kNoSocket;
}
