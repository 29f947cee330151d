/*
 * Checks the file layer on real files in temporary folders, which most of the tests enter as the
 * current directory so that relative names resolve there. Paths are given in Windows style, with
 * backslashes and in any case, and must reach what is on disk.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/test_support.h"

namespace {

using testsupport::ScopedCwd;
using testsupport::TempDir;

TEST(FileLayer, BackslashPathsResolveWithoutRegardToCase) {
  TempDir t;
  std::filesystem::create_directories(t / "Data/WLD");
  testsupport::WriteFileText(t / "Data/WLD/Site1.wld", "x");
  ScopedCwd cwd(t.path());
  EXPECT_EQ(plat::HostPath("data\\wld\\SITE1.WLD"), "Data/WLD/Site1.wld");
  EXPECT_TRUE(plat::FileExists("data\\wld\\site1.wld"));
  EXPECT_TRUE(plat::FolderExists("DATA\\wld"));
  // A name of nothing on disk keeps its spelling below the resolved part.
  EXPECT_EQ(plat::HostPath("data\\wld\\new\\x.txt"), "Data/WLD/new/x.txt");
}

TEST(FileLayer, WholeFileWriteReplacesAndLeavesNoTemporary) {
  TempDir t;
  ScopedCwd cwd(t.path());
  ASSERT_TRUE(plat::WriteWholeFile("a.txt", "one", 3));
  // The other spelling must reach the same file; a second file would leave "one" behind for the
  // read below.
  ASSERT_TRUE(plat::WriteWholeFile("A.TXT", "second", 6));
  std::vector<uint8_t> data;
  ASSERT_TRUE(plat::ReadWholeFile("a.txt", data));
  EXPECT_EQ(std::string(data.begin(), data.end()), "second");
  EXPECT_FALSE(plat::FileExists("a.txt.tmp"));
  // A write does not create folders on the way.
  EXPECT_FALSE(plat::WriteWholeFile("missing\\folder\\b.txt", "x", 1));
}

TEST(FileLayer, WholeFileWriteKeepsTheModeAndNeverReplacesAReadOnlyFile) {
  TempDir t;
  ScopedCwd cwd(t.path());
  ASSERT_TRUE(plat::WriteWholeFile("a.txt", "one", 3));
  ASSERT_EQ(::chmod("a.txt", 0640), 0);
  // Replacing a file by a new one would normally give it fresh permissions, so the 0640 set above
  // has to be carried over.
  ASSERT_TRUE(plat::WriteWholeFile("a.txt", "two", 3));
  struct stat st;
  ASSERT_EQ(::stat("a.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  ASSERT_EQ(::chmod("a.txt", 0444), 0);
  EXPECT_TRUE(plat::IsReadOnlyFile("a.txt"));
  // On POSIX a rename needs write permission on the folder only, so a read-only target has to be
  // refused explicitly. Content and mode must both stay.
  EXPECT_FALSE(plat::WriteWholeFile("a.txt", "three", 5));
  EXPECT_EQ(testsupport::ReadFileText("a.txt"), "two");
  ASSERT_EQ(::stat("a.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_FALSE(plat::IsReadOnlyFile("missing.txt"));
}

TEST(FileLayer, LinesWithAnyEnding) {
  using V = std::vector<std::string>;
  EXPECT_EQ(plat::SplitLines("a\r\nb\nc\rd"), (V{"a", "b", "c", "d"}));
  // A final line end closes its line without opening another, so two endings give "a" and one
  // empty line.
  EXPECT_EQ(plat::SplitLines("a\r\n\r\n"), (V{"a", ""}));
  EXPECT_EQ(plat::SplitLines(""), V{});
}

TEST(FileLayer, WildcardsAndListingOrder) {
  // As on Windows, "*.*" also matches a name with no dot.
  struct Case { const char* pat; const char* name; bool match; } cases[] = {
      {"*.spr", "Lap.SPR", true}, {"*.spr", "lap.sprx", false}, {"*_*.set", "XRG_BL1.set", true},
      {"a?c", "abc", true},       {"a?c", "ac", false},         {"*", "anything", true},
      {"*.*", "noext", true},     {"", "x", false},
  };
  for (auto& c : cases) EXPECT_EQ(plat::WildcardMatch(c.pat, c.name), c.match) << c.pat << " " << c.name;
  TempDir t;
  // Created out of order, so the sorted result cannot come from creation order.
  for (const char* n : {"b.spr", "a.spr", "c.txt"}) testsupport::WriteFileText(t / n, "");
  auto list = plat::ListFolder(t.path(), "*.SPR");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "a.spr");
  EXPECT_EQ(list[1].name, "b.spr");
}

TEST(FileLayer, FileTimesCountMinutesFrom1601) {
  // 11644473600 is the number of seconds from 1601 to 1970. Part minutes are dropped: 59 s stays
  // in the first minute and 60 s starts the next.
  EXPECT_EQ(plat::UnixToMinutes1601(0), 11644473600ULL / 60);
  EXPECT_EQ(plat::UnixToMinutes1601(59), 11644473600ULL / 60);
  EXPECT_EQ(plat::UnixToMinutes1601(60), 11644473600ULL / 60 + 1);
}

}  // namespace
