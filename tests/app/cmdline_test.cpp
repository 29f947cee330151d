/*
 * Feeds command lines to the parser and compares the start action, the error text and the global
 * settings it leaves behind. Most tests go through a fixture that puts the globals back to
 * defaults before each line and works in a temporary folder, so the configuration, log and welcome
 * files they name are relative to it. One test runs the built program as a child process and reads
 * the settings it saved on exit. The last tests call the car list, keyword and data folder helpers
 * directly, without the fixture.
 */
#include "app/cmdline.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/debuglog.h"
#include "platform/files.h"
#include "race/racestate.h"
#include "mp/admission.h"
#include "net/network.h"
#include "services/session.h"
#include "support/test_support.h"
#include "ui/msglines.h"

namespace {

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
  }
  // The parser writes into globals that outlive a test, so these are put back before each line.
  // The restart delays, the admission state, the tracks file name and the MPR patterns are not
  // among them; a test that changes one of those must restore it itself if a later test depends on
  // it.
  static void Reset() {
    SetConfigDefaults();
    gStartAction = StartAction::kNormal;
    gCommandLineError.clear();
    gRunMode = RunMode::kInteractive;
    gHostRace = {0, 5, 0};
    gLogFileName[0] = 0;
    gAllowedCarMask = 0xFFFFF;
  }
  // The log name points into the temporary folder, which is about to go, so it must not outlast
  // the test.
  void TearDown() override {
    gLogFileName[0] = 0;
  }
  // Parses from a clean state; the error text ("" when accepted).
  std::string Parse(const std::string& line) {
    // The reset makes each call independent: nothing set by an earlier line can satisfy a later
    // check. Only a refusal returns the text, so callers that care which start was chosen look at
    // gStartAction as well.
    Reset();
    ParseCommandLine(line);
    return gStartAction == StartAction::kRefused ? gCommandLineError : std::string();
  }

  // The order matters: cwd_ is built from dir_'s path and, as members are destroyed in reverse, is
  // gone before the folder is.
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
};

