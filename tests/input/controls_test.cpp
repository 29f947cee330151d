/*
 * The rules for assigning keys, buttons and axes, for storing them in a file and for turning
 * readings into driving inputs are checked here without any device. Tests write key states, button
 * bytes and calibration records straight into the global tables, then call PollAssignedControls,
 * which follows gAxisAssignments to fill gAxisInputs. File tests build images field by field,
 * older versions included, and read them back. SetUp puts the shared globals into a known state,
 * and the temporary directory receives the files.
 */
#include "input/controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/mainwindow.h"
#include "base/texts.h"
#include "input/axes.h"
#include "services/commands.h"
#include "services/input_devices.h"
#include "support/test_support.h"

namespace {

using testsupport::FileImage;
using testsupport::ReadFileBytes;

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("data/misc");
    SetConfigDefaults();
    // The values are matched to fields by position, so a change in the order of ControlsSettings
    // has to be followed here.
    gControls = ControlsSettings{270.0f, 0, 1, 1, 0, 0, 0, 0, 1};
    // Clearing comes before the defaults, so an axis function that the defaults leave alone reads
    // as unassigned.
    for (AxisAssignment& a : gAxisAssignments) a = {-1, 0};
    SetDefaultAssignments();
    gControlsFileName[0] = 0;
    gControllerCount = 0;
    gControllersState = 1;
    std::memset(gControllerButtons, 0, sizeof gControllerButtons);
    std::memset(gActionEdgeBytes, 0, sizeof gActionEdgeBytes);
    std::memset(gKeyState, 0, sizeof gKeyState);
    // A range of -1000..1000 with value 0 puts every axis at its centre, so a test need only
    // change the records it is about.
    for (AxisCalibration& a : gAxisCalibrations) a = {0, 0, -1000, 1000};
  }
  void TearDown() override {
    gControllerCount = 0;
    gControllersState = 0;
    gControlsFileName[0] = 0;
    std::memset(gKeyState, 0, sizeof gKeyState);
  }
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
};

TEST_F(Controls, DefaultsAndAssignments) {
  EXPECT_EQ(gActionAssignments[ACT_STEER_LEFT].key, 'J');
  EXPECT_EQ(gActionAssignments[ACT_ACCELERATE].key, 1);
  EXPECT_EQ(gActionAssignments[ACT_RESET_CAR].key, 32);
  EXPECT_EQ(gActionAssignments[ACT_ZOOM_OUT].key, '6');
  EXPECT_EQ(gActionAssignments[ACT_REVERSE].key, -1);
  EXPECT_EQ(gActionAssignments[ACT_HORN].button, -1);
  EXPECT_EQ(gAxisAssignments[AXF_COMBINED].code, 1);
  EXPECT_EQ(gAxisAssignments[AXF_THROTTLE].code, 1);
  EXPECT_EQ(gAxisAssignments[AXF_HANDBRAKE].code, -1);
  EXPECT_EQ(gAxisAssignments[AXF_HANDBRAKE].invert, 1);

  // A key serves one action at a time. K belonged to steering right, and giving it to shifting up
  // takes it away there; buttons follow the same rule.
  AssignKey(ACT_SHIFT_UP, 'K');
  EXPECT_EQ(gActionAssignments[ACT_SHIFT_UP].key, 'K');
  EXPECT_EQ(gActionAssignments[ACT_STEER_RIGHT].key, -1);
  AssignButton(ACT_HORN, 3);
  AssignButton(ACT_FLASH, 3);
  EXPECT_EQ(gActionAssignments[ACT_HORN].button, -1);
  // The defaults let the combined axis and the throttle share code 1, but an explicit assignment
  // takes the code from every other holder, so both lose it.
  AssignAxis(AXF_LOOK_HEADING, 1);
  EXPECT_EQ(gAxisAssignments[AXF_COMBINED].code, -1);
  EXPECT_EQ(gAxisAssignments[AXF_THROTTLE].code, -1);
  AssignKey(99, 'A');  // out of range: nothing

  gKeyState[static_cast<int>('J')] = 1;
  // The second argument decides whether the keyboard counts. With 0 only the controller buttons
  // are looked at, so a held J is not seen.
  EXPECT_EQ(IsActionPressed(ACT_STEER_LEFT, 1), 1);
  EXPECT_EQ(IsActionPressed(ACT_STEER_LEFT, 0), 0);
  gControllerButtons[3] = 1;
  EXPECT_EQ(IsActionPressed(ACT_FLASH, 0), 1);
  AssignKey(ACT_HORN, 300);  // beyond the key-state table: never held
  EXPECT_EQ(IsActionPressed(ACT_HORN, 1), 0);
  EXPECT_EQ(IsActionPressed(-1, 1), 0);
}

