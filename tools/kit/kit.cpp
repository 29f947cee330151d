/*
 * Fills a sample data folder in one pass: the directories first, then the default skins, then one
 * content writer after another. The first failure ends the run with false, and what was written
 * before it stays on disk. The order of the writers matters, since some output is read back by a
 * later step.
 */
#include "kit/kit.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/datafile.h"
#include "kit/font.h"
#include "kit/knowledge.h"
#include "kit/layouts.h"
#include "kit/images.h"
#include "kit/meshes.h"
#include "kit/sound.h"
#include "kit/textures.h"
#include "kit/track_maps.h"
#include "kit/ui_content.h"
#include "kit/cardefs.h"
#include "kit/vehicles.h"
#include "kit/worlds.h"
#include "vehicle/catalogue.h"

namespace kit {

namespace {

// Makes one level only. An existing entry counts as success, so the kit can be written again over
// an earlier run.
bool MakeDir(const std::string& path, std::string* err) {
  if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  if (err) *err = "cannot create " + path + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool WriteSampleData(const std::string& root, std::string* err) {
  const std::string data = root + "/data";
  // Parents come before their children, and the folder that holds root must already exist.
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
  // The cars' skins are light, with a dark band and a stripe in the car's
  // own colour; the colour sets paint them (the paint multiplies the skin).
  for (int i = 0; i < kCarCount; ++i) {
    uint8_t own[3];
    KitCarColour(i, own);
    RgbImage skin = MakeLiveryImage(256, 256, kKitSkinBase, kKitSkinBase, kKitSkinBase, own);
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
  if (!WriteTrackMaps(root, err)) return false;
  // Loads every site's world back from root, so it must follow WriteSampleWorlds. It works inside
  // root meanwhile and then returns to the earlier folder, so a relative root still holds for the
  // next call.
  if (!WriteSampleKnowledge(root, err)) return false;
  if (!WriteSampleLayouts(root, err)) return false;
  return true;
}

}  // namespace kit
