/*
 * Edits one line of text as cells and keeps a coded copy of it in step. Keys enter through
 * HandleKey, which moves the cursor, removes cells or passes characters on to InsertChar; Encode
 * then rebuilds text and caretIndex from the cells. ExpandColourCodes goes the other way, from
 * coded text to cells, for start texts, recalled messages and function-key messages. Init has to
 * run first, since it sets the capacity that bounds the rest. The cell clipboard and the last
 * encoded length are shared by all fields.
 */
#include "ui/textentry.h"

#include <cstring>
#include <string>

#include "base/mainwindow.h"
#include "base/smallfiles.h"
#include "base/textutil.h"
#include "platform/clipboard.h"
#include "services/sound.h"
#include "ui/elements_draw.h"
#include "ui/msglines.h"

namespace {

// The cells of the last copy, kept because the system clipboard gets only plain characters,
// without tables and colours.
TextCell gCellClipboard[kFieldCells];

void InvalidKey() {
  Sound().PlayUiSound(UiSound::kInvalidKey);
}

// The space is required: "/ME waves" passes, "/menu" does not. A shorter text fails at its
// terminator, before anything behind it is read.
bool IsActionText(const char* t) {
  return t[0] == '/' && (t[1] == 'm' || t[1] == 'M') && (t[2] == 'e' || t[2] == 'E') && t[3] == ' ';
}

std::string PlainOf(const TextCell* cells) {
  std::string s;
  for (int i = 0; i < kFieldCells && cells[i].ch; ++i) s.push_back(static_cast<char>(cells[i].ch));
  return s;
}

// The length of the last encoding (the capacity when cells were left over).
int32_t gEncodedLength = 0;

}  // namespace

uint32_t IsPrintableChar(int32_t code) { return code >= 32 && code <= 255 && code != 127 ? 1 : 0; }

// Colour and table hold until the next code: "^1ab^9c" gives a and b in colour 1, c in colour 8,
// and returns 3. An unknown letter after a caret is dropped along with the caret.
int32_t ExpandColourCodes(TextCell* cells, char* plain, const char* coded, int table) {
  int32_t n = 0;
  uint8_t colour = 8;
  int t = table;
  auto put = [&](uint8_t c) {
    if (cells) {
      if (n >= kFieldCells - 1) return;
      cells[n] = TextCell{c, static_cast<uint8_t>(t), colour, 0};
    }
    if (plain) plain[n] = static_cast<char>(c);
    ++n;
  };
  for (const char* p = coded ? coded : ""; *p; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    if (c == '^') {
      const char e = p[1];
      // A caret at the very end is dropped; going on would step past the terminator.
      if (!e) break;
      ++p;
      if (e >= '0' && e <= '7') colour = static_cast<uint8_t>(e - '0');
      else if (e == '9') colour = 8;
      else if (e == '8') colour = 8, t = table;
      else if (e == ':') colour = 8, t = 0;
      else if (e == '^') put('^');
      else if (const char* l = std::strchr(kCodePageLetters, e)) t = static_cast<int>(l - kCodePageLetters);
      else if (const char* f = std::strchr(kFileNameEscapeLetters, e)) put(static_cast<uint8_t>(kFileNameChars[f - kFileNameEscapeLetters]));
      continue;
    }
    if (c < 32) continue;
    put(c);
  }
  if (cells) cells[n < kFieldCells ? n : kFieldCells - 1] = TextCell{0, 0, 0, 0};
  if (plain) plain[n] = '\0';
  return n;
}

int32_t TextEntryField::CellCount() const {
  int32_t n = 0;
  while (n < kFieldCells && cells[n].ch) ++n;
  return n;
}

void TextEntryField::Encode() {
  char out[kFieldCells * 8];
  int len = 0;
  int table = 0, col = 8;
  const int limit = capacity - 1;
  bool passed = false;
  int i = 0;
  const int count = CellCount();
  // The length is tested before a cell is written, so the last cell may run past limit; out has
  // room for that, and the copy into text is cut.
  for (; i < count && len < limit; ++i) {
    const TextCell& c = cells[i];
    if (c.table != table && !UiCodePageEntriesEqual(c.ch, c.table, table)) {
      out[len++] = '^';
      out[len++] = kCodePageLetters[c.table < 7 ? c.table : 0];
      table = c.table;
    }
    // A space writes no colour code: a and b in colour 1 around a colour 8 space become "^1a b".
    if (c.ch != ' ' && c.colour != col) {
      out[len++] = '^';
      out[len++] = c.colour >= 8 ? '9' : static_cast<char>('0' + c.colour);
      col = c.colour;
    }
    if (i == cursor) caretIndex = len, passed = true;
    const char esc = fileNameMode ? EscapeFileNameChar(static_cast<char>(c.ch)) : 0;
    if (c.ch == '^') {
      out[len++] = '^';
      out[len++] = '^';
    } else if (esc) {
      out[len++] = '^';
      out[len++] = esc;
    } else {
      out[len++] = static_cast<char>(c.ch);
    }
  }
  // Cells left over count as the full capacity, which exceeds InsertChar's limit and makes it undo
  // the insertion.
  gEncodedLength = i < count ? capacity : len;
  int stored = len;
  if (stored > limit) stored = limit > 0 ? limit : 0;
  std::memcpy(text, out, static_cast<size_t>(stored));
  text[stored] = '\0';
  if (!passed) caretIndex = len < capacity - 1 ? len : capacity - 1;
  if (caretIndex < 0) caretIndex = 0;
}

