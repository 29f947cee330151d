// The modal boxes over a test screen: keys through the window, clicks on
// their buttons, and the text-entry box's file states on a temporary folder.
#include <filesystem>

#include "kit/font.h"
#include "platform/clock.h"
#include "support/test_support.h"
#include "ui/font.h"
#include "uifw_fixture.h"

namespace {

class Modal : public UiFramework {
 protected:
  void SetUp() override {
    UiFramework::SetUp();
    old_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir_.path());
    std::filesystem::create_directories("data/engine");
    got_.clear();
    answers_.clear();
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    UiFramework::TearDown();
  }
  static void Got(ScreenBase*, const char* text, uint32_t user) { got_.emplace_back(std::string(text) + "|" + std::to_string(user)); }
  static void Yes(ScreenBase*, uint32_t a, uint32_t b) { answers_.push_back(a * 10 + b); }
  void OpenFiles(TextEntryMode mode, const char* start, int32_t prefix) {
    ShowTextEntry(&screen_.base, Got, "name", 32, 4, start, prefix, mode, "data\\engine\\%s.eng");
    ASSERT_EQ(gFocusScreen, &gTextEntryBox.base);
  }
  static TextEntryBox& B() { return gTextEntryBox; }
  // The box's frame adds its elements (the screen itself is busy).
  void Frame() { RunFrame(); }
  // The element of a text among the box's buttons.
  static const Button* Find(const char* text) {
    for (int i = 0; i < gButtonCount; ++i)
      if (gButtons[i].text && gButtons[i].style != kStyleCentred && gButtons[i].owner) {
        const char* t = gButtons[i].style == kStyleChoice ? *WordPtr<const char* const>(gButtons[i].text)
                                                          : WordPtr<const char>(gButtons[i].text);
        if (std::strcmp(t, text) == 0) return &gButtons[i];
      }
    return nullptr;
  }
  void ClickOn(const char* text) {
    Frame();
    const Button* b = Find(text);
    ASSERT_NE(b, nullptr) << text;
    Click((b->x0 + b->x1) * 0.5f, (b->y0 + b->y1) * 0.5f);
  }

  testsupport::TempDir dir_;
  std::string old_;
  static std::vector<std::string> got_;
  static std::vector<uint32_t> answers_;
};
std::vector<std::string> Modal::got_;
std::vector<uint32_t> Modal::answers_;

TEST_F(Modal, QuestionBoxAnswersByKeyAndByButton) {
  const struct {
    int key;
    bool yes;
  } cases[] = {{13, true}, {'y', true}, {'Y', true}, {'n', false}, {27, false}};
  for (const auto& c : cases) {
    answers_.clear();
    ShowQuestionBox(&screen_.base, Yes, "Sure?", nullptr, 4, 2, 0);
    EXPECT_EQ(gModalBoxOpen, 1);
    Char(c.key);
    EXPECT_EQ(gModalBoxOpen, 0);
    EXPECT_EQ(gFocusScreen, &screen_.base);
    EXPECT_EQ(screen_.base.child, nullptr);
    EXPECT_EQ(answers_.size(), c.yes ? 1u : 0u) << c.key;
  }
  answers_.clear();
  ShowQuestionBox(&screen_.base, Yes, "Sure?", nullptr, 4, 2, 0);
  ShowMessageBox(&screen_.base, "busy");  // a screen with a child: a message line instead
  EXPECT_EQ(ShownMessages().back(), "busy");
  ClickOn("yes");
  EXPECT_EQ(answers_, std::vector<uint32_t>{42});
  std::string longLine(130, 'x');
  ShowMessageBox(&screen_.base, longLine.c_str());
  EXPECT_STREQ(gQuestionBox.line1, "");  // too long: shown empty
  Char(' ');
  EXPECT_EQ(gModalBoxOpen, 0);
}

