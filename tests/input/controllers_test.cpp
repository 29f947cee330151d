/*
 * Virtual SDL joysticks stand in for real hardware here, and the program's own set-up, polling and
 * saving code runs against them. Devices must be attached before InitDirectInputDevices, which
 * fills the shared tables gControllers, gAxisCalibrations and gControllerButtons; PollControllers
 * then writes readings into those tables, and the tests check them. The calibration-file tests
 * need no device: they fill the records by hand and look at the bytes on disk. Because all of this
 * state is global, the fixtures reset it around each test and work in a temporary directory.
 */
#include "input/controllers.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/mainwindow.h"
#include "base/runstate.h"
#include "input/axes.h"
#include "input/controls.h"
#include "input/forcefeedback.h"
#include "platform/files.h"
#include "platform/joystick.h"
#include "services/input_devices.h"
#include "support/test_support.h"

namespace {

// There is no button count because Attach gives every device 32 buttons, a number that the checks
// on button bytes rely on.
struct VirtualPad {
  const char* name;
  uint16_t vendor, product;
  SDL_JoystickType type;
  int axes, hats;
};

constexpr VirtualPad kWheel{"Test Wheel", 0x1234, 0x0001, SDL_JOYSTICK_TYPE_WHEEL, 7, 1};  // a slider
constexpr VirtualPad kPedals{"Test Pedals", 0x1234, 0x0002, SDL_JOYSTICK_TYPE_UNKNOWN, 3, 0};
constexpr VirtualPad kGamepad{"Test Pad", 0x2345, 0x0003, SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 1};

// What the set-up made of one device, for comparing two set-ups.
struct DeviceRecord {
  std::string name;
  // firstCalibration and firstButton are offsets into tables shared by the devices, so comparing
  // them also checks the order in which the devices were laid out.
  int type, pedals, firstCalibration, calibrationCount, hatCount, firstButton;
  std::vector<int> axes;  // the axis field of each of its records
  bool operator==(const DeviceRecord&) const = default;
};

class Controllers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own hold on the joystick subsystem keeps the virtual devices
    // alive while the program releases and restarts its controllers.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    // The path is relative. It ends up in the temporary directory because cwd_ is constructed
    // before SetUp runs.
    std::filesystem::create_directories("data/misc");
    gRunMode = RunMode::kInteractive;
    gCalibrationLocked = 0;
    ResetAxisCalibrations(0);
  }
  // The program lets go of its controllers first, then the virtual devices are detached, and the
  // test's own hold on the subsystem is given up last.
  void TearDown() override {
    ReleaseControllers();
    DetachAll();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }

  SDL_Joystick* Attach(const VirtualPad& p) {
    SDL_VirtualJoystickDesc d;
    // Zeroing the whole description leaves its optional callbacks null; only the fields set below
    // carry meaning.
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = static_cast<Uint16>(p.type);
    d.naxes = static_cast<Uint16>(p.axes);
    d.nbuttons = 32;
    d.nhats = static_cast<Uint16>(p.hats);
    d.vendor_id = p.vendor;
    d.product_id = p.product;
    d.name = p.name;
    const int index = SDL_JoystickAttachVirtualEx(&d);
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* js = SDL_JoystickOpen(index);
    EXPECT_NE(js, nullptr);
    // The open handle is kept so that tests can move the device's inputs and DetachAll can find
    // the device again.
    handles_.push_back(js);
    return js;
  }
  void DetachAll() {
    for (SDL_Joystick* js : handles_) {
      // The instance id has to be read before the handle is closed. Detaching takes a device
      // index, and indices shift as devices go, so the index is looked up again by id for each
      // handle.
      const SDL_JoystickID id = SDL_JoystickInstanceID(js);
      SDL_JoystickClose(js);
      for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    // With the list emptied, a second call does nothing. That matters when a test detaches midway
    // and TearDown calls this again.
    handles_.clear();
  }

  // Copies the tables by value, so the result of one set-up survives the release and can be
  // compared with the next.
  static std::vector<DeviceRecord> Records() {
    std::vector<DeviceRecord> out;
    for (int i = 0; i < gControllerCount; ++i) {
      const ControllerDevice& d = gControllers[i];
      DeviceRecord r{d.productName, d.type, d.pedals, static_cast<int>(d.firstCalibration),
                     static_cast<int>(d.calibrationCount), static_cast<int>(d.hatCount),
                     static_cast<int>(d.firstButton), {}};
      // A device's calibration records form one contiguous run, starting at firstCalibration in
      // the shared table.
      for (uint32_t k = 0; k < d.calibrationCount; ++k) r.axes.push_back(gAxisCalibrations[d.firstCalibration + k].axis);
      out.push_back(r);
    }
    return out;
  }
  // Tests look devices up by name because their position in the table need not be the order in
  // which they were attached. The pointer leads into gControllers itself, and is null when no name
  // matches.
  static const ControllerDevice* Find(const char* name) {
    for (int i = 0; i < gControllerCount; ++i)
      if (std::strcmp(gControllers[i].productName, name) == 0) return &gControllers[i];
    return nullptr;
  }

  std::vector<SDL_Joystick*> handles_;
  testsupport::TempDir dir_;
  // cwd_ takes its path from dir_, so dir_ must stay declared above it; destruction runs in the
  // reverse order.
  testsupport::ScopedCwd cwd_{dir_.path()};
};

