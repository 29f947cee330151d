// The real program on an X server of its own (xvfb-run), driven by real X
// mouse clicks and keys (xdotool) as a player drives it: from the entry
// screen into a single race with three computer drivers, into the layout
// editor and out of it with a layout saved and loaded, out of the race
// through Esc and "end race", back to the entry screen with Esc, and out of
// the program by Esc and "yes" on "Exit VTL?" (after a "no" first). The
// program must end with status 0 after the session's exit steps and the
// shut-down steps; Ctrl+S pictures of the entry menu (first, after the
// return and after the "no") and of the setup screen's grid match their
// golden pictures. The elements are clicked at their middles, found from
// the screens' layouts in screen units.
//
// A second run starts without a track and takes the way to an autocross:
// Single player opens the track screen, where Redcliffe, its Autocross
// configuration and the kit's autocross layout are chosen, OK and GO.
//
// Each test runs itself a second time under xvfb-run (the disabled tests
// below are those runs); without xvfb-run or xdotool they are skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gfx/batch.h"
#include "gfx/device.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "screens/entryscreen.h"
#include "support/test_support.h"
#include "ui/look.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

// The X screen: the program's window in windowed mode is the screen less
// 128 x 96 pixels, so this screen gives the 1280 x 720 window.
constexpr int kWidth = 1280, kHeight = 720;
const char* const kScreen = "-screen 0 1408x816x24";