// startText must not point into this field's own text, which is cleared before the copy. A fixed
// of -1 locks the whole start text; other values are clamped, so 10 on a text of 4 cells locks 4.
void TextEntryField::Init(int32_t length, const char* startText, int32_t fixed, uint8_t fileName) {
  capacity = length < kFieldCells ? (length > 1 ? length : 1) : kFieldCells;
  std::memset(cells, 0, sizeof cells);
  std::memset(text, 0, sizeof text);
  cursor = caretIndex = 0;
  fixedLength = 0;
  fileNameMode = fileName;
  colour = 8;
  pad0 = pad1 = 0;
  recallSequence = -1;
  if (startText) {
    std::snprintf(text, sizeof text, "%s", startText);
    SetFromText(0);
    const int32_t n = CellCount();
    fixedLength = fixed == -1 ? n : (fixed < 0 ? 0 : (fixed > n ? n : fixed));
  }
  Encode();
}

void TextEntryField::SetFromText(int codePage) {
  char copy[kFieldCells];
  std::memcpy(copy, text, sizeof copy);
  copy[kFieldCells - 1] = '\0';
  std::memset(cells, 0, sizeof cells);
  int32_t n = ExpandColourCodes(cells, nullptr, copy, codePage);
  if (n >= capacity) n = capacity - 1;  // never more cells than the field holds
  if (n < 0) n = 0;
  cells[n] = TextCell{0, 0, 0, 0};
  cursor = n;
  Encode();
}

// Inserts first and measures afterwards, because the coded cost of a character depends on its
// neighbours; if the result is too long, the saved cells come back. A skipped character returns 1,
// so InsertText and InsertCells carry on; 0 means no room and stops them.
uint32_t TextEntryField::InsertChar(uint8_t ch, uint8_t table, uint8_t cellColour) {
  if (capacity < 2 || cells[capacity - 1].ch != 0 || CellCount() >= capacity - 1) {
    InvalidKey();
    return 0;
  }
  if (!IsPrintableChar(ch)) return 1;
  if (fileNameMode && ch == '.' && cursor == 0) return 1;
  TextCell saved[kFieldCells];
  std::memcpy(saved, cells, sizeof saved);
  const int32_t savedCursor = cursor;
  const int32_t n = CellCount();
  std::memmove(&cells[cursor + 1], &cells[cursor], sizeof(TextCell) * static_cast<size_t>(n - cursor));
  cells[cursor] = TextCell{ch, table, cellColour, 0};
  cells[n + 1] = TextCell{0, 0, 0, 0};
  ++cursor;
  Encode();
  int32_t limit = capacity - 1;
  // A text starting with a slash, other than an action text, is held to 63 coded characters even
  // in a longer field.
  if (text[0] == '/' && !IsActionText(text) && limit > 63) limit = 63;
  if (gEncodedLength > limit) {
    std::memcpy(cells, saved, sizeof saved);
    cursor = savedCursor;
    Encode();
    InvalidKey();
    return 0;
  }
  return 1;
}

uint32_t TextEntryField::InsertCharDefault(uint8_t ch) {
  return InsertChar(ch, static_cast<uint8_t>(UiKeyboardCodePageIndex()), colour);
}

void TextEntryField::InsertText(const char* plain) {
  for (const char* p = plain ? plain : ""; *p; ++p)
    if (!InsertCharDefault(static_cast<uint8_t>(*p))) break;
}

void TextEntryField::InsertCells(const TextCell* list) {
  for (int i = 0; list && i < kFieldCells && list[i].ch; ++i)
    if (!InsertChar(list[i].ch, list[i].table, list[i].colour)) break;
}