TEST_F(Controllers, NoControllerSetsUpNothingAndPollsTrue) {
  EXPECT_EQ(InitDirectInputDevices(), 0);
  EXPECT_EQ(gControllerCount, 0);
  // State 1 means set up but without an accepted reading yet; the polling test below shows it
  // becoming 2 once an axis has moved.
  EXPECT_EQ(gControllersState, 1);
  EXPECT_TRUE(PollControllers());
}

TEST_F(Controllers, RecordsAndAxisCodesDoNotDependOnPlugOrder) {
  for (const VirtualPad* p : {&kWheel, &kPedals, &kGamepad}) Attach(*p);
  ASSERT_EQ(InitDirectInputDevices(), 0);
  ASSERT_EQ(gControllerCount, 3);
  const std::vector<DeviceRecord> first = Records();

  const ControllerDevice* wheel = Find("Test Wheel");
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->type, 2);
  EXPECT_EQ(wheel->pedals, 1);
  EXPECT_EQ(wheel->calibrationCount, 8u);  // X..RZ and the slider's two records
  EXPECT_EQ(wheel->hatCount, 1u);
  EXPECT_EQ(Find("Test Pedals")->type, 4);
  EXPECT_EQ(Find("Test Pedals")->calibrationCount, 3u);
  EXPECT_EQ(Find("Test Pad")->type, 4);
  // Together the devices' runs account for every record in use, with none left over.
  EXPECT_EQ(first[0].axes.size() + first[1].axes.size() + first[2].axes.size(),
            static_cast<size_t>(gCalibrationCount));
  // Each device takes 32 button bytes and each hat 4 more. The wheel and the pad have one hat each
  // and the pedals none, so the total is 96 + 8 = 104.
  EXPECT_EQ(gButtonByteCount, 3 * 32 + 2 * 4);
  // Seven physical axes give eight codes, because the single slider fills both 6 and 7.
  const std::vector<int> wheelAxes = {0, 1, 2, 3, 4, 5, 6, 7};
  for (const DeviceRecord& r : first) {
    if (r.name == "Test Wheel") {
      EXPECT_EQ(r.axes, wheelAxes);
    }
  }

  // Every axis moves; the learnt ranges go to the file.
  for (SDL_Joystick* js : handles_)
    for (int a = 0; a < SDL_JoystickNumAxes(js); ++a) SDL_JoystickSetVirtualAxis(js, a, static_cast<Sint16>(1000 * (a + 1)));
  // A poll sees only the current position, so each end of the range needs its own poll. Axis 0
  // goes from a raw 1000, about 30 once scaled, to a raw -500, about -15.
  ASSERT_TRUE(PollControllers());
  for (SDL_Joystick* js : handles_)
    for (int a = 0; a < SDL_JoystickNumAxes(js); ++a) SDL_JoystickSetVirtualAxis(js, a, static_cast<Sint16>(-500 * (a + 1)));
  ASSERT_TRUE(PollControllers());
  AxisCalibration learnt[kAxisCalibrationCount];
  std::memcpy(learnt, gAxisCalibrations, sizeof learnt);
  // Saving must come before the reset below, which wipes the learnt ranges from memory.
  ASSERT_TRUE(SaveControllerCalibration());
  ReleaseControllers();
  DetachAll();
  // After this the ranges are zero, so the values checked at the end can only have come from the
  // file.
  ResetAxisCalibrations(0);

  for (const VirtualPad* p : {&kGamepad, &kWheel, &kPedals}) Attach(*p);
  ASSERT_EQ(InitDirectInputDevices(), 0);  // loads the file again
  // The vectors are compared position by position, so the devices must also come out in the same
  // table order, not merely with the same contents.
  EXPECT_EQ(Records(), first);
  for (int i = 0; i < gCalibrationCount; ++i) {
    EXPECT_EQ(gAxisCalibrations[i].min, learnt[i].min) << i;
    EXPECT_EQ(gAxisCalibrations[i].max, learnt[i].max) << i;
  }
}

