// The text entry field: typed through the window into an open text-entry box.
#include <SDL.h>

#include <algorithm>

#include "platform/clipboard.h"
#include "ui/textentry.h"
#include "uifw_fixture.h"

namespace {

class TextEntry : public UiFramework {
 protected:
  void Open(int32_t length, const char* start = nullptr, int32_t prefix = 0,
            TextEntryMode mode = TextEntryMode::kPlain) {
    ShowTextEntry(&screen_.base, nullptr, "type", length, 0, start, prefix, mode, nullptr);
    ASSERT_EQ(gFocusScreen, &gTextEntryBox.base);
  }
  static TextEntryField& F() { return gTextEntryBox.field; }
  static void Ctrl(int vk) {
    KeyDown(plat::kVkControl);
    Key(vk);
    KeyUp(plat::kVkControl);
  }
};

TEST_F(TextEntry, CtrlDigitsChooseColoursAndCaretsAreDoubled) {
  Open(96);
  Type("a");
  Ctrl('1');
  Type("b c");
  Ctrl('8');
  Type("d^");
  EXPECT_STREQ(F().text, "a^1b c^9d^^");  // the blank starts no colour code
  EXPECT_EQ(F().CellCount(), 6);
  EXPECT_EQ(F().caretIndex, 11);
  Key(plat::kVkHome);
  EXPECT_EQ(F().caretIndex, 0);
}

TEST_F(TextEntry, LimitsOfCommandsCapacityAndCarets) {
  Open(96);
  Type("/");
  for (int i = 0; i < 80; ++i) Char('x');
  EXPECT_EQ(std::strlen(F().text), 63u);  // a command line is held to 63
  gTextEntryBox.base.active = 0;
  screen_.base.child = nullptr;
  Open(96);
  Type("/me ");
  for (int i = 0; i < 100; ++i) Char('x');
  EXPECT_EQ(std::strlen(F().text), 95u);  // an action line is not
  gTextEntryBox.base.active = 0;
  screen_.base.child = nullptr;

  testsupport::RecordingSound sound;
  Open(6);
  Type("ab^^c");  // each caret counts two: the second would make 6 of 5
  EXPECT_STREQ(F().text, "ab^^c");
  EXPECT_EQ(std::count(sound.sounds.begin(), sound.sounds.end(), 3), 1);
}

TEST_F(TextEntry, FileNamesFixedPartsAndWordMoves) {
  Open(32, nullptr, 0, TextEntryMode::kFileName);
  Type(".a:b");
  EXPECT_STREQ(F().text, "a^cb");  // a leading dot is ignored, ':' is escaped
  gTextEntryBox.base.active = 0;
  screen_.base.child = nullptr;

  ShowMessage("older line", 0);
  Open(96, "/", -1);
  Type("say hello world");
  Key(plat::kVkHome);
  EXPECT_EQ(F().cursor, 1);
  Char(8);  // Backspace cannot delete the slash
  EXPECT_STREQ(F().text, "/say hello world");
  Key(plat::kVkUp);  // no recall with a fixed part
  EXPECT_STREQ(F().text, "/say hello world");
  Key(plat::kVkEnd);
  Key(plat::kVkLeft);
  Key(plat::kVkLeft);
  Ctrl(plat::kVkLeft);  // from the middle of "world" to its start
  EXPECT_EQ(F().cursor, 11);
  Ctrl(plat::kVkDelete);
  EXPECT_STREQ(F().text, "/say hello ");
  Char(127);  // Ctrl+Backspace: back to the previous blank
  EXPECT_STREQ(F().text, "/say ");
  F().Trim();
  EXPECT_STREQ(F().text, "/say");
}

TEST_F(TextEntry, UpRecallsEarlierLinesEchoesIncluded) {
  ShowMessage("first", 0);
  ShowMessageEcho("typed", 0);
  Open(96);
  Key(plat::kVkUp);
  EXPECT_STREQ(F().text, "typed");
  Key(plat::kVkUp);
  EXPECT_STREQ(F().text, "first");
  Key(plat::kVkUp);
  EXPECT_STREQ(F().text, "first");  // nothing older
  Key(plat::kVkDown);
  EXPECT_STREQ(F().text, "typed");
  Key(plat::kVkDown);
  EXPECT_STREQ(F().text, "");
}

TEST_F(TextEntry, CopyAndPasteKeepColoursOfOwnCopies) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
  Open(96);
  Ctrl('2');
  Type("go");
  Ctrl('C');  // with a box open Ctrl+C copies
  Key(plat::kVkEnd);
  Ctrl('V');
  EXPECT_STREQ(F().text, "^2gogo");
  ASSERT_TRUE(plat::SetClipboardText("xy"));
  Ctrl('8');
  Ctrl('V');
  EXPECT_STREQ(F().text, "^2gogo^9xy");  // plain text in the field's colour
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
