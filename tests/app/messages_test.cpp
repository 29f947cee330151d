/*
 * Feeds window messages to MainWindowProc and checks what the handlers leave behind: key and mouse
 * state, requests for the frame loop, and calls to the rest of the program. Fake providers record
 * those calls in gCalls, while gScreen, installed as the focus screen, records the input that
 * reaches a screen. The Messages fixture puts the shared globals into a known state before each
 * test and restores them afterwards. Most tests call the handlers directly; the MessagesPump tests
 * push SDL events and let PumpWindowMessages translate and dispatch them, and the last test
 * creates a real window.
 */
#include "app/messages.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/mainloop.h"
#include "app/providers.h"
#include "app/spine.h"
#include "base/config.h"
#include "base/smallfiles.h"
#include "base/texts.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "services/commands.h"
#include "services/hud.h"
#include "services/input_devices.h"
#include "net/floodlimits.h"
#include "net/network.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "services/screens.h"
#include "services/session.h"
#include "services/sound.h"
#include "ui/msglines.h"
#include "support/test_support.h"
#include "ui/screen.h"

namespace {

// What the handlers asked of the rest of the program.
struct Calls {
  std::vector<std::string> commands;  // typed lines run
  std::vector<std::string> messages;  // message lines and in-race lines
  // Codes handed to the dedicated host's console, which takes the keyboard input when there are no
  // graphics.
  std::vector<int32_t> console;
  std::vector<int32_t> sounds;
  std::vector<int32_t> presets;
  // Replay name and multiplayer flag as requested from the screens: 1 for a multiplayer replay, 0
  // for a single-player one.
  std::vector<std::pair<std::string, int32_t>> replays;
  int rescans = 0;
  int32_t netLog = 0;
  // Answers the fakes give back rather than calls they record. With these defaults neither a busy
  // entry screen nor a loading track makes a handler refuse.
  bool entryIdle = true;
  bool trackLoading = false;
};
// Replaced by a fresh Calls in SetUp, so recorded calls do not carry over between tests.
Calls gCalls;

// The rest of the program as the handlers reach it, each answer from gCalls.
struct FakeCommands final : NullCommands {
  void RunLine(const char* t, LineOrigin) override { gCalls.commands.emplace_back(t); }
};
struct FakeNetwork final : NullNetwork {
  void DedicatedConsoleInput(int32_t c) override { gCalls.console.push_back(c); }
  // Flips between 0 and 1 and returns the new value, so from a fresh gCalls the first toggle reads
  // On and the second Off.
  int32_t ToggleNetLog() override { return gCalls.netLog ^= 1; }
};
struct FakeHud final : NullHud {
  void SetMessageLine(const char* t, uint32_t) override { gCalls.messages.emplace_back(t); }
};
struct FakeSound final : NullSound {
  void PlayUiSound(UiSound n) override { gCalls.sounds.push_back(static_cast<int32_t>(n)); }
};
struct FakeScreens final : NullScreens {
  bool IsEntryScreenIdle() override { return gCalls.entryIdle; }
  void RequestMenuReplay(const char* n, int32_t mp) override { gCalls.replays.emplace_back(n, mp); }
  void GarageRescanFiles() override { ++gCalls.rescans; }
};
struct FakeSession final : NullSession {
  bool TrackLoading() override { return gCalls.trackLoading; }
};
FakeCommands gFakeCommands;
FakeNetwork gFakeNetwork;
FakeHud gFakeHud;
FakeSound gFakeSound;
FakeScreens gFakeScreens;
FakeSession gFakeSession;

// With false, nullptr is installed for all six providers, which detaches the fakes. One test then
// goes on to InstallProviders to run against the program's own ones.
void InstallFakes(bool on) {
  Provider<CommandProvider>::Install(on ? &gFakeCommands : nullptr);
  Provider<NetworkProvider>::Install(on ? &gFakeNetwork : nullptr);
  Provider<HudProvider>::Install(on ? &gFakeHud : nullptr);
  Provider<SoundProvider>::Install(on ? &gFakeSound : nullptr);
  Provider<ScreensProvider>::Install(on ? &gFakeScreens : nullptr);
  Provider<SessionProvider>::Install(on ? &gFakeSession : nullptr);
}

struct TestScreen {
  // Has to stay the first member: ScreenInput gets a pointer to this base and casts it back to the
  // whole TestScreen.
  ScreenBase base;
  std::vector<std::pair<int32_t, int32_t>> keys;  // kind 1: code
  std::vector<MouseEvent> mice;
  // With -1 the code is left as it came; 0 or more is written over it.
  int32_t remapTo = -1;  // a keys-only handler may change the code
};
TestScreen gScreen;

void ScreenInput(ScreenBase* s, int32_t kind, void* data) {
  auto* t = reinterpret_cast<TestScreen*>(s);
  if (kind == kInputKey) {
    // The code arrives through a writable pointer. The original is recorded first, then remapTo is
    // written back, so the caller goes on with the changed code.
    auto* code = static_cast<int32_t*>(data);
    t->keys.emplace_back(kind, *code);
    if (t->remapTo >= 0) *code = t->remapTo;
  } else if (kind == kInputMouse) {
    // The event is copied because later messages change the record, and tests compare entries
    // taken at different times.
    t->mice.push_back(*static_cast<MouseEvent*>(data));
  }
}

int KS(int index) { return gKeyState[index]; }

// The delivered codes in the order they arrived, without their kind, for comparison with a plain
// list.
std::vector<int32_t> KeyCodes() {
  std::vector<int32_t> out;
  for (auto& k : gScreen.keys) out.push_back(k.second);
  return out;
}


// The outside values the handlers read and write, put back after each test.
struct SavedState {
  // The member initialisers read the globals, so constructing a SavedState takes the snapshot. A
  // value a new test changes needs an initialiser here and a line in Restore.
  int32_t startWindowed = gConfig.startWindowed, showNames = gConfig.showNames, screenFlags = gConfig.screenFlags;
  RunMode runMode = gRunMode;
  int32_t width = gDisplayWidth, height = gDisplayHeight, modeIndex = gModeIndex;
  int32_t pendingMode = gPendingDisplayMode, windowSwitch = gWindowSwitchRequest;
  int32_t shot = gScreenshotRequest, clearTextures = gClearDynamicTextures, reinit = gControllerReinitRequest;
  HandOffKind handOffKind = gHandOffKind;
  int32_t mprPlaying = gMprPlaying;
  GameMode gameMode = gGameMode;
  int32_t fKeyModes[4] = {gFKeyModeIndex[0], gFKeyModeIndex[1], gFKeyModeIndex[2], gFKeyModeIndex[3]};
  void Restore() const {
    gGameMode = gameMode, gMprPlaying = mprPlaying;
    for (int k = 0; k < 4; ++k) gFKeyModeIndex[k] = fKeyModes[k];
    // The function-key messages are not part of the snapshot: they go back to their defaults,
    // which removes the "/fkey m" texts. The hand-off name below is likewise emptied, not
    // restored.
    SetDefaultFunctionKeyMessages();
    gConfig.startWindowed = startWindowed, gConfig.showNames = showNames, gConfig.screenFlags = screenFlags;
    gRunMode = runMode, gDisplayWidth = width, gDisplayHeight = height, gModeIndex = modeIndex;
    gPendingDisplayMode = pendingMode, gWindowSwitchRequest = windowSwitch;
    gScreenshotRequest = shot, gClearDynamicTextures = clearTextures, gControllerReinitRequest = reinit;
    gHandOffKind = handOffKind;
    gHandOffName[0] = 0;
  }
};

// Common ground for the handler tests. The static helpers build the messages a window would get,
// and they read gAltDown to choose between the plain and the system form, as Windows does while
// Alt is held.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the assignments below, or the test's own values would be saved and
    // restored as the originals.
    saved_ = SavedState{};
    gCalls = Calls{};
    // Back to the built-in texts, since several tests compare whole English notices.
    ResetTexts();
    gExitState = ExitState::kRunning;
    InstallFakes(true);
    // Function-key message m is "/fkey m".
    for (int m = 0; m < kFunctionKeyMessageCount; ++m)
      std::snprintf(gFunctionKeyMessages[m], kFunctionKeyMessageSize, "/fkey %d", m);

