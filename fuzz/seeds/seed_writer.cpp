// vtl_fuzzseeds <folder>: the files the fuzz targets start from. The content
// kit writes the sample data folder into <folder>; the program's own writers
// then add, as the tests make them, the English language file and, in
// <folder>/written, the settings, controls, calibration, profile, car view,
// driver-name and function-key files with their defaults.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/config.h"
#include "base/smallfiles.h"
#include "base/texts.h"
#include "input/controllers.h"
#include "input/controls.h"
#include "input/profile.h"
#include "kit/kit.h"
#include "platform/files.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vtl_fuzzseeds <folder>\n");
    return 2;
  }
  std::string err;
  if (!kit::WriteSampleData(argv[1], &err)) {
    std::fprintf(stderr, "vtl_fuzzseeds: %s\n", err.c_str());
    return 1;
  }
  if (::chdir(argv[1]) != 0 || !plat::MakeFolder("written") || !plat::MakeFolder("data\\views"))
    return Fail("the folders");
  return WriteProgramFiles() ? 0 : 1;
}
