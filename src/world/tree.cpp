#include "world/tree.h"

#include "base/frame.h"
#include "world/objectread.h"

TreeObject::TreeObject(int32_t x, int32_t y) : WorldObject(x, y), seed(StepRandom() & 63u) {}

bool TreeObject::Read(DataFile& file, int32_t, std::string* error) {
  using objectread::Fail;
  using objectread::ReadFloat;
  if (!file.HasBytes(60)) return Fail(error, "object record past the end", 11);
  leafTexture = file.ReadU32();
  leafRow = file.ReadU32();
  if (!ReadFloat(file, &trunkLength) || !ReadFloat(file, &trunkWidth) || !ReadFloat(file, &branchFactor))
    return Fail(error, "bad value", 11);
  spread = file.ReadU32();
  seed = file.ReadU32();
  leafCount = file.ReadU32();
  if (!ReadFloat(file, &leafLength) || !ReadFloat(file, &leafWidth) || !ReadFloat(file, &baseHeight))
    return Fail(error, "bad value", 11);
  file.ReadU32();
  flags = file.ReadU32();
  for (uint8_t& b : trunkColour) b = static_cast<uint8_t>(file.ReadU8());
  for (uint8_t& b : leafColour) b = static_cast<uint8_t>(file.ReadU8());
  return true;
}