    InstallMessageHandlers();
    std::memset(gKeyState, 0, sizeof gKeyState);
    gShiftDown = gCtrlDown = gAltDown = 0;
    gArrowHeldLeft = gArrowHeldUp = gArrowHeldRight = gArrowHeldDown = 0;
    gAltCodeCount = 0;
    gMouseEvent = MouseEvent{};
    gModalFKey = 0;
    gInfoPanelMode = InfoPanel::kOff;
    gInfoPanelPage = 0;
    gShowResults = ResultsDisplay::kAuto;
    gModalBoxOpen = 0;
    gScreenshotRequest = 0;
    gClearDynamicTextures = 0;
    gControllerReinitRequest = 0;
    gWindowSwitchRequest = 0;
    // -1 stands for no pending mode change, because 0 could be a mode index.
    gPendingDisplayMode = -1;
    gRunMode = RunMode::kInteractive;
    gDisplayWidth = 800;
    gDisplayHeight = 600;
    gConfig.showNames = 0;
    gConfig.startWindowed = 1;
    gHandOffKind = HandOffKind::kNone;
    gHandOffName[0] = 0;

    gScreen.keys.clear();
    gScreen.mice.clear();
    gScreen.remapTo = -1;
    // A fresh base also clears keysOnly, so a test that depends on the kind of screen sets it
    // itself.
    gScreen.base = ScreenBase{};
    gScreen.base.active = 1;
    gScreen.base.input = ScreenInput;
    gFocusScreen = &gScreen.base;
  }
  void TearDown() override {
    // The screens go first, so nothing reaches gScreen while the fakes are taken away and the
    // values put back.
    gFocusScreen = nullptr;
    InstallFakes(false);
    saved_.Restore();
    gExitState = ExitState::kRunning;
    gExitTarget = ExitTarget::kLeaveProgram;
  }
  SavedState saved_;

  // The form is chosen before the message is handled. Pressing Alt therefore goes out as a plain
  // key-down, while its release goes out as a system key-up because gAltDown is still set.
  static void KeyDown(int vk) { MainWindowProc(nullptr, gAltDown ? plat::kMsgSysKeyDown : plat::kMsgKeyDown, vk, 0); }
  static void KeyUp(int vk) { MainWindowProc(nullptr, gAltDown ? plat::kMsgSysKeyUp : plat::kMsgKeyUp, vk, 0); }
  static void Press(int vk) {
    KeyDown(vk);
    KeyUp(vk);
  }
  static void Char(uint64_t c) { MainWindowProc(nullptr, gAltDown ? plat::kMsgSysChar : plat::kMsgChar, c, 0); }
  static void Mouse(uint32_t message, uint64_t bits, int x, int y) {
    MainWindowProc(nullptr, message, bits, plat::PackPosition(x, y));
  }
  // The turn sits in the upper 16 bits of the parameter. The cast to uint16_t keeps the sign
  // pattern without spilling into higher bits: -120 becomes 0xFF88, sent as 0xFF880000.
  static void Wheel(int turn) {
    MainWindowProc(nullptr, plat::kMsgMouseWheel, static_cast<uint64_t>(static_cast<uint16_t>(turn)) << 16, 0);
  }
};