TEST_F(Controllers, PollingFeedsRecordsButtonsAndHats) {
  SDL_Joystick* pad = Attach(kGamepad);
  ASSERT_EQ(InitDirectInputDevices(), 0);
  const ControllerDevice& d = gControllers[0];
  // Within a device's block the 32 button bytes come first, followed by four bytes for its hat;
  // bytes[32] is therefore the hat's first direction.
  uint8_t* bytes = gControllerButtons + d.firstButton;

  // All-zero first readings are ignored, buttons included.
  SDL_JoystickSetVirtualButton(pad, 3, 1);
  EXPECT_FALSE(PollControllers());
  EXPECT_EQ(gControllersState, 1);
  EXPECT_EQ(bytes[3], 0);

  SDL_JoystickSetVirtualAxis(pad, 1, 32767);
  SDL_JoystickSetVirtualAxis(pad, 2, -32768);
  SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_RIGHT);
  EXPECT_TRUE(PollControllers());
  EXPECT_EQ(gControllersState, 2);
  EXPECT_EQ(gAxisCalibrations[d.firstCalibration + 1].value, 1000);
  EXPECT_EQ(gAxisCalibrations[d.firstCalibration + 2].value, -1000);
  EXPECT_EQ(gAxisCalibrations[d.firstCalibration + 2].min, -1000);
  // Button 3 has been down since before the ignored poll. It shows up only now that the axes have
  // given a reading that is not all zero.
  EXPECT_EQ(bytes[3], 0x80);
  EXPECT_EQ(bytes[32 + 0], 0);
  // Right is 90 degrees, or 9000 in hundredths of a degree, and sets the second of the hat's four
  // bytes to 255.
  EXPECT_EQ(bytes[32 + 1], 255);  // 9000

  SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_RIGHTUP);  // diagonal: no direction
  SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_RIGHTUP);
  PollControllers();
  // The byte for right held 255 after the previous poll, so this also shows that a direction is
  // cleared when the hat leaves it.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(bytes[32 + k], 0) << k;
}