// Parameters are counted from 1, so in "/host=a/nosuch=1" the bad one is 2. "player" is an info
// parameter after "host" but counts as a start parameter when it comes first, which is why the
// order decides between acceptance and "Too many start parameters". A percent sign in "mprdir" is
// refused because the name is placed in gMprPattern before its "%s", where it would read as
// another conversion.
TEST_F(CommandLine, StartActionsAndErrors) {
  struct Case {
    const char* line;
    StartAction action;
    const char* error;
  } cases[] = {
      {"", StartAction::kNormal, ""},
      {"race.mpr", StartAction::kRefused, "Invalid command line"},
      {"/host=My Host/pass=/usemaster=no", StartAction::kHost, ""},
      {"/join=Their Host/pass=x", StartAction::kJoin, ""},
      {"/kill=", StartAction::kKill, ""},
      {"/kill", StartAction::kRefused, "Parameter 1 is invalid"},  // the name must end in '=' or '/'
      {"/pass=x/host=y", StartAction::kRefused, "Info parameter before start parameter"},
      {"/host=a/join=b", StartAction::kRefused, "Too many start parameters"},
      {"/player=Me/host=a", StartAction::kRefused, "Too many start parameters"},
      {"/host=a/player=Me", StartAction::kHost, ""},
      {"/exolink=0/player=Me/host=a", StartAction::kRefused, "Too many start parameters"},
      {"/host=a/nosuch=1", StartAction::kRefused, "Parameter 2 is invalid"},
      {"/host=a/laps=", StartAction::kRefused, "Parameter 2 contains no info"},
      {"/host=a/laps=   ", StartAction::kRefused, "Parameter 2 contains no info"},
      {"/host=a/ip=", StartAction::kRefused, "Parameter 2 contains no info"},
      {"/host=a/admin=", StartAction::kHost, ""},
      {"/host=a/laps=1001", StartAction::kRefused, "Out of bounds : laps"},
      {"/host=a/laps=ten", StartAction::kRefused, "Out of bounds : laps"},
      {"/host=a/weather=0", StartAction::kRefused, "Out of bounds : weather"},
      {"/host=a/usemaster=maybe", StartAction::kRefused, "Unknown usemaster option"},
      {"/host=a/dedicated=headless", StartAction::kRefused, "Unknown dedicated option"},
      {"/host=a/exolink=70000", StartAction::kRefused, "Exolink port out of bounds"},
      {"/host=a/pass=0123456789abcdef", StartAction::kRefused, "Password is too long"},
      {"/join=a/admin=0123456789abcdef", StartAction::kRefused, "Admin password is too long"},
      {"/join=0123456789012345678901234567890123", StartAction::kRefused, "Host name is too long"},
      {"/host=a/ip=1234567890123456", StartAction::kRefused, "IP address is too long"},
      {"/host=a/port=123456", StartAction::kRefused, "Port is too long"},
      {"/host=a/track=W", StartAction::kRefused, "Unknown track"},
      {"/host=a/track=XX1", StartAction::kRefused, "Unknown track"},
      {"/host=a/track=WE4", StartAction::kRefused, "Unknown track config"},
      {"/host=a/track=WE1X", StartAction::kRefused, "Unknown track"},
      {"/host=a/cars=ALL-", StartAction::kRefused, "Invalid cars option"},
      {"/cfg=missing.cfg", StartAction::kRefused, "Config file not found : missing.cfg"},
      {"/cfg=..\\cfg.txt", StartAction::kRefused, "Config file not found : ..\\cfg.txt"},
      {"/cfg=0123456789012345678901234567890123", StartAction::kRefused, "Config name is too long"},
      {"/host=a/welcome=nowhere.txt", StartAction::kRefused, "Welcome file not found"},
      {"/host=a/tracks=nowhere.txt", StartAction::kRefused, "Tracks file not found"},
      {"/host=a/log=..\\outside.log", StartAction::kRefused, "Log file error"},
      {"/host=a/mprdir=..\\up", StartAction::kRefused, "Could not create the MPR folder"},
      {"/host=a/mprdir=0123456789abcdef", StartAction::kRefused, "MPR folder name is too long"},
      {"/host=a/mprdir=%s%s%s%s%s", StartAction::kRefused, "MPR folder name is not valid"},
      {"/host=a/mprdir=a%n", StartAction::kRefused, "MPR folder name is not valid"},
      {"/host=a/mprdir=100%", StartAction::kRefused, "MPR folder name is not valid"},
  };
  // The checks do not stop at a failure, so one run reports every broken line, each with its text.
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.line), c.error) << c.line;
    EXPECT_EQ(gStartAction, c.action) << c.line;
  }
  // A value of 96 characters is refused outright, whereas a host name of 40 is only cut. An
  // overlong option name counts as an unknown one, not as too long.
  std::string longValue = "/host=" + std::string(96, 'x');
  EXPECT_EQ(Parse(longValue), "Parameter 1 is too long");
  EXPECT_EQ(Parse("/" + std::string(100, 'h') + "=1"), "Parameter 1 is invalid");
}

