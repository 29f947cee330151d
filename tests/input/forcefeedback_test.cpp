/*
 * Checks which force commands reach the steering and shift devices, using a fake force system in
 * place of hardware. Each test describes its devices, calls InitForceFeedback to open them, sends
 * forces and compares the log of commands. The log is shared by all devices, with a tag on each
 * line to tell them apart, and is cleared between phases so that old commands don't count. The
 * last test needs no device: it checks how a force is turned into the direction and level of a
 * haptic effect.
 */
#include "input/forcefeedback.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "input/controls.h"
#include "input/profile.h"
#include "platform/joystick.h"
#include "services/input_devices.h"

namespace {

// Force devices that write every command they get into one log.
class RecordingForces final : public plat::ForceSystem {
 public:
  // Tests fill this by position, so the order of members matters: {1, kInOk, kInAccessDenied} is a
  // one-axis device that opens but cannot be acquired.
  struct DeviceSetup {
    int32_t axes = 1;
    int32_t openResult = plat::kInOk;
    int32_t acquireResult = plat::kInOk;
  };
  // Read again on every count and open, so a test may replace the list before the next
  // InitForceFeedback.
  std::vector<DeviceSetup> devices;
  std::vector<std::string> log;

  int32_t ForceDeviceCount() override { return static_cast<int32_t>(devices.size()); }
  int32_t OpenForceDevice(int32_t index, std::unique_ptr<plat::ForceDevice>* out) override {
    // Logged before the result is decided, so a refused open leaves a line too. The index comes
    // last here, which keeps these lines out of what Of returns.
    Write("open " + std::to_string(index));
    const DeviceSetup& setup = devices.at(static_cast<size_t>(index));
    // The out pointer stays untouched on failure.
    if (setup.openResult != plat::kInOk) return setup.openResult;
    *out = std::make_unique<Device>(this, index, setup);
    return plat::kInOk;
  }
  void Write(const std::string& line) { log.push_back(line); }

 private:
  class Device final : public plat::ForceDevice {
   public:
    // The setup is copied, so an open device keeps its own when the test replaces the list.
    Device(RecordingForces* owner, int32_t index, DeviceSetup setup)
        : owner_(owner), tag_(std::to_string(index) + " "), setup_(setup) {}
    // Writes to the owner, which therefore has to outlive its devices.
    ~Device() override { owner_->Write(tag_ + "close"); }
    int32_t DisableAutoCentre() override { return Note("autocentre off"); }
    int32_t CountForceAxes(int32_t* axes) override {
      *axes = setup_.axes;
      return Note("axes");
    }
    int32_t CreateConstantEffect(int32_t axes) override { return Note("effect " + std::to_string(axes)); }
    int32_t SetForceAndRestart(int32_t m, int32_t x, int32_t y) override {
      return Note("force " + std::to_string(m) + " " + std::to_string(x) + " " + std::to_string(y));
    }
    int32_t Acquire() override {
      // The attempt is logged whatever the outcome, so a log ending in "acquire" means the effect
      // was not started.
      Note("acquire");
      return setup_.acquireResult;
    }
    int32_t StartEffect() override { return Note("start"); }