// Six axes take one record each and two sliders take two each, which makes 10 per device. Six
// devices use 60 records, leaving 4 for the seventh and none for the eighth. Buttons need 32 + 4 *
// 4 = 48 bytes per device, and 8 * 48 = 384.
TEST_F(Controllers, TableLimitsHold) {
  // Nine devices of 8 axes (10 records each) and 4 hats: 8 are taken, the
  // records end at 64 and the button bytes at 384.
  char names[9][16];
  for (int i = 0; i < 9; ++i) {
    std::snprintf(names[i], sizeof names[i], "Stick %d", i);
    Attach({names[i], 0x4000, static_cast<uint16_t>(i), SDL_JOYSTICK_TYPE_FLIGHT_STICK, 8, 4});
  }
  ASSERT_EQ(InitDirectInputDevices(), 0);
  EXPECT_EQ(gControllerCount, kMaxControllers);
  EXPECT_EQ(gCalibrationCount, kAxisCalibrationCount);
  EXPECT_EQ(gButtonByteCount, kControllerButtonCount);
  uint32_t records = 0;
  for (int i = 0; i < gControllerCount; ++i) {
    records += gControllers[i].calibrationCount;
    EXPECT_EQ(gControllers[i].type, 3);
  }
  // The counts must add up to the table size, so a device that met the limit reports the records
  // it really got and not the 10 it asked for.
  EXPECT_EQ(records, static_cast<uint32_t>(kAxisCalibrationCount));
  for (SDL_Joystick* js : handles_) {
    for (int a = 0; a < 8; ++a) SDL_JoystickSetVirtualAxis(js, a, 20000);
    for (int b = 0; b < 32; ++b) SDL_JoystickSetVirtualButton(js, b, 1);
  }
  EXPECT_TRUE(PollControllers());
  // The eight axes of a device feed its first eight records; the second
  // slider's pair of records is registered but never fed.
  for (int i = 0; i < gControllerCount; ++i) {
    const ControllerDevice& d = gControllers[i];
    // A raw 20000 scales to 20000 * 1000 / 32767, which is 610. Devices with a shortened run, or
    // none, are covered by the same loop because it stops at calibrationCount.
    for (uint32_t k = 0; k < d.calibrationCount; ++k)
      EXPECT_EQ(gAxisCalibrations[d.firstCalibration + k].max, k < 8 ? 610 : 0) << i << " " << k;
    EXPECT_EQ(gControllerButtons[d.firstButton + 31], 0x80);
  }
}

TEST_F(Controllers, FirstInitialisationReadsControlsLaterOnesSetUpForceFeedback) {
  struct CountingForces final : plat::ForceSystem {
    // The comma expression counts the call and then returns 0, so force feedback set-up finds no
    // device and has nothing to open.
    int32_t ForceDeviceCount() override { return ++asked, 0; }
    int32_t OpenForceDevice(int32_t, std::unique_ptr<plat::ForceDevice>*) override { return plat::kInNotFound; }
    int asked = 0;
  } forces;
  SetForceSystem(&forces);
  gControls.forceFeedbackOn = 1;
  // Setting the flag by hand makes the next InitControllers take its first-time path, whatever ran
  // earlier in the process.
  gFirstControllerInit = 1;
  gControlsFileName[0] = 0;
  Attach(kWheel);
  InitControllers();
  EXPECT_EQ(gFirstControllerInit, 0);
  EXPECT_STREQ(gControlsFileName, "data\\misc\\Test_Wheel.con");  // named after the one controller
  // The first call reads the controls and does not ask for force devices; only the second call,
  // with the flag cleared, does.
  EXPECT_EQ(forces.asked, 0);
  InitControllers();
  EXPECT_EQ(forces.asked, 1);
  gRunMode = RunMode::kNoGraphics;  // without graphics the controllers are not touched
  FreeControllers();
  EXPECT_EQ(gControllerCount, 1);
  gRunMode = RunMode::kInteractive;
  // The force system is a local object, so the global pointer to it must be dropped before the
  // test returns.
  SetForceSystem(nullptr);
  gControlsFileName[0] = 0;
}

// The raw range is lopsided, -32768 to 32767, yet both ends must reach a full 1000. Half way,
// 16384, gives exactly 500 in whole numbers.
TEST(ControllerAxes, ScaleAndMap) {
  EXPECT_EQ(ScaleAxisReading(32767), 1000);
  EXPECT_EQ(ScaleAxisReading(-32768), -1000);
  EXPECT_EQ(ScaleAxisReading(0), 0);
  EXPECT_EQ(ScaleAxisReading(16384), 500);
  EXPECT_EQ(plat::ControllerTypeOf(SDL_JOYSTICK_TYPE_WHEEL), 2);
  EXPECT_EQ(plat::ControllerTypeOf(SDL_JOYSTICK_TYPE_THROTTLE), 3);
  EXPECT_EQ(plat::ControllerTypeOf(SDL_JOYSTICK_TYPE_ARCADE_STICK), 4);
  EXPECT_EQ(plat::ControllerTypeOf(SDL_JOYSTICK_TYPE_GUITAR), 0);
}

