// Message lines: the 20 slots, the history, expiry on an injected clock,
// player lines and recall.
#include "platform/clock.h"
#include "ui/font.h"
#include "uifw_fixture.h"

namespace {

using MessageLines = UiFramework;

std::string Numbered(const char* prefix, int i) {
  std::string s = prefix;
  s += std::to_string(i);
  return s;
}

TEST_F(MessageLines, TheTwentyFirstLineMovesTheOldestIntoTheHistory) {
  testsupport::InterfaceClock clock(1000);
  for (int i = 0; i < 21; ++i) ShowMessage(Numbered("line ", i).c_str(), kColourDefault);
  EXPECT_STREQ(gMessageLines[19].text, "line 20");
  EXPECT_STREQ(gMessageLines[0].text, "line 1");
  EXPECT_STREQ(gMessageLines[kMessageLineCount + 19].text, "line 0");
  EXPECT_EQ(gMessageLineCount, 20);
  ClearMessageLines();
  EXPECT_EQ(gMessageLineCount, 0);
  EXPECT_STREQ(gMessageLines[kMessageLineCount + 19].text, "line 20");
  EXPECT_STREQ(gMessageLines[kMessageLineCount + 0].text, "line 1");

  // A text longer than a line is cut to 127 characters.
  ShowMessage(std::string(300, 'x').c_str(), kColourDefault);
  EXPECT_EQ(std::strlen(gMessageLines[0].text), 127u);
}

// "old" is stamped 5000 and "new" 8000. At 11000 "old" is exactly 6000 ms of age and stays; at
// 11001 it goes, and "new" goes at 14001, when it is 6001 ms old.
TEST_F(MessageLines, LinesExpireAfter6000MsOnlyWhenDrawn) {
  testsupport::InterfaceClock clock(5000);
  ShowMessage("old", kColourDefault);
  clock.Advance(3000);
  ShowMessage("new", kColourDefault);
  clock.Advance(3000);
  ExpireMessageLines();
  EXPECT_EQ(ShownMessages(), (std::vector<std::string>{"old", "new"}));  // 6000 ms: still there
  clock.Advance(1);
  ExpireMessageLines();
  EXPECT_EQ(ShownMessages(), std::vector<std::string>{"new"});
  clock.Advance(3000);
  ExpireMessageLines();
  EXPECT_TRUE(ShownMessages().empty());
  // The line that expired last sits in the last history slot.
  EXPECT_STREQ(gMessageLines[2 * kMessageLineCount - 1].text, "new");
}

TEST_F(MessageLines, PlayerLinesBlockingAndActions) {
  gConnectionCount = 2;
  std::strcpy(gConnectionNames[0], "Ann^9");
  std::strcpy(gConnectionNames[1], "Bob^");
  // Four leading bytes come before the text, and none of them shows in the line.
  const uint8_t chat[] = {0, 0, 0, 0, 'h', 'i', 0};
  ShowMessageFromPlayer(chat, 0);
  // The ^9 inside the name comes out as ^7 here, while the action line further down keeps it.
  EXPECT_STREQ(gMessageLines[0].text, "^7Ann^7 ^7: ^8hi");
  EXPECT_EQ(gMessageLines[0].colour, kColourChat);
  ShowMessageFromPlayer(chat, 1);
  EXPECT_STREQ(gMessageLines[1].text, "^7Bob ^7: ^8hi");  // the lone caret at the end is dropped
  ShowMessageFromPlayer(chat, 2);  // not a connection in use
  AddMessageLine("/ME dances", kColourChat, 0);
  EXPECT_STREQ(gMessageLines[2].text, "Ann^9 ^8dances");
  EXPECT_EQ(gMessageLines[2].colour, kColourAction);
  AddMessageLine("/kick all", kColourChat, 0);  // not shown at all
  // Two player lines and one action; index 2 and the /kick line added nothing.
  EXPECT_EQ(gMessageLineCount, 3);

  // The player's line is refused and the program's line is taken, so the count goes from 3 to 4.
  gMessageBlock = MessageBlock::kPlayerLines;
  ShowMessageFromPlayer(chat, 0);
  ShowMessage("program", kColourDefault);
  EXPECT_EQ(gMessageLineCount, 4);
  gMessageBlock = MessageBlock::kAll;
  ShowMessage("nothing", kColourDefault);
  EXPECT_EQ(gMessageLineCount, 4);
  gMessageBlock = MessageBlock::kNone;
  // SetUp resets gMessageBlock but does not assign this count, so the test puts it back itself.
  gConnectionCount = 0;

  // The status window shows the newest eight only once 13 lines are held.
  std::vector<uint32_t> pixels(200 * 120, 0);
  StatusBitmap bitmap;
  bitmap.width = 200, bitmap.height = 120, bitmap.pixels = pixels.data();
  // Four lines are held here, too few to draw. Sixteen more make 20, and the newest eight at 12
  // pixels each give 96.
  EXPECT_EQ(DrawMessageLinesToBitmap(&bitmap, 0, 120), 0);
  for (int i = 0; i < 16; ++i) ShowMessage(Numbered("n", i).c_str(), kColourDefault);
  EXPECT_EQ(DrawMessageLinesToBitmap(&bitmap, 0, 120), 96);
  EXPECT_EQ(DrawMessageLinesToBitmap(&bitmap, 0, 40), 36);  // three fit above 40
}

// Each call returns the slot it copied, which is the starting point of the next call; -1 stands
// for the place after the newest line. Going newer from the newest line empties the buffer and
// returns -1.
TEST_F(MessageLines, RecallWalksOlderAndNewer) {
  for (const char* t : {"a", "b", "c"}) ShowMessage(t, kColourDefault);
  char buf[32] = "keep";
  int32_t cp = 9;
  const int32_t newest = RecallOlderMessage(buf, -1, sizeof buf, &cp);
  EXPECT_STREQ(buf, "c");
  EXPECT_EQ(cp, 0);
  const int32_t middle = RecallOlderMessage(buf, newest, sizeof buf, &cp);
  EXPECT_STREQ(buf, "b");
  const int32_t oldest = RecallOlderMessage(buf, middle, sizeof buf, &cp);
  EXPECT_STREQ(buf, "a");
  EXPECT_EQ(RecallOlderMessage(buf, oldest, sizeof buf, &cp), oldest);  // nothing older
  EXPECT_EQ(RecallNewerMessage(buf, oldest, sizeof buf, &cp), middle);
  EXPECT_STREQ(buf, "b");
  EXPECT_EQ(RecallNewerMessage(buf, newest, sizeof buf, &cp), -1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(RecallNewerMessage(buf, -1, sizeof buf, &cp), -1);
}

}  // namespace
