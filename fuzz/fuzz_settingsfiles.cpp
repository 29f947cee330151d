// The readers of the player's settings files over arbitrary bytes: controls,
// keyboard settings, profile, user list, car views, computer-driver names and
// function-key messages, and the car list of the command line. The first byte
// picks the reader; the rest is the file. Every reader must keep its tables
// inside their ranges whatever the file holds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/cmdline.h"
#include "base/smallfiles.h"
#include "input/controls.h"
#include "input/kbsettings.h"
#include "input/profile.h"
#include "scratch_folder.h"

namespace {

using fuzzscratch::InScratchFolder;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzscratch::Enter({"/data", "/data/misc", "/data/views"});
  if (size < 1) return 0;
  const int which = data[0] % 8;
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  const char* paths[8] = {"data\\misc\\fz.con", "data\\misc\\fz.kbs", "data\\misc\\fz.ply", "data\\misc\\usr.bin",
                          "data\\views\\ARH.cvw", "data\\misc\\drv.nam", "data\\misc\\fkeys.msg", ""};
  if (which == 7) {
    std::string text(reinterpret_cast<const char*>(body), n);
    int32_t mask = 0;
    if (ParseCarList(text.c_str(), &mask)) Check(mask != 0 && (mask & ~0xFFFFF) == 0);
    return 0;
  }
  InScratchFolder in;
  if (!plat::WriteWholeFile(paths[which], body, n)) return 0;
  switch (which) {
    case 0:
      ReadControlsFile(paths[0]);
      for (const ActionAssignment& a : gActionAssignments) {
        Check(a.button >= -1 && a.button <= kButtonCodeMax);
        Check(a.key >= -1 && a.key < 262);
      }
      for (const AxisAssignment& a : gAxisAssignments) Check(a.code >= -3 && a.code <= kAxisCodeMax && a.invert <= 1);
      break;
    case 1: ReadKeyboardSettings("fz"); break;
    case 2:
      std::strcpy(gDriverName, "fz");
      PlayerProfile::Load(1);
      Check(std::memchr(gPlayerProfile.helmetSkin, 0, sizeof gPlayerProfile.helmetSkin) != nullptr);
      for (const CarChoice& c : gPlayerProfile.cars) {
        Check(std::memchr(c.coloursName, 0, sizeof c.coloursName) != nullptr);
        Check(std::memchr(c.engineSoundName, 0, sizeof c.engineSoundName) != nullptr);
      }
      break;
    case 3:
      UserFile::Load();
      Check(gUsers.count <= gUsers.capacity);
      for (uint32_t i = 0; i < gUsers.count; ++i) Check(gUsers.records[i].name[23] == 0);
      AddUserRecord(5, "fz");
      UserFile::Clear();
      break;
    case 4: LoadCarView("ARH"); break;
    case 5:
      LoadDriverNames();
      for (const DriverNameRecord& r : gAiDrivers) Check(r.name[23] == 0 && r.gender <= 1);
      break;
    case 6:
      LoadFunctionKeyMessages();
      for (const auto& m : gFunctionKeyMessages) Check(std::memchr(m, 0, sizeof m) != nullptr);
      break;
  }
  plat::RemoveFile(paths[which]);
  return 0;
}
