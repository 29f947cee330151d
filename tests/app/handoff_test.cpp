// The hand-off of a file named on the command line: copying it into the data
// folder, and handing a replay to a running copy in another process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/cmdline.h"
#include "app/messages.h"
#include "platform/instance.h"
#include "platform/msgbox.h"
#include "services/screens.h"
#include "support/installed.h"
#include "support/test_support.h"

using namespace std::string_literals;

namespace {

std::string SelfExe() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

void WriteBytes(const std::string& path, const std::string& bytes) { testsupport::WriteFileText(path, bytes); }

// A program folder "prog" with a data folder, and the folder the user
// started the program from ("start"), which is current.
class HandOff : public ::testing::Test {
 protected:
  // The kind and name are globals, so they are reset here or a replay taken by an earlier test
  // would still show.
  void SetUp() override {
    prog_ = dir_ / "prog";
    std::filesystem::create_directories(prog_ + "/data/mpr");
    std::filesystem::create_directories(prog_ + "/data/setups");
    std::filesystem::create_directories(dir_ / "start");
    std::filesystem::current_path(dir_ / "start");
    gHandOffKind = HandOffKind::kNone;
    gHandOffName[0] = 0;
  }

  // The working folder is read at each call. A hand-off can leave the program's folder current, so
  // a test that calls this again with a relative name goes back to "start" first.
  int Run(const std::string& line, bool other = false, const std::string& socket = "") {
    HandOffEnvironment env;
    env.socketPath = socket;
    env.workingFolder = std::filesystem::current_path().string();
    env.executablePath = prog_ + "/vtl";
    return HandOffFileToRunningInstance(other, line, env);
  }

  // Members are destroyed in reverse order: cwd_ leaves the scratch folder before dir_ is
  // destroyed.
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_;  // put back after each test
  std::string prog_;
  plat::RecordingMessageBoxes boxes_;
};

TEST_F(HandOff, ReplayIsCopiedAndPlayedByThisCopy) {
  // On Linux "C:" is an ordinary folder name, so this lies below "start", and the quoted line with
  // its backslashes must resolve to it.
  std::filesystem::create_directories("C:/replays");
  WriteBytes("C:/replays/race one.mpr", "VTLMPR\x01\x02rest of the replay"s);
  EXPECT_EQ(Run("\"C:\\replays\\race one.mpr\""), 1);
  EXPECT_EQ(gHandOffKind, HandOffKind::kMultiplayerReplay);
  EXPECT_STREQ(gHandOffName, "race one");
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), prog_));
  EXPECT_EQ(testsupport::ReadFileText(prog_ + "/data/mpr/race one.mpr"), "VTLMPR\x01\x02rest of the replay"s);
  EXPECT_TRUE(boxes_.calls.empty());
}

// Result 1 without a box or a kind means the line was not taken as a file to hand off, even when
// it is empty or a single character.
TEST_F(HandOff, OptionsAndUnknownKindsGoOn) {
  EXPECT_EQ(Run(""), 1);
  EXPECT_EQ(Run("/host=a"), 1);
  EXPECT_EQ(Run("notes.txt"), 1);
  EXPECT_EQ(Run("x"), 1);
  EXPECT_EQ(gHandOffKind, HandOffKind::kNone);
  EXPECT_TRUE(boxes_.calls.empty());
}

