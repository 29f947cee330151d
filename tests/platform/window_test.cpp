/*
 * Checks how SDL events turn into numbered window messages, and how those messages and the command
 * line reach the program. Small builders make zeroed SDL events and Feed runs one through an
 * EventTranslator, which remembers held keys, mouse buttons and the window's state from one event
 * to the next, so the order of the calls within a test matters. A key press gives a key message
 * first; its character comes only if that message is then passed on for translation. The queue
 * tests send the same events through SDL's own queue, which the whole process shares and which is
 * therefore cleared around each test. The last test opens a real window on SDL's video driver.
 */
#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/cmdline.h"

namespace {

// The modifier bits matter mainly for the keypad: VirtualKeyOf gives 46 for the keypad period
// without KMOD_NUM and 110 with it.
SDL_Keysym Key(SDL_Scancode sc, SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
  SDL_Keysym k{};
  k.scancode = sc;
  k.sym = sym;
  k.mod = mod;
  return k;
}

// The type and the state field are set together so that they agree. All other fields, the window
// id among them, stay 0.
SDL_Event KeyEvent(bool down, SDL_Scancode sc, SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym = Key(sc, sym, mod);
  return e;
}

// SDL keeps the text in a small fixed array inside the event, so SDL_strlcpy cuts longer input to
// fit and always ends it with a zero.
SDL_Event TextEvent(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  return e;
}

// Each call starts with an empty queue, so the result holds just the messages of this one event,
// while the translator carries its state over to the next call.
std::deque<plat::WindowMessage> Feed(plat::EventTranslator& t, const SDL_Event& e) {
  std::deque<plat::WindowMessage> out;
  t.Translate(e, &out);
  return out;
}

TEST(PlatformKeys, VirtualKeysHaveTheStandardNumbers) {
  struct Case {
    SDL_Scancode sc;
    SDL_Keycode sym;
    uint16_t mod;
    int vk;
  };
  // Digits of the top row go by place: the 1 key stays 49 even where the layout puts an ampersand
  // on it. Left and right Shift share 16, and both Enter keys share 13. Keypad digits count up
  // from 96 with Num Lock on, so 5 is 101; the keypad operators need no Num Lock. A key without a
  // number, such as volume up, gives 0.
  const Case cases[] = {
      {SDL_SCANCODE_A, SDLK_a, 0, 65},
      {SDL_SCANCODE_Q, SDLK_a, 0, 65},  // a layout with A where Q is: the letter counts
      {SDL_SCANCODE_Z, 0x444, 0, 90},   // a non-Latin letter: the key's place
      {SDL_SCANCODE_1, SDLK_AMPERSAND, 0, 49},
      {SDL_SCANCODE_0, SDLK_0, 0, 48},
      {SDL_SCANCODE_F1, SDLK_F1, 0, 112},
      {SDL_SCANCODE_F12, SDLK_F12, 0, 123},
      {SDL_SCANCODE_F13, SDLK_F13, 0, 124},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 13},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, 13},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 27},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, 8},
      {SDL_SCANCODE_TAB, SDLK_TAB, 0, 9},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, 0, 32},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, 0, 37},
      {SDL_SCANCODE_UP, SDLK_UP, 0, 38},
      {SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, 39},
      {SDL_SCANCODE_DOWN, SDLK_DOWN, 0, 40},
      {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, 33},
      {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, 34},
      {SDL_SCANCODE_HOME, SDLK_HOME, 0, 36},
      {SDL_SCANCODE_END, SDLK_END, 0, 35},
      {SDL_SCANCODE_INSERT, SDLK_INSERT, 0, 45},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, 0, 46},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0, 16},
      {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0, 16},
      {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0, 17},
      {SDL_SCANCODE_LALT, SDLK_LALT, 0, 18},
      {SDL_SCANCODE_RALT, SDLK_MODE, 0, 18},
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0, 19},
      {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0, 144},
      {SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, 0, 145},
      {SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NUM, 101},
      {SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, 96},
      {SDL_SCANCODE_KP_7, SDLK_KP_7, 0, 36},  // Num Lock off: Home
      {SDL_SCANCODE_KP_8, SDLK_KP_8, 0, 38},
      {SDL_SCANCODE_KP_3, SDLK_KP_3, 0, 34},
      {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0, 46},
      {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, 110},
      {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0, 111},
      {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, 0, 106},
      {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, 0, 109},
      {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 0, 107},
      {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0, 186},
      {SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0, 187},
      {SDL_SCANCODE_COMMA, SDLK_COMMA, 0, 188},
      {SDL_SCANCODE_MINUS, SDLK_MINUS, 0, 189},
      {SDL_SCANCODE_PERIOD, SDLK_PERIOD, 0, 190},
      {SDL_SCANCODE_SLASH, SDLK_SLASH, 0, 191},
      {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 0, 192},
      {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, 0, 219},
      {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, 0, 220},
      {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, 0, 221},
      {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, 0, 222},
      {SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, 0, 226},
      {SDL_SCANCODE_VOLUMEUP, SDLK_VOLUMEUP, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::VirtualKeyOf(Key(c.sc, c.sym, c.mod)), c.vk) << SDL_GetScancodeName(c.sc);
}