TEST_F(Controls, FileNames) {
  char name[64];
  // A run of characters unfit for a file name becomes one underscore, and none is left at the end:
  // the space and bracket before USB give a single underscore, and the closing bracket disappears.
  ControlsNameForProduct("Pro Wheel (USB)", name, sizeof name);
  EXPECT_STREQ(name, "Pro_Wheel_USB");
  ControlsNameForProduct("a/b\\..:[x]", name, sizeof name);
  EXPECT_STREQ(name, "a_b_.._x");
  LoadControls();
  EXPECT_STREQ(gControlsFileName, "data\\misc\\DEFAULT.con");
  gControllerCount = 1;
  std::strcpy(gControllers[0].productName, "Pro Wheel (USB)");
  gControllers[0].type = 2;
  // The name is worked out again from the connected controller, although gControlsFileName already
  // holds DEFAULT.con.
  LoadControls();
  EXPECT_STREQ(gControlsFileName, "data\\misc\\Pro_Wheel_USB.con");
  // No file for a steering wheel: separate pedals and the wheel's buttons.
  EXPECT_EQ(gControls.pedalMode, 1u);
  EXPECT_FLOAT_EQ(gControls.wheelTurn, 270.0f);
  EXPECT_EQ(gActionAssignments[ACT_HANDBRAKE].button, 0);
  EXPECT_EQ(gActionAssignments[ACT_REVERSE].button, 14);
  // The product is the same but no longer counts as a wheel, so the fallback settings depend on
  // the type: pedal mode 0 and a 90 degree turn.
  gControllers[0].type = 4;
  LoadControls();
  EXPECT_EQ(gControls.pedalMode, 0u);
  EXPECT_FLOAT_EQ(gControls.wheelTurn, 90.0f);
}

TEST_F(Controls, FileRoundTrip) {
  std::strcpy(gControlsFileName, "data\\misc\\pad.con");
  gControls.wheelTurn = 540.0f;
  gControls.pedalMode = 2;
  gControls.reserved = 77;
  AssignButton(ACT_ALT_F1 + 11, 200);
  AssignAxis(AXF_SHIFTER_Y, -3);
  ASSERT_TRUE(SaveControls());
  const std::vector<uint8_t> file = ReadFileBytes("data/misc/pad.con");
  ASSERT_EQ(file.size(), 308u);
  // Memory is overwritten before reading, so the values checked below must come from the file.
  SetDefaultAssignments();
  gControls = ControlsSettings{};
  ASSERT_TRUE(ReadControlsFile(gControlsFileName));
  EXPECT_FLOAT_EQ(gControls.wheelTurn, 540.0f);
  EXPECT_EQ(gControls.reserved, 77u);
  EXPECT_EQ(gActionAssignments[ACT_ALT_F1 + 11].button, 200);
  EXPECT_EQ(gAxisAssignments[AXF_SHIFTER_Y].code, -3);
  // Saving what was just read must give the same bytes, which shows that no field is lost or
  // altered on the way, reserved included.
  ASSERT_TRUE(SaveControls());
  EXPECT_EQ(ReadFileBytes("data/misc/pad.con"), file);
  gControlsFileName[0] = 0;
  EXPECT_TRUE(SaveControls());  // no name: nothing to do
}