// One unknown name makes the whole line a path, even after a good "/host=a", but text behind "//"
// is not looked at. This is only a first sorting: "/KILL" passes here, though the parser refuses
// "/kill" for its missing '='.
TEST(CommandLineForm, OptionListsAreToldFromPathsByTheOptionNames) {
  struct Case {
    const char* line;
    bool options;
  } cases[] = {
      {"/host=My Host/pass=/usemaster=no", true},
      {"/KILL", true},
      {"/pass=x/host=y", true},  // still options: the parser refuses the order
      {"/host=a//a comment/whatever", true},
      {"/home/me/race.spr", false},
      {"/tmp/replays/race one.mpr", false},
      {"/host=a/nosuchoption=1", false},
      {"//comment", false},
      {"race.spr", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOptionList(c.line), c.options) << c.line;
}

TEST_F(CommandLine, OptionsSetTheSettings) {
  std::strcpy(gConfig.gamePass, "old");
  // An empty "pass" is accepted and means no password, unlike an empty "laps" or "ip".
  ASSERT_EQ(Parse("/host=My Host/pass=/usemaster=no"), "");
  EXPECT_STREQ(gConfig.gameName, "My Host");
  EXPECT_STREQ(gConfig.gamePass, "");
  EXPECT_EQ(gConfig.mpRules, 0xFFFFF);
  EXPECT_EQ(gConfig.connToMaster, 0);

  // Both options write the same field, so the later one wins and "secret" is lost.
  ASSERT_EQ(Parse("/join=Far Host/pass=secret/admin=boss"), "");
  EXPECT_STREQ(gConfig.serverName, "Far Host");
  EXPECT_STREQ(gConfig.serverPass, "boss");  // after "join" both go to the server password
  EXPECT_EQ(gConfig.addressName, 1);

  ASSERT_EQ(Parse("/host=a/pass=p1/admin=a1/ip=10.0.0.1/port=63392"), "");
  EXPECT_STREQ(gConfig.gamePass, "p1");
  EXPECT_STREQ(gConfig.gameAdmin, "a1");
  EXPECT_STREQ(gConfig.gameIp, "10.0.0.1");
  EXPECT_STREQ(gConfig.gamePort, "63392");

  // Race length, qualifying, wind and the clamps of the guest counts.
  struct Length {
    const char* option;
    int length;
  } lengths[] = {{"laps=0", 0}, {"laps=100", 100}, {"laps=105", 100}, {"laps=110", 101},
                 {"laps=115", 101}, {"laps=1000", 190}, {"hours=1", 191}, {"hours=48", 238}};
  // Up to 100 the laps are stored as they are, then in steps of ten as 100 + (laps - 100) / 10,
  // rounded down: 115 gives 101 and 1000 gives 190. Hours follow on as 190 + hours, so 48 gives
  // 238.
  for (const Length& l : lengths) {
    ASSERT_EQ(Parse(std::string("/host=a/") + l.option), "") << l.option;
    EXPECT_EQ(gHostRace.raceLength, l.length) << l.option;
  }
  ASSERT_EQ(Parse("/host=a/qual=60/wind=2/rstmin=300/rstend=5/weather=15/autosave=2"), "");
  EXPECT_EQ(gHostRace.qualMinutes, 60);
  EXPECT_EQ(gHostRace.wind, 2);
  EXPECT_EQ(gRestartMinDelay, 300);
  EXPECT_EQ(gRestartEndDelay, 5);
  // The option counts weathers from 1 and the setting from 0, which is also why "weather=0" is out
  // of bounds.
  EXPECT_EQ(gConfig.lighting, 14);
  EXPECT_EQ(gConfig.mprAutoSave, 2);

  // maxConns is one more than the guests, so 2 guests give 3. Both orders are tried because the
  // limit on admin slots must hold whichever option comes first.
  ASSERT_EQ(Parse("/host=a/adminslots=8/maxguests=2"), "");
  EXPECT_EQ(gConfig.maxConns, 3);
  EXPECT_EQ(gConfig.adminSlots, 1);  // cut to maxguests - 1
  ASSERT_EQ(Parse("/host=a/maxguests=3/adminslots=8"), "");
  EXPECT_EQ(gConfig.adminSlots, 2);  // at most "Max Conns " - 2

  // With the master connection on, the packet rate is held to 6, even though "usemaster" is read
  // after "pps".
  ASSERT_EQ(Parse("/host=a/pps=12/usemaster=yes"), "");
  EXPECT_EQ(gConfig.packsPerSec, 6);
  ASSERT_EQ(Parse("/host=a/pps=12/usemaster=no"), "");
  EXPECT_EQ(gConfig.packsPerSec, 12);

  // Keywords are stored as numbers: both "SPEC" and "random" become 3. Zero cars per guest is a
  // valid choice.
  ASSERT_EQ(Parse("/host=a/carsmax=32/carshost=3/carsguest=0/autokick=SPEC/start=random/windowed=yes"), "");
  EXPECT_EQ(gConfig.carsInRace, 32);
  EXPECT_EQ(gConfig.carsPerHost, 3);
  EXPECT_EQ(gConfig.carsPerGuest, 0);
  EXPECT_EQ(gConfig.autoKick, 3);
  EXPECT_EQ(gConfig.raceStart, 3);
  EXPECT_EQ(gConfig.startWindowed, 1);

  gConfig.mpFlags = 0;
  // Five options say yes and five bits are expected; "select" and "canreset" say no and add none.
  ASSERT_EQ(Parse("/host=a/vote=yes/select=no/midrace=yes/mustpit=yes/canreset=no/fcv=yes/cruise=yes"), "");
  EXPECT_EQ(gConfig.mpFlags, 1 | 32 | 64 | 256 | 512);
  ASSERT_EQ(Parse("/host=a/vote=no"), "");
  EXPECT_EQ(gConfig.mpFlags & 1, 0);

  ASSERT_EQ(Parse("/HOST=a/Dedicated=NoGfx"), "");  // names and keywords ignore case
  EXPECT_EQ(gRunMode, RunMode::kNoGraphics);
  // "dedicated" is an info parameter like the others and cannot open the line.
  ASSERT_EQ(Parse("/dedicated=yes/host=a"), "Info parameter before start parameter");
  ASSERT_EQ(Parse("/host=a/dedicated=invisible"), "");
  EXPECT_EQ(gRunMode, RunMode::kInvisible);

  // The code is two letters, a configuration digit and an optional R for reversed, in either case.
  // An R on a configuration that cannot be reversed is dropped without an error, as the next line
  // shows.
  ASSERT_EQ(Parse("/host=a/track=we3r"), "");
  EXPECT_STREQ(gConfig.mapName, "Westmoor");
  EXPECT_EQ(gConfig.config, 3);
  EXPECT_EQ(gConfig.flip, 1);
  ASSERT_EQ(Parse("/host=a/track=WE2R"), "");
  EXPECT_EQ(gConfig.flip, 0);  // that configuration may not be reversed

  ASSERT_EQ(Parse("/host=a/cars=ALL-RACE"), "");
  // RACE covers bits 11 to 19, so 0x7FF remains. The allowed mask must follow the rules, or the
  // two would disagree about the cars let in.
  EXPECT_EQ(gConfig.mpRules, 0xFFFFF & ~0xFF800);
  EXPECT_EQ(gAllowedCarMask, gConfig.mpRules);
}

TEST_F(CommandLine, CutNamesShowAMessageAndGoOn) {
  // Messages pile up across tests in one process, so only the growth from here on counts.
  const size_t before = ShownMessages().size();
  // The host name of 40 is cut to 31 and the player name of 30 to 23, where "join" refuses a name
  // that is too long.
  ASSERT_EQ(Parse("/host=" + std::string(40, 'h') + "/player=" + std::string(30, 'p')), "");
  EXPECT_EQ(std::string(gConfig.gameName), std::string(31, 'h'));
  EXPECT_EQ(std::string(gConfig.plyName), std::string(23, 'p'));
  // This must stop the test when it fails, as the next lines index two places back from the end.
  ASSERT_GE(ShownMessages().size(), before + 2);
  const auto& shown = ShownMessages();
  EXPECT_EQ(shown[shown.size() - 2], "Host name truncated to 31 chars");
  EXPECT_EQ(shown.back(), "Player name truncated to 23 chars");
  // The player name names the profile file: characters a file name cannot
  // hold are left out.
  ASSERT_EQ(Parse("/host=a/player=Me/../x"), "Parameter 3 is invalid");
  // The colon and the star are dropped. A slash never gets this far, because it starts the next
  // parameter, as in the line above.
  ASSERT_EQ(Parse("/host=a/player=M:e*"), "");
  EXPECT_STREQ(gConfig.plyName, "Me");
}

// The file mixes both kinds of line end and has comments between options, one pair directly after
// another; none of that may leak into the values.
TEST_F(CommandLine, HostConfigurationFile) {
  testsupport::WriteFileText("server.cfg",
                             "/host=Night Race\r\n"
                             "//the password follows\r\n"
                             "/pass=moon\r\n"
                             "//another comment\n"
                             "//and a third\n"
                             "/laps=20\n");
  // The file takes over at "cfg", so its 20 laps stand and the 99 behind it is never used.
  ASSERT_EQ(Parse("/cfg=server.cfg/laps=99"), "");
  EXPECT_EQ(gStartAction, StartAction::kHost);
  EXPECT_STREQ(gConfig.gameName, "Night Race");
  EXPECT_STREQ(gConfig.gamePass, "moon");
  EXPECT_EQ(gHostRace.raceLength, 20);  // options after "cfg" on the line are ignored
  // The text read from the file must not stay in memory afterwards; the end of the test checks the
  // same after refused files.
  EXPECT_TRUE(gHostConfigText.empty());

  // The file's parameters are numbered on from the "cfg" parameter.
  testsupport::WriteFileText("bad.cfg", "/host=a\n/laps=x\n");
  EXPECT_EQ(Parse("/cfg=bad.cfg"), "Out of bounds : laps");
  // "cfg" is parameter 1 and "host" is 2, which makes "nosuch" 3.
  testsupport::WriteFileText("bad2.cfg", "/host=a/nosuch=1\n");
  EXPECT_EQ(Parse("/cfg=bad2.cfg"), "Parameter 3 is invalid");
  // Comments are allowed only after the first option: a file that opens with one fails at
  // parameter 2.
  testsupport::WriteFileText("comment.cfg", "//first\n/host=a\n");
  EXPECT_EQ(Parse("/cfg=comment.cfg"), "Parameter 2 is invalid");
  testsupport::WriteFileText("info.cfg", "/laps=3\n");
  EXPECT_EQ(Parse("/cfg=info.cfg"), "Info parameter before start parameter");
  // A file may not name another through "cfg", so one that names itself cannot loop.
  testsupport::WriteFileText("self.cfg", "/cfg=self.cfg\n");
  EXPECT_EQ(Parse("/cfg=self.cfg"), "Config file is not valid");
  testsupport::WriteFileText("empty.cfg", "");
  EXPECT_EQ(Parse("/cfg=empty.cfg"), "Config file is empty");
  testsupport::WriteFileText("plain.cfg", "host=a\n");
  EXPECT_EQ(Parse("/cfg=plain.cfg"), "Config file is not valid");
  // At 4107 characters the file is refused for its size before the overlong host value inside it
  // is examined.
  testsupport::WriteFileText("big.cfg", "/host=a" + std::string(4100, ' '));
  EXPECT_EQ(Parse("/cfg=big.cfg"), "Config file is too long");
  EXPECT_TRUE(gHostConfigText.empty());
}

TEST_F(CommandLine, FileOptions) {
  testsupport::WriteFileText("welcome.txt", "hello");
  testsupport::WriteFileText("tracks.txt", "WE1");
  // "mprdir" makes its folder below data, which the fresh temporary folder does not have.
  std::filesystem::create_directory("data");
  ASSERT_EQ(Parse("/host=a/welcome=welcome.txt/tracks=tracks.txt/log=server.log/mprdir=races"), "");
  EXPECT_STREQ(gTracksFileName, "tracks.txt");
  // The welcome text is read during parsing, while for the tracks file only the name is compared
  // here.
  EXPECT_STREQ(gAdmission.welcomeText, "hello");
  // Reset does not touch the admission state, so the welcome text would otherwise reach later
  // tests.
  gAdmission = AdmissionState{};
  EXPECT_STREQ(gLogFileName, "server.log");
  // The log is opened while the line is parsed and already holds its version line.
  EXPECT_EQ(testsupport::ReadFileText("server.log"), std::string("VTL : ") + gVersionText + "\n");
  EXPECT_TRUE(std::filesystem::is_directory("data/races"));
  // The folder name goes into both the pattern for one replay and the search mask, and they have
  // to agree.
  EXPECT_STREQ(gMprPattern, "data\\races\\%s.mpr");
  EXPECT_STREQ(gMprSearch, "data\\races\\*.mpr");
  EXPECT_EQ(MprFilePath("temp_mpr"), "data\\races\\temp_mpr.mpr");
  // Put back by hand, since Reset leaves these two alone.
  std::strcpy(gMprPattern, "data\\mpr\\%s.mpr");
  std::strcpy(gMprSearch, "data\\mpr\\*.mpr");
}

// The log empties its file first: it may never name one of the program's own
// files, nor a file the same command line read.
TEST_F(CommandLine, LogFileIsNeverOneOfTheProgramsFiles) {
  // The comparison ignores case, and "host" followed by digits is covered for any number, not just
  // for one port.
  const char* const own[] = {"cfg.txt",   "CFG.TXT",  "card_cfg.txt", "interface_cfg.txt", "update_cfg.txt",
                             "guest.txt", "host63392.txt", "host1.txt", "vantrel-instance.sock"};
  for (const char* name : own) {
    testsupport::WriteFileText(name, "keep");
    EXPECT_EQ(Parse(std::string("/host=a/log=") + name), "Log file error") << name;
    // The refusal has to come before the file is opened for writing; an error reported after
    // emptying it would be too late.
    EXPECT_EQ(testsupport::ReadFileText(name), "keep") << name;
  }
  testsupport::WriteFileText("welcome.txt", "hello");
  const std::string config = "/host=a/welcome=welcome.txt/log=welcome.txt\n";
  // Here the clash is with a file read by an earlier option, and below with the configuration file
  // itself.
  testsupport::WriteFileText("server.cfg", config);
  EXPECT_EQ(Parse("/cfg=server.cfg"), "Log file error");
  EXPECT_EQ(testsupport::ReadFileText("welcome.txt"), "hello");
  testsupport::WriteFileText("server2.cfg", "/host=a/log=server2.cfg\n");
  EXPECT_EQ(Parse("/cfg=server2.cfg"), "Log file error");
  EXPECT_EQ(testsupport::ReadFileText("server2.cfg"), "/host=a/log=server2.cfg\n");
  // A refused name must not remain set, or later log output would still go to that file.
  EXPECT_EQ(gLogFileName[0], 0);
  // A name that only looks like one is a log like any other.
  ASSERT_EQ(Parse("/host=a/log=hostlog.txt"), "");
  EXPECT_STREQ(gLogFileName, "hostlog.txt");
}

// The program itself started with a host configuration file takes its
// settings (and writes them into cfg.txt at shut-down).
TEST(CommandLineProgram, HostConfigurationFileSetsTheProgramUp) {
  testsupport::SampleData t;
  ASSERT_TRUE(t.ok());
  testsupport::WriteFileText(t / "night.cfg",
                             "/host=Night Race\n"
                             "//a dedicated host without a window\n"
                             "/dedicated=invisible\n"
                             "/maxguests=10\n"
                             "/pps=8\n");
  // The runtime folder is pointed at the test's own folder, so the child does not share it with a
  // copy of the program already running.
  testsupport::ChildProcess vtl(VTL_BINARY, {"/cfg=night.cfg"}, t.path(), {"XDG_RUNTIME_DIR=" + t.path()});
  // The signal must wait for this line: sent sooner, it could end the program before the file's
  // settings were taken.
  ASSERT_TRUE(testsupport::WaitForFileText(t / "deb.log", "end of initialisation", 20000)) << vtl.StdErr();
  vtl.Signal(SIGTERM);
  // SIGTERM has to lead to an orderly end with code 0. cfg.txt is read only after this, because
  // the settings are written on the way out.
  ASSERT_EQ(vtl.Wait(20000), 0) << vtl.StdErr();
  const std::vector<std::string> cfg = plat::SplitLines(testsupport::ReadFileText(t / "cfg.txt"));
  const auto has = [&](const char* line) { return std::find(cfg.begin(), cfg.end(), line) != cfg.end(); };
  EXPECT_TRUE(has("Game Name Night Race"));
  // 10 guests plus one connection give 11.
  EXPECT_TRUE(has("Max Conns 11"));
  EXPECT_TRUE(has("Packs Per Sec 6"));  // "Conn To Master " is 1 by default
}

// Terms are applied from left to right: "ROAD-ARH+TAR" starts at 0x77F, loses bit 0 and gains bit
// 19, which gives 0x8077E. A space ends the list, and names need no separator once 7 characters
// are read, so "TOURINGARH" counts as two.
TEST(CommandLineHelpers, CarListsAndKeywords) {
  struct Case {
    const char* text;
    int ok;
    int32_t mask;
  } cases[] = {
      {"ALL", 1, 0xFFFFF},
      {"ALL-RACE", 1, 0x7FF},
      {"all-race", 1, 0x7FF},
      {"ARH+BRC", 1, 0x3},
      {"ROAD-ARH+TAR", 1, (0x77F & ~1) | (1 << 19)},
      {"ARH trailing words", 1, 0x1},
      {"ALL-", 0, 0},
      {"AR", 0, 0},
      {"ARH-ARH", 0, 0},  // an empty list is refused
      {"NOPE", 0, 0},
      {"", 0, 0},
      {"TOURINGARH", 1, 0x1F | 0x1},  // after 7 characters the next token begins
  };
  for (const Case& c : cases) {
    // -1 matches none of the masks, so a call that reports success without writing one is caught.
    int32_t mask = -1;
    EXPECT_EQ(ParseCarList(c.text, &mask), c.ok) << c.text;
    // On a refusal only the result counts; the mask is left open.
    if (c.ok) {
      EXPECT_EQ(mask, c.mask) << c.text;
    }
  }
  const char* const table[] = {"no", "yes", "hidden"};
  // Case is ignored, but the whole word has to match, and the count limits the search: with 0 even
  // "no" is not found.
  EXPECT_EQ(FindKeywordIndex("HIDDEN", table, 3), 2);
  EXPECT_EQ(FindKeywordIndex("hid", table, 3), -1);
  EXPECT_EQ(FindKeywordIndex("no", table, 0), -1);
}

TEST(CommandLineHelpers, DataFolderTest) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  std::filesystem::create_directory("data");
  // The first call has to create the folder and the second has to accept it as it is; 0 means
  // success.
  EXPECT_EQ(TestDataFolderWritable("spr"), 0);
  EXPECT_TRUE(std::filesystem::is_directory("data/spr"));
  EXPECT_EQ(TestDataFolderWritable("spr"), 0);  // the test file goes again
  EXPECT_FALSE(std::filesystem::exists("data/spr/file.fl"));
  // Names that are empty or contain a path are turned down, so the folder can only lie directly
  // below data.
  EXPECT_NE(TestDataFolderWritable("../escape"), 0);
  EXPECT_NE(TestDataFolderWritable("a/b"), 0);
  EXPECT_NE(TestDataFolderWritable(""), 0);
}

}  // namespace
