// The program's life as a whole: vtl is started as a child process on a
// sample data folder made by the content kit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "vehicle/catalogue.h"
#include "world/sites.h"
#include "support/test_support.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

std::vector<std::string> Lines(const std::string& text) { return plat::SplitLines(text); }

// Each run gets its own instance-socket folder, so parallel tests do not see
// each other as a running copy.
std::vector<std::string> Env(const TempDir& t) { return {"XDG_RUNTIME_DIR=" + t.path()}; }

const std::vector<std::string> kStartSteps = {
    "VTL : 0.5X36",    "timer resolution 1 ms", "read config", "get command line", "load bans",
    "load font",       "create english file",   "kb : Latin 1",  // the keyboard's code-page table
    "initialisations", "tables",                "load objects",
    "start intro",     "end of initialisation",
};
const std::vector<std::string> kShutdownSteps = {
    "shutting down", "free objects", "free languages", "free controllers", "clear light map",
    "close sound",   "free humans",  "free font",      "free helmet",      "free host list",
    "kill graphics", "save controls", "save config",   "free mouse",       "EXIT",
};

TEST(Startup, InvisibleHostRunsEveryStepAndShutsDownOnSigterm) {
  testsupport::SampleData t;
  ASSERT_TRUE(t.ok());
  ChildProcess vtl(VTL_BINARY, {"/host=Test/dedicated=invisible"}, t.path(), Env(t));
  ASSERT_TRUE(testsupport::WaitForFileText(t / "deb.log", "end of initialisation", 20000)) << vtl.StdErr();
  vtl.Signal(SIGTERM);
  ASSERT_EQ(vtl.Wait(20000), 0) << vtl.StdErr();

  // The intro names the track of "Map Name " (the first site) as it opens it.
  std::vector<std::string> expected = kStartSteps;
  expected.insert(expected.end() - 1, gTrackSites[0].name);
  expected.insert(expected.end(), kShutdownSteps.begin(), kShutdownSteps.end());
  EXPECT_EQ(Lines(testsupport::ReadFileText(t / "deb.log")), expected);

  // The sub-folders exist, English.txt is complete and cfg.txt holds all keys.
  for (const char* d : {"spr", "mpr", "knw", "raf", "layout", "skins_dds", "skins_x", "skins_y", "views", "shots",
                        "grids"})
    EXPECT_TRUE(std::filesystem::is_directory(t / (std::string("data/") + d))) << d;
  auto english = Lines(testsupport::ReadFileText(t / "data/language/English.txt"));
  EXPECT_GE(english.size(), 1575u);
  auto cfg = Lines(testsupport::ReadFileText(t / "cfg.txt"));
  ASSERT_EQ(cfg.size(), 185u);
  EXPECT_EQ(cfg.front(), "Version 0.5X36");
  EXPECT_EQ(cfg[1], "Start Windowed 0");  // a headless run starts windowed, but keeps the user's setting
  // The first car and the first site are the defaults of the saved names.
  EXPECT_NE(std::find(cfg.begin(), cfg.end(), std::string("Selected Car ") + gCarNames[0]), cfg.end());
  EXPECT_NE(std::find(cfg.begin(), cfg.end(), std::string("Map Name ") + gTrackSites[0].name), cfg.end());
}

TEST(Startup, TheIntroLoadsTheFirstSiteAndStopsCleanly) {
  // The sample world, and one cut short: the loader fails at its stage and
  // the program runs on without a track.
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut world" : "sample world");
    testsupport::SampleData t;
    ASSERT_TRUE(t.ok());
    const std::string world = t / (std::string("data/wld/") + gTrackSites[0].name + ".wld");
    if (cut) std::filesystem::resize_file(world, std::filesystem::file_size(world) / 2);
    ChildProcess vtl(VTL_BINARY, {"/host=Test/dedicated=invisible"}, t.path(), Env(t));
    ASSERT_TRUE(testsupport::WaitForFileText(t / "deb.log", "end of initialisation", 20000)) << vtl.StdErr();
    ::usleep(300000);  // a few frames of loading
    vtl.Signal(SIGTERM);
    ASSERT_EQ(vtl.Wait(20000), 0) << vtl.StdErr();
    auto log = Lines(testsupport::ReadFileText(t / "deb.log"));
    const auto intro = std::find(log.begin(), log.end(), "start intro");
    ASSERT_NE(intro, log.end());
    ASSERT_NE(intro + 1, log.end());
    EXPECT_EQ(intro[1], gTrackSites[0].name);
    EXPECT_EQ(log.back(), "EXIT");
  }
}

