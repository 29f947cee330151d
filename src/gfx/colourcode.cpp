/*
 * Loads a rows x width table of 16-byte colour entries, replacing whatever the table held.
 */
#include "gfx/colourcode.h"

#include "base/datafile.h"

bool ColourCodeTable::Read(DataFile& reader) {
  FreeEntries();
  // The mask reads the signed 16-bit count as 0..65535.
  const uint32_t r = static_cast<uint32_t>(reader.ReadI16()) & 0xFFFFu;
  const uint32_t w = static_cast<uint32_t>(reader.ReadI16()) & 0xFFFFu;
  // Checked before the allocation, so a false count cannot demand a huge table. On failure the
  // table stays empty, with both counts 0.
  if (!reader.HasBytes(static_cast<uint64_t>(r) * w, 16)) return false;
  entries.resize(static_cast<size_t>(r) * w);
  for (ColourCodeEntry& e : entries) {
    e.red = static_cast<uint8_t>(reader.ReadU8());
    e.green = static_cast<uint8_t>(reader.ReadU8());
    e.blue = static_cast<uint8_t>(reader.ReadU8());
    e.flags = static_cast<uint8_t>(reader.ReadU8());
    e.code[0] = static_cast<char>(reader.ReadU8());
    e.code[1] = static_cast<char>(reader.ReadU8());
    reader.ReadBytes(e.kept, sizeof e.kept);
    e.mapping = static_cast<uint16_t>(reader.ReadI16());
  }
  rows = static_cast<uint16_t>(r);
  width = static_cast<uint16_t>(w);
  return true;
}

void ColourCodeTable::FreeEntries() {
  // clear alone would keep the memory.
  entries.clear();
  entries.shrink_to_fit();
  rows = 0;
  width = 0;
}