// The broken string mixes a byte that can start nothing, sequences cut short by a letter or by the
// end, an overlong zero and a surrogate. The letter after a cut sequence must survive. The
// literals are split because b, c, d and e are hex digits and would otherwise be read as part of
// the escape before them.
TEST(PlatformKeys, Cp1252Conversion) {
  struct Case {
    uint32_t cp;
    int32_t code;
  };
  // There are three outcomes: the code page's byte, the code point itself if it has no byte and
  // lies above 255, or -1 for control characters. 0x85 must not pass through unchanged, since byte
  // 0x85 already stands for the ellipsis, 0x2026.
  const Case cases[] = {
      {'A', 65},       {' ', 32},       {'~', 126},      {0xA0, 0xA0},    {0xE9, 0xE9},     {0xFF, 0xFF},
      {0x20AC, 0x80},  {0x201A, 0x82},  {0x2026, 0x85},  {0x0160, 0x8A},  {0x017D, 0x8E},   {0x2018, 0x91},
      {0x2122, 0x99},  {0x0178, 0x9F},  {0x0151, 0x151},  // no such character: above 255
      {0x0444, 0x444}, {0x1F600, 0x1F600},
      {0x0085, -1},    {0x009D, -1},    {0x0A, -1},      {0x7F, -1},      {0x00, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::UnicodeToCp1252(c.cp), c.code) << std::hex << c.cp;

  // The bytes C3 A9 decode to 0xE9, E2 82 AC to 0x20AC and so to byte 0x80, and C5 91 to 0x151,
  // which has no byte and stays as it is.
  EXPECT_EQ(plat::Utf8ToCp1252("a\xC3\xA9\xE2\x82\xAC\xC5\x91"), (std::vector<int32_t>{'a', 0xE9, 0x80, 0x151}));
  // Broken sequences are left out, the rest is kept.
  EXPECT_EQ(plat::Utf8ToCp1252("\xFF" "b\xC3" "c\xE2\x82" "\xC0\x80" "d\xED\xA0\x80" "e\xC3"),
            (std::vector<int32_t>{'b', 'c', 'd', 'e'}));
  EXPECT_TRUE(plat::Utf8ToCp1252(nullptr).empty());
}

TEST(PlatformEvents, KeysBecomeKeyMessagesWithSystemFormsUnderAlt) {
  plat::EventTranslator t;
  auto m = Feed(t, KeyEvent(true, SDL_SCANCODE_S, SDLK_s));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, plat::kMsgKeyDown);
  EXPECT_EQ(m[0].first, 83u);

  m = Feed(t, KeyEvent(true, SDL_SCANCODE_LALT, SDLK_LALT));
  ASSERT_EQ(m.size(), 1u);
  // Alt's own press already has the system form, so the held state must count before the form is
  // chosen.
  EXPECT_EQ(m[0].message, plat::kMsgSysKeyDown);
  EXPECT_EQ(m[0].first, 18u);
  EXPECT_TRUE(t.AltHeld());
  m = Feed(t, KeyEvent(true, SDL_SCANCODE_F4, SDLK_F4));
  EXPECT_EQ(m[0].message, plat::kMsgSysKeyDown);
  m = Feed(t, KeyEvent(false, SDL_SCANCODE_LALT, SDLK_LALT));
  // The release of Alt is still a system message although Alt no longer counts as held afterwards.
  EXPECT_EQ(m[0].message, plat::kMsgSysKeyUp);
  EXPECT_FALSE(t.AltHeld());
  // S went down before Alt and comes up after it, so the form follows the state at the release,
  // not what happened in between.
  m = Feed(t, KeyEvent(false, SDL_SCANCODE_S, SDLK_s));
  EXPECT_EQ(m[0].message, plat::kMsgKeyUp);
  EXPECT_EQ(m[0].first, 83u);

  // AltGr types characters; it is not a held Alt for the text.
  m = Feed(t, KeyEvent(true, SDL_SCANCODE_RALT, SDLK_MODE));
  EXPECT_EQ(m[0].first, 18u);
  // A right Alt that reports SDLK_MODE keeps the number 18 but leaves the held state alone.
  // Otherwise the characters typed with it would be dropped as Alt combinations.
  EXPECT_FALSE(t.AltHeld());
}

