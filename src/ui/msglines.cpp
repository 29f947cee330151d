/*
 * Keeps the text lines shown over the screens in one array, current lines in the first half and
 * removed ones in the second. The Show functions build a text and hand it to AddMessageLine, which
 * filters, prefixes and stores it. DrawMessagesAndInterface drops expired lines before it draws
 * the rest, and the recall functions step through both halves by sequence number. Current lines
 * stay packed from slot 0, oldest first; adding, drawing and recall rest on that order.
 */
#include "ui/msglines.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/debuglog.h"
#include "base/keyedtext.h"
#include "base/mainwindow.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "gfx/batch.h"
#include "gfx/states.h"
#include "gfx/texture.h"
#include "net/network.h"
#include "services/remote.h"
#include "services/sound.h"
#include "ui/elements_draw.h"
#include "ui/font.h"
#include "ui/frame.h"
#include "ui/screen.h"

MessageLine gMessageLines[2 * kMessageLineCount];
int32_t gMessageLineCount = 0;
uint32_t gMessageSequence = 0;
int32_t gMessageLinesChanged = 0;
MessageBlock gMessageBlock = MessageBlock::kNone;
int32_t gMessagesAboveInterface = 0;
float gMessageTop = -1.0f;

namespace {

MessageLine* Current(int i) { return &gMessageLines[i]; }
MessageLine* History(int i) { return &gMessageLines[kMessageLineCount + i]; }

// Copies at most size - 1 bytes and a closing zero, so size must be at least 1; a null text gives
// an empty string.
void CopyCut(char* out, size_t size, const char* text) {
  const size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

bool IsActionLine(const char* t) {
  return t[0] == '/' && (t[1] == 'm' || t[1] == 'M') && (t[2] == 'e' || t[2] == 'E') && t[3] == ' ';
}

void PlaySound(UiSound s) {
  Sound().PlayUiSound(s);
}

// The recall order: history 0..19 then current 0..19 (oldest first).
MessageLine* RecallAt(int i) { return i < kMessageLineCount ? History(i) : Current(i - kMessageLineCount); }

// Skips the name prefix, so a recalled chat line gives only the message itself. The returned
// sequence, 0 to 255, is what the caller passes back to step on from this line.
int32_t CopyRecalled(const MessageLine& l, char* buffer, int32_t size, int32_t* codePage) {
  if (buffer && size > 0) {
    const char* t = l.text + std::min<int>(l.prefixLength, static_cast<int>(std::strlen(l.text)));
    std::snprintf(buffer, static_cast<size_t>(size), "%s", t);
  }
  if (codePage) *codePage = l.codePage;
  return l.sequence;
}

}  // namespace

// Callers here pass a slot that holds text; an empty one would push a blank record into the
// history and drop its oldest line.
void RemoveMessageLine(int32_t slot) {
  if (slot < 0 || slot >= kMessageLineCount) return;
  // The order matters: the shift frees the last history slot for the copy, and the copy saves the
  // line before the closing gap overwrites it.
  std::memmove(History(0), History(1), sizeof(MessageLine) * (kMessageLineCount - 1));
  *History(kMessageLineCount - 1) = *Current(slot);
  std::memmove(Current(slot), Current(slot + 1), sizeof(MessageLine) * (kMessageLineCount - 1 - slot));
  *Current(kMessageLineCount - 1) = MessageLine{};
  if (gMessageLineCount > 0) --gMessageLineCount;
  gMessageLinesChanged = 1;
}

void ClearMessageLines() {
  // Each removal slides the next line into slot 0, so looking there 20 times empties the list into
  // the history.
  for (int i = 0; i < kMessageLineCount; ++i)
    if (Current(0)->text[0]) RemoveMessageLine(0);
  gMessageLineCount = 0;
}

void ExpireMessageLines() {
  const uint32_t now = InterfaceTimes().nowMs;
  for (int i = 0; i < kMessageLineCount;) {
    const MessageLine& l = *Current(i);
    // Unsigned subtraction keeps the age right when the millisecond clock wraps. At 6000 ms a line
    // stays, at 6001 it goes, and i stands still because the next line has moved into its slot.
    if (l.text[0] && now - l.timeAdded > kMessageLifeMs) {
      RemoveMessageLine(i);
      continue;
    }
    ++i;
  }
}

// A sender of 0 or more is a connection, whose name is put before the text. Of the negative
// senders, -1 takes the interface's code page and -2 and -3 take 0; -2 also hides the line and
// keeps it from being sent.
void AddMessageLine(const char* text, uint32_t colour, int32_t sender) {
  if (!text) return;
  if (gMessageBlock == MessageBlock::kAll || (gMessageBlock == MessageBlock::kPlayerLines && sender >= 0)) return;
  if (sender >= 0 && sender >= gConnectionCount) return;
  char prefix[128] = "";
  if (sender >= 0) {
    const char* name = ConnectionName(sender);
    size_t n = 0;
    prefix[n++] = '^', prefix[n++] = '7';
    // Caret codes in the name are copied in pairs so that none is split: "^9Bob" gives "^7^7Bob
    // ^7: ^8". A pair can take n to 101, and the 7-byte tail then makes 108 of the 128 bytes.
    for (const char* p = name ? name : ""; *p && n < 100; ++p) {
      if (*p == '^') {
        if (!p[1]) break;  // a caret at the very end is dropped
        prefix[n++] = '^';
        prefix[n++] = p[1] == '9' ? '7' : p[1];
        ++p;
        continue;
      }
      prefix[n++] = *p;
    }
    prefix[n] = '\0';
    std::strcat(prefix, " ^7: ^8");
  }
  MessageLine line{};
  if (sender < 0) {
    CopyCut(line.text, sizeof line.text, text);
    line.codePage = static_cast<uint8_t>(sender == -1 ? UiCodePageIndex() : 0);
  } else if (text[0] == '/') {
    // Of a player's lines that begin with a slash only the action form is shown, with "/me " cut
    // off. Its prefixLength stays 0, so recall returns the name too.
    if (!IsActionLine(text)) return;
    std::snprintf(line.text, sizeof line.text, "%s ^8%s", ConnectionName(sender), text + 4);
    colour = kColourAction;
  } else {
    std::snprintf(line.text, sizeof line.text, "%s%s", prefix, text);
    line.prefixLength = static_cast<uint8_t>(std::min<size_t>(std::strlen(prefix), 127));
    if (Remote().IsExolinkId(static_cast<uint8_t>(text[0]))) line.flags |= 1;
  }
  if (sender == -2) {
    line.flags |= 1;
  } else if (gExolinkActive) {
    const int32_t userType = sender < 0 ? 0 : ((line.flags & 1) ? 2 : 1);
    Remote().ExolinkSendMessageOut(sender < 0 ? -1 : sender, 0, userType, line.prefixLength, line.text);
  }
  if (gLogFileName[0] != '\0') DebugLog(line.text);
  int slot = -1;
  // As the lines are packed, the first empty slot lies just behind the newest line.
  for (int i = 0; i < kMessageLineCount; ++i)
    if (!Current(i)->text[0]) {
      slot = i;
      break;
    }
  if (slot < 0) {
    RemoveMessageLine(0);
    slot = kMessageLineCount - 1;
  }
  line.timeAdded = InterfaceTimes().nowMs;
  line.colour = colour;
  // Only the low byte is kept, so 255 is followed by 0; -1 stays free to mean no line in the
  // recall functions.
  line.sequence = static_cast<uint8_t>(gMessageSequence);
  *Current(slot) = line;
  ++gMessageSequence;
  ++gMessageLineCount;
  gMessageLinesChanged = 1;
}

void ShowMessage(const char* text, uint32_t colour) { AddMessageLine(text, colour, -1); }
void ShowMessageEcho(const char* text, uint32_t colour) { AddMessageLine(text, colour, -2); }
void ShowMessageExternal(const char* text, uint32_t colour) { AddMessageLine(text, colour, -3); }
void ShowMessageFromPlayer(const uint8_t* record, int32_t connection) {
  if (record) AddMessageLine(reinterpret_cast<const char*>(record + 4), kColourChat, connection);
}
void ShowMessagePair(const char* a, const char* b, uint32_t colour) {
  char t[256];
  std::snprintf(t, sizeof t, "%s %s", a ? a : "", b ? b : "");
  ShowMessage(t, colour);
}
void ShowMessageLabelled(const char* label, const char* value, uint32_t colour) {
  const char* l = label ? label : "";
  const size_t n = std::strlen(l);
  char t[256];
  if (n > 0 && l[n - 1] == ':') std::snprintf(t, sizeof t, "%s %s", l, value ? value : "");
  else FormatTranslated(t, sizeof t, Tx(TX_3h_s_coln_s), {l, value ? value : ""});
  ShowMessage(t, colour);
}
void ShowMessageWithName(const char* text, const char* name, uint32_t colour) {
  char t[256];
  std::snprintf(t, sizeof t, "%s ^L%s", text ? text : "", name ? name : "");
  ShowMessage(t, colour);
}
void ShowMessageFormat(const char* format, const char* argument, uint32_t colour) {
  char t[256];
  FormatTranslated(t, sizeof t, format ? format : "", {argument ? argument : ""});
  ShowMessage(t, colour);
}
void ShowMessageFloat(const char* format, float value, uint32_t colour) {
  char t[256];
  std::snprintf(t, sizeof t, format ? format : "", static_cast<double>(value));
  ShowMessage(t, colour);
}
void ShowMessagePrintf(const char* format, ...) {
  char t[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(t, sizeof t, format, ap);
  va_end(ap);
  ShowMessage(t, kColourDefault);
}
void ShowMessageSystem(const char* text) {
  ShowMessage(text, kColourDefault);
  PlaySound(UiSound::kSystemMessage);
}
void ShowMessageError(const char* text) {
  ShowMessage(text, kColourFailure);
  PlaySound(UiSound::kError);
}
void ShowMessageLoadError(const char* fileName) {
  char t[256];
  std::snprintf(t, sizeof t, "%s : ^L%s", ReasonText(51), fileName ? fileName : "");
  ShowMessage(t, kColourFailure);
}
void ShowMessageSaveError(const char* fileName) {
  char t[256];
  std::snprintf(t, sizeof t, "%s : ^L%s", ReasonText(52), fileName ? fileName : "");
  ShowMessage(t, kColourFailure);
}

int32_t RecallOlderMessage(char* buffer, int32_t sequence, int32_t size, int32_t* codePage) {
  constexpr int kAll = 2 * kMessageLineCount;
  if (sequence == -1) {
    for (int i = kAll - 1; i >= 0; --i)
      if (RecallAt(i)->text[0]) return CopyRecalled(*RecallAt(i), buffer, size, codePage);
    return -1;
  }
  const MessageLine* passed = nullptr;
  int i = 0;
  for (; i < kAll; ++i) {
    const MessageLine* l = RecallAt(i);
    if (!l->text[0]) continue;
    if (l->sequence == static_cast<uint8_t>(sequence)) break;
    passed = l;
  }
  if (i == kAll) {  // no line of that sequence: the newest
    passed = nullptr;
    for (int k = kAll - 1; k >= 0; --k)
      if (RecallAt(k)->text[0]) {
        passed = RecallAt(k);
        break;
      }
  }
  if (!passed) return sequence;
  return CopyRecalled(*passed, buffer, size, codePage);
}

int32_t RecallNewerMessage(char* buffer, int32_t sequence, int32_t size, int32_t* codePage) {
  constexpr int kAll = 2 * kMessageLineCount;
  if (sequence == -1) return -1;
  const MessageLine* passed = nullptr;
  int i = kAll - 1;
  for (; i >= 0; --i) {
    const MessageLine* l = RecallAt(i);
    if (!l->text[0]) continue;
    if (l->sequence == static_cast<uint8_t>(sequence)) break;
    passed = l;
  }
  if (i < 0) {  // no line of that sequence: the oldest
    passed = nullptr;
    for (int k = 0; k < kAll; ++k)
      if (RecallAt(k)->text[0]) {
        passed = RecallAt(k);
        break;
      }
  }
  if (!passed) {
    if (buffer && size > 0) buffer[0] = '\0';
    if (codePage) *codePage = UiKeyboardCodePageIndex();
    return -1;
  }
  return CopyRecalled(*passed, buffer, size, codePage);
}

void DrawMessagesAndInterface() {
  if (gExitState != ExitState::kRunning) return;
  if (gConfig.hazeEffect) GfxSetFogEnabled(0);
  const float savedBias = gMipBias;
  gMipBias = -1.0f;
  // At 0 the interface is drawn first and the lines land on it; at 1 it is drawn last, over the
  // lines, whose backdrops are then fainter.
  if (gMessagesAboveInterface == 0) DrawInterface();
  ExpireMessageLines();
  const float l = gConfig.messageSize;
  const float s = l * 0.5f;
  const float x = -1.0f + s * 0.2f;
  const bool above = gMessagesAboveInterface == 1;
  GfxSetBlendMode(1, 0, 0, 1);
  // The first pass draws the backdrops and flushes them, so that they lie beneath the text of the
  // second. Both passes must skip the same lines, or text and backdrop would drift apart.
  for (int pass = 0; pass < 2; ++pass) {
    float y = gMessageTop;
    for (int k = gShowMessageHistory ? 0 : kMessageLineCount; k < 2 * kMessageLineCount; ++k) {
      const MessageLine& m = *RecallAt(k);
      if (!m.text[0] || (m.flags & 1)) continue;
      if (pass == 0) {
        const float w = UiMeasureText(m.text, s, m.codePage);
        DrawSolidRect(-1.0f, y, w + s * 0.2f * 2.0f - 1.0f, y + l, above ? 0x40000000u : 0x60000000u);
      } else {
        // Colour words hold red in the low byte and ARGB holds blue there, so the two swap: 250,
        // 140, 120 at full opacity becomes 0xFFFA8C78.
        const uint32_t argb =
            (above ? 0xA0000000u : 0xFF000000u) | (m.colour & 0xFF) << 16 | (m.colour & 0xFF00) | (m.colour >> 16 & 0xFF);
        UiDrawText(m.text, x, y, s, l, argb, -1, m.codePage, 0);
      }
      y += l;
    }
    if (pass == 0) FlushQuadBatch();
  }
  UiFlushGlyphs();
  GfxSetBlendMode(0, 1, 1, 1);
  if (above) DrawInterface();
  gMipBias = savedBias;
}

int32_t DrawMessageLinesToBitmap(StatusBitmap* target, int32_t y, int32_t bottom) {
  for (int i = 12; i < kMessageLineCount; ++i) {
    const MessageLine& m = *Current(i);
    if (!m.text[0]) continue;
    // A row is 11 high in a step of 12: from y 0 with bottom 40, rows start at 0, 12 and 24, and
    // 36 is returned.
    if (y + 11 >= bottom) break;
    DrawTextToBitmap(target, m.text, 0, y, m.colour, m.codePage);
    y += 12;
  }
  return y;
}

// The reference is to one static list, which the next call clears and refills.
const std::vector<std::string>& ShownMessages() {
  static std::vector<std::string> shown;
  shown.clear();
  for (int i = 0; i < kMessageLineCount; ++i)
    if (Current(i)->text[0] && !(Current(i)->flags & 1)) shown.emplace_back(Current(i)->text + Current(i)->prefixLength);
  return shown;
}

void ShowTextsMessages(const std::vector<TextsMessage>& messages) {
  for (const TextsMessage& m : messages) ShowMessage(m.text.c_str(), MakeColourWord(m.red, m.green, m.blue));
}
