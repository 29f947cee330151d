// vtl_fuzzseeds <folder>: the files the fuzz targets start from. The content
// kit writes the sample data folder into <folder>; the program's own writers
// then add, as the tests make them, the English language file and, in
// <folder>/written, the settings, controls, calibration, profile, car view,
// driver-name and function-key files with their defaults, and in
// <folder>/written/packets the game packets of the session's setup (the
// layout blocks, the session settings, chat, results, the resync and the
// votes) as the program's builders make them, and in <folder>/written/shapes
// the record, packet and stream seeds of shapes.h.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/config.h"
#include "base/smallfiles.h"
#include "base/texts.h"
#include "gfx/material.h"
#include "input/controllers.h"
#include "input/controls.h"
#include "input/profile.h"
#include "kit/kit.h"
#include "net/catalogue.h"
#include "platform/files.h"
#include "shapes.h"

namespace {

bool Fail(const char* what) {
  std::fprintf(stderr, "vtl_fuzzseeds: could not write %s\n", what);
  return false;
}

bool WriteProgramFiles() {
  TextsMessages messages;
  if (!CreateEnglishFile(&messages)) return Fail("the English language file");
  SetConfigDefaults();
  if (!WriteConfig("written/cfg.txt")) return Fail("cfg.txt");
  SetDefaultAssignments();
  std::snprintf(gControlsFileName, sizeof gControlsFileName, "%s", "data\\misc\\DEFAULT.con");
  if (!SaveControls()) return Fail("the controls");
  if (!SaveControllerCalibration()) return Fail("the calibration");
  std::snprintf(gDriverName, sizeof gDriverName, "%s", "Driver");
  PlayerProfile::Load(1);
  if (!PlayerProfile::Save()) return Fail("the profile");
  LoadCarView("ARH");
  if (!SaveCarView()) return Fail("the car view");
  LoadDriverNames();
  if (!SaveDriverNames()) return Fail("the driver names");
  LoadFunctionKeyMessages();
  if (!SaveFunctionKeyMessages()) return Fail("the function-key messages");
  return true;
}

bool WritePacket(const char* name, const uint8_t* bytes, int32_t length) {
  if (length <= 0) return Fail(name);
  const std::string path = std::string("written/packets/") + name;
  return plat::WriteWholeFile(path, bytes, static_cast<size_t>(length)) || Fail(name);
}

bool WritePackets() {
  if (!plat::MakeFolder("written/packets")) return Fail("the packet folder");
  uint8_t out[256];
  const uint8_t objects[3 * 8] = {1, 0, 2, 0, 10, 0, 0, 0, 2, 0, 4, 0, 20, 0, 64, 0, 3, 1, 6, 0, 30, 0, 128, 0};
  bool ok = WritePacket("layout_last", out, BuildLayoutBlock(objects, 3, true, out));
  ok = WritePacket("layout_more", out, BuildLayoutBlock(objects, 2, false, out)) && ok;
  SessionSettingsPacket settings{};
  settings.connectionId = 1;
  ok = WritePacket("settings", out, BuildSessionSettings(settings, out)) && ok;
  ok = WritePacket("chat", out, BuildChatLine("Driver : good race", out)) && ok;
  const uint32_t wind[2] = {3, 0x10000};
  ok = WritePacket("conditions", out, BuildRaceConditions(77, wind, out)) && ok;
  ResultPacket result{};
  std::memcpy(result.name, "Driver", 7);
  std::memcpy(result.carCode, "ARH", 4);
  result.laps = 3;
  result.raceTime = 12345;
  result.bestLap = 4100;
  result.gridPlace = 2;
  ok = WritePacket("result", out, BuildResult(result, out)) && ok;
  RaceProgressRecord records[8] = {};
  records[0].laps = 2;
  ok = WritePacket("resync", out, BuildResync(8, records, out)) && ok;
  VotesPacket votes{};
  votes.gameVotes = 2;
  ok = WritePacket("votes", out, BuildVotes(votes, out)) && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vtl_fuzzseeds <folder>\n");
    return 2;
  }
  std::string err;
  const bool written = kit::WriteSampleData(argv[1], &err);
  // The sample worlds the kit loads for their knowledge leave their sky
  // materials in the registry; they go before the process ends.
  GfxReleaseMaterials(0);
  if (!written) {
    std::fprintf(stderr, "vtl_fuzzseeds: %s\n", err.c_str());
    return 1;
  }
  if (::chdir(argv[1]) != 0 || !plat::MakeFolder("written") || !plat::MakeFolder("data\\views"))
    return Fail("the folders");
  return WriteProgramFiles() && WritePackets() && WriteShapeSeeds() ? 0 : 1;
}