TEST(PlatformEvents, TranslatedKeysGiveCharacters) {
  struct Case {
    std::vector<SDL_Scancode> held;  // pressed before the key
    SDL_Scancode sc;
    SDL_Keycode sym;
    uint32_t message;  // 0: no character
    uint64_t ch;
  };
  // Ctrl with a letter gives its place in the alphabet, so V is 22. Ctrl also turns Enter from 13
  // into 10 and Backspace from 8 into 127. Alt gives a system character whose case follows Shift,
  // and Ctrl and Alt together give none.
  const Case cases[] = {
      {{}, SDL_SCANCODE_RETURN, SDLK_RETURN, plat::kMsgChar, 13},
      {{}, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, plat::kMsgChar, 13},
      {{}, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, plat::kMsgChar, 8},
      {{}, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, plat::kMsgChar, 27},
      {{}, SDL_SCANCODE_TAB, SDLK_TAB, plat::kMsgChar, 9},
      {{}, SDL_SCANCODE_A, SDLK_a, 0, 0},  // plain text comes from the text event
      {{SDL_SCANCODE_LCTRL}, SDL_SCANCODE_A, SDLK_a, plat::kMsgChar, 1},
      {{SDL_SCANCODE_RCTRL}, SDL_SCANCODE_V, SDLK_v, plat::kMsgChar, 22},
      {{SDL_SCANCODE_LCTRL}, SDL_SCANCODE_RETURN, SDLK_RETURN, plat::kMsgChar, 10},
      {{SDL_SCANCODE_LCTRL}, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, plat::kMsgChar, 127},
      {{SDL_SCANCODE_LCTRL}, SDL_SCANCODE_5, SDLK_5, 0, 0},
      {{SDL_SCANCODE_LALT}, SDL_SCANCODE_2, SDLK_2, plat::kMsgSysChar, '2'},
      {{SDL_SCANCODE_LALT}, SDL_SCANCODE_KP_4, SDLK_KP_4, plat::kMsgSysChar, '4'},
      {{SDL_SCANCODE_LALT}, SDL_SCANCODE_X, SDLK_x, plat::kMsgSysChar, 'x'},
      {{SDL_SCANCODE_LALT, SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_X, SDLK_x, plat::kMsgSysChar, 'X'},
      {{SDL_SCANCODE_LALT, SDL_SCANCODE_LCTRL}, SDL_SCANCODE_2, SDLK_2, 0, 0},
  };
  for (const Case& c : cases) {
    // The held keys are never released, so each row needs a translator of its own.
    plat::EventTranslator t;
    // The events carry no modifier but Num Lock, so Ctrl, Alt and Shift have to be known from
    // these earlier presses.
    for (SDL_Scancode h : c.held) Feed(t, KeyEvent(true, h, SDL_GetKeyFromScancode(h), KMOD_NUM));
    // Without KMOD_NUM the keypad 4 would count as a navigation key and not give the character 4.
    auto down = Feed(t, KeyEvent(true, c.sc, c.sym, KMOD_NUM));
    ASSERT_EQ(down.size(), 1u);
    std::deque<plat::WindowMessage> chars;
    t.TranslateKey(down[0], &chars);
    if (c.message == 0) {
      EXPECT_TRUE(chars.empty()) << SDL_GetScancodeName(c.sc);
    } else {
      ASSERT_EQ(chars.size(), 1u) << SDL_GetScancodeName(c.sc);
      EXPECT_EQ(chars[0].message, c.message) << SDL_GetScancodeName(c.sc);
      EXPECT_EQ(chars[0].first, c.ch) << SDL_GetScancodeName(c.sc);
    }
  }
}

TEST(PlatformEvents, TypedTextFollowsOnlyATranslatedKeyWithoutCtrlOrAlt) {
  plat::EventTranslator t;
  auto down = Feed(t, KeyEvent(true, SDL_SCANCODE_E, SDLK_e));
  // The key is marked as taken but TranslateKey is not called, which is what makes the text after
  // it disappear.
  t.KeyTaken();
  EXPECT_TRUE(Feed(t, TextEvent("e")).empty());  // key not translated: no characters

  down = Feed(t, KeyEvent(true, SDL_SCANCODE_E, SDLK_e));
  t.KeyTaken();
  std::deque<plat::WindowMessage> chars;
  // For a plain letter this adds no message itself; it lets the text event that follows through.
  t.TranslateKey(down[0], &chars);
  EXPECT_TRUE(chars.empty());
  // One text event may hold several characters, and each becomes a message of its own.
  auto text = Feed(t, TextEvent("\xC3\xA9\xE2\x82\xAC"));
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(text[0].message, plat::kMsgChar);
  EXPECT_EQ(text[0].first, 0xE9u);
  EXPECT_EQ(text[1].first, 0x80u);

  Feed(t, KeyEvent(true, SDL_SCANCODE_LALT, SDLK_LALT));
  down = Feed(t, KeyEvent(true, SDL_SCANCODE_2, SDLK_2));
  t.KeyTaken();
  // This key is translated, unlike the first one, yet its text is still dropped because Alt is
  // held.
  t.TranslateKey(down[0], &chars);
  EXPECT_TRUE(Feed(t, TextEvent("2")).empty());  // Alt+2 is the system character only
}

TEST(PlatformEvents, MouseMessagesCarryButtonsModifiersAndPosition) {
  plat::EventTranslator t;
  SDL_Event e{};
  // SDL's mouse events have no modifier field, so Shift must come from this key press.
  Feed(t, KeyEvent(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 100;
  e.button.y = 50;
  auto m = Feed(t, e);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, plat::kMsgRightDown);
  EXPECT_EQ(m[0].first, plat::kMouseRight | plat::kMouseShift);
  EXPECT_EQ(plat::PositionX(m[0].second), 100u);
  EXPECT_EQ(plat::PositionY(m[0].second), 50u);

  // The event is a union, so the fields of the button event are wiped before it is used as another
  // kind.
  e = SDL_Event{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = -3;  // captured outside the window
  e.motion.y = 7;
  m = Feed(t, e);
  EXPECT_EQ(m[0].message, plat::kMsgMouseMove);
  // The motion event's own button state is 0 here; the right button is known from the press
  // before.
  EXPECT_EQ(m[0].first, plat::kMouseRight | plat::kMouseShift);
  // Positions are packed as 16 bits each, so -3 arrives as 65536 - 3 = 65533. Code that needs the
  // sign must convert the value back to a signed 16-bit number.
  EXPECT_EQ(plat::PositionX(m[0].second), 65533u);
  EXPECT_EQ(plat::PositionY(m[0].second), 7u);

  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_RIGHT;
  m = Feed(t, e);
  EXPECT_EQ(m[0].message, plat::kMsgRightUp);
  // A press includes its own button in the flags, a release no longer does.
  EXPECT_EQ(m[0].first, plat::kMouseShift);

  e = SDL_Event{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 1;
  m = Feed(t, e);
  EXPECT_EQ(m[0].message, plat::kMsgMouseWheel);
  // One notch of the wheel counts as 120, and a flipped direction turns the sign. A purely
  // sideways turn gives no message.
  EXPECT_EQ(plat::WheelTurn(m[0].first), 120);
  e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  EXPECT_EQ(plat::WheelTurn(Feed(t, e)[0].first), -120);
  e.wheel.y = 0;
  e.wheel.x = 1;
  EXPECT_TRUE(Feed(t, e).empty());
}

TEST(PlatformEvents, WindowEventsBecomeWindowMessages) {
  plat::EventTranslator t;
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = 800;
  e.window.data2 = 600;
  auto m = Feed(t, e);
  EXPECT_EQ(m[0].message, plat::kMsgSize);
  // The width is in the low 16 bits and the height in the next 16.
  EXPECT_EQ(m[0].second, 800 | (600 << 16));

  e.window.event = SDL_WINDOWEVENT_MINIMIZED;
  m = Feed(t, e);
  EXPECT_EQ(m[0].message, plat::kMsgSize);
  EXPECT_EQ(m[0].first, 1u);
  // The event still carries 800 and 600 from above, so the zero shows that minimising does not
  // report those fields.
  EXPECT_EQ(m[0].second, 0);

  Feed(t, KeyEvent(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL));
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  m = Feed(t, e);
  EXPECT_EQ(m[0].message, plat::kMsgActivate);
  // The low half says whether the window is active, the high half whether it is minimised, which
  // the translator remembers from the event before.
  EXPECT_EQ(m[0].first, 1u << 16);  // off, minimised
  EXPECT_FALSE(t.CtrlHeld());        // nothing stays held after the focus went

  e.window.event = SDL_WINDOWEVENT_RESTORED;
  m = Feed(t, e);
  EXPECT_EQ(m[0].second, 800 | (600 << 16));
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  // The window was restored first, so the high half is 0 again and just the active flag is left.
  EXPECT_EQ(Feed(t, e)[0].first, 1u);

  e.window.event = SDL_WINDOWEVENT_CLOSE;
  EXPECT_EQ(Feed(t, e)[0].message, plat::kMsgClose);
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  EXPECT_EQ(Feed(t, e)[0].message, plat::kMsgPaint);
  e.window.event = SDL_WINDOWEVENT_LEAVE;
  EXPECT_EQ(Feed(t, e)[0].message, plat::kMsgNonClientMouseMove);

  SDL_Event q{};
  q.type = SDL_QUIT;
  EXPECT_EQ(Feed(t, q)[0].message, plat::kMsgClose);  // a signal closes like the close button
}

// The message queue belongs to the process, not to an object, so leftovers of one test would show
// up in the next. It is emptied on both sides, and no video is asked for.
class PlatformQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(plat::InitPlatform(false, &error)) << error;
    plat::ClearMessageQueue();
  }
  void TearDown() override { plat::ClearMessageQueue(); }
  // The event is taken by value because SDL_PushEvent wants a pointer it may write through. A
  // failed assertion here leaves this helper, not the calling test.
  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
};

TEST_F(PlatformQueue, PushedEventsArriveAsMessagesAndTranslateWithoutAWindow) {
  Push(KeyEvent(true, SDL_SCANCODE_H, SDLK_h));
  Push(TextEvent("h"));
  Push(KeyEvent(false, SDL_SCANCODE_H, SDLK_h));
  Push(KeyEvent(true, SDL_SCANCODE_RETURN, SDLK_RETURN));
  plat::WindowMessage m;
  std::vector<plat::WindowMessage> got;
  // Each message must be translated before the next peek: the text event of H is let through only
  // because its key was translated first. Four events give five messages, since Enter has no text
  // event and its character comes from the translation.
  while (plat::PeekWindowMessage(&m)) {
    got.push_back(m);
    plat::TranslateWindowMessage(m);
  }
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].message, plat::kMsgKeyDown);
  EXPECT_EQ(got[0].first, 72u);
  EXPECT_EQ(got[1].message, plat::kMsgChar);
  EXPECT_EQ(got[1].first, static_cast<uint64_t>('h'));
  EXPECT_EQ(got[2].message, plat::kMsgKeyUp);
  EXPECT_EQ(got[3].message, plat::kMsgKeyDown);
  EXPECT_EQ(got[3].first, 13u);
  EXPECT_EQ(got[4].message, plat::kMsgChar);  // Enter's character right after its key
  EXPECT_EQ(got[4].first, 13u);
}

