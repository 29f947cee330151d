// The program's sound as a user hears it: the real program on the kit's data
// with SDL's disk audio driver, whose output file holds every frame the
// device played, listened to for the kit's tunes and interface chimes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

constexpr int kRate = 44100;
constexpr int kWindow = 2048;  // frames a look, about 46 ms

// The power of one frequency in a window, as a share of the window's energy
// (a sine of that frequency alone gives about 1).
double Share(const std::vector<double>& x, size_t from, double frequency, double energy) {
  const double k = 2.0 * std::cos(2.0 * 3.14159265358979323846 * frequency / kRate);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = from; i < from + kWindow; ++i) {
    const double s = x[i] + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return energy > 0.0 ? (s1 * s1 + s2 * s2 - k * s1 * s2) * 2.0 / kWindow / energy : 0.0;
}

// What one window of the recording holds.
struct Look {
  double seconds = 0.0;
  bool tune = false;   // the kit's music: its notes carry the window's sound
  bool chime = false;  // the system message chime's upper note (990 Hz, in no tune)
};

std::vector<Look> Listen(const std::vector<uint8_t>& bytes) {
  std::vector<double> mono(bytes.size() / 4);
  for (size_t f = 0; f < mono.size(); ++f) {
    int16_t l = 0, r = 0;
    std::memcpy(&l, &bytes[4 * f], 2);
    std::memcpy(&r, &bytes[4 * f + 2], 2);
    mono[f] = (l + r) / 2.0;
  }
  // The tunes' lead notes and their bass an octave below.
  static const double kScale[] = {261.63, 293.66, 329.63, 392.00, 440.00, 523.25, 587.33, 659.25};
  std::vector<Look> looks;
  for (size_t from = 0; from + kWindow <= mono.size(); from += kWindow) {
    double energy = 0.0;
    for (size_t i = from; i < from + kWindow; ++i) energy += mono[i] * mono[i];
    energy /= kWindow;
    Look look;
    look.seconds = static_cast<double>(from) / kRate;
    double notes = 0.0;
    for (const double f : kScale) notes += Share(mono, from, f, energy) + Share(mono, from, f / 2.0, energy);
    look.tune = std::sqrt(energy) >= 300.0 && notes >= 0.5;
    look.chime = Share(mono, from, 990.0, energy) >= 0.2;
    looks.push_back(look);
  }
  return looks;
}

// True while the process runs (a child that has ended but is not yet
// waited for does not).
bool Running(int pid) {
  const std::string stat = testsupport::ReadFileText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

int64_t FileBytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

TEST(SoundProgram, MusicAndTheSystemChimeAreHeardFromTheEntryMenuOn) {
  testsupport::SampleData data;
  ASSERT_TRUE(data.ok());
  const std::string runtime = data / "runtime";
  std::filesystem::create_directories(runtime);
  ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
  // The device opens when the intro starts the sound, a few frames before
  // the entry menu: 16 s of output from there.
  const std::string output = data / "output.raw";
  const int64_t wanted = int64_t{16} * kRate * 4;
  testsupport::ChildProcess vtl(VTL_BINARY, {}, data.path(),
                                {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output, "XDG_RUNTIME_DIR=" + runtime});
  for (int polls = 0; FileBytes(output) < wanted && Running(vtl.pid()) && polls < 30000; ++polls) ::usleep(10000);
  ASSERT_GE(FileBytes(output), wanted) << vtl.StdErr();
  vtl.Signal(SIGTERM);
  EXPECT_EQ(vtl.Wait(30000), 0) << vtl.StdErr();
  // The run had the settings' own music volume and music in the menus.
  const std::string cfg = testsupport::ReadFileText(data / "cfg.txt");
  EXPECT_NE(cfg.find("MUSIC 10.00"), std::string::npos);
  EXPECT_NE(cfg.find("Music Setup 1"), std::string::npos);

  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(output);
  bytes.resize(static_cast<size_t>(wanted));
  const std::vector<Look> looks = Listen(bytes);

  // The music starts with the first second of tunes without a break (the
  // chime's lower note alone sounds like a tune's); the chime of the intro's
  // track comes before it.
  const size_t second = kRate / kWindow;
  size_t first = looks.size();
  for (size_t i = 0, run = 0; i < looks.size() && first == looks.size(); ++i) {
    run = looks[i].tune ? run + 1 : 0;
    if (run == second) first = i + 1 - second;
  }
  ASSERT_LT(first, looks.size()) << "no music was heard";
  bool chimeBefore = false;
  for (size_t i = 0; i < first; ++i) chimeBefore |= looks[i].chime;
  EXPECT_TRUE(chimeBefore) << "music from " << looks[first].seconds << " s, no chime before it";
  // From then on the menu's tracks follow each other without silence, the
  // next track's chime heard over the end of the one before. (An intro slow
  // enough for its own track to be heard leaves one ring's silence after it,
  // when the menu's first track starts from a cleared ring.)
  size_t tune = 0;
  bool chimeOverMusic = false;
  for (size_t i = first; i < looks.size(); ++i) {
    tune += looks[i].tune ? 1 : 0;
    chimeOverMusic |= i > first && looks[i].chime && looks[i - 1].tune;
  }
  const size_t span = looks.size() - first;
  EXPECT_GE(static_cast<double>(span) * kWindow / kRate, 8.0) << "music only from " << looks[first].seconds << " s";
  EXPECT_GE(tune, span * 4 / 5) << tune << " of " << span << " looks from " << looks[first].seconds << " s";
  EXPECT_TRUE(chimeOverMusic);
}

}  // namespace
