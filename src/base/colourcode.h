// The colour-code table of a mesh node: rows of 16-byte colour entries, one
// row per colour variant. The car colouring finds and rewrites the entries by
// their two-character codes ("M1", "C2", "K_", ...).
//
// File form: u16 row count, u16 entries per row, then rows x width entries
// row after row, each: u8 red, u8 green, u8 blue, u8 flags, 2 code
// characters, 8 kept bytes, u16 mapping index.
#pragma once

#include <cstdint>
#include <vector>

struct DataFile;

struct ColourCodeEntry {
  uint8_t red = 0, green = 0, blue = 0;
  uint8_t flags = 0;     // bit 0 unlit; bit 2 lit as if facing straight up
  char code[2] = {0, 0};  // a letter and a digit or '_'
  uint8_t kept[8] = {};   // not read by the mesh code
  uint16_t mapping = 0;   // the texture mapping of triangles using this entry
};

struct ColourCodeTable {
  uint16_t rows = 0;   // colour variants
  uint16_t width = 0;  // entries per variant
  std::vector<ColourCodeEntry> entries;  // rows x width, row after row

  ColourCodeEntry* At(int32_t row, int32_t column) {
    return (row >= 0 && row < rows && column >= 0 && column < width) ? &entries[row * width + column] : nullptr;
  }
  // Reads the table; false (and an empty table) when the entries the counts
  // promise are not all there.
  bool Read(DataFile& reader);
  void FreeEntries();
  // The car colouring's derived entries: in every row an "M" entry of digit
  // 1..9 gives its colour to that row's "C" entries of the same digit, 3/5
  // of it to the "D" entries and 2/5 to the "E" entries; then the "K_",
  // "L_" and "G_" entries of row `variant` copy their colour into the same
  // column of every row.
  void Apply(int32_t variant);
};
