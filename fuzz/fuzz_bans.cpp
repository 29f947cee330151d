// The reader of the bans file over arbitrary bytes, on a clock that stands
// still: the lists keep their limits and their names end inside their
// fields, what was read writes back and reads again the same, and the checks
// and adders work on whatever was read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/bans.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "scratch_folder.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckLists() {
  Check(gBans.ip.size() <= static_cast<size_t>(kMaxIpBans));
  Check(gBans.user.size() <= static_cast<size_t>(kMaxUserBans));
  for (const UserBan& b : gBans.user) Check(std::memchr(b.name, 0, sizeof b.name) != nullptr);
}

bool SameLists(const BanLists& a, const BanLists& b) {
  if (a.ip.size() != b.ip.size() || a.user.size() != b.user.size()) return false;
  for (size_t i = 0; i < a.ip.size(); ++i)
    if (a.ip[i].address != b.ip[i].address || a.ip[i].stamp != b.ip[i].stamp) return false;
  for (size_t i = 0; i < a.user.size(); ++i)
    if (std::strcmp(a.user[i].name, b.user[i].name) != 0 || a.user[i].imposed != b.user[i].imposed ||
        a.user[i].hours != b.user[i].hours)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzscratch::Enter({"/data", "/data/misc"});
  static plat::FakeClock clock(0, 1700000000);
  fuzzscratch::InScratchFolder in;
  gBans = BanLists{};
  if (!plat::WriteWholeFile(kBansFileName, data, size)) return 0;
  LoadBans();
  CheckLists();
  const BanLists read = gBans;
  if (!SaveBans()) return 0;
  gBans = BanLists{};
  LoadBans();
  Check(SameLists(read, gBans));

  // A name and an address out of the input's last bytes.
  char name[kBanNameSize] = {};
  const size_t take = size < sizeof name - 1 ? size : sizeof name - 1;
  std::memcpy(name, data + size - take, take);
  uint32_t address = 0;
  for (size_t i = 0; i < 4 && i < size; ++i) address = address << 8 | data[i];
  IsBannedUser(name);
  AddUserBan(name, static_cast<int32_t>(~address));
  Check(IsBannedUser(name));
  AddIpBan(address, static_cast<int32_t>(address));
  Check(IsBannedAddress(address));
  UnbanUser(name);
  Check(!IsBannedUser(name));
  RemoveIpBanAt(static_cast<int32_t>(address % 64));
  RemoveUserBanAt(static_cast<int32_t>(address % 512));
  CheckLists();
  return 0;
}
