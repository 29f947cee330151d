// A screen of the interface framework driven by window messages: an 800 x 600
// picture, the window's message handlers, the look's defaults, and one test
// screen whose frame function adds what the test gives it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/messages.h"
#include "base/config.h"
#include "base/mainwindow.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "platform/window.h"
#include "services/commands.h"
#include "net/network.h"
#include "services/sound.h"
#include "ui/buttons.h"
#include "ui/frame.h"
#include "ui/interface_fakes.h"
#include "ui/look.h"
#include "ui/modal.h"
#include "ui/msglines.h"
#include "ui/reports.h"
#include "ui/screen.h"

// `base` has to stay the first member: Run casts the ScreenBase pointer it is given back to a
// TestScreen.
struct TestScreen {
  ScreenBase base;
  std::function<void(TestScreen*)> draw;
  std::vector<std::pair<intptr_t, intptr_t>> calls;  // (a, b) of Record
  // Frames run while the screen was inactive. SetUp leaves it alone, since each test gets a new
  // fixture object.
  int closedFrames = 0;
};

// Input helpers send messages to MainWindowProc as the window would, and RunFrame rebuilds the
// button list. The two are separate: no input helper runs a frame, so a test calls RunFrame before
// it clicks on something the frame function adds.
class UiFramework : public ::testing::Test {
 protected:
  static constexpr int kW = 800, kH = 600;

  // The framework keeps its state in globals that outlive a test, so they are set again here, with
  // the focus given last to a freshly initialised screen.
  void SetUp() override {
    SetConfigDefaults();
    ResetTexts();
    gRunMode = RunMode::kInteractive;
    gExitState = ExitState::kRunning;
    gDisplayWidth = gScreenWidth = kW;
    gDisplayHeight = gScreenHeight = kH;
    gTripleScreen = 0;
    gDeviceLost = 0;  // a device that draws
    GfxSet2DTransform(0, 0, 0, 1, 1);
    Provider<SoundProvider>::Install(nullptr);
    Provider<CommandProvider>::Install(nullptr);
    InstallMessageHandlers();
    Provider<ReportProvider>::Install(&InterfaceReports());
    SetInterfaceDefaults();
    ApplyInterfaceColours();
    ClearButtons();
    gPressCode = 0;
    gDragState = 0;
    gSnapStep = 0;
    std::memset(gMessageLines, 0, sizeof gMessageLines);
    gMessageLineCount = 0;
    gMessageBlock = MessageBlock::kNone;
    gModalBoxOpen = 0;
    gModalFKey = 0;
    gShiftDown = gCtrlDown = gAltDown = 0;
    gMouseEvent = MouseEvent{};
    screen_.base = ScreenBase{};
    screen_.base.Init(nullptr, Frame, ScreenBase::DefaultInput, nullptr, 1);
    screen_.calls.clear();
    screen_.draw = nullptr;
    SetFocusScreen(&screen_.base);
  }
  void TearDown() override {
    // The focus points into this fixture object, which is destroyed after TearDown.
    gFocusScreen = nullptr;
    gModalBoxOpen = 0;
    Provider<SoundProvider>::Install(nullptr);
    Provider<CommandProvider>::Install(nullptr);
    ClearButtons();
  }

  // A top-level screen: closed, it returns its parent.
  static ScreenBase* Frame(ScreenBase* s) { return Run(s, s->parent); }
  // A child: closed, it returns null.
  static ScreenBase* ChildFrame(ScreenBase* s) { return Run(s, nullptr); }
  // The child runs before IsBusy is asked, so the answer reflects what the child did in this
  // frame. A busy screen stays but adds nothing of its own.
  static ScreenBase* Run(ScreenBase* s, ScreenBase* whenClosed) {
    TestScreen* t = reinterpret_cast<TestScreen*>(s);
    if (!s->active) {
      ++t->closedFrames;
      return whenClosed;
    }
    s->RunChild();
    if (s->IsBusy()) return s;
    if (t->draw) t->draw(t);
    return s;
  }
  // The main loop's part: the list is rebuilt by the frame function.
  void RunFrame() {
    // Without the clear, the buttons of the previous frame would stay in the list beside the new
    // ones.
    ClearButtons();
    screen_.base.frame(&screen_.base);
  }
  static void Record(void* owner, intptr_t a, intptr_t b) {
    static_cast<TestScreen*>(owner)->calls.emplace_back(a, b);
  }

  // Maps -1..1 to 0..800 pixels with rounding: 0 gives 400 and 0.25 gives 500. Py does the same
  // over 600, with -1 at pixel 0.
  static int Px(float u) { return static_cast<int>(std::lround((u + 1.0f) * 0.5f * kW)); }
  static int Py(float u) { return static_cast<int>(std::lround((u + 1.0f) * 0.5f * kH)); }
  static void Mouse(uint32_t message, uint64_t bits, int x, int y) {
    MainWindowProc(nullptr, message, bits, plat::PackPosition(x, y));
  }
  static void MoveTo(float ux, float uy, uint64_t bits = 0) { Mouse(plat::kMsgMouseMove, bits, Px(ux), Py(uy)); }
  // A press carries its own button among the state bits; a release carries none, because the
  // button is already up.
  static void LeftDown(float ux, float uy, uint64_t extra = 0) {
    Mouse(plat::kMsgLeftDown, plat::kMouseLeft | extra, Px(ux), Py(uy));
  }
  static void LeftUp(float ux, float uy) { Mouse(plat::kMsgLeftUp, 0, Px(ux), Py(uy)); }
  static void RightDown(float ux, float uy, uint64_t extra = 0) {
    Mouse(plat::kMsgRightDown, plat::kMouseRight | extra, Px(ux), Py(uy));
  }
  static void RightUp(float ux, float uy) { Mouse(plat::kMsgRightUp, 0, Px(ux), Py(uy)); }
  static void Click(float ux, float uy) {
    MoveTo(ux, uy);
    LeftDown(ux, uy);
    LeftUp(ux, uy);
  }
  // The turn travels in the high word. Going through uint16_t keeps a negative turn to 16 bits:
  // -120 becomes 0xFF88 and is sent as 0xFF880000. The message's own position is 0, so the pointer
  // is placed by the move before it.
  static void Wheel(float ux, float uy, int turn) {
    MoveTo(ux, uy);
    MainWindowProc(nullptr, plat::kMsgMouseWheel, static_cast<uint64_t>(static_cast<uint16_t>(turn)) << 16, 0);
  }
  static void KeyDown(int vk) { MainWindowProc(nullptr, plat::kMsgKeyDown, static_cast<uint64_t>(vk), 0); }
  static void KeyUp(int vk) { MainWindowProc(nullptr, plat::kMsgKeyUp, static_cast<uint64_t>(vk), 0); }
  // Sends no character message; text and control characters go through Char.
  static void Key(int vk) {
    KeyDown(vk);
    KeyUp(vk);
  }
  static void Char(int c) { MainWindowProc(nullptr, plat::kMsgChar, static_cast<uint64_t>(c), 0); }
  static void Type(const char* text) {
    // Without the unsigned cast a byte such as 0x90 would be negative where char is signed, and
    // Char would widen it to a huge 64-bit value.
    for (const char* p = text; *p; ++p) Char(static_cast<unsigned char>(*p));
  }

  TestScreen screen_;
};