TEST_F(PlatformQueue, PostedMessagesAndQuitKeepTheirOrder) {
  plat::WindowMessage a;
  a.message = plat::kMsgApp;
  a.first = 3;
  plat::PostWindowMessage(a);
  plat::PostQuitMessage();
  plat::WindowMessage m;
  ASSERT_TRUE(plat::PeekWindowMessage(&m));
  EXPECT_EQ(m.message, plat::kMsgApp);
  ASSERT_TRUE(plat::PeekWindowMessage(&m));
  // Quit is delivered as an ordinary message with a true result, so a loop has to look at the
  // message number to end.
  EXPECT_EQ(m.message, plat::kMsgQuit);
  EXPECT_FALSE(plat::PeekWindowMessage(&m));
}

TEST(PlatformCommandLine, ArgumentsJoinedBySingleBlanks) {
  const char* argv[] = {"/opt/vtl/vtl", "/host=My", "Host/pass=", nullptr};
  // The program's name is left out and nothing is quoted, so an argument split by the shell at a
  // blank comes back whole, but the original borders between arguments are lost.
  EXPECT_EQ(plat::CommandLineText(3, argv), "/host=My Host/pass=");
  EXPECT_EQ(plat::FullCommandLineText(3, argv), "/opt/vtl/vtl /host=My Host/pass=");
  EXPECT_EQ(plat::CommandLineText(1, argv), "");
  // This array has no null at its end, so the count alone must limit the reading.
  const char* one[] = {"vtl", "/home/me/race one.mpr"};
  EXPECT_EQ(plat::CommandLineText(2, one), "/home/me/race one.mpr");
}

}  // namespace

