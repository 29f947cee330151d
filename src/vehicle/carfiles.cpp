/*
 * Loads the player's chosen setup or colour file for a car through one shared template,
 * LoadSelected, which zeroes the record, checks the selection and, on failure, falls back to
 * built-in set 0 with an empty name.
 */
#include "vehicle/carfiles.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/config.h"
#include "base/textsafe.h"
#include "base/colours.h"
#include "vehicle/catalogue.h"
#include "vehicle/setup.h"

char gSelectedSetupName[16] = {};
char gSelectedColoursName[16] = {};

namespace {

bool IsCatalogueCode(const char* code) {
  for (const char* c : gCarCodes)
    if (std::strcmp(c, code) == 0) return true;
  return false;
}

template <class Record, class Loader>
int32_t LoadSelected(Record* record, const char* carCode, int32_t& index, char (&name)[16], const char* folder,
                     const char* ext, Loader load) {
  std::memset(static_cast<void*>(record), 0, sizeof(Record));
  // Any index but -1 means a built-in set, so the record stays zeroed for the caller to fill.
  if (index != -1) {
    name[0] = 0;
    return 0;
  }
  if (!carCode || !*carCode) {
    index = 0;
    name[0] = 0;
    return 0;
  }
  // Both parts of the path are checked before it is built, so an unknown car code or unsuitable
  // name opens nothing.
  if (IsCatalogueCode(carCode) && IsPlainFileName(name, 15)) {
    const std::string path = std::string("data\\") + folder + "\\" + carCode + "_" + name + ext;
    if (load(record, path.c_str())) return 0;
    // A failed load may have filled part of the record.
    std::memset(static_cast<void*>(record), 0, sizeof(Record));
  }
  index = 0;
  name[0] = 0;
  return 1;
}

}  // namespace

int32_t LoadSetupForCar(CarSetup* setup, const char* carCode) {
  return LoadSelected(setup, carCode, gConfig.setupIndex, gSelectedSetupName, "setups", ".set",
                      [](CarSetup* s, const char* p) { return CarSetup::Load(s, p) != 0; });
}

int32_t LoadColoursForCar(CarColours* colours, const char* carCode) {
  return LoadSelected(colours, carCode, gConfig.coloursIndex, gSelectedColoursName, "colours", ".col",
                      [](CarColours* c, const char* p) { return CarColours::Load(c, p) != 0; });
}