uint32_t TextEntryField::InsertKeyText() {
  if (gModalFKey == 0) return 0;
  const int32_t m = gModalFKey - 1;
  // Cleared at once so that the message goes in only once.
  gModalFKey = 0;
  const char* msg = FunctionKeyMessage(m);
  TextCell list[kFieldCells] = {};
  ExpandColourCodes(list, nullptr, msg ? msg : "", 0);
  InsertCells(list);
  return 1;
}

// Fixed cells stay. With none, " .a b " in file-name mode becomes "a b".
void TextEntryField::Trim() {
  auto removeAt = [&](int32_t i) {
    const int32_t n = CellCount();
    if (i >= n) return;
    std::memmove(&cells[i], &cells[i + 1], sizeof(TextCell) * static_cast<size_t>(n - i));
    cells[n - 1] = TextCell{0, 0, 0, 0};
  };
  while (fixedLength < CellCount() &&
         (cells[fixedLength].ch == ' ' || (fileNameMode && cells[fixedLength].ch == '.')))
    removeAt(fixedLength);
  for (int32_t n = CellCount(); n > 1 && n > fixedLength && cells[n - 1].ch == ' '; n = CellCount())
    cells[n - 1] = TextCell{0, 0, 0, 0};
  cursor = CellCount();
  Encode();
}

void TextEntryField::HandleKey(int32_t code) {
  const int32_t n = CellCount();
  auto removeAt = [&](int32_t i) {
    const int32_t m = CellCount();
    if (i < 0 || i >= m) return;
    std::memmove(&cells[i], &cells[i + 1], sizeof(TextCell) * static_cast<size_t>(m - i));
    cells[m - 1] = TextCell{0, 0, 0, 0};
  };
  // Sets the colour of characters typed later: 51 and 99 both give 3, 56 gives 8. No cell changes.
  if (gCtrlDown && ((code >= 48 && code <= 56) || (code >= 96 && code <= 104))) {
    colour = static_cast<uint8_t>(code >= 96 ? code - 96 : code - 48);
    return;
  }
  switch (code) {
    case 0: return;
    case 256: {
      // A recalled message replaces every cell, so a field with a fixed part refuses it.
      if (fileNameMode || fixedLength) return;
      int32_t cp = UiKeyboardCodePageIndex();
      const int32_t r = RecallOlderMessage(text, recallSequence, capacity, &cp);
      if (r != -1) {
        recallSequence = r;
        SetFromText(cp);
      }
      return;
    }
    case 257: {
      if (fileNameMode || fixedLength || recallSequence == -1) return;
      int32_t cp = UiKeyboardCodePageIndex();
      // Stored even when it is -1; this key then does nothing until an older message is recalled
      // again.
      recallSequence = RecallNewerMessage(text, recallSequence, capacity, &cp);
      SetFromText(cp);
      return;
    }
    case 263:
      plat::SetClipboardText(PlainOf(cells));
      std::memcpy(gCellClipboard, cells, sizeof gCellClipboard);
      return;
    case 266: {
      std::string t = plat::GetClipboardText();
      if (t.size() > 95) t.resize(95);
      // While the system clipboard still matches the last copy, its cells go in with their tables
      // and colours; other text takes the current ones.
      if (!t.empty() && t == PlainOf(gCellClipboard)) InsertCells(gCellClipboard);
      else InsertText(t.c_str());
      return;
    }
    case 262:
      // Ctrl removes the word, and the call below takes the space after it: "ab cd" with the
      // cursor at 0 becomes "cd".
      if (gCtrlDown)
        while (cursor < CellCount() && cells[cursor].ch != ' ') removeAt(cursor);
      removeAt(cursor);
      break;
    case 264: cursor = fixedLength; break;
    case 265: cursor = n; break;
    case 259:
      // With Ctrl the cursor stops just behind a space: in "ab cd" it goes from 5 to 3.
      if (cursor > fixedLength) --cursor;
      if (gCtrlDown)
        while (cursor > fixedLength && cells[cursor - 1].ch != ' ') --cursor;
      break;
    case 258:
      if (cursor < n) ++cursor;
      if (gCtrlDown)
        while (cursor < n && cells[cursor - 1].ch != ' ') ++cursor;
      break;
    case 8:
      if (cursor > fixedLength) removeAt(--cursor);
      break;
    case 127:
      if (cursor > fixedLength) removeAt(--cursor);
      while (cursor > fixedLength && cells[cursor - 1].ch != ' ') removeAt(--cursor);
      break;
    case 32:
      if (cursor == fixedLength) return;
      InsertCharDefault(' ');
      return;
    default:
      if (code > 0 && code < 256) InsertCharDefault(static_cast<uint8_t>(code));
      return;
  }
  // Cursor moves need this too, since caretIndex follows the cursor. The cases that return early
  // have changed no cell or have encoded already.
  Encode();
}