// Digits typed with Alt held are collected and delivered as one character at the release. The
// cases mark the edges: 32, 65 and 234 are delivered, while 31, 127, 300 and an empty entry give
// nothing. For "0655" the first three digits already make 65, so the last 5 is refused and 65
// still arrives.
TEST_F(Messages, AltDigitsTypeTheirCharacterWhenAltIsReleased) {
  struct Case {
    const char* digits;
    std::vector<int32_t> delivered;
    int invalidSounds;
  };
  const Case cases[] = {
      {"234", {234}, 0},
      {"65", {65}, 0},
      {"0655", {65}, 1},  // a fourth digit is refused with the invalid-key sound
      {"127", {}, 0},
      {"31", {}, 0},
      {"300", {}, 0},
      {"032", {32}, 0},
      {"", {}, 0},
  };
  for (const Case& c : cases) {
    gScreen.keys.clear();
    gCalls.sounds.clear();
    KeyDown(plat::kVkMenu);
    // Alt is down by now, so Char sends these as system characters.
    for (const char* d = c.digits; *d; ++d) Char(static_cast<uint64_t>(*d));
    EXPECT_TRUE(gScreen.keys.empty()) << c.digits;  // digits are collected, not delivered
    KeyUp(plat::kVkMenu);
    EXPECT_EQ(KeyCodes(), c.delivered) << c.digits;
    // The vector holds invalidSounds copies of sound number 3, so zero expects silence and one
    // expects a single refusal.
    EXPECT_EQ(gCalls.sounds, std::vector<int32_t>(c.invalidSounds, 3)) << c.digits;
    EXPECT_EQ(gAltDown, 0);
  }
  // Without graphics the character goes to the host's console.
  gRunMode = RunMode::kInvisible;
  gScreen.keys.clear();
  KeyDown(plat::kVkMenu);
  Char('9'), Char('7');
  KeyUp(plat::kVkMenu);
  // One entry, 97, for the digits 9 and 7: the console gets the finished character and not the
  // digits.
  EXPECT_EQ(gCalls.console, std::vector<int32_t>{97});
  EXPECT_TRUE(gScreen.keys.empty());
}

// The 32 messages are numbered in three runs: 0 to 7 for plain F1 to F8, 8 to 19 with Ctrl and 20
// to 31 with Alt. Ctrl+F12 gives 8 + 11 = 19 and Alt+F12 gives 20 + 11 = 31. With both held Ctrl
// wins, so Ctrl+Alt+F2 gives 9.
TEST_F(Messages, FunctionKeysSendTheirMessageNumbers) {
  struct Case {
    int ctrl, alt, vk;
    bool replay;
    int32_t message;  // -1: none
  };
  const int F1 = plat::kVkF1;
  const Case cases[] = {
      {0, 0, F1, false, 0},         {0, 0, F1 + 7, false, 7},     {1, 0, F1, false, 8},
      {1, 0, F1 + 11, false, 19},   {1, 0, F1 + 8, false, 16},    {0, 1, F1, false, 20},
      {0, 1, F1 + 3, false, 23},    {0, 1, F1 + 11, false, 31},   {1, 1, F1 + 1, false, 9},
      {0, 0, F1 + 8, false, -1},    // F9: information panel
      {0, 0, F1 + 2, true, -1},     // F3 in a replay: the key is delivered instead
      {1, 0, F1 + 2, true, 10},     {0, 0, F1 + 3, true, 3},      {0, 1, F1, true, 20},
  };
  for (const Case& c : cases) {
    gCalls.commands.clear();
    // In a replay plain F3 is kept from sending, while plain F4 and the Ctrl and Alt runs still
    // send.
    gMprPlaying = c.replay;
    // The modifiers are set straight in the globals, so no Ctrl or Alt key message takes part.
    // KeyDown picks the system form for the Alt cases from this value.
    gCtrlDown = c.ctrl;
    gAltDown = c.alt;
    KeyDown(c.vk);
    gCtrlDown = gAltDown = 0;
    const std::vector<std::string> want =
        c.message < 0 ? std::vector<std::string>{} : std::vector<std::string>{"/fkey " + std::to_string(c.message)};
    EXPECT_EQ(gCalls.commands, want) << "vk " << c.vk << " ctrl " << c.ctrl << " alt " << c.alt;
  }
  EXPECT_EQ(gExitState, ExitState::kRunning);  // Alt+F4 does not close the window

  // F1..F3 during a replay, or with Shift, reach the screen as 267..269.
  gScreen.keys.clear();
  gMprPlaying = 1;
  KeyDown(F1 + 2);
  gMprPlaying = 0;
  gShiftDown = 1;
  KeyDown(F1);
  // The codes are 266 plus the key's number: F3 pressed in the replay gives 269, then Shift+F1
  // gives 267.
  EXPECT_EQ(KeyCodes(), (std::vector<int32_t>{269, 267}));

  // A modal box takes the number instead and nothing is sent.
  gShiftDown = 0;
  gCalls.commands.clear();
  gModalBoxOpen = 1;
  KeyDown(F1 + 3);
  // The number counts from one, F4 giving 4, which leaves 0 free to mean that no key was pressed.
  EXPECT_EQ(gModalFKey, 4);
  EXPECT_TRUE(gCalls.commands.empty());

  // The flood check can hold a chat line back: within 501 ms of the last
  // command or message.
  gModalBoxOpen = 0;
  plat::FakeClock clock(200000);
  char kept[kFunctionKeyMessageSize];
  std::memcpy(kept, gFunctionKeyMessages[0], sizeof kept);
  std::snprintf(gFunctionKeyMessages[0], sizeof kept, "hello");
  // Starts the waiting time at the fake clock's 200000 ms.
  ASSERT_TRUE(CommandFloodCheck());
  clock.Advance(100);
  KeyDown(F1);
  EXPECT_TRUE(gCalls.commands.empty());
  // Now 501 ms after the first check but only 401 ms after the refused press. The line goes
  // through, so a refused press does not start the wait again.
  clock.Advance(401);
  KeyDown(F1);
  EXPECT_EQ(gCalls.commands, std::vector<std::string>{"hello"});
  std::memcpy(gFunctionKeyMessages[0], kept, sizeof kept);
}