TEST_F(Controls, OlderFilesAndBadCodes) {
  // Version 1 with 52 entries: Ignition keeps its key, the 19th entry is Zoom In.
  FileImage v1;
  v1.Header("VTLCON", 1).F32(360.0f);
  for (int i = 0; i < 8; ++i) v1.U32(i == 0 ? 1 : 0);
  v1.U32(52);
  // An entry is a button followed by a key. Using the index as the button number shows which
  // action each entry reached: entry 51 ends up at the last action because Ignition is skipped.
  for (int i = 0; i < 52; ++i) v1.U16(i).U16(i == 18 ? 'Z' : 0x7000);  // entry 18: key 'Z'; others out of range
  v1.U32(2).U16(70).U16(1).U16(7).U16(0);
  v1.Write("data/misc/v1.con");
  ASSERT_TRUE(ReadControlsFile("data\\misc\\v1.con"));
  EXPECT_FLOAT_EQ(gControls.wheelTurn, 360.0f);
  EXPECT_EQ(gControls.pedalMode, 1u);
  EXPECT_EQ(gActionAssignments[ACT_IGNITION].key, 'I');
  EXPECT_EQ(gActionAssignments[ACT_ZOOM_IN].key, 'Z');
  EXPECT_EQ(gActionAssignments[ACT_ZOOM_IN].button, 18);
  EXPECT_EQ(gActionAssignments[ACT_STEER_LEFT].key, -1);  // 0x7000 is no key
  EXPECT_EQ(gActionAssignments[ACT_ALT_F1 + 11].button, 51);
  EXPECT_EQ(gAxisAssignments[AXF_STEER].code, -1);  // 70 is no axis
  EXPECT_EQ(gAxisAssignments[AXF_COMBINED].code, 7);
  // A bad axis code is replaced by -1, but the invert flag stored beside it is still taken.
  EXPECT_EQ(gAxisAssignments[AXF_STEER].invert, 1);
  EXPECT_EQ(gAxisAssignments[AXF_THROTTLE].code, -1);  // beyond M
  EXPECT_EQ(gAxisAssignments[AXF_THROTTLE].invert, 0);

  // Version 0: no wheel turn; fewer entries than actions.
  FileImage v0;
  v0.Header("VTLCON", 0);
  for (int i = 0; i < 8; ++i) v0.U32(i == 0 ? 2 : 0);
  // Two action entries, (5, J) and (-1, K), and then an axis count of 0.
  v0.U32(2).U16(5).U16('J').U16(-1).U16('K').U32(0);
  v0.Write("data/misc/v0.con");
  gControls.wheelTurn = 123.0f;
  gActionAssignments[ACT_IGNITION].key = 'I';
  ASSERT_TRUE(ReadControlsFile("data\\misc\\v0.con"));
  EXPECT_FLOAT_EQ(gControls.wheelTurn, 123.0f);
  EXPECT_EQ(gControls.pedalMode, 2u);
  EXPECT_EQ(gActionAssignments[ACT_STEER_LEFT].button, 5);
  EXPECT_EQ(gActionAssignments[ACT_STEER_RIGHT].key, 'K');
  EXPECT_EQ(gActionAssignments[ACT_HORN].key, -1);
  EXPECT_EQ(gActionAssignments[ACT_IGNITION].key, 'I');
  EXPECT_EQ(gAxisAssignments[AXF_STEER].code, -1);

  // Counts the file does not hold, and versions above 2, change nothing.
  FileImage lying;
  lying.Header("VTLCON", 2).F32(999.0f);
  for (int i = 0; i < 8; ++i) lying.U32(0);
  lying.U32(100000).U16(1).U16(1);
  lying.Write("data/misc/lie.con");
  EXPECT_FALSE(ReadControlsFile("data\\misc\\lie.con"));
  // The turn of 999 comes before the false count in the file, yet 123 remains, so nothing is
  // applied until the counts have been checked.
  EXPECT_FLOAT_EQ(gControls.wheelTurn, 123.0f);
  FileImage v3;
  v3.Header("VTLCON", 3).F32(1.0f);
  v3.Write("data/misc/v3.con");
  EXPECT_FALSE(ReadControlsFile("data\\misc\\v3.con"));
}

