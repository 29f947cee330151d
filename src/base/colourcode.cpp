/*
 * Loads a table of colour entries, rows by width, and recolours it for a chosen row. Apply first
 * derives colours within each row from its entries coded M1 to M9, then copies certain columns of
 * the variant row into every row, so the second step wins where both touch an entry.
 */
#include "base/colourcode.h"

#include "base/datafile.h"

bool ColourCodeTable::Read(DataFile& reader) {
  FreeEntries();
  // The mask undoes sign extension: a stored -1 counts as 65535.
  const uint32_t r = static_cast<uint32_t>(reader.ReadI16()) & 0xFFFFu;
  const uint32_t w = static_cast<uint32_t>(reader.ReadI16()) & 0xFFFFu;
  // Checked before the resize, so sizes the data cannot fill allocate nothing; rows and width then
  // stay 0 from FreeEntries.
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
  entries.clear();
  entries.shrink_to_fit();
  rows = 0;
  width = 0;
}

void ColourCodeTable::Apply(int32_t variant) {
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t m = 0; m < width; ++m) {
      const ColourCodeEntry& src = entries[static_cast<size_t>(r) * width + m];
      if (src.code[0] != 'M' || src.code[1] < '1' || src.code[1] > '9') continue;
      for (int32_t c = 0; c < width; ++c) {
        ColourCodeEntry& e = entries[static_cast<size_t>(r) * width + c];
        if (e.code[1] != src.code[1]) continue;
        // Shares are fifths of the source colour: a red of 200 gives 200 for C, 120 for D and 80
        // for E.
        int share = 0;
        if (e.code[0] == 'C') share = 5;
        else if (e.code[0] == 'D') share = 3;
        else if (e.code[0] == 'E') share = 2;
        if (!share) continue;
        e.red = static_cast<uint8_t>(src.red * share / 5);
        e.green = static_cast<uint8_t>(src.green * share / 5);
        e.blue = static_cast<uint8_t>(src.blue * share / 5);
      }
    }
  }
  // An out-of-range variant still leaves the shares above applied.
  if (variant < 0 || variant >= rows) return;
  for (int32_t c = 0; c < width; ++c) {
    const ColourCodeEntry src = entries[static_cast<size_t>(variant) * width + c];
    if (src.code[1] != '_' || (src.code[0] != 'K' && src.code[0] != 'L' && src.code[0] != 'G')) continue;
    for (int32_t r = 0; r < rows; ++r) {
      ColourCodeEntry& e = entries[static_cast<size_t>(r) * width + c];
      e.red = src.red, e.green = src.green, e.blue = src.blue;
    }
  }
}