// F9 to F12 each open their own panel. The same key closes its panel, and another key switches
// straight over, as F12 followed by F10 shows.
TEST_F(Messages, InformationPanelKeys) {
  const int F9 = plat::kVkF1 + 8;
  gConfig.showNames = 1;
  // A page left over from earlier, to show that opening the F9 panel starts at page 0. Opening it
  // also moves showNames from 1 to 2.
  gInfoPanelPage = 2;
  KeyDown(F9);
  EXPECT_EQ(gInfoPanelMode, InfoPanel::kF9);
  EXPECT_EQ(gInfoPanelPage, 0);
  EXPECT_EQ(gConfig.showNames, 2);
  KeyDown(F9);
  EXPECT_EQ(gInfoPanelMode, InfoPanel::kOff);
  KeyDown(F9 + 3);
  EXPECT_EQ(gInfoPanelMode, InfoPanel::kF12);
  KeyDown(F9 + 1);
  EXPECT_EQ(gInfoPanelMode, InfoPanel::kF10);

  gGameMode = GameMode::kReplay;  // single-player replay: F11 and F12 only switch off
  KeyDown(F9 + 2);
  // The F10 panel stays because F11 may close only its own panel here. Once F11's panel is the
  // open one, the same key closes it.
  EXPECT_EQ(gInfoPanelMode, InfoPanel::kF10);
  gInfoPanelMode = InfoPanel::kF11;
  KeyDown(F9 + 2);
  EXPECT_EQ(gInfoPanelMode, InfoPanel::kOff);
  KeyDown(F9);
  EXPECT_EQ(gInfoPanelMode, InfoPanel::kF9);
}

TEST_F(Messages, TheTableIsBoundedAndTheFirstEntryForAMessageWins) {
  // Static, so that the lambdas below can count without a capture; a lambda with captures would
  // not convert to a plain function pointer.
  static int calls[2];
  calls[0] = calls[1] = 0;
  // As many entries as the table holds, on top of the installed ones: those
  // that fit are kept in the order they came, the others are dropped (and
  // their messages get the default processing).
  constexpr int kAdded = 64;
  for (int i = 0; i < kAdded; ++i)
    EXPECT_EQ(AddMessageHandler(40000 + i, [](plat::Window*, uint32_t, uint64_t, int64_t) -> int64_t {
                ++calls[0];
                // The 7 serves as a marker: a result of 7 means the entry is in the table, while
                // the default processing answers 0.
                return 7;
              }),
              1);
  // Runs each kept entry once and stops at the first message that does not answer 7. The count of
  // calls matching kept afterwards shows that no dropped entry ran.
  int kept = 0;
  while (kept < kAdded && MainWindowProc(nullptr, 40000 + kept, 0, 0) == 7) ++kept;
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, kAdded);
  for (int i = kept; i < kAdded; ++i) EXPECT_EQ(MainWindowProc(nullptr, 40000 + i, 0, 0), 0) << i;
  EXPECT_EQ(calls[0], kept);
  EXPECT_EQ(calls[1], 0);

  // A later entry for a message already in the table never runs.
  InstallMessageHandlers();
  // Would answer 5 if it ran. The 0 below, together with the screenshot request, shows that the
  // installed key handler took the message.
  AddMessageHandler(plat::kMsgKeyDown, [](plat::Window*, uint32_t, uint64_t, int64_t) -> int64_t {
    ++calls[1];
    return 5;
  });
  gCtrlDown = 1;
  EXPECT_EQ(MainWindowProc(nullptr, plat::kMsgKeyDown, 'S', 0), 0);
  EXPECT_EQ(calls[1], 0);
  EXPECT_EQ(gScreenshotRequest, 1);
  // The language-change entry answers 1, unknown messages 0.
  EXPECT_EQ(MainWindowProc(nullptr, plat::kMsgInputLanguageChange, 0, 0), 1);
  EXPECT_EQ(MainWindowProc(nullptr, 12345, 0, 0), 0);
}

// Plain S goes to a keys-only screen and is marked as held. With Ctrl the hot keys take over: S
// asks for a screenshot and sends no code, while V and Insert are delivered as paste and copy
// codes.
TEST_F(Messages, HotKeysWithCtrl) {
  gScreen.base.keysOnly = 1;
  KeyDown('S');
  EXPECT_EQ(gScreenshotRequest, 0);  // plain S is a raw key
  EXPECT_EQ(KeyCodes(), std::vector<int32_t>{'S'});
  EXPECT_EQ(KS('S'), 1);
  KeyUp('S');
  EXPECT_EQ(KS('S'), 0);

  gScreen.keys.clear();
  KeyDown(plat::kVkControl);
  EXPECT_EQ(gCtrlDown, 1);
  Press('S');
  EXPECT_EQ(gScreenshotRequest, 1);
  Press('V');
  Press(plat::kVkInsert);
  // Ctrl+C depends on the box: copy while it is open, otherwise the mouse clipping setting.
  gModalBoxOpen = 1;
  Press('C');  // in a modal box Ctrl+C copies
  EXPECT_EQ(KeyCodes(), (std::vector<int32_t>{kKeyPaste, kKeyCopy, kKeyCopy}));
  gModalBoxOpen = 0;

  Press(plat::kVkTab);
  EXPECT_EQ(gShowResults, ResultsDisplay::kYes);
  ASSERT_EQ(gCalls.messages.size(), 1u);
  EXPECT_EQ(gCalls.messages[0], "CTRL + TAB - show results : yes");
  KeyUp(plat::kVkControl);
  EXPECT_EQ(gCtrlDown, 0);

  // SimulateKeyPress sets the flags only for the one key.
  gScreenshotRequest = 0;
  // The first argument stands in for Ctrl: the request appears although gCtrlDown is 0 both before
  // and after the call.
  SimulateKeyPress(1, 0, 0, 'S');
  EXPECT_EQ(gScreenshotRequest, 1);
  EXPECT_EQ(gCtrlDown, 0);
}