TEST(Startup, StartupFailuresEndAtTheirStepWithTheirBox) {
  struct Case {
    const char* name;
    void (*spoil)(const TempDir&);
    const char* box;
    const char* lastLogLine;
    const char* commandLine = "/host=Test/dedicated=invisible";
  } cases[] = {
      {"data folder takes no file",
       // A folder where the test file would go: no file can be created there,
       // not even by the superuser (a read-only folder is no obstacle to root).
       [](const TempDir& t) { std::filesystem::create_directory(t / "data/file.fl"); },
       "Could not write to data folder: Is VTL correctly installed on a hard drive?", "get command line"},
      {"missing default skin",
       [](const TempDir& t) { std::filesystem::remove(t / "data/skins/ARH_DEFAULT.jpg"); },
       "Could not open file : data\\skins\\ARH_DEFAULT.jpg", "Could not open file : data\\skins\\ARH_DEFAULT.jpg"},
      {"missing default engine",
       [](const TempDir& t) { std::filesystem::remove(t / "data/engine/GAV_default.eng"); },
       "Could not open file : data\\engine\\GAV_default.eng", "Could not open file : data\\engine\\GAV_default.eng"},
      {"missing body mesh",
       [](const TempDir& t) { std::filesystem::remove(t / "data/veh/KT.vob"); },
       "Could not open file : data\\veh\\KT.vob", "Could not open file : data\\veh\\KT.vob"},
      {"corrupt body mesh",
       [](const TempDir& t) { std::filesystem::resize_file(t / "data/veh/KT.vob", 40); },
       "File is corrupted : data\\veh\\KT.vob", "File is corrupted : data\\veh\\KT.vob"},
      {"missing font", [](const TempDir& t) { std::filesystem::remove(t / "data/abc/vtl.abc"); },
       "Could not load font", "Could not load font"},
      {"missing data folder", [](const TempDir& t) { std::filesystem::remove_all(t / "data"); },
       "Could not write to data folder: Is VTL correctly installed on a hard drive?", "get command line"},
      {"bad option", [](const TempDir&) {}, "Parameter 2 is invalid", "Parameter 2 is invalid",
       "/host=Test/bogus=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::SampleData t;
    ASSERT_TRUE(t.ok());
    c.spoil(t);
    ChildProcess vtl(VTL_BINARY, {c.commandLine}, t.path(), Env(t));
    EXPECT_EQ(vtl.Wait(20000), 1) << "a failed start is no success for a script";
    EXPECT_NE(vtl.StdErr().find(c.box), std::string::npos) << vtl.StdErr();
    auto log = Lines(testsupport::ReadFileText(t / "deb.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), c.lastLogLine);
    EXPECT_FALSE(std::filesystem::exists(t / "cfg.txt"));  // a failed start saves nothing
  }
}

TEST(Startup, WithoutADisplayTheWindowedModesSaySoAndFail) {
  testsupport::SampleData t;
  ASSERT_TRUE(t.ok());
  // No driver chosen and nothing to show a window on (a name without '='
  // removes the variable from the child's environment).
  std::vector<std::string> env = Env(t);
  env.insert(env.end(), {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"});
  for (const char* line : {"", "/host=Test/dedicated=nogfx"}) {
    SCOPED_TRACE(line);
    ChildProcess vtl(VTL_BINARY, line[0] ? std::vector<std::string>{line} : std::vector<std::string>{}, t.path(),
                     env);
    EXPECT_EQ(vtl.Wait(20000), 1);
    EXPECT_NE(vtl.StdErr().find("no display"), std::string::npos) << vtl.StdErr();
    auto log = Lines(testsupport::ReadFileText(t / "deb.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("no display", 0), 0u) << log.back();
  }
}

TEST(Startup, ReadOnlySettingsFileIsLeftAsItIs) {
  testsupport::SampleData t;
  ASSERT_TRUE(t.ok());
  const std::string cfg = t / "cfg.txt";
  testsupport::WriteFileText(cfg, "Show FPS 2\r\n");
  ASSERT_EQ(::chmod(cfg.c_str(), 0444), 0);
  ChildProcess vtl(VTL_BINARY, {"/host=Test/dedicated=invisible"}, t.path(), Env(t));
  ASSERT_TRUE(testsupport::WaitForFileText(t / "deb.log", "end of initialisation", 20000)) << vtl.StdErr();
  vtl.Signal(SIGTERM);
  ASSERT_EQ(vtl.Wait(20000), 0) << vtl.StdErr();
  EXPECT_EQ(testsupport::ReadFileText(cfg), "Show FPS 2\r\n");
  struct stat st;
  ASSERT_EQ(::stat(cfg.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  auto log = Lines(testsupport::ReadFileText(t / "deb.log"));
  EXPECT_EQ(std::count(log.begin(), log.end(), "cfg.txt is read-only: not saved"), 1);
}

TEST(Startup, InteractiveWindowClosesThroughTheShutdownSteps) {
  testsupport::SampleData t;
  ASSERT_TRUE(t.ok());
  ChildProcess vtl(VTL_BINARY, {}, t.path(), Env(t));
  ASSERT_TRUE(testsupport::WaitForFileText(t / "deb.log", "end of initialisation", 20000)) << vtl.StdErr();
  vtl.Signal(SIGINT);
  ASSERT_EQ(vtl.Wait(20000), 0) << vtl.StdErr();
  auto log = Lines(testsupport::ReadFileText(t / "deb.log"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "EXIT");
  auto cfg = Lines(testsupport::ReadFileText(t / "cfg.txt"));
  ASSERT_EQ(cfg.size(), 185u);
  // The controllers' calibration is saved with graphics, controllers or not.
  EXPECT_EQ(std::filesystem::file_size(t / "data/misc/cfg.clb"), 268u);
}

TEST(Startup, WithGraphicsAMissingFigureFileEndsTheHumanSystemStep) {
  testsupport::SampleData t;
  ASSERT_TRUE(t.ok());
  std::filesystem::remove(t / "data/hmn/hmn.hmn");
  ChildProcess vtl(VTL_BINARY, {}, t.path(), Env(t));
  EXPECT_EQ(vtl.Wait(20000), 1);
  EXPECT_NE(vtl.StdErr().find("Could not load humans"), std::string::npos) << vtl.StdErr();
  const auto log = Lines(testsupport::ReadFileText(t / "deb.log"));
  EXPECT_NE(std::find(log.begin(), log.end(), "human system"), log.end()) << testsupport::ReadFileText(t / "deb.log");
  EXPECT_EQ(std::find(log.begin(), log.end(), "end of initialisation"), log.end());
}

TEST(Startup, TheInteractiveIntroStartsTheSoundOnTheDummyDriver) {
  testsupport::SampleData t;
  ASSERT_TRUE(t.ok());
  std::vector<std::string> env = Env(t);
  env.push_back("SDL_AUDIODRIVER=dummy");
  ChildProcess vtl(VTL_BINARY, {}, t.path(), env);
  ASSERT_TRUE(testsupport::WaitForFileText(t / "deb.log", "end of initialisation", 20000)) << vtl.StdErr();
  vtl.Signal(SIGINT);
  ASSERT_EQ(vtl.Wait(20000), 0) << vtl.StdErr();
  const auto log = Lines(testsupport::ReadFileText(t / "deb.log"));
  const auto intro = std::find(log.begin(), log.end(), "start intro");
  ASSERT_NE(intro, log.end());
  // The intro logs the track code first and starts the sound once the track
  // is loaded, before the entry screen (whose close stops the music).
  ASSERT_NE(intro + 1, log.end());
  EXPECT_EQ(*(intro + 1), gTrackSites[0].name);
  EXPECT_NE(std::find(intro, log.end(), "init sound"), log.end());
  EXPECT_EQ(log.back(), "EXIT");
}

}  // namespace
