/*
 * Reads the 12-byte body of a type 5 object and drops its built mesh when the record names a
 * model.
 */
#include "world/windmodel.h"

#include "world/objectread.h"

bool SharedModelObject::Read(DataFile& file, int32_t, std::string* error) {
  if (!file.HasBytes(12)) return objectread::Fail(error, "object record past the end", 5);
  if (!objectread::ReadFloat(file, &height)) return objectread::Fail(error, "bad value", 5);
  reserved = file.ReadU32();
  modelIndex = file.ReadU32();
  if (modelIndex != 0xFFFFFFFFu) renderMesh.reset();
  return true;
}
