#include "app/textcmd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/messages.h"
#include "app/providers.h"
#include "app/spine.h"
#include "base/config.h"
#include "base/debuglog.h"
#include "base/smallfiles.h"
#include "base/texts.h"
#include "input/controls.h"
#include "input/profile.h"
#include "platform/clock.h"
#include "race/racestate.h"
#include "net/floodlimits.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/session.h"
#include "support/test_support.h"
#include "ui/msglines.h"
#include "vehicle/catalogue.h"

namespace {

class TextCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("data/script");
    std::filesystem::create_directories("data/misc");
    ResetTexts();
    SetConfigDefaults();
    SetDefaultAssignments();
    SetDefaultFunctionKeyMessages();
    gControls.wheelTurn = 270.0f;
    gViewMode = ViewMode::kFollow;
    gIsHost = 1;
    gMultiplayerOn = 0;
    gRaceState.slotCount = 0;
    gRaceState.selectedSlot = -1;
    gAllowedCarMask = 0xFFFFF;
    gLogFileName[0] = 0;
    gExitState = ExitState::kRunning;
    InstallMessageHandlers();
    InstallProviders();  // the text commands behind keys and the interface's boxes, as in the program
  }
  void TearDown() override {
    gIsHost = 1;
    gMultiplayerOn = 0;
    gLogFileName[0] = 0;
    gExitState = ExitState::kRunning;
  }
  static std::string Last() { return ShownMessages().empty() ? "" : ShownMessages().back(); }
  // The message a typed line shows ("" when it shows none).
  static std::string Typed(const char* line) {
    ShowMessage("-", 0);
    RunTextCommand(line, 0, LineOrigin::kOwn);
    return Last() == "-" ? "" : Last();
  }
  static void Script(const char* name, const std::string& text) {
    testsupport::WriteFileText(std::string("data/script/") + name + ".vtl", text);
  }

  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
};

// The host-command handler as a fake: the origin it was handed.
struct OriginNetwork : NullNetwork {
  std::vector<LineOrigin> origins;
  int32_t ExecuteHostCommand(const char*, int32_t, LineOrigin origin) override {
    origins.push_back(origin);
    return 0;
  }
};

