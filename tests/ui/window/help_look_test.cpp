// Help pages by topic with their fall-backs, and the interface look file.
#include <filesystem>

#include "base/texts.h"
#include "support/test_support.h"
#include "ui/help.h"
#include "uifw_fixture.h"

namespace {

class HelpAndLook : public UiFramework {
 protected:
  void SetUp() override {
    UiFramework::SetUp();
    old_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir_.path());
    std::filesystem::create_directories("data/language");
  }
  void TearDown() override {
    // The language names are globals; emptying them keeps "Deutsch" out of later tests.
    gCurrentLanguage[0] = gFallbackLanguage[0] = 0;
    std::filesystem::current_path(old_);
    UiFramework::TearDown();
  }
  testsupport::TempDir dir_;
  std::string old_;
};

TEST_F(HelpAndLook, TopicsFallBackToTheDefaultFile) {
  // A backslash starts a key even in the middle of a line, as after "wrong one". Since
  // "master_helpful" comes first and begins with "master_help", the rest of that key, "ful",
  // becomes the page's first line.
  testsupport::WriteFileText("data/language/help.txt",
                             "\\master_helpful\r\nwrong one\\master_help\r\nLine one\r\nLine two\\skin_info\nSkins\n");
  // This file has skin_info but not master_help, so the first topic must come from help.txt and
  // the second from here.
  testsupport::WriteFileText("data/language/help_Deutsch.txt", "\\skin_info\nHäute\n");
  std::strcpy(gCurrentLanguage, "Deutsch");
  ScreenBase* page = OpenHelpScreen(&screen_.base, "Help", "master_help", 0);
  screen_.base.SetChild(page);
  // The cast relies on the ScreenBase lying at the very start of HelpScreen.
  HelpScreen* h = reinterpret_cast<HelpScreen*>(page);
  // The first key that begins with the topic matches.
  EXPECT_STREQ(h->page.lines[0], "ful");
  EXPECT_EQ(gFocusScreen, page);
  EXPECT_EQ(gHelpAccepted, 0);
  Key(13);  // Enter accepts
  EXPECT_EQ(gHelpAccepted, 1);
  EXPECT_EQ(gFocusScreen, &screen_.base);
  // Enter only closes the page; the memory goes here, so neither page nor h may be used after this
  // call.
  screen_.base.RunChild();  // frees the page
  EXPECT_EQ(screen_.base.child, nullptr);

  page = OpenHelpScreen(&screen_.base, "Help", "skin_info", 0);
  EXPECT_STREQ(reinterpret_cast<HelpScreen*>(page)->page.lines[0], "Häute");
  screen_.base.SetChild(page);
  Key(27);  // Escape closes without accepting
  // The flag was 1 after the first page, so an old acceptance does not survive into this one.
  EXPECT_EQ(gHelpAccepted, 0);
  screen_.base.RunChild();
  page = OpenHelpScreen(&screen_.base, "Help", "nothing_here", 2);
  // A topic found in neither file still gives a page, just without lines.
  EXPECT_EQ(reinterpret_cast<HelpScreen*>(page)->page.CountLines(), 0);
  screen_.base.SetChild(page);
  RunFrame();
  bool cancel = false;
  for (int i = 0; i < gButtonCount; ++i)
    cancel |= gButtons[i].text && std::strcmp(WordPtr<const char>(gButtons[i].text), "cancel") == 0;
  EXPECT_TRUE(cancel);
  Key(27);
  screen_.base.RunChild();
}

TEST_F(HelpAndLook, InterfaceFileKeepsColoursAndClampsOpacities) {
  ReadInterfaceConfig();  // no file: the defaults
  // The opacity is scaled to 255 and put in the top byte: 0.4 * 255 = 102, and 0.3 * 255 = 76.5
  // rounds up to 77.
  EXPECT_EQ(gButtonAlpha, 102u << 24);  // 40 %
  EXPECT_EQ(gBigAlpha, 77u << 24);      // 30 %
  gInterfaceColours.buttonRed = UiColour{1, 2, 3, 0};
  gInterfaceColours.buttonOpacity = 0.456f;
  ASSERT_TRUE(WriteInterfaceConfig());
  const std::string text = testsupport::ReadFileText("interface_cfg.txt");
  EXPECT_NE(text.find("Button Opacity 0.46"), std::string::npos);
  EXPECT_NE(text.find("Button Red 1 2 3"), std::string::npos);
  // Memory is reset first, so the values checked next can only have come from the file, where
  // 0.456 was rounded to 0.46.
  SetInterfaceDefaults();
  ReadInterfaceConfig();
  EXPECT_EQ(gInterfaceColours.buttonRed.g, 2);
  EXPECT_FLOAT_EQ(gInterfaceColours.buttonOpacity, 0.46f);
  testsupport::WriteFileText("interface_cfg.txt", "Big Opacity 1.5\nTitle Grey 9 8 7\n");
  ReadInterfaceConfig();
  EXPECT_FLOAT_EQ(gInterfaceColours.bigOpacity, 1.0f);
  EXPECT_EQ(gInterfaceColours.titleGrey.b, 7);
  // The 1 read earlier is gone, because each read starts from the defaults.
  EXPECT_EQ(gInterfaceColours.buttonRed.r, 210);  // missing key: default

  // A choice row of three in order mode 1 shows choice 2 at the left.
  static const char* names[3] = {"a", "b", "c"};
  static const char* const* slots[3] = {&names[0], &names[1], &names[2]};
  int32_t value = 1;
  SelectRowLayout(0);
  ClearButtons();
  DrawChoiceRow(&screen_, "pick", 0.0f, &value, 3, slots, nullptr, nullptr, 1);
  // One element precedes the three choices, so index 1 is the leftmost choice and index 2, the
  // middle one, holds the current value 1.
  ASSERT_EQ(gButtonCount, 4);
  EXPECT_EQ(WordI32(gButtons[1].param1), 2);
  EXPECT_EQ(gButtons[2].look, &gInterfaceColours.textSelected);
}

}  // namespace