TEST(ControllerCalibration, LearnsLocksAndReadsTheRange) {
  ResetAxisCalibrations(0);
  gCalibrationLocked = 0;
  EXPECT_EQ(ReadAxisPedal(0), 0.0f);  // min = max = 0 after a reset
  // While unlocked, a reading widens the range to include itself: 600 makes it 0..600, and the
  // pedal reads 600 / 600 = 1. The next reading, 300, lies inside, so the pedal gives 0.5 and the
  // centred form 2 * 0.5 - 1 = 0.
  FeedCalibration(0, 600);
  EXPECT_EQ(ReadAxisPedal(0), 1.0f);
  FeedCalibration(0, 300);
  EXPECT_EQ(ReadAxisPedal(0), 0.5f);
  EXPECT_EQ(ReadAxisCentred(0), 0.0f);
  gCalibrationLocked = 1;
  // Once locked, the range stays at 0..600 and readings are clamped to it: 800 is stored as 600,
  // and -5 as 0.
  FeedCalibration(0, 800);
  EXPECT_EQ(gAxisCalibrations[0].value, 600);
  EXPECT_EQ(gAxisCalibrations[0].max, 600);
  FeedCalibration(0, -5);
  EXPECT_EQ(gAxisCalibrations[0].value, 0);
  gCalibrationLocked = 0;
  FeedCalibration(-1, 5);  // no record: nothing
  FeedCalibration(kAxisCalibrationCount, 5);

  // This test has no fixture to restore the display and mouse globals, so it keeps the old values
  // and puts them back itself.
  const int32_t width = gDisplayWidth, height = gDisplayHeight, x = gMouseHoverX;
  gDisplayWidth = 1024;
  gDisplayHeight = 768;
  gMouseHoverX = 0;
  // Mouse codes bypass the calibration records. Position 0 in a width of 1024 is the left edge,
  // which is -1 for a centred axis and 0 for a pedal.
  EXPECT_EQ(ReadAxisCentred(kAxisCodeMouseX), -1.0f);
  EXPECT_EQ(ReadAxisPedal(kAxisCodeMouseX), 0.0f);
  gDisplayWidth = width;
  gDisplayHeight = height;
  gMouseHoverX = x;
}

TEST(ControllerErrors, ResultCodeNames) {
  const struct {
    int32_t code;
    const char* name;
  } cases[] = {
      {plat::kInOk, "DI_OK"},
      {plat::kInBufferOverflow, "DI_BUFFEROVERFLOW"},
      {plat::kInWriteProtect, "DI_WRITEPROTECT"},
      {plat::kInAlreadyInitialized, "DIERR_ALREADYINITIALIZED"},
      {plat::kInAccessDenied, "DIERR_HANDLEEXISTS"},
      {plat::kInGeneric, "DIERR_GENERIC"},
      {plat::kInUnsupported, "DIERR_UNSUPPORTED"},
      {plat::kInNotDownloaded, "DIERR_NOTDOWNLOADED"},
      {9, "Unknown Error"},
      {-32, "Unknown Error"},
      {INT32_MIN, "Unknown Error"},
  };
  // Codes outside the known set, even INT32_MIN, must yield the fallback text.
  for (const auto& c : cases) EXPECT_STREQ(DirectInputErrorName(c.code), c.name) << c.code;
}

class CalibrationFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("data/misc");
    // Each record gets its own values, so a swapped field or a shifted record would show. Record
    // 3, for example, has axis 3, value 3, min -4 and max 30.
    for (int i = 0; i < kAxisCalibrationCount; ++i)
      gAxisCalibrations[i] = {static_cast<uint16_t>(i % 8), static_cast<int16_t>(i), static_cast<int16_t>(-i - 1),
                              static_cast<int16_t>(i * 10)};
    gCalibrationLocked = 1;
  }
  void TearDown() override {
    gCalibrationLocked = 0;
    ResetAxisCalibrations(0);
  }
  static std::vector<uint8_t> Saved() {
    std::vector<uint8_t> bytes;
    plat::ReadWholeFile(kCalibrationFile, bytes);
    return bytes;
  }
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
};

