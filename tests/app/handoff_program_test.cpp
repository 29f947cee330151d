// The hand-off as a user meets it: the real program started with a file the
// way a desktop, a shell on PATH or the README's folder layout starts it, with
// and without a copy already running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/test_support.h"

using namespace std::string_literals;

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

// "prog" is the program's folder with its data folder, "files" holds the
// files the user opens, "elsewhere" is a working folder without data.
class HandOffProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::MakeSampleData(prog_));
    std::filesystem::create_directories(files_);
    std::filesystem::create_directories(elsewhere_);
    std::filesystem::create_directories(runtime_);
    ASSERT_EQ(::chmod(runtime_.c_str(), 0700), 0);
    testsupport::WriteFileText(files_ + "/fast.set", "QMSETT\x00\xF8 a setup"s);
    testsupport::WriteFileText(files_ + "/race one.spr", "VTLSPR\x00\x02 a replay"s);
    // A copy of the program inside its folder, as an installation has it.
    std::filesystem::copy_file(VTL_BINARY, installed_);
  }
  // Each test has its own instance-socket folder.
  std::vector<std::string> Env() const { return {"XDG_RUNTIME_DIR=" + runtime_}; }
  std::vector<std::string> Log() const { return plat::SplitLines(testsupport::ReadFileText(prog_ + "/deb.log")); }

  TempDir dir_;
  std::string prog_ = dir_ / "prog";
  std::string files_ = dir_ / "files";
  std::string elsewhere_ = dir_ / "elsewhere";
  std::string runtime_ = dir_ / "runtime";
  std::string installed_ = prog_ + "/vtl";
};

TEST_F(HandOffProgram, SetupIsCopiedFromAnyStart) {
  struct Case {
    const char* name;
    std::string binary;
    std::string folder;
    std::string arg;
  } cases[] = {
      {"absolute path, as a desktop passes it", VTL_BINARY, prog_, files_ + "/fast.set"},
      {"relative path, working folder = data folder, program elsewhere", VTL_BINARY, prog_, "../files/fast.set"},
      {"relative path from a folder without data", installed_, elsewhere_, "../files/fast.set"},
      {"absolute path from a folder without data", installed_, elsewhere_, files_ + "/fast.set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(prog_ + "/data/setups/fast.set");
    ChildProcess vtl(c.binary, {c.arg}, c.folder, Env());
    EXPECT_EQ(vtl.Wait(20000), 0) << vtl.StdErr();
    EXPECT_NE(vtl.StdErr().find("Copied file: data\\setups\\fast.set"), std::string::npos) << vtl.StdErr();
    EXPECT_EQ(testsupport::ReadFileText(prog_ + "/data/setups/fast.set"), "QMSETT\x00\xF8 a setup"s);
  }
}

TEST_F(HandOffProgram, AReplayThatIsNotOneSaysSoInItsOneBox) {
  testsupport::WriteFileText(files_ + "/notes.spr", "these are my notes, not a race");
  ChildProcess vtl(VTL_BINARY, {files_ + "/notes.spr"}, prog_, Env());
  EXPECT_EQ(vtl.Wait(20000), 1);
  EXPECT_EQ(vtl.StdErr(), "SPR file of unknown format\n");
  EXPECT_FALSE(std::filesystem::exists(prog_ + "/data/spr/notes.spr"));
}

TEST_F(HandOffProgram, NoDataFolderToCopyInto) {
  // The program on PATH, started from a folder without data: neither folder
  // holds the data folder.
  ChildProcess vtl(VTL_BINARY, {files_ + "/fast.set"}, elsewhere_, Env());
  EXPECT_EQ(vtl.Wait(20000), 1);
  EXPECT_NE(vtl.StdErr().find("VTL folder error"), std::string::npos) << vtl.StdErr();
}

TEST_F(HandOffProgram, ReplayGoesToTheRunningCopyWhoseLogStaysIntact) {
  ChildProcess first(VTL_BINARY, {"/host=Test/dedicated=invisible"}, prog_, Env());
  ASSERT_TRUE(testsupport::WaitForFileText(prog_ + "/deb.log", "end of initialisation", 20000)) << first.StdErr();
  const std::vector<std::string> before = Log();

  // The running copy takes the replay only once its intro has closed into the
  // entry screen; before that it declines it. Which of the two it meets
  // depends on how far the running copy's intro got: either way the file is
  // in its data folder.
  ChildProcess second(installed_, {files_ + "/race one.spr"}, elsewhere_, Env());
  const int handed = second.Wait(20000);
  if (handed == 1)
    EXPECT_NE(second.StdErr().find("VTL is not in the entry screen"), std::string::npos) << second.StdErr();
  else
    EXPECT_EQ(handed, 0) << second.StdErr();
  EXPECT_EQ(testsupport::ReadFileText(prog_ + "/data/spr/race one.spr"), "VTLSPR\x00\x02 a replay"s);

  // A setup is announced to the running copy and this copy ends.
  ChildProcess setup(VTL_BINARY, {"../files/fast.set"}, prog_, Env());
  EXPECT_EQ(setup.Wait(20000), 0) << setup.StdErr();

  // A copy that runs in the same folder keeps no log of its own there.
  ChildProcess third(VTL_BINARY, {"/host=Other/dedicated=invisible"}, prog_, Env());
  ASSERT_TRUE(testsupport::WaitForFileText(prog_ + "/child.stderr", "this copy keeps no log", 20000));
  third.Signal(SIGTERM);
  EXPECT_EQ(third.Wait(20000), 0);

  // The running copy goes on with its own lines (its intro converts the
  // skins); none of the other copies wrote there.
  const std::vector<std::string> after = Log();
  ASSERT_GE(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
  EXPECT_EQ(std::count(after.begin(), after.end(), before.front()), 1);
  first.Signal(SIGTERM);
  ASSERT_EQ(first.Wait(20000), 0) << first.StdErr();
  EXPECT_EQ(Log().back(), "EXIT");
}

}  // namespace
