/*
 * Decodes one 20-byte banner record, refusing short or bad input before it forces the cloth size
 * into range.
 */
#include "world/banner.h"

#include "world/objectread.h"

bool BannerObject::Read(DataFile& file, int32_t, std::string* error) {
  using objectread::Fail;
  using objectread::ReadFloat;
  if (!file.HasBytes(20)) return Fail(error, "object record past the end", 14);
  flags = file.ReadU32();
  if (!ReadFloat(file, &topHeight) || !ReadFloat(file, &width) || !ReadFloat(file, &height))
    return Fail(error, "bad value", 14);
  surfaceIndex = static_cast<uint16_t>(file.ReadI16());
  file.ReadI16();
  if (!(width > 1.2f)) width = 1.2f;
  if (!(height > 0.6f)) height = 0.6f;
  if (width > 6.0f) {
    // Height is scaled before width is overwritten: 12 by 3 becomes 6 by 1.5.
    height *= 6.0f / width;
    width = 6.0f;
  }
  return true;
}
