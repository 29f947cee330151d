// Message boxes. Every box of the program goes through one replaceable hook:
// by default a real box of the window system while the program has a
// display, the text on stderr in headless runs (or when no box can be
// shown), and in tests a recorder that keeps the calls and gives scripted
// answers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// Style bits: one button set and at most one icon.
inline constexpr uint32_t kBoxOk = 0x00;
inline constexpr uint32_t kBoxYesNo = 0x04;
inline constexpr uint32_t kBoxIconError = 0x10;
inline constexpr uint32_t kBoxIconQuestion = 0x20;
inline constexpr uint32_t kBoxIconExclamation = 0x30;
inline constexpr uint32_t kBoxIconInformation = 0x40;
inline constexpr uint32_t kBoxButtonMask = 0x0F;
inline constexpr uint32_t kBoxIconMask = 0xF0;

// Answers.
inline constexpr int kBoxAnswerOk = 1;
inline constexpr int kBoxAnswerYes = 6;
inline constexpr int kBoxAnswerNo = 7;

// Shows a box and waits for the answer. A null caption or text reads as "".
int ShowMessageBox(const char* caption, const char* text, uint32_t style);

using MessageBoxHook = std::function<int(const char* caption, const char* text, uint32_t style)>;
// Installs a hook (an empty one restores the default) and returns the
// previous one (empty for the default). Main thread only.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Headless runs have no one to click: the default then writes the box to
// stderr and answers OK, or No to a question, which leaves things as they
// are. The same happens when the window system cannot show a box.
void SetMessageBoxHeadless(bool headless);
bool MessageBoxHeadless();

// The default's text form of a box: "caption: text" ("text" without a
// caption).
std::string MessageBoxText(const char* caption, const char* text);

// Test double: records every box and answers from a script (then with the
// default answer of the style). Installs itself for its lifetime.
class RecordingMessageBoxes {
 public:
  struct Call {
    std::string caption;
    std::string text;
    uint32_t style = 0;
  };
  RecordingMessageBoxes();
  ~RecordingMessageBoxes();
  RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
  RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

  std::vector<Call> calls;
  std::deque<int> answers;

 private:
  MessageBoxHook previous_;
};

}  // namespace plat
