// The engine-record reader over arbitrary bytes, as an engine file and as the
// header-only block of a car definition (the first byte chooses). A read that
// fails must leave both the engine and the sound target as they were.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/datafile.h"
#include "vehicle/engine.h"
#include "vehicle/enginefile.h"
#include "vehicle/vehicleclass.h"

namespace {

bool Same(const Engine& a, const Engine& b) {
  if (a.flags != b.flags || std::memcmp(&a.displacement, &b.displacement, 4) != 0 || a.cylinders != b.cylinders ||
      a.layout != b.layout || std::memcmp(&a.maxSpeed, &b.maxSpeed, 4) != 0 ||
      std::memcmp(a.sound.name, b.sound.name, sizeof a.sound.name) != 0 ||
      std::memcmp(a.sound.words, b.sound.words, sizeof a.sound.words) != 0 ||
      std::memcmp(a.sound.tuning, b.sound.tuning, sizeof a.sound.tuning) != 0)
    return false;  // field by field: the record's padding is no part of it
  for (int i = 0; i < kWaveSlotCount; ++i)
    if (a.waves[i].samples.size() != b.waves[i].samples.size() || a.waves[i].tag != b.waves[i].tag) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t headerOnly = data[0] & 1;
  const bool separateTarget = (data[0] & 2) != 0;
  std::vector<uint8_t> image = {'V', 'T', 'L', 'E', 'N', 'G', 0, 251};
  image.insert(image.end(), data + 1, data + size);
  DataFile f;
  int32_t v = 0;
  f.OpenMemory(image.data(), image.size(), v);

  Engine engine;
  engine.Init();
  engine.waves[0].samples.assign(3, 1.0f);
  Engine target;
  target.Init();
  target.waves[2].samples.assign(2, 2.0f);
  Engine* soundTarget = separateTarget ? &target : &engine;
  const Engine engineBefore = engine, targetBefore = target;
  if (!ReadEngine(engine, f, soundTarget, headerOnly)) {
    if (!Same(engine, engineBefore) || !Same(target, targetBefore)) __builtin_trap();
  } else {
    // Whatever was read, the derivation must not fail unsoundly.
    engine.Build(gVehicleClasses[data[0] % kVehicleClassCount], 1);
    char l1[64], l2[64], l3[64];
    engine.DescribeText(l1, l2, l3, sizeof l1);
    int32_t scale[3];
    engine.GetRevCounterScale(scale);
  }
  f.Close();
  return 0;
}
