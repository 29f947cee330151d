#include "kit/kit.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/datafile.h"
#include "kit/font.h"
#include "kit/knowledge.h"
#include "kit/images.h"
#include "kit/meshes.h"
#include "kit/sound.h"
#include "kit/textures.h"
#include "kit/ui_content.h"
#include "kit/cardefs.h"
#include "kit/vehicles.h"
#include "kit/worlds.h"
#include "vehicle/catalogue.h"

namespace kit {

namespace {

bool MakeDir(const std::string& path, std::string* err) {
  if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  if (err) *err = "cannot create " + path + ": " + std::strerror(errno);
  return false;
}

// A distinct colour for each car, spread around the colour wheel.
void CarColour(int i, uint8_t* r, uint8_t* g, uint8_t* b) {
  static const uint8_t kColours[][3] = {
      {200, 40, 40},  {40, 90, 200},  {230, 200, 40}, {40, 160, 70},  {230, 120, 30}, {130, 50, 170}, {30, 170, 180},
      {220, 220, 220}, {60, 60, 60},  {190, 60, 120}, {120, 180, 40}, {40, 40, 140},  {170, 110, 60}, {250, 80, 160},
      {90, 200, 230}, {150, 20, 20},  {200, 180, 120}, {20, 110, 80}, {110, 110, 170}, {240, 150, 100},
  };
  *r = kColours[i % 20][0];
  *g = kColours[i % 20][1];
  *b = kColours[i % 20][2];
}

}  // namespace

bool WriteSampleData(const std::string& root, std::string* err) {
  const std::string data = root + "/data";
  for (const std::string& dir : {root, data, data + "/skins", data + "/engine", data + "/veh", data + "/abc",
                                 data + "/language", data + "/misc", data + "/setups"})
    if (!MakeDir(dir, err)) return false;

  // Default skins: the helmet ("HEL") and one for every car.
  {
    RgbImage helmet = MakeLiveryImage(128, 128, 230, 230, 230);
    if (!WriteJpeg(data + "/skins/HEL_DEFAULT.jpg", helmet)) {
      if (err) *err = "cannot write the helmet skin";
      return false;
    }
  }
  for (int i = 0; i < kCarCount; ++i) {
    uint8_t r, g, b;
    CarColour(i, &r, &g, &b);
    RgbImage skin = MakeLiveryImage(256, 256, r, g, b);
    std::string path = data + "/skins/" + gCarCodes[i] + "_DEFAULT.jpg";
    if (!WriteJpeg(path, skin)) {
      if (err) *err = "cannot write " + path;
      return false;
    }
  }
  if (!WriteVehicleContent(data, err)) return false;
  if (!WriteFontFile(data + "/abc/vtl.abc", err)) return false;
  if (!WriteSampleTextures(root, err)) return false;
  if (!WriteMeshContent(root, err)) return false;
  if (!WriteCarDefinitions(data, err)) return false;
  if (!WriteUiContent(root, err)) return false;
  if (!WriteSoundContent(root, err)) return false;
  if (!WriteSampleWorlds(root, err)) return false;
  if (!WriteSampleKnowledge(root, err)) return false;
  return true;
}

}  // namespace kit