// Ctrl+C toggles a flag that depends on the window mode: 256 when windowed, 512 in full screen.
// The windowed flag is set and cleared again by two presses before the full-screen one is tried.
TEST_F(Messages, HotKeyNoticesUseTheTranslatedTexts) {
  gConfig.screenFlags = 0;
  gCtrlDown = 1;
  Press('C');
  EXPECT_EQ(gConfig.screenFlags, 256);
  Press('C');
  EXPECT_EQ(gConfig.screenFlags, 0);
  gConfig.startWindowed = 0;
  Press('C');
  EXPECT_EQ(gConfig.screenFlags, 512);
  gCtrlDown = 0;
  gShiftDown = 1;
  Press(plat::kVkF1 + 7);
  // A translation is outside input: its format gets one text and nothing else.
  static const char* translated = "%d %% %s %s %n";
  // Keeps the pointer to the English text, which is put back right after the one press that uses
  // the translation.
  const char* const english = *gTranslations[TX_3a_shf8nwdb].slot;
  *gTranslations[TX_3a_shf8nwdb].slot = translated;
  Press(plat::kVkF1 + 7);
  *gTranslations[TX_3a_shf8nwdb].slot = english;
  // In the last entry %% has become one percent sign and the first %s the state "Off". The %d, the
  // second %s and the %n come out as plain characters, so no missing argument is read and nothing
  // is written through %n.
  EXPECT_EQ(gCalls.messages, (std::vector<std::string>{"CTRL + C - mouse clipped to window",
                                                       "CTRL + C - free mouse when in window",
                                                       "CTRL + C - mouse clipped to full screen",
                                                       "SHIFT + F8 - network debug - On", "%d % Off %s %n"}));
}

// Without an in-race display the hot keys' notices are message lines, and
// Shift+F5 reads the loaded language again.
TEST_F(Messages, NoticesReachTheMessageLinesAndShiftF5ReloadsTheLanguage) {
  // The fakes have to go first: FakeHud would take the notice into gCalls and it would not show up
  // among the message lines.
  InstallFakes(false);
  InstallProviders();
  gCtrlDown = 1;
  Press(plat::kVkTab);
  gCtrlDown = 0;
  ASSERT_FALSE(ShownMessages().empty());
  EXPECT_EQ(ShownMessages().back(), "CTRL + TAB - show results : yes");

  testsupport::TempDir dir;
  // LoadLanguage is given just a name, so the working directory has to be the folder that holds
  // data/language.
  testsupport::ScopedCwd cwd(dir.path());
  std::filesystem::create_directories(dir / "data/language");
  testsupport::WriteFileText(dir / "data/language/Test.txt", "3a_tit_sply Einzelspieler\n");
  TextsMessages messages;
  ASSERT_TRUE(LoadLanguage("Test", &messages));
  std::snprintf(gCurrentLanguage, sizeof gCurrentLanguage, "Test");
  // The file changes after it was loaded, so "Solo" can appear only if Shift+F5 reads it again.
  testsupport::WriteFileText(dir / "data/language/Test.txt", "3a_tit_sply Solo\n");
  gShiftDown = 1;
  Press(plat::kVkF1 + 4);
  gShiftDown = 0;
  EXPECT_STREQ(Tx(TX_3a_tit_sply), "Solo");
  // The reload goes by this name; an empty one means there is nothing to read.
  gCurrentLanguage[0] = 0;
  gShiftDown = 1;
  Press(plat::kVkF1 + 4);  // no language loaded: nothing changes
  gShiftDown = 0;
  EXPECT_STREQ(Tx(TX_3a_tit_sply), "Solo");
  // Drops the loaded translation so that later text comparisons see the built-in texts.
  ResetTexts();
}

// With Ctrl held, a text screen gets some digits as virtual keys: 53 is the 5 of the main row and
// 104 is numpad 8, which is 96 + 8. The 9 is not delivered but is still marked as held.
TEST_F(Messages, CtrlDigitsReachTextScreensAsVirtualKeys) {
  gScreen.base.keysOnly = 0;
  gCtrlDown = 1;
  KeyDown('5');
  KeyDown(plat::kVkNumpad0 + 8);
  KeyDown('9');  // 9 is not one of them
  EXPECT_EQ(KeyCodes(), (std::vector<int32_t>{53, 104}));
  EXPECT_EQ(KS('5'), 1);
  EXPECT_EQ(KS('9'), 1);

  // A keys-only screen never gets Ctrl+digit; the key state is still set.
  gScreen.keys.clear();
  gScreen.base.keysOnly = 1;
  KeyDown('6');
  EXPECT_TRUE(gScreen.keys.empty());
  EXPECT_EQ(KS('6'), 1);
  // Without graphics the console gets the key.
  gRunMode = RunMode::kNoGraphics;
  // Ctrl is still set here, so in the mode without graphics even Ctrl+digit goes to the console.
  KeyDown('7');
  EXPECT_EQ(gCalls.console, std::vector<int32_t>{'7'});
  gCtrlDown = 0;

  // A typed 5 comes as the character.
  gRunMode = RunMode::kInteractive;
  gScreen.base.keysOnly = 0;
  Char('5');
  EXPECT_EQ(KeyCodes(), std::vector<int32_t>{'5'});
}

// While a modal box is open, arrow keys still reach the screen and the key table but leave the
// gArrowHeld flags alone. With the box closed, they set those flags as well.
TEST_F(Messages, ArrowsAndTheModalBox) {
  gModalBoxOpen = 1;
  Press(plat::kVkUp);
  KeyDown(plat::kVkLeft);
  EXPECT_EQ(gArrowHeldUp, 0);
  EXPECT_EQ(gArrowHeldLeft, 0);
  EXPECT_EQ(gKeyState[kKeyLeft], 1);
  gModalBoxOpen = 0;
  KeyDown(plat::kVkRight);
  KeyDown(plat::kVkNext);
  KeyDown(plat::kVkDelete);
  KeyDown(plat::kVkHome);
  // The list starts with Up and Left, which were pressed while the box was open.
  EXPECT_EQ(KeyCodes(), (std::vector<int32_t>{kKeyUp, kKeyLeft, kKeyRight, kKeyPageDown, kKeyDelete, kKeyHome}));
  EXPECT_EQ(gArrowHeldRight, 1);
  EXPECT_EQ(gKeyState[kKeyRight], 1);
  EXPECT_EQ(gKeyState[kKeyPageDown], 1);
  EXPECT_EQ(gKeyState[plat::kVkDelete], 1);
  KeyUp(plat::kVkRight);
  KeyUp(plat::kVkNext);
  KeyUp(plat::kVkDelete);
  // Left went down under the modal box and comes up after it has closed; its entry in the key
  // table still has to be cleared.
  KeyUp(plat::kVkLeft);
  EXPECT_EQ(gArrowHeldRight, 0);
  EXPECT_EQ(gKeyState[kKeyRight], 0);
  EXPECT_EQ(gKeyState[kKeyPageDown], 0);
  EXPECT_EQ(gKeyState[plat::kVkDelete], 0);
  EXPECT_EQ(gKeyState[kKeyLeft], 0);

  // A raw key is not marked while a modal box is open.
  gModalBoxOpen = 1;
  KeyDown('W');
  EXPECT_EQ(KS('W'), 0);
  gModalBoxOpen = 0;
}