TEST_F(Modal, TextEntryBoxStatesOnAFolder) {
  testsupport::WriteFileText("data/engine/mix_one.eng", "1");
  testsupport::WriteFileText("data/engine/mix_two.eng", "2");
  testsupport::WriteFileText("data/engine/other.eng", "3");

  // Save box: nothing after the fixed prefix cannot be saved.
  OpenFiles(TextEntryMode::kSaveFile, "mix_", 4);
  EXPECT_EQ(B().files.count, 2);
  EXPECT_EQ(B().sortByDate, 1);
  Char(13);
  EXPECT_EQ(B().state, 7);
  Frame();
  EXPECT_NE(Find("OK"), nullptr);
  Char(13);
  EXPECT_EQ(B().state, 0);
  // An existing name asks to overwrite: no returns to typing, yes saves.
  Type("one");
  Char(13);
  EXPECT_EQ(B().state, 3);
  ClickOn("no");
  EXPECT_EQ(B().state, 0);
  Char(13);
  Char('y');
  EXPECT_EQ(got_, std::vector<std::string>{"mix_one|4"});
  EXPECT_EQ(gModalBoxOpen, 0);
  EXPECT_EQ(gFocusScreen, &screen_.base);

  // Rename onto an existing name, then onto a free one.
  OpenFiles(TextEntryMode::kSaveFile, "mix_one", 4);
  ClickOn("Rename");
  EXPECT_EQ(B().state, 1);
  EXPECT_STREQ(B().oldName, "mix_one");
  for (int i = 0; i < 3; ++i) Char(8);
  Type("two");
  Char(13);
  EXPECT_EQ(B().state, 4);  // "File name already exists"
  Char(13);
  EXPECT_EQ(B().state, 1);
  for (int i = 0; i < 3; ++i) Char(8);
  Type("six");
  Char(13);
  EXPECT_EQ(B().state, 0);
  EXPECT_TRUE(std::filesystem::exists("data/engine/mix_six.eng"));
  EXPECT_FALSE(std::filesystem::exists("data/engine/mix_one.eng"));

  // Delete, answered yes.
  ClickOn("Delete");
  EXPECT_EQ(B().state, 2);
  Char('Y');
  EXPECT_EQ(B().state, 0);
  EXPECT_FALSE(std::filesystem::exists("data/engine/mix_six.eng"));
  EXPECT_EQ(B().files.count, 1);
  // Clicking the row of the typed name confirms it.
  Key(plat::kVkEnd);
  for (int i = 0; i < 3; ++i) Char(8);
  Type("two");
  got_.clear();
  ClickOn("mix_two");
  EXPECT_EQ(B().state, 3);  // saving over it asks first
  Char('y');
  EXPECT_EQ(got_, std::vector<std::string>{"mix_two|4"});

  // Load boxes: a missing file, and no files at all.
  OpenFiles(TextEntryMode::kLoadFile, "mix_", 4);
  Type("gone");
  Char(13);
  EXPECT_EQ(B().state, 5);
  Char(27);
  EXPECT_EQ(B().state, 0);
  Char(27);  // cancel: no call
  EXPECT_EQ(gModalBoxOpen, 0);
  got_.clear();
  OpenFiles(TextEntryMode::kLoadFile, "zz_", 3);
  EXPECT_EQ(B().state, 6);
  Frame();
  EXPECT_NE(Find("OK"), nullptr);
  Char(13);
  EXPECT_EQ(gModalBoxOpen, 0);
  EXPECT_TRUE(got_.empty());
}

TEST_F(Modal, NamesThatLeaveTheFolderAreNeitherRenamedNorDeleted) {
  testsupport::WriteFileText("data/engine/a.eng", "1");
  OpenFiles(TextEntryMode::kSaveFile, nullptr, 0);
  // The field escapes separators; a name pasted into the record directly
  // with a separator is refused by the file operations.
  std::strcpy(B().field.text, "../../a");
  B().field.SetFromText(0);
  B().state = 2;
  Char('y');
  EXPECT_TRUE(std::filesystem::exists("data/engine/a.eng"));
}

TEST_F(Modal, CommandLineOpensOncePerFloodInterval) {
  testsupport::InterfaceClock clock(50000);
  plat::FakeClock ms(50000);
  testsupport::RecordingCommands commands;
  const std::vector<std::string>& lines = commands.lines;
  Key('T');
  ASSERT_EQ(gFocusScreen, &gTextEntryBox.base);
  Type("hi");
  Char(13);
  EXPECT_EQ(lines, std::vector<std::string>{"hi"});
  clock.Advance(200);
  ms.Advance(200);
  Key('T');
  EXPECT_EQ(gFocusScreen, &screen_.base);  // within 500 ms: not opened
  clock.Advance(400);
  ms.Advance(400);
  Key(191);
  ASSERT_EQ(gFocusScreen, &gTextEntryBox.base);
  EXPECT_STREQ(gTextEntryBox.field.text, "/");
  EXPECT_EQ(gTextEntryBox.field.fixedLength, 1);
  Char(27);
}