// The records start at byte 12, after the magic, two further bytes and the four-byte lock flag.
// Each takes four bytes, min before max, so record 3 begins at 12 + 3 * 4 = 24, and its min of -4
// is stored as FC FF.
TEST_F(CalibrationFile, WritesTheExactLayout) {
  ASSERT_TRUE(SaveControllerCalibration());
  const std::vector<uint8_t> b = Saved();
  ASSERT_EQ(b.size(), kCalibrationFileSize);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "QMCALI");
  EXPECT_EQ(b[6], 0);
  EXPECT_EQ(b[7], 246);
  EXPECT_EQ(b[8], 1);
  EXPECT_EQ(b[9] | b[10] | b[11], 0);
  // Record 3: min -4, max 30, little-endian.
  EXPECT_EQ(b[12 + 12], 0xFC);
  EXPECT_EQ(b[12 + 13], 0xFF);
  EXPECT_EQ(b[12 + 14], 30);
  EXPECT_EQ(b[12 + 15], 0);
}

TEST_F(CalibrationFile, LoadRestoresRangesAndFlagOnly) {
  ASSERT_TRUE(SaveControllerCalibration());
  // The 7 and 99 are markers: the file holds neither axis codes nor current values, so loading
  // must leave both untouched.
  for (AxisCalibration& a : gAxisCalibrations) a = {7, 99, 0, 0};
  gCalibrationLocked = 0;
  ASSERT_TRUE(LoadControllerCalibration());
  EXPECT_EQ(gCalibrationLocked, 1u);
  for (int i = 0; i < kAxisCalibrationCount; ++i) {
    EXPECT_EQ(gAxisCalibrations[i].min, -i - 1);
    EXPECT_EQ(gAxisCalibrations[i].max, i * 10);
    EXPECT_EQ(gAxisCalibrations[i].axis, 7);
    EXPECT_EQ(gAxisCalibrations[i].value, 99);
  }
}

TEST_F(CalibrationFile, RefusedFilesChangeNothing) {
  ASSERT_TRUE(SaveControllerCalibration());
  const std::vector<uint8_t> good = Saved();
  std::vector<uint8_t> later = good;
  later[7] = 247;
  std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  std::vector<uint8_t> magic = good;
  magic[0] = 'X';
  // Each image differs from the good file in one respect only, so a refusal can be traced to that
  // check. The ranges and flag are set again every round to make any partial load visible.
  for (const std::vector<uint8_t>* image : {&later, &shorter, &longer, &magic}) {
    plat::WriteWholeFile(kCalibrationFile, image->data(), image->size());
    for (AxisCalibration& a : gAxisCalibrations) a.min = a.max = 5;
    gCalibrationLocked = 0;
    EXPECT_FALSE(LoadControllerCalibration());
    EXPECT_EQ(gCalibrationLocked, 0u);
    for (const AxisCalibration& a : gAxisCalibrations) ASSERT_TRUE(a.min == 5 && a.max == 5);
  }
  plat::RemoveFile(kCalibrationFile);
  EXPECT_FALSE(LoadControllerCalibration());

  // A record whose min lies above its max reads as no range.
  std::vector<uint8_t> inverted = good;
  inverted[12] = 10;  // record 0: min 10, max 0
  inverted[13] = 0;
  inverted[14] = 0;
  inverted[15] = 0;
  // One inverted record does not make the image invalid. Record 0 is emptied while record 1 still
  // loads its max of 1 * 10.
  ASSERT_TRUE(ReadCalibrationImage(inverted.data(), inverted.size()));
  EXPECT_EQ(gAxisCalibrations[0].min, 0);
  EXPECT_EQ(gAxisCalibrations[0].max, 0);
  EXPECT_EQ(gAxisCalibrations[1].max, 10);
}

TEST_F(CalibrationFile, LockSavesAndRecalibrateForgetsRanges) {
  gCalibrationLocked = 0;
  LockCalibration();
  EXPECT_EQ(gCalibrationLocked, 1u);
  EXPECT_EQ(Saved().size(), kCalibrationFileSize);
  // Recalibrating unlocks and empties the ranges, but record 9 still has axis code 9 % 8 = 1.
  RecalibrateAxes();
  EXPECT_EQ(gCalibrationLocked, 0u);
  EXPECT_EQ(gAxisCalibrations[9].axis, 1);
  EXPECT_EQ(gAxisCalibrations[9].min, 0);
  EXPECT_EQ(gAxisCalibrations[9].max, 0);
}

}  // namespace
