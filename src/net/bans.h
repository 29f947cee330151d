// The host's ban lists: banned IPv4 addresses and banned user names, each
// entry with the time it was imposed and how long it holds, in memory and in
// "data\misc\bans.ban". Every change rewrites the file (through a temporary
// file renamed into place, so a crash never loses the list), and the checks
// that matter re-read it first, so that a ban made by the ban editor or
// another copy of the program takes effect. Expired entries are dropped
// whenever the lists are read or checked.
//
// Times are FILETIME values: 100 ns units since 1601, from the system's wall
// clock. A ban of d days holds d days; a ban of 0 days holds 12 hours.
//
// File (DataFile, magic "VTLBAN", version 246 high byte first, then
// little-endian fields):
//   u32 n               IP bans, 0..50
//   16 x n              u8[4] address as dotted (a, b, c, d), u32 reserved (0),
//                       u64 stamp = imposed + the ban's length - 12 hours
//                       (the entry expires 12 hours after its stamp)
//   u32 m               user bans; more than 400 are read as 400
//   40 x m              char[24] name (NUL padded), u64 imposed, u32 hours,
//                       u32 reserved (0)
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int kMaxIpBans = 50;
inline constexpr int kMaxUserBans = 400;
inline constexpr int kBanNameSize = 24;
inline constexpr int32_t kBansFileVersion = 246;
inline constexpr const char* kBansFileName = "data\\misc\\bans.ban";

// FILETIME units.
inline constexpr uint64_t kFileTimeHour = 36000000000ull;
inline constexpr uint64_t kFileTimeDay = 24 * kFileTimeHour;
inline constexpr uint64_t kFileTimeHalfDay = 12 * kFileTimeHour;

// Leave reasons a ban or a kick gives the guest's connection.
inline constexpr uint8_t kLeaveKicked = 3;
inline constexpr uint8_t kLeaveBanned = 4;

struct IpBan {
  uint32_t address = 0;  // host order, as plat::NetAddress holds it
  uint64_t stamp = 0;
};

struct UserBan {
  char name[kBanNameSize] = {};  // always NUL-terminated
  uint64_t imposed = 0;
  uint32_t hours = 0;
};

struct BanLists {
  std::vector<IpBan> ip;      // oldest first
  std::vector<UserBan> user;  // oldest first
};
extern BanLists gBans;

// The wall clock as FILETIME.
uint64_t BanClockNow();

// Reads the file. A missing or unreadable file leaves the lists as they are;
// an IP count outside 0..50, a negative user count or a count of more
// records than the file holds shows "File is corrupted :" with the file name
// and empties both lists. After a good read the expired entries go.
void LoadBans();
// Writes both lists; false when the file could not be written (not shown).
bool SaveBans();
// Drops the expired entries of both lists, keeping the order of the rest.
void ExpireBans();

// Expire, drop the oldest when the list is full, append, save. Negative days
// count as 0, more than a million as a million. A user name is cut to 23
// characters.
void AddIpBan(uint32_t address, int32_t days);
void AddUserBan(const char* name, int32_t days);

// Expire, then whether the address is listed. The text form takes a dotted
// address; any other text is not banned.
bool IsBannedAddress(uint32_t address);
bool IsBannedAddressText(const char* addressText);
// Re-reads the file, expires, then whether a user ban has the name (compared
// without regard to case; the name's first 23 characters count).
bool IsBannedUser(const char* name);
// Re-reads the file, removes every user ban of the name (without regard to
// case), saves.
void UnbanUser(const char* name);

// The ban editor's removals: one entry out, the rest moved down; an index
// outside the list does nothing.
void RemoveIpBanAt(int32_t index);
void RemoveUserBanAt(int32_t index);

// With ban: the file re-read, the address banned for `days` (0 days shows
// the system message "12 hour ban imposed on IP address"). Then, from client
// index fromClient on (-1 or past the count: none), the first client whose
// TCP peer has that address gets its connection marked with leave reason 4
// (ban) or 3 (kick). The client index marked, or -1; removing the guest is
// the session step's work.
int32_t BanOrKickAddress(uint32_t address, bool ban, int32_t days, int32_t fromClient);
// The same by user name (compared without regard to case): with ban the user
// ban is added with its message ("12 hour ban imposed on user name", "User is
// banned for 1 day", "User is banned for %d days") and reported to the
// master server when the host is listed there. On a host that is not listed
// user names are chosen by the guests themselves, so the ban also bans the
// address of the client found, for the same days.
int32_t BanOrKickUser(const char* name, bool ban, int32_t days, int32_t fromClient);

// The host is listed at the master server: multiplayer on, this copy the
// host, no multiplayer replay playing and the master link open.
bool CanSendToMaster();