   private:
    int32_t Note(const std::string& what) {
      owner_->Write(tag_ + what);
      return plat::kInOk;
    }
    RecordingForces* owner_;
    std::string tag_;
    DeviceSetup setup_;
  };
};

class ForceFeedback : public ::testing::Test {
 protected:
  // The fake must be in place before InitForceFeedback looks for devices. Both device indices
  // start at 0, meaning one shared device.
  void SetUp() override {
    SetForceSystem(&forces_);
    gControllerCount = 1;
    gControls.forceFeedbackOn = 1;
    gControls.ffSteerDeviceIndex = 0;
    gControls.ffShiftDeviceIndex = 0;
    gPlayerProfile.gearShiftMode = GearShiftMode::kSequential;
    gFfIdleMs = 0;
  }
  void TearDown() override {
    // Closes the devices while forces_ still exists, as their destructors log into it.
    ReleaseForceFeedback();
    SetForceSystem(nullptr);
    gControllerCount = 0;
  }
  // The commands of one device (its log lines without the index).
  std::vector<std::string> Of(int device) const {
    std::vector<std::string> out;
    // The trailing space keeps device 1 from matching the lines of device 10.
    const std::string tag = std::to_string(device) + " ";
    for (const std::string& line : forces_.log)
      if (line.rfind(tag, 0) == 0) out.push_back(line.substr(tag.size()));
    return out;
  }
  RecordingForces forces_;
};

TEST_F(ForceFeedback, SetsUpTheSteeringDevice) {
  forces_.devices = {{2}};
  EXPECT_EQ(InitForceFeedback(), 0);
  EXPECT_EQ(Of(0), (std::vector<std::string>{"autocentre off", "axes", "effect 2", "acquire", "start"}));
  EXPECT_EQ(gFfSteer.axes, 2u);
  EXPECT_EQ(gFfShift.device, nullptr);
}

TEST_F(ForceFeedback, SteeringForceCommands) {
  // Forces are limited to -1..1 and scaled by 10000, so 1.3 gives 10000 and -0.00004 rounds to 0.
  // One axis carries the sign in the magnitude; two axes send a positive magnitude with the sign
  // in x, so -0.5 becomes 5000 and -5000. NaN and infinity give no force instead of full force.
  const struct {
    int32_t axes;
    float f;
    const char* command;
  } cases[] = {
      {1, 1.3f, "force 10000 0 0"},     {1, -0.00004f, "force 0 0 0"},   {1, -0.5f, "force -5000 0 0"},
      {2, -0.5f, "force 5000 -5000 0"}, {2, 0.25f, "force 2500 2500 0"}, {2, -7.0f, "force 10000 -10000 0"},
      {1, std::numeric_limits<float>::quiet_NaN(), "force 0 0 0"},
      {2, std::numeric_limits<float>::infinity(), "force 0 0 0"},
  };
  for (const auto& c : cases) {
    forces_.devices = {{c.axes}};
    forces_.log.clear();
    ASSERT_EQ(InitForceFeedback(), 0);
    EXPECT_EQ(SetSteerForce(c.f), 0);
    EXPECT_EQ(Of(0).back(), c.command) << c.axes << " " << c.f;
    // A steering force sets the idle time to a full second, so the first idle tick afterwards acts
    // at once.
    EXPECT_EQ(gFfIdleMs, 1000);
  }
}

// A missing device is no error: both calls return 0 and nothing is logged.
TEST_F(ForceFeedback, NoSteeringDeviceSendsNothing) {
  forces_.devices = {};
  EXPECT_EQ(InitForceFeedback(), 0);
  EXPECT_EQ(SetSteerForce(0.5f), 0);
  EXPECT_EQ(SetShiftForce(0.5f, 0.5f), 0);
  EXPECT_TRUE(forces_.log.empty());
  gControls.forceFeedbackOn = 0;  // off, and no ff-stick shifter: nothing enumerated
  forces_.devices = {{1}};
  EXPECT_EQ(InitForceFeedback(), 0);
  EXPECT_TRUE(forces_.log.empty());
}

TEST_F(ForceFeedback, IndexBeyondTheDevicesFallsBackToTheFirst) {
  forces_.devices = {{1}};
  gControls.ffSteerDeviceIndex = 2;
  EXPECT_EQ(InitForceFeedback(), 0);
  // The setting itself is rewritten, not just the index used for opening.
  EXPECT_EQ(gControls.ffSteerDeviceIndex, 0u);
  EXPECT_EQ(gControls.ffShiftDeviceIndex, 0u);
  ASSERT_NE(gFfSteer.device, nullptr);
  EXPECT_EQ(Of(0), (std::vector<std::string>{"autocentre off", "axes", "effect 1", "acquire", "start"}));
}

TEST_F(ForceFeedback, SteerAndShiftDevices) {
  gPlayerProfile.gearShiftMode = GearShiftMode::kFfStick;
  forces_.devices = {{2}, {2}};
  // Equal indices: the device is the steering device only.
  ASSERT_EQ(InitForceFeedback(), 0);
  EXPECT_NE(gFfSteer.device, nullptr);
  EXPECT_EQ(gFfShift.device, nullptr);
  EXPECT_TRUE(Of(1).empty());

  gControls.ffShiftDeviceIndex = 1;
  forces_.log.clear();
  ASSERT_EQ(InitForceFeedback(), 0);
  ASSERT_NE(gFfShift.device, nullptr);
  SetShiftForce(0.3f, -0.4f);
  // The magnitude is the length of the vector: 0.3 and -0.4 give 0.5, so 5000 with components 3000
  // and -4000.
  EXPECT_EQ(Of(1).back(), "force 5000 3000 -4000");
  // Changed directly to reach the one-axis path without reopening; there x alone is sent, with its
  // sign, and y is dropped.
  gFfShift.axes = 1;
  SetShiftForce(-0.3f, 0.9f);
  EXPECT_EQ(Of(1).back(), "force -3000 0 0");
  gFfShift.axes = 2;

  // Leaving the track: the first idle tick zeroes both at once, then every
  // second.
  SetSteerForce(0.7f);
  forces_.log.clear();
  // The time was 1000 from the force above, so 16 ms more passes the limit and the count restarts
  // at 0. Then 600 ms is too little, and another 400 completes the next second.
  ForceFeedbackIdleTick(16);
  EXPECT_EQ(Of(0), (std::vector<std::string>{"force 0 0 0"}));
  EXPECT_EQ(Of(1), (std::vector<std::string>{"force 0 0 0"}));
  EXPECT_EQ(gFfIdleMs, 0);
  forces_.log.clear();
  ForceFeedbackIdleTick(600);
  EXPECT_TRUE(forces_.log.empty());
  ForceFeedbackIdleTick(400);
  EXPECT_EQ(Of(0).size(), 1u);
  EXPECT_EQ(Of(1).size(), 1u);
}

// A refused open leaves no device, while a refused acquire keeps the device but does not start its
// effect. InitForceFeedback returns 0 in both cases.
TEST_F(ForceFeedback, AccessDeniedIsSkippedSilently) {
  forces_.devices = {{1, plat::kInAccessDenied}};
  EXPECT_EQ(InitForceFeedback(), 0);
  EXPECT_EQ(gFfSteer.device, nullptr);
  forces_.devices = {{1, plat::kInOk, plat::kInAccessDenied}};
  forces_.log.clear();
  EXPECT_EQ(InitForceFeedback(), 0);
  ASSERT_NE(gFfSteer.device, nullptr);
  EXPECT_EQ(Of(0).back(), "acquire");  // not started
}

TEST(HapticForm, OneAndTwoAxisForcesPushTheSameWay) {
  // The one-axis call passes the signed force, the two-axis call its size plus the signed x, as
  // SetSteerForce does. Both must give the same direction, with the sign in the level. The value 1
  // shows that even the smallest force does not round to 0.
  for (int32_t m : {5000, -5000, 10000, -10000, 1}) {
    const plat::HapticConstantForm one = plat::ToHapticConstant(m, 0, 0);
    const plat::HapticConstantForm two = plat::ToHapticConstant(m < 0 ? -m : m, m, 0);
    EXPECT_EQ(one.dir[0], two.dir[0]) << m;
    EXPECT_EQ(one.dir[1], two.dir[1]) << m;
    EXPECT_EQ(one.level, two.level) << m;
    EXPECT_EQ(one.level > 0, m > 0) << m;
  }
  // 10000 maps to 32767, and larger sizes are held there. A force with a y part keeps its x and y
  // as the direction and has a positive level.
  EXPECT_EQ(plat::ToHapticConstant(10000, 0, 0).level, 32767);
  EXPECT_EQ(plat::ToHapticConstant(-20000, 0, 0).level, -32767);
  const plat::HapticConstantForm diagonal = plat::ToHapticConstant(5000, 3000, -4000);
  EXPECT_EQ(diagonal.dir[0], 3000);
  EXPECT_EQ(diagonal.dir[1], -4000);
  EXPECT_GT(diagonal.level, 0);
}

}  // namespace
