/*
 * Holds the fixed car and body-model tables, the lookups over them and a cache of each car's data
 * file. A name or code is first turned into an index by a linear search, and that index then
 * selects the entry in the other tables. The data files are read on demand through GetCarDataBlob
 * and stay in memory until FreeCarDataBlobs drops them.
 */
#include "vehicle/catalogue.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"

// The position in this list ties the per-car tables together: a car moved or inserted here must
// move in the codes, gearbox types and rallycross bytes too, and its number in the display order
// changes.
const char* const gCarNames[kCarCount] = {
    "Ardent Hatch",   "Bramble Coupe", "Cinder Tourer", "Dune Roadster", "Eskar Sedan",
    "Flint XR",       "Gavel Sport",   "Heron Kart",    "Iridel GT",     "Jorvel Rally",
    "Koril Open",     "Lumen Sprint",  "Merrow Racer",  "Nolen Formula", "Oprey Classic",
    "Pellar Turbo",   "Quarry Buggy",  "Rasko Proto",   "Sylvan Estate", "Tarrow Special",
};

const char* const gCarCodes[kCarCount] = {
    "ARH", "BRC", "CIT", "DUR", "ESK", "FXR", "GAV", "HRK", "IRG", "JRV",
    "KOR", "LUS", "MRW", "NOL", "OPC", "PLT", "QRB", "RSK", "SYE", "TAR",
};

const uint8_t gCarGearboxTypes[kCarCount] = {
    1, 1, 3, 1, 1, 1, 1, 2, 4, 3, 3, 1, 5, 5, 1, 1, 1, 5, 1, 2,
};

const uint8_t gCarAiRallycross[kCarCount] = {
    1, 1, 1, 0, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0,
};

// Road cars first, then the sports and touring cars, karts, single-seaters
// and the prototypes.
const uint8_t gCarDisplayOrder[kCarCount] = {
    0, 1, 4, 18, 11, 3, 5, 15, 6, 14, 2, 9, 16, 7, 19, 10, 12, 13, 8, 17,
};

const char* const gBodyModelCodes[kBodyModelCount] = {
    "HA", "CP", "TR", "RD", "SD", "XR", "SP", "KT", "GT", "RL", "OW", "FO", "PR",
};

QmeObject* gBodyObjects[kBodyModelCount] = {};

namespace {

const char* const kPlainDrawnModels[4] = {"HA", "CP", "SD", "XR"};
const char* const kModelsWithoutOldFixes[2] = {"KT", "OW"};

template <size_t N>
bool InList(const char* const (&list)[N], const char* code) {
  if (!code) return false;
  for (const char* entry : list)
    if (strcasecmp(entry, code) == 0) return true;
  return false;
}

// The bytes count only while loaded is set; a failed read leaves both members as they were.
struct CarData {
  bool loaded = false;
  std::vector<uint8_t> bytes;
};
CarData gCarData[kCarCount];

}  // namespace

int CarIndexByName(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kCarCount; ++i)
    if (strcasecmp(gCarNames[i], name) == 0) return i;
  return -1;
}

int CarIndexByCode(const char* code) {
  if (!code) return -1;
  for (int i = 0; i < kCarCount; ++i)
    if (strcasecmp(gCarCodes[i], code) == 0) return i;
  return -1;
}

const char* CarCodeByName(const char* name) {
  int i = CarIndexByName(name);
  return i < 0 ? nullptr : gCarCodes[i];
}

uint8_t CarGearboxTypeByName(const char* name) {
  int i = CarIndexByName(name);
  return i < 0 ? 0 : gCarGearboxTypes[i];
}

// A result of 0 does not tell an unknown name from a car that is barred; with gearbox types 0 can
// only mean unknown, as the table has no 0.
uint8_t CarRallycrossAllowedByName(const char* name) {
  int i = CarIndexByName(name);
  return i < 0 ? 0 : gCarAiRallycross[i];
}

QmeObject* FindBodyModel(const char* modelCode) {
  if (!modelCode) return nullptr;
  for (int i = 0; i < kBodyModelCount; ++i)
    if (std::strcmp(gBodyModelCodes[i], modelCode) == 0) return gBodyObjects[i];
  return nullptr;
}

bool IsPlainDrawnModel(const char* modelCode) { return InList(kPlainDrawnModels, modelCode); }
bool ModelSkipsOldMeshFixes(const char* modelCode) { return InList(kModelsWithoutOldFixes, modelCode); }

// The pointer handed out refers to the cache itself, so callers must not free it or use it after
// FreeCarDataBlobs.
void GetCarDataBlob(int index, const uint8_t** data, uint32_t* size) {
  const uint8_t* d = nullptr;
  uint32_t n = 0;
  if (index >= 0 && index < kCarCount) {
    CarData& car = gCarData[index];
    if (!car.loaded) {
      std::vector<uint8_t> bytes;
      const std::string path = std::string("data\\veh\\") + gCarCodes[index] + ".veh";
      // An empty file, or one whose size does not fit the 32-bit result, is treated like a failed
      // read. The car then stays unloaded and the next request tries the disk again.
      if (plat::ReadWholeFile(path, bytes) && !bytes.empty() && bytes.size() <= UINT32_MAX) {
        car.bytes = std::move(bytes);
        car.loaded = true;
      }
    }
    if (car.loaded) {
      d = car.bytes.data();
      n = static_cast<uint32_t>(car.bytes.size());
    }
  }
  if (data) *data = d;
  if (size) *size = n;
}

void FreeCarDataBlobs() {
  for (CarData& car : gCarData) {
    car.loaded = false;
    car.bytes.clear();
    // Clearing alone keeps the vector's capacity; this asks for the memory back.
    car.bytes.shrink_to_fit();
  }
}