TEST_F(TextCommands, ProgramsAndFilesOnlyForTheUsersOwnLines) {
  // A typed line starts the program and waits for it.
  EXPECT_EQ(Typed("/wait touch typed.txt"), "");
  EXPECT_TRUE(std::filesystem::exists("typed.txt"));

  // A line from outside starts nothing, through whichever way it comes in,
  // and shows nothing.
  Script("make", "wait touch by_script.txt\n");
  Script("inner", "exec touch by_inner.txt\n");
  Script("outer", "run inner\n");
  std::strcpy(gFunctionKeyMessages[0], "/wait touch by_key.txt");
  struct Way {
    const char* name;
    std::function<void()> run;
  } ways[] = {
      {"interpreter, wait", [] { RunTextCommand("/wait touch direct.txt", 0, LineOrigin::kOutside); }},
      {"interpreter, exec", [] { RunTextCommand("/exec touch direct.txt", 0, LineOrigin::kOutside); }},
      {"say", [] { RunTextCommand("/say /wait touch direct.txt", 0, LineOrigin::kOutside); }},
      {"run", [] { RunTextCommand("/run make", 0, LineOrigin::kOutside); }},
      {"script shorthand", [] { RunTextCommand("//make", 0, LineOrigin::kOutside); }},
      {"script in a script", [] { RunTextCommand("/run outer", 0, LineOrigin::kOutside); }},
      {"function key", [] { RunTextCommand("/press F1", 0, LineOrigin::kOutside); }},
      {"function key by say", [] { RunTextCommand("/say /press F1", 0, LineOrigin::kOutside); }},
      {"script file", [] { RunScriptFile("make", LineOrigin::kOutside); }},
      {"command service", [] { Commands().RunLine("/exec touch direct.txt", LineOrigin::kOutside); }},
      {"script service", [] { Commands().RunScript("outer", LineOrigin::kOutside); }},
  };
  for (const Way& way : ways) {
    ShowMessage("-", 0);
    way.run();
    EXPECT_EQ(Last(), "-") << way.name;
    for (const char* f : {"direct.txt", "by_script.txt", "by_inner.txt", "by_key.txt"})
      EXPECT_FALSE(std::filesystem::exists(f)) << way.name << ": " << f;
    EXPECT_EQ(TextCommandFromOutside(), 0) << way.name;
  }

  // The host-command handler is told the origin, of a line and of what a
  // line from outside set off.
  OriginNetwork network;
  Provider<NetworkProvider>::Install(&network);
  Script("host", "kick someone\n");
  RunTextCommand("/kick someone", 0, LineOrigin::kOwn);
  RunTextCommand("/kick someone", 0, LineOrigin::kOutside);
  RunTextCommand("/run host", 0, LineOrigin::kOutside);
  RunTextCommand("/say /kick someone", 0, LineOrigin::kOutside);
  Provider<NetworkProvider>::Install(nullptr);
  EXPECT_EQ(network.origins, (std::vector<LineOrigin>{LineOrigin::kOwn, LineOrigin::kOutside, LineOrigin::kOutside,
                                                      LineOrigin::kOutside}));

  // The player's own key and script do it.
  RunTextCommand("/press F1", 0, LineOrigin::kOwn);
  EXPECT_TRUE(std::filesystem::exists("by_key.txt"));
  RunTextCommand("/run make", 0, LineOrigin::kOwn);
  EXPECT_TRUE(std::filesystem::exists("by_script.txt"));

  // "log" from outside changes nothing; typed it names the log file.
  RunTextCommand("/log mine.log", 0, LineOrigin::kOutside);
  EXPECT_STREQ(gLogFileName, "");
  EXPECT_FALSE(std::filesystem::exists("mine.log"));
  EXPECT_EQ(Typed("/log mine.log"), "");
  EXPECT_STREQ(gLogFileName, "mine.log");
  EXPECT_TRUE(std::filesystem::exists("mine.log"));
  EXPECT_EQ(Typed("/log ../up.log"), "Parameter is not valid");
  testsupport::WriteFileText("cfg.txt", "Start Windowed 0\n");
  EXPECT_EQ(Typed("/log cfg.txt"), "Parameter is not valid");  // never one of the program's own files
  EXPECT_EQ(testsupport::ReadFileText("cfg.txt"), "Start Windowed 0\n");
  EXPECT_STREQ(gLogFileName, "mine.log");
  EXPECT_EQ(Typed("/log"), "");
  EXPECT_STREQ(gLogFileName, "");

  // An outside line cannot leave a command behind on a function key.
  EXPECT_EQ(Typed("/ctrlf 1 /wait touch later.txt"), "");
  EXPECT_STREQ(gFunctionKeyMessages[8], "/wait touch later.txt");
  RunTextCommand("/ctrlf 2 /exec touch planted.txt", 0, LineOrigin::kOutside);
  EXPECT_STREQ(gFunctionKeyMessages[9], "");
  RunTextCommand("/ctrlf 2 good luck", 0, LineOrigin::kOutside);
  EXPECT_STREQ(gFunctionKeyMessages[9], "good luck");

  EXPECT_EQ(Typed("/exec"), "This command needs a parameter");
  EXPECT_EQ(Typed(("/exec " + std::string(80, 'x')).c_str()), "Parameter is too long");
  EXPECT_EQ(Typed("/wait no-such-program-anywhere"), "Parameter is not valid");
}

// "wait" waits for its program within a bound; one still running then is
// left running and the caller goes on.
TEST_F(TextCommands, WaitIsBounded) {
  const StartedProgram ended = StartProgram("touch", "ended.txt", true, std::chrono::minutes(10));
  EXPECT_EQ(ended.result, ProgramStart::kEnded);
  EXPECT_TRUE(std::filesystem::exists("ended.txt"));

  // A program left running holds none of this program's files but the
  // standard ones.
  const int held = ::open("held.txt", O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(held, 3);
  const StartedProgram running = StartProgram("sleep", "600", true, std::chrono::milliseconds(0));
  ::close(held);
  EXPECT_EQ(running.result, ProgramStart::kStillRunning);
  ASSERT_GT(running.pid, 0);
  EXPECT_EQ(::kill(running.pid, 0), 0);  // still there
  // The new program's loader opens and closes its libraries for a moment
  // after the start returns, so the list is read until it settles; a file
  // handed down would stay open for as long as the program runs.
  const std::vector<std::string> standard{"0", "1", "2"};
  std::vector<std::string> fds;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    fds.clear();
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(running.pid) + "/fd"))
      fds.push_back(e.path().filename().string());
    std::sort(fds.begin(), fds.end());
    if (fds != standard) std::this_thread::yield();
  } while (fds != standard && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(fds, standard);
  ::kill(running.pid, SIGKILL);

  EXPECT_EQ(StartProgram("touch", "started.txt", false).result, ProgramStart::kStarted);
  EXPECT_EQ(StartProgram("no-such-program-anywhere", "", true).result, ProgramStart::kNotStarted);

  // The typed command says so and returns. The program left running holds
  // none of this program's files but its standard ones, which here point
  // away from the test's output (its reader would wait for the program).
  std::fflush(stdout);
  std::fflush(stderr);
  const int out = ::dup(1), err = ::dup(2), none = ::open("/dev/null", O_WRONLY);
  ::dup2(none, 1);
  ::dup2(none, 2);
  const std::string shown = Typed("/wait sleep 60");
  ::dup2(out, 1);
  ::dup2(err, 2);
  for (int fd : {out, err, none}) ::close(fd);
  EXPECT_EQ(shown, "Not waiting any longer, still running : sleep");
}