// Each refusal gives 0 and exactly one box. The long name has 250 + 6 = 256 characters and names
// no existing file, yet the box complains of its length, so that check comes before the opening.
TEST_F(HandOff, RefusalsEndTheProgramWithABox) {
  WriteBytes("short.spr", "VTLSP");
  // The s suffix keeps the zero byte; a plain literal would end after the six letters.
  WriteBytes("wrong.set", "QMAINM\x00\xF7 and more"s);
  WriteBytes("good.lyt", "VTLLYT\x00\x01 layout"s);
  struct Case {
    std::string line;
    std::string exe;  // "" for the usual program file
    const char* box;
  } cases[] = {
      {"missing.mpr", "", "Could not open MPR file"},
      {"short.spr", "", "SPR file is too short"},
      {"wrong.set", "", "SET file of unknown format"},
      {std::string(250, 'x') + "/f.spr", "", "SPR file name is too long"},
      // Neither the working folder nor the program's folder holds "data".
      {"good.lyt", "vtl", "VTL folder error"},
      {"good.lyt", prog_ + "/nowhere/vtl", "VTL folder error"},
  };
  for (const Case& c : cases) {
    boxes_.calls.clear();
    // Built here and not through Run, because the cases also vary the program's path.
    HandOffEnvironment env;
    env.workingFolder = (dir_ / "start");
    env.executablePath = c.exe.empty() ? prog_ + "/vtl" : c.exe;
    EXPECT_EQ(HandOffFileToRunningInstance(false, c.line, env), 0) << c.box;
    ASSERT_EQ(boxes_.calls.size(), 1u) << c.box;
    EXPECT_EQ(boxes_.calls[0].text, c.box);
    std::filesystem::current_path(dir_ / "start");
  }
}

// Each of the four calls gives 0, whether the file is copied, found identical, kept or replaced;
// only the box and the stored bytes tell them apart.
TEST_F(HandOff, ExistingSetupsAndLayouts) {
  WriteBytes("fast.set", "QMSETT\x00\xF8 setup one"s);
  // A new setup: copied, announced, and the program ends.
  EXPECT_EQ(Run("fast.set"), 0);
  ASSERT_EQ(boxes_.calls.size(), 1u);
  EXPECT_EQ(boxes_.calls[0].caption, "Copied file");
  EXPECT_EQ(boxes_.calls[0].text, "data\\setups\\fast.set");

  // The same file again.
  std::filesystem::current_path(dir_ / "start");
  boxes_.calls.clear();
  EXPECT_EQ(Run("fast.set"), 0);
  ASSERT_EQ(boxes_.calls.size(), 1u);
  EXPECT_EQ(boxes_.calls[0].text, "The same file already exists");

  // A different file of that name: kept when the user says no, replaced on yes.
  std::filesystem::current_path(dir_ / "start");
  // Both versions are 18 bytes long and start with the same 8, so neither size nor header shows
  // the difference, only the rest of the content.
  WriteBytes("fast.set", "QMSETT\x00\xF8 setup two"s);
  boxes_.calls.clear();
  boxes_.answers = {plat::kBoxAnswerNo};
  EXPECT_EQ(Run("fast.set"), 0);
  ASSERT_EQ(boxes_.calls.size(), 1u);
  EXPECT_EQ(boxes_.calls[0].text, "Overwrite the existing file?");
  EXPECT_EQ(testsupport::ReadFileText(prog_ + "/data/setups/fast.set"), "QMSETT\x00\xF8 setup one"s);
  std::filesystem::current_path(dir_ / "start");
  boxes_.answers = {plat::kBoxAnswerYes};
  EXPECT_EQ(Run("fast.set"), 0);
  EXPECT_EQ(testsupport::ReadFileText(prog_ + "/data/setups/fast.set"), "QMSETT\x00\xF8 setup two"s);
}

// An idle entry screen that keeps the replay it is asked to play.
struct IdleEntryScreen final : testsupport::Installed<ScreensProvider, NullScreens> {
  bool IsEntryScreenIdle() override { return true; }
  // Calling an empty std::function throws, so a request without a callback is dropped.
  void RequestMenuReplay(const char* name, int32_t multiplayer) override {
    if (onReplay) onReplay(name, multiplayer);
  }
  std::function<void(const char*, int32_t)> onReplay;
};