// The key table is marked with the code as the screen's handler left it, not with the key pressed.
// W remapped to kKeyUp therefore marks kKeyUp, and 'W' stays 0.
TEST_F(Messages, KeysOnlyScreenMayChangeTheCodeThatIsMarked) {
  gScreen.base.keysOnly = 1;
  gScreen.remapTo = kKeyUp;
  KeyDown('W');
  EXPECT_EQ(KS('W'), 0);
  EXPECT_EQ(gKeyState[kKeyUp], 1);
  // The changed code is used as an index into gKeyState, so it has to be checked against the table
  // before the write.
  gScreen.remapTo = 5000;  // out of the table: nothing is marked
  KeyDown('Q');
  EXPECT_EQ(KS('Q'), 0);
  // Without a focus screen the key state is still kept.
  gFocusScreen = nullptr;
  KeyDown('E');
  EXPECT_EQ(KS('E'), 1);
}

// Once an exit is requested, new keys and characters are ignored, but releases still update the
// state. A was pressed before the request and has to be cleared after it.
TEST_F(Messages, NothingReachesTheScreensDuringAnExit) {
  gScreen.base.keysOnly = 1;
  KeyDown('A');
  KeyDown(plat::kVkMenu);
  // Collected as Alt digits making 65, which would be delivered at the release if no exit had been
  // requested in between.
  Char('6'), Char('5');
  gExitState = ExitState::kRequested;
  KeyDown('B');
  Char('x');
  KeyUp(plat::kVkMenu);  // the Alt code is not delivered
  KeyUp('A');            // but no key stays held
  EXPECT_EQ(KeyCodes(), std::vector<int32_t>{'A'});
  EXPECT_EQ(KS('A'), 0);
  EXPECT_EQ(KS('B'), 0);
  EXPECT_EQ(gAltDown, 0);
}

TEST_F(Messages, CharactersAboveTheCodePageAreReported) {
  // 0x151 is 337, beyond the 255 of a single-byte character, so it is reported by number instead
  // of delivered. 0xE9 is 233 and passes.
  Char(0x151);
  EXPECT_TRUE(gScreen.keys.empty());
  ASSERT_FALSE(ShownMessages().empty());
  EXPECT_EQ(ShownMessages().back(), "Unknown key 337");
  Char(0xE9);
  EXPECT_EQ(KeyCodes(), std::vector<int32_t>{0xE9});
}

TEST_F(Messages, MouseMessagesFillTheEventRecord) {
  // Sets the reference point: the next event at 110, 40 gives dx = 110 - 100 = 10 and dy = 40 - 50
  // = -10.
  Mouse(plat::kMsgMouseMove, 0, 100, 50);
  EXPECT_EQ(gMouseInClient, 1);
  Mouse(plat::kMsgRightDown, plat::kMouseRight | plat::kMouseCtrl, 110, 40);
  ASSERT_EQ(gScreen.mice.size(), 2u);
  MouseEvent e = gScreen.mice[1];
  // The press bits add up as 1 for left, 2 for right, 4 for Ctrl and 8 for Shift: 4 + 2 = 6 here,
  // and 8 + 1 = 9 for Shift with the left button below.
  EXPECT_EQ(e.press, 6u);  // Ctrl + right
  EXPECT_EQ(e.x, 110);
  EXPECT_EQ(e.dx, 10);
  EXPECT_EQ(e.dy, -10);
  EXPECT_EQ(e.rightHeld, 1u);
  EXPECT_EQ(gKeyState[kKeyMouseRight], 1);

  // Each axis is checked by itself: 900 lies beyond the width of 800, so x stays 110 with dx 0,
  // while y still moves to 45. The held flags follow the buttons named in the message, so
  // rightHeld drops without a right-button release.
  Mouse(plat::kMsgLeftDown, plat::kMouseLeft | plat::kMouseShift, 900, 45);  // x beyond the width
  e = gScreen.mice.back();
  EXPECT_EQ(e.press, 9u);  // Shift + left
  EXPECT_EQ(e.x, 110);
  EXPECT_EQ(e.dx, 0);
  EXPECT_EQ(e.y, 45);
  EXPECT_EQ(e.leftHeld, 1u);
  EXPECT_EQ(e.rightHeld, 0u);
  EXPECT_EQ(gMouseHoverX, 110);
  EXPECT_EQ(gMouseHoverY, 45);

  // The packed x has to be read as a signed number for -5 to count as outside; x stays 110 and y
  // becomes 20.
  Mouse(plat::kMsgLeftUp, 0, -5, 20);  // left of the client area
  e = gScreen.mice.back();
  EXPECT_EQ(e.release, 1u);
  EXPECT_EQ(e.press, 0u);
  EXPECT_EQ(e.x, 110);
  EXPECT_EQ(gKeyState[kKeyMouseLeft], 0);

  const size_t before = gScreen.mice.size();
  Wheel(-120);
  e = gScreen.mice.back();
  EXPECT_EQ(e.wheel, 2u);
  EXPECT_EQ(e.x, 110);  // a wheel message leaves the position alone
  EXPECT_EQ(e.y, 20);
  EXPECT_EQ(gKeyState[kKeyWheelBack], 1);
  Wheel(0);
  Mouse(plat::kMsgMiddleDown, plat::kMouseMiddle, 10, 10);
  // Of the last three messages only the turn by -120 added an event. The middle button is known
  // through its key state alone.
  EXPECT_EQ(gScreen.mice.size(), before + 1);  // no events for those
  EXPECT_EQ(gKeyState[kKeyMouseMiddle], 1);
  Mouse(plat::kMsgMiddleUp, 0, 10, 10);
  EXPECT_EQ(gKeyState[kKeyMouseMiddle], 0);

  // Moving over the window's frame counts as having left the client area.
  MainWindowProc(nullptr, plat::kMsgNonClientMouseMove, 0, 0);
  EXPECT_EQ(gMouseInClient, 0);
}