TEST_F(TextCommands, SettingsAndAssignments) {
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      {"/VIEW Heli", ""},
      {"/key k steer_left", ""},
      {"/key T steer_left", "T - talk"},
      {"/key , brake", "< - less force"},
      {"/key k ctrl_f3", "Unknown key function"},
      {"/key kk steer_left", "Parameter is not valid"},
      {"/key k", "This command needs 2 parameters"},
      {"/axis 70 steer", ""},
      {"/axis 3 sideways", "Unknown axis function"},
      {"/invert 5 clutch", ""},
      {"/button 400 alt_f12", ""},
      {"/button 1 fly", "Unknown button function"},
      {"/ff 250", ""},
      {"/ff", "This command needs a parameter"},
      {"/wheel_turn 45", ""},
      {"/head_tilt 9", ""},
      {"/lateral_shift 1", ""},
      {"/hidetext maybe", "Parameter is not valid"},
      {"/shifter manual", "Parameter is not valid"},
      {"/ctrlf 3 hello there", ""},
      {"/altf 13 x", "Parameter is not valid"},
      {"/speedreduce", "speedreduce=0.00"},  // "Control Type " 0, "Steer KB " 0: the WM value
      {"/reducehalf 500", "reducehalf=200.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Typed(c.line), c.shown) << c.line;
  EXPECT_EQ(gViewMode, ViewMode::kHeli);
  EXPECT_EQ(gActionAssignments[ACT_STEER_LEFT].key, 75);
  EXPECT_EQ(gActionAssignments[ACT_STEER_RIGHT].key, -1);  // 'K' moved away from it
  EXPECT_EQ(gActionAssignments[ACT_BRAKE].key, 2);
  EXPECT_EQ(gAxisAssignments[AXF_STEER].code, 63);
  EXPECT_EQ(gAxisAssignments[AXF_CLUTCH].invert, 1);
  EXPECT_EQ(gActionAssignments[ACT_ALT_F1 + 11].button, 383);
  EXPECT_FLOAT_EQ(gConfig.ffStrength, 200.0f);
  EXPECT_FLOAT_EQ(gControls.wheelTurn, 90.0f);
  EXPECT_FLOAT_EQ(gConfig.tiltDpg, 2.0f);
  EXPECT_FLOAT_EQ(gConfig.lspg, 0.1f);
  EXPECT_STREQ(gFunctionKeyMessages[10], "hello there");
  EXPECT_FLOAT_EQ(gConfig.halfReduceSpeedWm, 200.0f);
  gConfig.steerKb = 1;
  EXPECT_EQ(Typed("/speedreduce 0.5"), "speedreduce=0.50");
  EXPECT_FLOAT_EQ(gConfig.speedSteerReductionKb, 0.5f);

  EXPECT_EQ(Typed("/axis -5 steer"), "");
  EXPECT_EQ(gAxisAssignments[AXF_STEER].code, -1);
  EXPECT_EQ(Typed("/shifter auto"), "");
  EXPECT_EQ(gPlayerProfile.autoGearShift, 1);
  EXPECT_EQ(Typed("/shifter sequential"), "");
  EXPECT_EQ(gPlayerProfile.autoGearShift, 0);
  EXPECT_EQ(Typed("/view nowhere"), "");
  EXPECT_EQ(gViewMode, ViewMode::kHeli);
  EXPECT_EQ(Typed("/out"), "");
}

TEST_F(TextCommands, Scripts) {
  std::strcpy(gConfig.selectedCar, gCarNames[0]);
  Script("test", "echo one\r\n  // a comment\r\nsetup fast\r\n" + std::string(100, 'x') + "\necho never\n");
  RunTextCommand("/run test", 0, LineOrigin::kOwn);
  const auto& shown = ShownMessages();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[shown.size() - 3], "one");
  EXPECT_EQ(shown[shown.size() - 2], "test : line 3 - Setup was not found");
  EXPECT_EQ(shown.back(), "test : line 4 is too long");

  Script("self", "run self\n");
  ShowMessage("-", 0);
  RunTextCommand("/run self", 0, LineOrigin::kOwn);
  EXPECT_EQ(Last(), "Too many scripts");
  EXPECT_EQ(shown[shown.size() - 2], "-");  // shown once, nothing else
  EXPECT_EQ(gScriptDepth, 0);

  Script("autoexec", "echo auto\n");
  EXPECT_EQ(Typed("//autoexec"), "auto");
  EXPECT_EQ(Typed("// autoexec"), "auto");
  Script("empty", "");
  EXPECT_EQ(Typed("/run empty"), "Script is empty");
  Script("big", std::string(2049, '\n'));
  EXPECT_EQ(Typed("/run big"), "Script is too long");
  EXPECT_EQ(Typed("/run missing"), "Could not load file : ^Ldata\\script\\missing.vtl");
  EXPECT_EQ(Typed("/run ../missing"), "Parameter is not valid");
  EXPECT_EQ(Typed(("/run " + std::string(32, 'n')).c_str()), "Name is too long");
  Script("outer", "run missing\n");
  EXPECT_EQ(Typed("/run outer"), "outer : line 1 - Can't open : data\\script\\missing.vtl");
}