TEST_F(Controls, PollTurnsAxesIntoInputs) {
  gControllerCount = 1;
  gControllersState = 2;
  gAxisCalibrations[0] = {0, 500, -1000, 1000};   // steer: centred 0.5
  gAxisCalibrations[1] = {1, 1000, -1000, 1000};  // combined at its positive end
  gAxisCalibrations[4] = {4, 250, 0, 1000};       // clutch pedal 0.25
  gAxisAssignments[AXF_STEER].invert = 1;
  // The record for steering gives 2 * 1500 / 2000 - 1 = 0.5, negated by the invert flag. A pedal
  // is inverted as 1 - x instead, so the clutch turns 0.25 into 0.75.
  PollAssignedControls();
  EXPECT_FLOAT_EQ(gAxisInputs.steer, -0.5f);
  EXPECT_FLOAT_EQ(gAxisInputs.brake, 1.0f);
  EXPECT_FLOAT_EQ(gAxisInputs.throttle, 0.0f);
  EXPECT_FLOAT_EQ(gAxisInputs.clutch, 0.75f);  // inverted pedal
  EXPECT_FLOAT_EQ(gAxisInputs.handbrake, 0.0f);  // unassigned

  gAxisCalibrations[1].value = -600;  // the other side: throttle
  gConfig.combinedNonLinear = 0.5f;
  PollAssignedControls();
  // The curve mixes a cubic and a straight line by the setting n: n * x^3 + (1 - n) * x. With x =
  // 0.6 and n = 0.5 that is 0.108 + 0.3 = 0.408.
  EXPECT_NEAR(gAxisInputs.throttle, 0.6f * 0.6f * 0.6f * 0.5f + 0.5f * 0.6f, 1e-6f);
  EXPECT_FLOAT_EQ(gAxisInputs.brake, 0.0f);

  // Separate pedals; the mouse's horizontal position as the throttle.
  gConfig.combinedNonLinear = 0.0f;
  gControls.pedalMode = 1;
  gDisplayWidth = 1024;
  gMouseHoverX = 0;
  // The entries are written directly because AssignAxis would not let two functions share the
  // mouse. The same position then reads 0 as a pedal and -1 as a centred look axis.
  gAxisAssignments[AXF_THROTTLE] = {kAxisCodeMouseX, 0};
  gAxisAssignments[AXF_LOOK_PITCH] = {kAxisCodeMouseX, 0};
  gAxisCalibrations[2] = {2, 300, 0, 600};
  PollAssignedControls();
  EXPECT_FLOAT_EQ(gAxisInputs.throttle, 0.0f);
  EXPECT_FLOAT_EQ(gAxisInputs.lookPitch, -1.0f);
  EXPECT_FLOAT_EQ(gAxisInputs.brake, 0.5f);  // inverted: 1 - 0.5

  // Buttons: values stay as they are; nothing polled before initialisation.
  gControls.pedalMode = 2;
  gAxisInputs.throttle = 0.25f;
  gConfig.combinedNonLinear = 1.0f;
  PollAssignedControls();
  EXPECT_FLOAT_EQ(gAxisInputs.throttle, 0.25f);
  gControllersState = 0;
  // If this were polled, the steering would become 1, that is -1 inverted. The unchanged -0.5
  // proves that states 0 and 1 both skip the axes.
  gAxisCalibrations[0].value = -1000;
  PollAssignedControls();
  EXPECT_FLOAT_EQ(gAxisInputs.steer, -0.5f);
  gControllersState = 1;  // a controller that has never moved
  PollAssignedControls();
  EXPECT_FLOAT_EQ(gAxisInputs.steer, -0.5f);
  gDisplayWidth = 0;
}

TEST_F(Controls, FunctionKeyButtonsPressOncePerPush) {
  // The buttons press the keys as the keyboard would; the window's handlers
  // turn them into the function-key messages.
  struct KeyRecorder final : CommandProvider {
    std::vector<std::string> keys;
    void RunLine(const char*, LineOrigin) override {}
    // Records the modifiers and the key's distance from F1, so the expected list can be written as
    // readable text.
    void SimulateKeyPress(int ctrl, int shift, int alt, int vk) override {
      keys.push_back(std::string(ctrl ? "ctrl " : "") + (shift ? "shift " : "") + (alt ? "alt " : "") + "f" +
                     std::to_string(vk - plat::kVkF1 + 1));
    }
  } recorder;
  Provider<CommandProvider>::Install(&recorder);
  AssignButton(ACT_CTRL_F1 + 2, 7);
  AssignButton(ACT_ALT_F1, 8);
  gControllersState = 2;
  gControllerButtons[7] = 1;
  for (int frame = 0; frame < 3; ++frame) PollAssignedControls();  // held: one press
  gControllerButtons[7] = 0;
  // The release has to be seen by a poll; without this one, the second push would look like the
  // first still being held.
  PollAssignedControls();
  gControllerButtons[7] = 1;
  gControllerButtons[8] = 1;
  PollAssignedControls();
  // The recorder is local, so it is uninstalled before it goes out of scope.
  Provider<CommandProvider>::Install(nullptr);
  // The three held frames give one press. The last poll gives two, with the ALT key ahead of the
  // CTRL key.
  EXPECT_EQ(recorder.keys, (std::vector<std::string>{"ctrl f3", "alt f1", "ctrl f3"}));
}

TEST_F(Controls, ActionNames) {
  ResetTexts();
  char name[32];
  ActionDisplayName(ACT_ZOOM_IN, name, sizeof name);
  EXPECT_STREQ(name, "Zoom In");
  // Function-key names are built from the modifier and the offset plus one, so offset 11 gives
  // F12. The fixed names in kActionNames are a separate, lower-case set.
  ActionDisplayName(ACT_CTRL_F1 + 11, name, sizeof name);
  EXPECT_STREQ(name, "CTRL + F12");
  ActionDisplayName(ACT_ALT_F1, name, sizeof name);
  EXPECT_STREQ(name, "ALT + F1");
  EXPECT_STREQ(kActionNames[ACT_CTRL_F1 + 2], "ctrl_f3");
  EXPECT_STREQ(kActionNames[kActionCount - 1], "alt_f12");
}

}  // namespace