// A replay taken answers 1. Answer 4 refuses unknown kinds (0, 7), an empty replay name and names
// with a slash or backslash; kind 3 gives 0 even with an empty name. A refused name must not reach
// the screen, so requested stays empty.
TEST(HandOffAccept, OnlyFileNamesOfKnownKinds) {
  InstallMessageHandlers();
  std::string requested;
  IdleEntryScreen entry;
  entry.onReplay = [&](const char* name, int32_t) { requested = name; };
  struct Case {
    int32_t kind;
    const char* name;
    int32_t answer;
  } cases[] = {
      {2, "race one", 1}, {1, "../../etc/passwd", 4}, {2, "sub/race", 4}, {2, "a\\b", 4},
      {2, "", 4},         {0, "race", 4},             {7, "race", 4},     {3, "", 0},
      {4, "../x", 4},
  };
  for (const Case& c : cases) {
    requested.clear();
    EXPECT_EQ(AcceptHandOff(c.kind, c.name), c.answer) << c.name;
    EXPECT_EQ(requested, c.answer == 1 ? c.name : "") << c.name;
  }
  // The length 5 keeps what follows the zero byte. Read as a C string this would be just "ok", so
  // the whole string has to be checked.
  EXPECT_EQ(AcceptHandOff(2, std::string("ok\0/x", 5)), 4);
  gHandOffKind = HandOffKind::kNone;
  gHandOffName[0] = 0;
}

// The running copy of BetweenTwoProcesses: listens, takes one replay and
// the request to come to the front, and ends.
TEST(HandOffChild, RunningCopy) {
  // A run of the whole suite reaches this test too; without the variable it skips, as no other
  // process would contact it.
  const char* socket = std::getenv("VTL_HANDOFF_SOCKET");
  if (!socket) GTEST_SKIP() << "started by HandOff.BetweenTwoProcesses";
  plat::InstanceServer server(socket);
  std::string error;
  ASSERT_TRUE(server.Listen(&error)) << error;
  InstallMessageHandlers();
  IdleEntryScreen entry;
  entry.onReplay = [](const char* name, int32_t multiplayer) {
    testsupport::WriteFileText("received.txt", std::string(name) + "|" + std::to_string(multiplayer));
  };
  server.SetHandOffHandler([](int32_t kind, const std::string& text) { return AcceptHandOff(kind, text); });
  bool front = false;
  server.SetFrontHandler([&] { front = true; });
  // Written only once the server listens and both handlers are set, because the parent hands over
  // its replay as soon as it sees this text.
  testsupport::WriteFileText("ready.txt", "ready");
  // 2000 rounds of 5 ms bound the wait to roughly 10 s; after that the check below fails instead
  // of the child hanging.
  for (int i = 0; i < 2000 && !front; ++i) {
    server.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(front);
}

TEST_F(HandOff, BetweenTwoProcesses) {
  const std::string running = dir_ / "running";
  std::filesystem::create_directories(running);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0700), 0);
  const std::string socket = dir_ / "instance.sock";
  testsupport::ChildProcess child(SelfExe(), {"--gtest_filter=HandOffChild.RunningCopy"}, running,
                                  {"VTL_HANDOFF_SOCKET=" + socket});
  ASSERT_TRUE(testsupport::WaitForFileText(running + "/ready.txt", "ready", 10000));

  WriteBytes("race one.mpr", "VTLMPR\x01\x02 a race"s);
  EXPECT_EQ(Run("race one.mpr", true, socket), 0);  // handed over: this copy ends
  EXPECT_TRUE(boxes_.calls.empty()) << (boxes_.calls.empty() ? "" : boxes_.calls[0].text);
  // Waiting for the child's end comes before reading its file. Exit code 0 also shows that the
  // request to come to the front arrived, since the child checks it.
  EXPECT_EQ(child.Wait(10000), 0) << child.StdErr();
  EXPECT_EQ(testsupport::ReadFileText(running + "/received.txt"), "race one|1");
  // The replay lies in the data folder of the copy that handed it over; only its name and the
  // multiplayer flag reached the other one's screen.
  EXPECT_EQ(testsupport::ReadFileText(prog_ + "/data/mpr/race one.mpr"), "VTLMPR\x01\x02 a race"s);
}

}  // namespace
