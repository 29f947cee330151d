// File lists: patterns, name rules, the two orders and drawing.
#include <sys/time.h>
#include <utime.h>

#include <filesystem>

#include "support/test_support.h"
#include "ui/filelist.h"
#include "uifw_fixture.h"

namespace {

class FileLists : public UiFramework {
 protected:
  void SetUp() override {
    UiFramework::SetUp();
    old_ = std::filesystem::current_path().string();
    // The scan patterns below are relative paths, so the working directory must be the temporary
    // one before anything is written or scanned.
    std::filesystem::current_path(dir_.path());
    std::filesystem::create_directories("data/rep");
  }
  void TearDown() override {
    // The working directory belongs to the whole process; left unrestored, it would carry over
    // into the tests that follow.
    std::filesystem::current_path(old_);
    UiFramework::TearDown();
  }
  static void Write(const std::string& name, int64_t unixTime) {
    const std::string path = "data/rep/" + name;
    testsupport::WriteFileText(path, "x");
    // Both the access and the modification time are set, and only after the write, which would
    // itself stamp the file with the current time.
    struct utimbuf t = {static_cast<time_t>(unixTime), static_cast<time_t>(unixTime)};
    utime(path.c_str(), &t);
  }
  static std::vector<std::string> Names(const FileList& l) {
    std::vector<std::string> n;
    for (int i = 0; i < l.count; ++i) n.emplace_back(l.entries[i].name);
    return n;
  }
  testsupport::TempDir dir_;
  std::string old_;
};

TEST_F(FileLists, ByNameIgnoringCaseOrNewestFirst) {
  Write("beta.spr", 1700000300);
  Write("Alpha.spr", 1700000100);
  Write("gamma.spr", 1700000200);
  Write("notes.txt", 1700000400);
  FileList l;
  l.Scan("data\\rep\\*.spr", 0, 64, nullptr, 0, nullptr, 0);
  EXPECT_EQ(Names(l), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  // The answer is an index into the list as it is now sorted: beta has the latest time of the
  // three and stands second by name. notes.txt is later still but does not match the pattern.
  EXPECT_EQ(l.FindNewest(), 1);
  l.Scan("data\\rep\\*.spr", 1, 64, nullptr, 0, nullptr, 0);
  EXPECT_EQ(Names(l), (std::vector<std::string>{"beta", "gamma", "Alpha"}));
  EXPECT_STREQ(l.entries[0].timeText, "22:18.20");  // 1700000300 is 14 Nov 2023 22:18:20 UTC
  EXPECT_STREQ(l.entries[0].dateText, "14/11/23");
  // A pattern that ends in '*' keeps the extension; exclusion ignores case.
  l.Scan("data\\rep\\*", 0, 64, "ALP", 0, nullptr, 0);
  EXPECT_EQ(Names(l), (std::vector<std::string>{"beta.spr", "gamma.spr", "notes.txt"}));
  l.SelectByName("GAMMA.x");
  // The argument's own extension is ignored, which leaves "GAMMA"; that differs from "gamma.spr"
  // here but equals the bare "gamma" of the next scan, at index 2.
  EXPECT_EQ(l.selected, -1);  // names keep their extension here
  l.Scan("data\\rep\\*.spr", 0, 64, nullptr, 0, nullptr, 0);
  l.SelectByName("GAMMA.x");
  EXPECT_EQ(l.selected, 2);
  EXPECT_EQ(l.FindByPrefix("b"), 1);
  l.RemoveByName("BETA");
  EXPECT_EQ(Names(l), (std::vector<std::string>{"Alpha", "gamma"}));
}

TEST_F(FileLists, LongNamesSecondPatternsAndDuplicates) {
  Write(std::string(70, 'n') + ".spr", 1700000000);
  Write("abc_track.spr", 1700000000);
  Write("abc_track.set", 1700000000);
  Write("xy.set", 1700000000);
  FileList l;
  l.Scan("data\\rep\\n*.spr", 0, 64, nullptr, 0, nullptr, 0);
  ASSERT_EQ(l.count, 1);
  // The 70-letter name is cut to 63 characters.
  EXPECT_EQ(std::strlen(l.entries[0].name), 63u);
  l.Scan("data\\rep\\*.spr", 0, 64, nullptr, 0, "data\\rep\\*.set", 1);
  // abc_track matches both patterns but is listed once, and its flag of 0 below shows that the
  // first pattern's entry stays. xy comes only from the second pattern and carries the flag 1
  // passed with it.
  EXPECT_EQ(Names(l), (std::vector<std::string>{"abc_track", std::string(63, 'n'), "xy"}));
  EXPECT_EQ(l.entries[2].flag, 1);
  EXPECT_EQ(l.entries[0].flag, 0);
  l.Scan("data\\rep\\*.set", 2, 64, nullptr, 0, "data\\rep\\*.spr", 0);  // car-code names only
  // In this scan both abc_track files stay, one from each pattern, while xy and the long name are
  // dropped.
  EXPECT_EQ(Names(l), (std::vector<std::string>{"abc_track", "abc_track"}));
  l.Scan("data\\rep\\*.none", 0, 64, nullptr, 0, nullptr, 0);
  EXPECT_EQ(l.count, 0);
  // An empty result has no entry array at all, so count must be checked before entries is read.
  EXPECT_EQ(l.entries, nullptr);
}

TEST_F(FileLists, DrawAddsRowsAndAScrollBarWhenNeeded) {
  for (int i = 0; i < 6; ++i) Write(std::string(1, static_cast<char>('a' + i)) + ".spr", 1700000000 + i);
  FileList l;
  l.Scan("data\\rep\\*.spr", 0, 64, nullptr, 0, nullptr, 0);
  // Six files with four rows in view leave 6 - 4 = 2 as the last valid position, so Draw must pull
  // 9 back to 2.
  l.scroll = 9;
  const float bottom = l.Draw(&screen_, Record, -0.5f, 0.0f, 0.5f, 0.1f, 4, 3);
  EXPECT_FLOAT_EQ(bottom, 0.4f);
  EXPECT_EQ(l.scroll, 2);
  int rows = 0, bars = 0;
  for (int i = 0; i < gButtonCount; ++i) {
    if (gButtons[i].style == kStyleButton) {
      ++rows;
      // Rows stop 0.03 short of the right edge at 0.5, which leaves room for the scroll bar.
      EXPECT_FLOAT_EQ(gButtons[i].x1, 0.47f);
      EXPECT_EQ(gButtons[i].look, WordI32(gButtons[i].target) == 3 ? &gInterfaceColours.textSelected
                                                                   : &gInterfaceColours.textUnselected);
    }
    // A scroll bar consists of several elements but has one wheel area, so counting that style
    // counts bars.
    bars += gButtons[i].style == kStyleWheelArea;
  }
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(bars, 1);
}

}  // namespace