TEST_F(Modal, ChoiceBoxHandsBackValueAndIndex) {
  static const char* names[3] = {"one", "two", "three"};
  static const char* const* slots[3] = {&names[0], &names[1], &names[2]};
  static std::vector<std::pair<uint32_t, int32_t>> chosen;
  chosen.clear();
  ShowChoiceBox(&screen_.base, [](ScreenBase*, uint32_t v, int32_t i) { chosen.emplace_back(v, i); }, "pick", slots,
                3, 77, 1);
  ClickOn("three");  // style 23 shows its slot's text
  EXPECT_EQ(chosen, (std::vector<std::pair<uint32_t, int32_t>>{{77, 2}}));
  EXPECT_EQ(gModalBoxOpen, 0);
}

}  // namespace

namespace {

TEST_F(Modal, ColourRowAndCharacterTableInsertIntoTheField) {
  std::string err;
  ASSERT_TRUE(kit::WriteFontFile(dir_ / "vtl.abc", &err)) << err;
  ASSERT_EQ(LoadFontFile((dir_ / "vtl.abc").c_str()), 1u);
  ShowTextEntry(&screen_.base, Got, "name", 32, 0, nullptr, 0, TextEntryMode::kPlain, nullptr);
  KeyDown(plat::kVkControl);
  Frame();  // with Ctrl held: the code-page button, the toggle and the colours
  KeyUp(plat::kVkControl);
  const Button* swatch = nullptr;
  for (int i = 0; i < gButtonCount; ++i)
    if (gButtons[i].style == kStyleSwatch && WordI32(gButtons[i].target) == 3) swatch = &gButtons[i];
  ASSERT_NE(swatch, nullptr);
  Click((swatch->x0 + swatch->x1) * 0.5f, (swatch->y0 + swatch->y1) * 0.5f);
  EXPECT_EQ(B().field.colour, 3);
  KeyDown(plat::kVkControl);
  ClickOn("\x90");  // shows the character table
  KeyUp(plat::kVkControl);
  EXPECT_EQ(B().showCharTable, 1);
  Frame();
  const Button* cell = nullptr;
  for (int i = 0; i < gButtonCount; ++i)
    if (gButtons[i].style == kStyleGlyph && WordI32(gButtons[i].target) == 'A') cell = &gButtons[i];
  ASSERT_NE(cell, nullptr);
  Click((cell->x0 + cell->x1) * 0.5f, (cell->y0 + cell->y1) * 0.5f);
  EXPECT_STREQ(B().field.text, "^3A");
  Char(27);
  FreeFont();
}

}  // namespace

namespace {

TEST_F(Modal, CodePageChoiceOverTheTextEntryBoxKeepsItOpen) {
  ShowTextEntry(&screen_.base, Got, "name", 32, 0, nullptr, 0, TextEntryMode::kPlain, nullptr);
  KeyDown(plat::kVkControl);
  Frame();
  const Button* pages = nullptr;
  for (int i = 0; i < gButtonCount; ++i)
    if (gButtons[i].owner == &gTextEntryBox && WordI32(gButtons[i].target) == -1) pages = &gButtons[i];
  ASSERT_NE(pages, nullptr);
  Click((pages->x0 + pages->x1) * 0.5f, (pages->y0 + pages->y1) * 0.5f);
  KeyUp(plat::kVkControl);
  ASSERT_EQ(gTextEntryBox.base.child, &gChoiceBox.base);
  EXPECT_EQ(gFocusScreen, &gChoiceBox.base);
  Char(27);  // any key closes the choice without a call
  EXPECT_EQ(gFocusScreen, &gTextEntryBox.base);
  EXPECT_EQ(gModalBoxOpen, 1);
  Frame();  // the box runs its child, which drops out
  EXPECT_EQ(gTextEntryBox.base.child, nullptr);
  Char(27);
  EXPECT_EQ(gModalBoxOpen, 0);
}

}  // namespace
