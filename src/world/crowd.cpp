/*
 * Reads a crowd row's body, two words and six floats, after one size check up front, and stops at
 * the first value refused.
 */
#include "world/crowd.h"

#include "world/objectread.h"

bool CrowdObject::Read(DataFile& file, int32_t, std::string* error) {
  if (!file.HasBytes(32)) return objectread::Fail(error, "object record past the end", 13);
  reserved = file.ReadU32();
  poseClass = file.ReadU32();
  // The class serves as a bit number in a mask, so 31 is the highest.
  if (poseClass > 31) return objectread::Fail(error, "bad pose class", 13);
  float* fields[] = {&heading, &length, &startHeight, &endHeight, &startSeatHeight, &endSeatHeight};
  for (float* f : fields)
    if (!objectread::ReadFloat(file, f)) return objectread::Fail(error, "bad value", 13);
  return true;
}