// Losing the focus releases the marked keys and the modifiers, because their key-up messages may
// go to another window. The held-arrow flag is left as it was.
TEST_F(Messages, ActivationFollowsTheWindow) {
  KeyDown(plat::kVkShift);
  KeyDown('W');
  KeyDown(plat::kVkUp);
  MainWindowProc(nullptr, plat::kMsgActivate, 0, 0);
  EXPECT_EQ(gShiftDown, 0);
  EXPECT_EQ(KS('W'), 0);
  EXPECT_EQ(gKeyState[kKeyUp], 0);
  EXPECT_EQ(gArrowHeldUp, 1);  // kept
  EXPECT_EQ(gWindowInactive, 1);

  // The low half of the parameter says active, the high half says minimised; the high half
  // decides, so the window still counts as inactive.
  MainWindowProc(nullptr, plat::kMsgActivate, 1u | (1u << 16), 0);  // minimised: nothing
  EXPECT_EQ(gWindowInactive, 1);
  // Activation by a mouse click, without the minimised half. Coming back also asks for the
  // controllers to be set up again and the dynamic textures to be cleared.
  MainWindowProc(nullptr, plat::kMsgActivate, 2, 0);
  EXPECT_EQ(gWindowInactive, 0);
  EXPECT_EQ(gControllerReinitRequest, 1);
  EXPECT_EQ(gClearDynamicTextures, 1);

  MainWindowProc(nullptr, plat::kMsgClose, 0, 0);
  EXPECT_EQ(gExitState, ExitState::kRequested);  // an exit is asked for; the window stays
}

TEST_F(Messages, DisplayKeysAreRefusedWithoutGraphicsOrWhileATrackLoads) {
  const int F4 = plat::kVkF1 + 3, F10 = plat::kVkF1 + 9;
  gShiftDown = 1;
  gModeIndex = 5;
  KeyDown(F4);
  // The mode index is taken as the pending mode; nothing is switched within the handler.
  EXPECT_EQ(gPendingDisplayMode, 5);  // windowed: back to the full-screen mode
  gConfig.startWindowed = 0;
  KeyDown(F4);
  EXPECT_EQ(gWindowSwitchRequest, 1);
  // The presets run from F9 to F12, so index 1 belongs to F10.
  gFKeyModeIndex[1] = 7;  // the preset of F10
  gPendingDisplayMode = -1;
  KeyDown(F10);
  EXPECT_EQ(gPendingDisplayMode, 7);

  // Both requests are cleared first, so the two checks at the end cover the refused keys after
  // this point together.
  gWindowSwitchRequest = 0;
  gPendingDisplayMode = -1;
  gCalls.trackLoading = true;
  KeyDown(F4);
  KeyDown(F10);
  gCalls.trackLoading = false;
  gRunMode = RunMode::kNoGraphics;
  KeyDown(F4);
  EXPECT_EQ(gWindowSwitchRequest, 0);
  EXPECT_EQ(gPendingDisplayMode, -1);
}

// The answers are 1 for an accepted replay, 2 while a replay is already on, 3 when the entry
// screen is busy and 4 without a name. The kinds that start no replay answer 0.
TEST_F(Messages, HandOffAnswers) {
  EXPECT_EQ(DeliverHandOff(HandOffKind::kNone, "x"), 0);
  gMprPlaying = 1;
  EXPECT_EQ(DeliverHandOff(HandOffKind::kMultiplayerReplay, "race one"), 2);
  gMprPlaying = 0;
  gGameMode = GameMode::kReplay;
  EXPECT_EQ(DeliverHandOff(HandOffKind::kSinglePlayerReplay, "race one"), 2);
  gGameMode = GameMode::kFrontEnd;
  gCalls.entryIdle = false;
  EXPECT_EQ(DeliverHandOff(HandOffKind::kSinglePlayerReplay, "race one"), 3);
  gCalls.entryIdle = true;
  EXPECT_EQ(DeliverHandOff(HandOffKind::kSinglePlayerReplay, nullptr), 4);
  // None of the refusals above may have passed a request on to the screens.
  EXPECT_TRUE(gCalls.replays.empty());

  EXPECT_EQ(DeliverHandOff(HandOffKind::kMultiplayerReplay, "race one"), 1);
  EXPECT_EQ(gHandOffKind, HandOffKind::kMultiplayerReplay);
  EXPECT_STREQ(gHandOffName, "race one");
  const std::string longName(80, 'n');
  EXPECT_EQ(DeliverHandOff(HandOffKind::kSinglePlayerReplay, longName.c_str()), 1);
  // The name is cut to 63 characters and still ends properly, though 80 were given.
  EXPECT_EQ(std::string(gHandOffName), std::string(63, 'n'));
  ASSERT_EQ(gCalls.replays.size(), 2u);
  EXPECT_EQ(gCalls.replays[0], (std::pair<std::string, int32_t>{"race one", 1}));
  EXPECT_EQ(gCalls.replays[1].second, 0);

  EXPECT_EQ(DeliverHandOff(HandOffKind::kSetup, nullptr), 0);
  // A setup hand-off needs no name: it has the garage read its files again.
  EXPECT_EQ(gCalls.rescans, 1);
  EXPECT_EQ(DeliverHandOff(HandOffKind::kLayout, nullptr), 0);
}

