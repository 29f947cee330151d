// The one-line editor of every typed text: the text is kept as character
// cells, each with its own code-page table and colour, and encoded after
// every change into a text with caret codes, which is what the rest of the
// program stores, sends and draws.
#pragma once

#include <cstdint>

inline constexpr int kFieldCells = 96;

// What the text-entry box asks for: plain text, a file name, a password (shown
// masked), or a file of a folder to load, choose or save (with the folder's
// file list).
enum class TextEntryMode : uint8_t {
  kPlain = 0,
  kFileName = 1,
  kPassword = 2,
  kLoadFile = 3,
  kChooseFile = 4,
  kSaveFile = 5,
};
inline bool ListsFiles(TextEntryMode mode) {
  return mode == TextEntryMode::kLoadFile || mode == TextEntryMode::kChooseFile || mode == TextEntryMode::kSaveFile;
}

struct TextCell {
  uint8_t ch;
  uint8_t table;
  uint8_t colour;  // 0..7, 8 none
  uint8_t pad;
};

struct TextEntryField {
  int32_t cursor;
  int32_t caretIndex;
  int32_t capacity;     // largest encoded length + 1, at most 96
  int32_t fixedLength;  // leading cells that cannot be edited
  uint8_t fileNameMode;
  uint8_t colour;  // colour of typed characters, 8 none
  uint8_t pad0, pad1;
  int32_t recallSequence;
  TextCell cells[kFieldCells];
  char text[kFieldCells];

  void Init(int32_t length, const char* startText, int32_t fixed, uint8_t fileName);
  void SetFromText(int codePage);
  void HandleKey(int32_t code);
  uint32_t InsertChar(uint8_t ch, uint8_t table, uint8_t colour);
  uint32_t InsertCharDefault(uint8_t ch);
  void InsertText(const char* plain);
  void InsertCells(const TextCell* cellList);
  uint32_t InsertKeyText();
  void Trim();
  int32_t CellCount() const;
  void Encode();
};

// Decodes a coded text into cells (when cells is given, at most 95 and an
// end cell) or into its plain characters (plain, when given, holds at least
// strlen + 1 bytes); returns the number of characters.
int32_t ExpandColourCodes(TextCell* cells, char* plain, const char* coded, int table);
uint32_t IsPrintableChar(int32_t code);