TEST_F(TextCommands, CarsAndPlayers) {
  gConfig.selectedCar[0] = 0;
  EXPECT_EQ(Typed("/car XYZ"), "Unknown car parameter");
  gAllowedCarMask = 1;
  EXPECT_EQ(Typed("/car brc"), std::string("This host does not allow you to drive the ") + gCarNames[1]);
  Script("pick", "car BRC\n");
  EXPECT_EQ(Typed("/run pick"), std::string("pick : line 1 - Not allowed : ") + gCarNames[1]);
  std::strcpy(gConfig.setupName, "old");
  EXPECT_EQ(Typed("/car arh"), "");
  EXPECT_STREQ(gConfig.selectedCar, gCarNames[0]);
  EXPECT_STREQ(gConfig.setupName, "");

  std::filesystem::create_directories("data/setups");
  testsupport::WriteFileText(std::string("data/setups/") + gCarCodes[0] + "_fast.set", "x");
  EXPECT_EQ(Typed("/setup fast"), "");
  EXPECT_STREQ(gConfig.setupName, "fast");
  EXPECT_EQ(Typed("/setup ../fast"), "Parameter is not valid");
  EXPECT_EQ(Typed("/colour blue"), "Colour was not found");

  gRaceState.slotCount = 1;
  gRaceState.selectedSlot = 0;
  EXPECT_EQ(Typed("/car ARH"), "Driver already in race");
  EXPECT_EQ(Typed("/spec"), "");
  EXPECT_EQ(Typed("/leave"), "Command is for multiplayer guests");
  gRaceState.slotCount = 0;
  gRaceState.selectedSlot = -1;

  std::strcpy(gDriverName, "Other");
  gPlayerProfile.hornType = 3;
  ASSERT_TRUE(PlayerProfile::Save());
  std::strcpy(gDriverName, "Me");
  gPlayerProfile.hornType = 1;
  EXPECT_EQ(Typed("/player Nobody"), "Driver not found");
  EXPECT_EQ(Typed("/player ../Other"), "Driver not found");
  EXPECT_EQ(Typed("/player Other"), "");
  EXPECT_STREQ(gDriverName, "Other");
  EXPECT_EQ(gPlayerProfile.hornType, 3);
  EXPECT_TRUE(std::filesystem::exists("data/misc/Me.ply"));  // the previous profile was saved
  gDriverName[0] = 0;
}

TEST_F(TextCommands, ChatLinesAndTheFloodLimit) {
  // The host's own player is connection 0.
  gConnectionCount = 1;
  std::strcpy(gConnectionNames[0], "Host");
  EXPECT_EQ(Typed("hello all"), "hello all");  // the host's chat line shown as its own
  // Passed on as chat; a player's slash line other than an action is not shown.
  EXPECT_EQ(Typed("/notacommand x"), "");
  plat::FakeClock clock(100000);
  gIsHost = 0;
  gMultiplayerOn = 1;
  while (!GuestLineFloodCheck()) clock.Advance(600);
  clock.Advance(600);
  EXPECT_EQ(Typed("/me waves"), "Host ^8waves");
  clock.Advance(100);
  EXPECT_EQ(Typed("/me waves again"), "");  // within 501 ms: dropped
  clock.Advance(500);
  EXPECT_EQ(Typed("again"), "again");
  gConnectionCount = 0;
}

}  // namespace