namespace {

TEST(PlatformWindow, OpensSizesAndClosesAWindow) {
  // The 0 keeps a driver already chosen in the environment. It has to be set before InitPlatform,
  // as SDL reads it when video starts.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string error;
  ASSERT_TRUE(plat::InitPlatform(true, &error)) << error;
  int dw = 0, dh = 0;
  plat::GetDesktopSize(&dw, &dh);
  EXPECT_GT(dw, 0);
  EXPECT_GT(dh, 0);

  // Another test of this program may keep its window open to the end.
  plat::Window* before = plat::CurrentWindow();
  // A height of 0 is asked for on purpose, to be raised to 1 below.
  plat::Window* w = plat::OpenWindow("Vantrel", 64, 32, 200, 0, plat::kWindowHidden, &error);
  ASSERT_NE(w, nullptr) << error;
  EXPECT_EQ(plat::CurrentWindow(), w);
  ASSERT_NE(plat::SdlWindow(w), nullptr);
  EXPECT_NE(SDL_GetWindowFlags(plat::SdlWindow(w)) & SDL_WINDOW_HIDDEN, 0u);
  int cw = 0, ch = 0;
  plat::GetClientSize(w, &cw, &ch);
  EXPECT_EQ(cw, 200);
  EXPECT_EQ(ch, 1);  // a window is at least one pixel high
  // The size is changed while the window is still hidden and must hold once it is shown.
  plat::SetClientSize(w, 640, 480);
  plat::ShowWindow(w, plat::kShowNormal);
  plat::GetClientSize(w, &cw, &ch);
  EXPECT_EQ(cw, 640);
  EXPECT_EQ(ch, 480);
  plat::CloseWindow(w);
  // Closing makes the window that was current before, or none, current again.
  EXPECT_EQ(plat::CurrentWindow(), before);
  EXPECT_EQ(plat::SdlWindow(nullptr), nullptr);
}

}  // namespace
