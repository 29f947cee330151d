// Message lines: the 20 lines stacked at the left edge of the screen over
// every screen, with the 20 lines that scrolled out before them, expiry after
// 6000 ms while the graphic interface is drawn, recall for the typed-text
// field, and the plain status window of a dedicated host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kMessageLineCount = 20;
inline constexpr uint32_t kMessageLifeMs = 6000;

struct MessageLine {
  uint8_t flags;  // bit 0: hidden (kept and recalled, not drawn or sent)
  uint8_t sequence;
  uint8_t prefixLength;
  uint8_t codePage;
  uint32_t timeAdded;
  char text[128];
  uint32_t colour;  // colour word (r | g << 8 | b << 16)
};

// Current lines [0, 20) (slot 0 the oldest), then the history [20, 40).
extern MessageLine gMessageLines[2 * kMessageLineCount];
extern int32_t gMessageLineCount;
extern uint32_t gMessageSequence;
extern int32_t gMessageLinesChanged;
// Which message lines are blocked: none, the players' lines, all (the
// system sound too). Sent to the host as one byte.
enum class MessageBlock : int32_t { kNone = 0, kPlayerLines = 1, kAll = 2 };
extern MessageBlock gMessageBlock;
// The top line's y: set by the interface look, back to -1 at the start of
// every frame.
extern float gMessageTop;
extern int32_t gMessagesAboveInterface;

inline constexpr uint32_t kColourDefault = 200u | 200u << 8 | 200u << 16;
inline constexpr uint32_t kColourFailure = 250u | 140u << 8 | 120u << 16;
inline constexpr uint32_t kColourChat = 0u | 255u << 8;
inline constexpr uint32_t kColourAction = 255u | 255u << 8;
inline constexpr uint32_t kColourNotice = 148u | 148u << 8 | 148u << 16;

void AddMessageLine(const char* text, uint32_t colour, int32_t sender);
void RemoveMessageLine(int32_t slot);
void ClearMessageLines();
void ExpireMessageLines();

void ShowMessage(const char* text, uint32_t colour);
void ShowMessageEcho(const char* text, uint32_t colour);
void ShowMessageExternal(const char* text, uint32_t colour);
void ShowMessageFromPlayer(const uint8_t* record, int32_t connection);
void ShowMessagePair(const char* a, const char* b, uint32_t colour);
void ShowMessageLabelled(const char* label, const char* value, uint32_t colour);
void ShowMessageWithName(const char* text, const char* name, uint32_t colour);
void ShowMessageFormat(const char* format, const char* argument, uint32_t colour);
void ShowMessageFloat(const char* format, float value, uint32_t colour);
void ShowMessagePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ShowMessageSystem(const char* text);
void ShowMessageError(const char* text);
void ShowMessageLoadError(const char* fileName);
void ShowMessageSaveError(const char* fileName);
// The messages of the text table and the language files, each in its colour.
struct TextsMessage;
void ShowTextsMessages(const std::vector<TextsMessage>& messages);

int32_t RecallOlderMessage(char* buffer, int32_t sequence, int32_t size, int32_t* codePage);
int32_t RecallNewerMessage(char* buffer, int32_t sequence, int32_t size, int32_t* codePage);

void DrawMessagesAndInterface();
// The dedicated host's plain status window: current slots 12..19 that hold a
// text, 12 pixels apart from y while a line fits above bottom. Returns the y
// below the last line drawn.
struct StatusBitmap;
int32_t DrawMessageLinesToBitmap(StatusBitmap* target, int32_t y, int32_t bottom);

// The texts of the current lines that are drawn (not hidden), oldest first,
// each behind its name prefix (tests and diagnostics).
const std::vector<std::string>& ShownMessages();