// The whole path: SDL events through the queue, translation and dispatch.
class MessagesPump : public Messages {
 protected:
  void SetUp() override {
    Messages::SetUp();
    std::string error;
    ASSERT_TRUE(plat::InitPlatform(false, &error)) << error;
    // Events left over from an earlier test or from starting the platform would otherwise be
    // dispatched in the first pass.
    plat::ClearMessageQueue();
  }
  void TearDown() override {
    plat::ClearMessageQueue();
    Messages::TearDown();
  }
  static void Key(bool down, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    // The key symbol is looked up from the scancode under the current layout, so both fields agree
    // as in a real event.
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    SDL_PushEvent(&e);
  }
  static void Text(const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event's text field has a fixed size; SDL_strlcpy cuts to it and terminates.
    // SDL_PushEvent copies the event, so the local one may go out of scope.
    SDL_strlcpy(e.text.text, t, sizeof e.text.text);
    SDL_PushEvent(&e);
  }
};

TEST_F(MessagesPump, AltCodeTypedOnTheKeyboardReachesATextScreen) {
  gScreen.base.keysOnly = 0;
  Key(true, SDL_SCANCODE_LALT);
  for (SDL_Scancode sc : {SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4}) {
    Key(true, sc);
    // The scancode name of a digit key is the digit itself, so this sends "2", "3" and "4" as
    // typed text. If it were not dropped, the digits would arrive besides the finished 234.
    Text(SDL_GetScancodeName(sc));  // what some systems send along: dropped
    Key(false, sc);
  }
  Key(false, SDL_SCANCODE_LALT);
  Key(true, SDL_SCANCODE_B);
  Text("b");
  Key(true, SDL_SCANCODE_RETURN);
  EXPECT_FALSE(PumpWindowMessages());
  // The b comes once, from its text event and not from its key press. Return has no text event
  // here and still gives 13.
  EXPECT_EQ(KeyCodes(), (std::vector<int32_t>{234, 'b', 13}));
}

// A key pressed and released within one pass of the pump reads as held
// until the frame has read the keys; a key held over two passes goes up at
// its release, and a tap pressed again in the same pass stays held.
TEST_F(MessagesPump, AKeyTappedWithinOnePassReadsAsHeldForTheFrame) {
  Key(true, SDL_SCANCODE_S);
  Key(false, SDL_SCANCODE_S);
  Key(true, SDL_SCANCODE_UP);
  Key(false, SDL_SCANCODE_UP);
  Key(true, SDL_SCANCODE_X);
  EXPECT_FALSE(PumpWindowMessages());
  EXPECT_EQ(KS('S'), 1);
  EXPECT_EQ(KS(kKeyUp), 1);
  EXPECT_EQ(KS('X'), 1);
  // Carries out the releases put off by the pass: S and Up go to 0, while X, which had no release
  // yet, stays at 1.
  ReleaseTappedKeys();
  EXPECT_EQ(KS('S'), 0);
  EXPECT_EQ(KS(kKeyUp), 0);
  EXPECT_EQ(KS('X'), 1);
  Key(false, SDL_SCANCODE_X);
  Key(true, SDL_SCANCODE_Q);
  Key(false, SDL_SCANCODE_Q);
  // The second press cancels the release put off by the tap, which is why Q still reads 1 after
  // ReleaseTappedKeys.
  Key(true, SDL_SCANCODE_Q);
  EXPECT_FALSE(PumpWindowMessages());
  EXPECT_EQ(KS('X'), 0);
  ReleaseTappedKeys();
  EXPECT_EQ(KS('Q'), 1);
  // Outside a pass (the handlers called directly) a release is at once.
  KeyDown('B');
  KeyUp('B');
  EXPECT_EQ(KS('B'), 0);
}

TEST_F(MessagesPump, KeysOnlyScreensGetVirtualKeysAndNoCharacters) {
  gScreen.base.keysOnly = 1;
  Key(true, SDL_SCANCODE_B);
  Text("b");
  Key(false, SDL_SCANCODE_B);
  Key(true, SDL_SCANCODE_LCTRL);
  Key(true, SDL_SCANCODE_S);
  // Posted ahead of the close event on purpose: the exit request checked below shows that the pump
  // goes on to the end of the queue after a quit.
  plat::PostQuitMessage();
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&close);
  EXPECT_TRUE(PumpWindowMessages());  // a quit came; everything else was still dispatched
  EXPECT_EQ(KeyCodes(), std::vector<int32_t>{'B'});
  EXPECT_EQ(gScreenshotRequest, 1);
  EXPECT_EQ(gExitState, ExitState::kRequested);
}

}  // namespace

namespace {

TEST(MessagesWindow, WindowStyleTakesThePictureSize) {
  // Outside the fixture, so the test takes its own snapshot before it changes the display size and
  // the window setting.
  const SavedState saved;
  // The last argument 0 keeps a video driver already chosen in the environment; offscreen is just
  // the fallback.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string error;
  ASSERT_TRUE(plat::InitPlatform(true, &error)) << error;
  // The status window of a host without graphics (the graphics form is the
  // same window with OpenGL, whose driver the leak checker dislikes).
  ASSERT_EQ(CreateMainWindow(plat::kShowNormal, 1), 1);
  ASSERT_NE(gMainWindow, nullptr);
  int w = 0, h = 0;
  plat::GetClientSize(gMainWindow, &w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 400);

  gDisplayWidth = 640;
  gDisplayHeight = 480;
  gConfig.startWindowed = 1;
  // Resizes the existing window from its 200 by 400 to the size just set, without creating a new
  // one.
  ApplyWindowStyle();
  plat::GetClientSize(gMainWindow, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  CentreMouseCursor();
  // Half of 640 and half of 480: the mouse record is updated at once, without a message being
  // pumped.
  EXPECT_EQ(gMouseEvent.x, 320);
  EXPECT_EQ(gMouseEvent.y, 240);
  DestroyMainWindow();
  EXPECT_EQ(gMainWindow, nullptr);
  saved.Restore();
}

}  // namespace