std::string Which(const char* name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= all.size()) {
    const size_t end = std::min(all.find(':', at), all.size());
    const std::string candidate = all.substr(at, end - at) + "/" + name;
    if (end > at && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A rectangle of the interface in screen units (x and y from -1 to 1, y
// down), as the screens lay their elements out.
struct Rect {
  float x0, y0, x1, y1;
};

// The program's own mapping from screen units to pixels for this window.
void UnitsToPixels(float ux, float uy, int* px, int* py) {
  gScreenWidth = kWidth, gScreenHeight = kHeight;
  GfxSet2DTransform(0, 0.0f, 0.0f, 1.0f, 1.0f);
  const Transform2D& t = g2DTransform;
  *px = static_cast<int>((ux + t.offsetX) * t.scaleX);
  *py = static_cast<int>((uy + t.offsetY) * t.scaleY);
}

// The elements clicked. The entry menu's rows: the driver line, then six rows
// of layout 0 with their gap, "Single player" the third.
Rect EntryRow(int index) {
  const float h = kRowLayouts[0].rowHeight;
  const float y = kEntryFirstRowY + static_cast<float>(index) * (h + kEntryRowGap);
  return {kRowLayouts[0].labelX0, y, kRowLayouts[0].labelX1, y + h};
}
constexpr Rect kBackButton = {-1.0f, 0.83f, -0.75f, 1.0f};     // "end race" on the race menu ("exit" on the entry menu)
constexpr Rect kQuestionNo = {-0.3f, -0.29f, -0.1f, -0.21f};   // the question box's "no"
constexpr Rect kQuestionYes = {0.1f, -0.29f, 0.3f, -0.21f};    // ... and "yes"
constexpr Rect kAddAiDriver = {-0.10f, -0.40f, 0.15f, -0.35f};  // the setup screen's "add AI driver"
constexpr Rect kReadyButton = {0.15f, 0.70f, 0.40f, 0.75f};     // the setup screen's "GO"
constexpr Rect kEditorPlaceObjects = {-0.63f, -0.28f, -0.48f, -0.23f};  // the editor's "Place objects :" switch
constexpr Rect kEditorSaveChanges = {0.6f, -0.61f, 0.98f, -0.56f};  // the layout editor's "Save changes"
constexpr Rect kEditorLoadLayout = {0.6f, -0.61f, 0.98f, -0.56f};   // "Load layout" there once saved
// The setup screen's grid: its header, the four drivers' rows and the
// options below them, left of the race buttons (and away from the clocks).
constexpr Rect kGridArea = {-1.0f, -0.42f, -0.3f, -0.12f};

// A region of a picture kept every `step` pixels.
struct Crop {
  int x0, y0, x1, y1, step;
};
Crop CropOf(const Rect& r, int step) {
  Crop c{0, 0, 0, 0, step};
  UnitsToPixels(r.x0, r.y0, &c.x0, &c.y0);
  UnitsToPixels(r.x1, r.y1, &c.x1, &c.y1);
  return c;
}
// The entry menu below the message lines (the music's notices come with the
// sound thread's timing).
constexpr Crop kEntryCrop = {0, 128, kWidth, kHeight, 4};

// The run under xvfb as a whole: every wait below is for an event (a log
// line, a window, a picture that matches) and ends when it comes; this bound
// only ends a run that hangs, well inside the outer run's wait. A picture
// that never matches ends the run at once.
constexpr int kRunBoundMs = 200000;

class Driver {
 public:
  Driver(const std::string& folder, const std::string& xdotool)
      : folder_(folder), xdotool_(xdotool),
        deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunBoundMs)) {
    std::filesystem::create_directories(folder_ + "/xdotool");  // its error file apart from the program's
  }

  // What is left of the run's bound, at least a moment.
  int RemainingMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    return std::max(100, static_cast<int>(left.count()));
  }

  bool FindWindow(int pid) {
    const std::string command = xdotool_ + " search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null";
    while (std::chrono::steady_clock::now() < deadline_) {
      if (FILE* p = ::popen(command.c_str(), "r")) {
        char line[64] = {};
        long id = 0;  // the last window listed
        while (std::fgets(line, sizeof line, p)) id = std::atol(line) > 0 ? std::atol(line) : id;
        ::pclose(p);
        if (id > 0) {
          window_ = std::to_string(id);
          return true;
        }
      }
      SleepMs(200);
    }
    return false;
  }

  void Run(const std::vector<std::string>& args) {
    ChildProcess x(xdotool_, args, folder_ + "/xdotool");
    const int status = x.Wait(10000);
    EXPECT_EQ(status, 0) << "xdotool " << args[0] << " (window " << window_ << "): " << x.StdErr() << "deb.log:\n"
                         << testsupport::ReadFileText(folder_ + "/deb.log");
  }
  void Key(const char* key) { Run({"key", key}); }
  void MoveTo(int x, int y) { Run({"mousemove", "--window", window_, std::to_string(x), std::to_string(y)}); }
  // A click in the middle of the element, the pointer there a moment before.
  void Click(const Rect& r) {
    int x, y;
    UnitsToPixels((r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f, &x, &y);
    MoveTo(x, y);
    SleepMs(400);
    Run({"click", "1"});
    SleepMs(400);
  }

  // A Ctrl+S picture, cut to the crop: empty when none came in time.
  std::vector<uint8_t> Picture(const Crop& c) {
    const std::string shots = folder_ + "/data/shots";
    std::error_code ignored;
    for (const auto& f : std::filesystem::directory_iterator(shots, ignored)) std::filesystem::remove(f, ignored);
    Key("ctrl+s");
    for (int waited = 0; waited < 3000; waited += 100) {
      SleepMs(100);
      for (const auto& f : std::filesystem::directory_iterator(shots, ignored)) {
        std::vector<uint8_t> rgb;
        if (ReadBmp(f.path().string(), c, &rgb)) return rgb;
      }
    }
    return {};
  }

  // Waits until the program has drawn a frame after every key and click
  // sent so far (a Ctrl+S picture comes from a frame after the input before
  // it), however long a busy machine makes that.
  bool Sync() {
    while (std::chrono::steady_clock::now() < deadline_)
      if (!Picture({0, 0, kWidth, kHeight, 16}).empty()) return true;
    return false;
  }

  // Takes pictures until one matches the golden picture (the screen may
  // still be on its way, for as long as the run's bound allows); the last
  // one is then checked against it. With VTL_UPDATE_GOLDEN set the picture
  // after `settleMs` is written as the golden one.
  void ExpectPicture(const Crop& c, const std::string& name, int settleMs) {
    const int w = (c.x1 - c.x0 + c.step - 1) / c.step, h = (c.y1 - c.y0 + c.step - 1) / c.step;
    const std::string golden = testsupport::GoldenFile(__FILE__, name + ".ppm");
    std::vector<uint8_t> want, got;
    const bool update = std::getenv("VTL_UPDATE_GOLDEN") || !testsupport::ReadPpm(golden, w, h, &want);
    if (update) SleepMs(settleMs);
    while (std::chrono::steady_clock::now() < deadline_) {
      got = Picture(c);
      if (update) break;
      if (got.size() == want.size() &&
          std::equal(got.begin(), got.end(), want.begin(), [](uint8_t a, uint8_t b) { return std::abs(a - b) <= 2; }))
        return;
      SleepMs(500);
    }
    ASSERT_EQ(got.size(), static_cast<size_t>(w) * static_cast<size_t>(h) * 3u) << "no Ctrl+S picture of " << name;
    testsupport::ExpectMatchesGolden(got, w, h, golden, name + "_got.ppm");
  }

 private:
  // A screenshot: 24-bit BMP, rows bottom to top, B G R.
  static bool ReadBmp(const std::string& path, const Crop& c, std::vector<uint8_t>* rgb) {
    const std::vector<uint8_t> b = testsupport::ReadFileBytes(path);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    const uint32_t offset = plat::LoadLe32(&b[10]);
    const uint32_t w = plat::LoadLe32(&b[18]), h = plat::LoadLe32(&b[22]);
    const size_t row = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
    if (w != kWidth || h != kHeight || b.size() < offset + row * h) return false;  // still being written
    rgb->clear();
    for (int y = c.y0; y < c.y1; y += c.step)
      for (int x = c.x0; x < c.x1; x += c.step) {
        const uint8_t* p = &b[offset + row * static_cast<size_t>(kHeight - 1 - y) + static_cast<size_t>(x) * 3];
        rgb->insert(rgb->end(), {p[2], p[1], p[0]});
      }
    return true;
  }

  std::string folder_, xdotool_, window_;
  std::chrono::steady_clock::time_point deadline_;
};

std::vector<std::string> LinesFrom(const std::vector<std::string>& lines, const std::string& first) {
  const auto at = std::find(lines.begin(), lines.end(), first);
  return {at, lines.end()};
}

// Runs this program's disabled test `name` a second time under xvfb-run,
// on an X screen of its own; skipped without xvfb-run or xdotool.
void RunUnderXvfb(const char* name) {
  const std::string xvfb = Which("xvfb-run"), xdotool = Which("xdotool");
  if (xvfb.empty() || xdotool.empty())
    GTEST_SKIP() << "xvfb-run or xdotool is missing (Debian's xvfb and xdotool; tools/install-deps.sh installs them)";
  TempDir t;
  char exe[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  ChildProcess run(xvfb,
                   {"-a", "-s", kScreen, exe, std::string("--gtest_filter=") + name, "--gtest_also_run_disabled_tests"},
                   t.path());
  EXPECT_EQ(run.Wait(280000), 0) << run.StdErr();
}

TEST(XvfbProgram, ClicksAndKeysRaceAndLeaveTheRealProgram) { RunUnderXvfb("XvfbProgram.DISABLED_UnderXvfb"); }

TEST(XvfbProgram, DISABLED_UnderXvfb) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  const std::string xdotool = Which("xdotool");
  ASSERT_FALSE(xdotool.empty());
  testsupport::SampleData t;
  ASSERT_TRUE(t.ok());
  // Windowed (the window is then 1280 x 720 on this screen); the skins are
  // drawn from their JPEG files, so the intro converts none.
  testsupport::WriteFileText(t / "cfg.txt", "Start Windowed 1\nLocal Skins DDS 0\n");
  // On the X display, with an instance socket of its own (a copy running
  // elsewhere would take the start over).
  ChildProcess vtl(VTL_BINARY, {}, t.path(), {"SDL_VIDEODRIVER", "XDG_RUNTIME_DIR=" + t.path()});
  Driver d(t.path(), xdotool);
  const std::string log = t / "deb.log";

  // The intro loads the track and starts the sound, then the entry menu;
  // the window the clicks go to is looked up once the menu shows.
  ASSERT_TRUE(testsupport::WaitForFileText(log, "init sound", d.RemainingMs())) << vtl.StdErr();
  ASSERT_TRUE(testsupport::WaitForFileText(log, "Meshes : ", d.RemainingMs()));
  ASSERT_NO_FATAL_FAILURE(d.ExpectPicture(kEntryCrop, "xvfb_entry_menu", 3000));
  ASSERT_TRUE(d.FindWindow(vtl.pid())) << vtl.StdErr();

  // Single player opens the race setup; three computer drivers join the
  // local driver on the grid.
  d.Click(EntryRow(2));
  SleepMs(2500);
  ASSERT_TRUE(d.Sync()) << "no picture of the setup screen";  // its buttons are there for the clicks
  for (int i = 0; i < 3; ++i) d.Click(kAddAiDriver);
  ASSERT_NO_FATAL_FAILURE(d.ExpectPicture(CropOf(kGridArea, 2), "xvfb_setup_grid", 1500));

  // The race to its green light, then Esc and, once the race menu is
  // drawn, "end race": the session's exit steps run.
  d.Click(kReadyButton);
  ASSERT_TRUE(testsupport::WaitForFileText(log, "Race : green light", d.RemainingMs()))
      << testsupport::ReadFileText(log);

  // Shift+U opens the layout editor over the race. A start position and a
  // finish line go down on the ground under the pointer beside the cones
  // the race began with, "Save changes" writes them as a layout of this
  // track, and loading that file again reads them all back.
  d.MoveTo(kWidth / 2, kHeight * 3 / 4);
  d.Key("shift+u");
  ASSERT_TRUE(d.Sync()) << "no picture of the layout editor";
  d.Click(kEditorPlaceObjects);  // off at every session's start
  d.MoveTo(kWidth / 2, kHeight * 3 / 4);
  ASSERT_TRUE(d.Sync());
  d.Key("s");
  ASSERT_TRUE(d.Sync());
  d.MoveTo(kWidth / 2, kHeight * 2 / 3);
  d.Key("f");
  ASSERT_TRUE(d.Sync());
  // The race began with the track's newest layout, the kit's cones, so the
  // save box starts with its name: the new one replaces "cones".
  EXPECT_TRUE(testsupport::WaitForFileText(log, "WE1_cones.lyt, 10 records", d.RemainingMs()))
      << testsupport::ReadFileText(log);
  d.Click(kEditorSaveChanges);
  ASSERT_TRUE(d.Sync()) << "no picture of the save box";
  for (int i = 0; i < 5; ++i) d.Key("BackSpace");
  d.Run({"type", "xvfb"});
  d.Key("Return");
  ASSERT_TRUE(d.Sync());
  std::string saved;
  std::error_code ignored;
  for (const auto& f : std::filesystem::directory_iterator(t / "data/layout", ignored))
    if (f.path().filename().string().find("_xvfb.lyt") != std::string::npos) saved = f.path().string();
  ASSERT_FALSE(saved.empty()) << testsupport::ReadFileText(log);
  const std::vector<uint8_t> file = testsupport::ReadFileBytes(saved);
  ASSERT_GE(file.size(), 12u);
  EXPECT_EQ(plat::LoadLe16(&file[8]), 12) << "the records of " << saved << testsupport::ReadFileText(log);  // after "VTLLYT" and the version
  d.Click(kEditorLoadLayout);  // the first row below the count once saved
  ASSERT_TRUE(d.Sync()) << "no picture of the load box";
  d.Run({"type", "xvfb"});  // after the track code and "_" the box starts with
  d.Key("Return");
  EXPECT_TRUE(testsupport::WaitForFileText(log, "_xvfb.lyt, 12 records", d.RemainingMs()))
      << testsupport::ReadFileText(log);
  d.Key("Escape");  // saved: the editor closes without a question
  ASSERT_TRUE(d.Sync());
  d.Key("Escape");
  ASSERT_TRUE(d.Sync()) << "no picture of the race menu";
  d.Click(kBackButton);
  EXPECT_TRUE(testsupport::WaitForFileText(log, "Exit : delete", d.RemainingMs()));

  // Esc leaves the setup screen for the entry menu, looking as it did.
  SleepMs(2500);
  d.Key("Escape");
  SleepMs(1000);
  d.MoveTo(kWidth * 3 / 4, kHeight / 3);  // no element under the pointer
  ASSERT_NO_FATAL_FAILURE(d.ExpectPicture(kEntryCrop, "xvfb_entry_menu", 2000));

  // Esc asks "Exit VTL?": "no" keeps the menu as it was, "yes" ends the
  // program (the "exit" button ends it without the question).
  d.Key("Escape");
  SleepMs(1000);
  d.Click(kQuestionNo);
  d.MoveTo(kWidth * 3 / 4, kHeight / 3);
  ASSERT_NO_FATAL_FAILURE(d.ExpectPicture(kEntryCrop, "xvfb_entry_menu", 2000));
  d.Key("Escape");
  SleepMs(1000);
  d.Click(kQuestionYes);
  EXPECT_EQ(vtl.Wait(d.RemainingMs()), 0) << vtl.StdErr();

  const std::vector<std::string> lines = plat::SplitLines(testsupport::ReadFileText(log));
  const std::vector<std::string> exitSteps = {"Exit : clean up", "Exit : draw background", "Exit : set up logo",
                                              "Exit : delete"};
  const auto exitAt = std::search(lines.begin(), lines.end(), exitSteps.begin(), exitSteps.end());
  EXPECT_NE(exitAt, lines.end()) << testsupport::ReadFileText(log);
  const std::vector<std::string> shutDown = {
      "shutting down", "free objects",      "free languages", "free controllers", "clear light map",
      "close sound",   "free humans",       "free font",      "free helmet",      "free host list",
      "kill graphics", "save calibrations", "save controls",  "save config",      "free mouse",
      "EXIT"};
  EXPECT_EQ(LinesFrom(lines, "shutting down"), shutDown);
  EXPECT_LT(exitAt - lines.begin(), std::find(lines.begin(), lines.end(), "shutting down") - lines.begin());
}


// The track screen's elements, as it lays them out: the site column on the
// right (seven rows of 2/7, Redcliffe the last), the configuration rows from
// -0.87 (Autocross the second), and below Redcliffe's seven rows a gap, the
// "Layout" row and the list of its layouts.
constexpr float kTrackRow = 0.06f;
Rect TrackSiteRow(int row) {
  const float y0 = -1.0f + 2.0f / 7.0f * static_cast<float>(row);
  return {0.4f, y0 + 0.1f, 1.0f, y0 + 2.0f / 7.0f};  // below the site's name
}
Rect TrackConfigRow(int config) {
  const float y0 = -0.87f + kTrackRow * static_cast<float>(config - 1);
  return {-0.1f, y0, 0.2f, y0 + kTrackRow};
}
Rect TrackLayoutRow(int configCount, int index) {
  const float y0 = -0.87f + kTrackRow * static_cast<float>(configCount + 2 + index);
  return {-0.1f, y0, 0.3f, y0 + kTrackRow};
}
constexpr Rect kTrackOk = {-1.0f, 0.63f, -0.75f, 0.8f};
// The choices and the site column, below the title and right of the message lines.
constexpr Rect kTrackChoices = {-0.15f, -0.93f, 1.0f, 1.0f};
constexpr int kRedcliffeRow = 6, kRedcliffeConfigs = 7, kAutocrossConfig = 2;

TEST(XvfbProgram, ChoosesTheSampleAutocrossFromTheEntryScreen) {
  RunUnderXvfb("XvfbProgram.DISABLED_AutocrossUnderXvfb");
}

// A start without a track (editor option 4, past the first start): the
// log command sends the messages to a log of their own; Single player opens the track
// screen, where Redcliffe, its Autocross configuration and the kit's
// autocross layout are chosen; OK loads the track and opens the race setup,
// and GO starts the autocross on that layout. The track screen's choices
// match their golden picture.
TEST(XvfbProgram, DISABLED_AutocrossUnderXvfb) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  const std::string xdotool = Which("xdotool");
  ASSERT_FALSE(xdotool.empty());
  testsupport::SampleData t;
  ASSERT_TRUE(t.ok());
  testsupport::WriteFileText(t / "cfg.txt", "Start Windowed 1\nLocal Skins DDS 0\nWelcome X30 0\nEditor Options 4\n");
  ChildProcess vtl(VTL_BINARY, {}, t.path(), {"SDL_VIDEODRIVER", "XDG_RUNTIME_DIR=" + t.path()});
  Driver d(t.path(), xdotool);
  const std::string log = t / "race.log";
  auto logText = [&] { return testsupport::ReadFileText(log); };

  ASSERT_TRUE(testsupport::WaitForFileText(t / "deb.log", "init sound", d.RemainingMs())) << vtl.StdErr();
  ASSERT_TRUE(d.FindWindow(vtl.pid())) << vtl.StdErr();
  ASSERT_TRUE(d.Sync()) << "no picture of the entry menu";
  SleepMs(2500);
  ASSERT_TRUE(d.Sync());
  d.Key("slash");
  ASSERT_TRUE(d.Sync());
  d.Run({"type", "log race.log"});
  d.Key("Return");
  ASSERT_TRUE(testsupport::WaitForFileText(log, "VTL : ", d.RemainingMs())) << testsupport::ReadFileText(t / "deb.log");

  d.Click(EntryRow(2));
  ASSERT_TRUE(d.Sync()) << "no picture of the track screen";
  d.Click(TrackSiteRow(kRedcliffeRow));
  ASSERT_TRUE(d.Sync());
  d.Click(TrackConfigRow(kAutocrossConfig));
  ASSERT_TRUE(d.Sync());
  d.Click(TrackLayoutRow(kRedcliffeConfigs, 0));
  ASSERT_TRUE(d.Sync());
  d.MoveTo(kWidth * 3 / 4, kHeight * 19 / 20);  // no element under the pointer
  ASSERT_NO_FATAL_FAILURE(d.ExpectPicture(CropOf(kTrackChoices, 2), "xvfb_track_screen", 1500));
  // OK loads Redcliffe; the race setup opens once its meshes are in.
  d.Click(kTrackOk);
  ASSERT_TRUE(testsupport::WaitForFileText(log, "Meshes : ", d.RemainingMs())) << logText();
  SleepMs(1000);
  ASSERT_TRUE(d.Sync()) << "no picture of the setup screen";
  d.Click(kReadyButton);
  // The race loads the chosen layout, newest of the track's, and its course
  // scan finds the autocross.
  ASSERT_TRUE(testsupport::WaitForFileText(log, "Race : green light", d.RemainingMs())) << logText();
  EXPECT_TRUE(testsupport::WaitForFileText(log, "Layout : loading data\\layout\\RE2_autocross.lyt, ", d.RemainingMs()))
      << logText();
  EXPECT_TRUE(testsupport::WaitForFileText(log, "Autocross : 3 checkpoints", d.RemainingMs())) << logText();
}

}  // namespace
