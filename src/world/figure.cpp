/*
 * Reads a figure's 12-byte body; when a float is refused, the fields read before it keep their new
 * values.
 */
#include "world/figure.h"

#include "world/objectread.h"

bool FigureObject::Read(DataFile& file, int32_t, std::string* error) {
  if (!file.HasBytes(12)) return objectread::Fail(error, "object record past the end", 6);
  reserved = file.ReadU32();
  if (!objectread::ReadFloat(file, &heading) || !objectread::ReadFloat(file, &height))
    return objectread::Fail(error, "bad value", 6);
  return true;
}
