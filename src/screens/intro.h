// The intro: the first screen of the program. It shows the title logo while
// it loads the track of "Map Name ", converts the local skins whose DDS copy
// is out of date and starts the sound engine, then gives way to the entry
// screen. The title drawing of the front end (DrawProgressScreen) lives here.
#pragma once

#include <cstdint>

#include "base/runstate.h"
#include "ui/screen.h"

struct IntroScreen {
  ScreenBase base;  // first: the record is reached as its head
  int32_t skinsWaiting = 0;  // skins that needed conversion when the intro opened
  int32_t timerMs = 0;       // game milliseconds in the state
  int32_t state = 2;         // 2 track load, 3 skin conversion, 4 sound started, 5, 7 closing
  uint8_t noTrack = 0;       // the start leaves the program without a track
  uint32_t savedBackground = 0;  // "Background " while the intro shows its own
  // Read by the drawing: skins converted so far, the start mode and the
  // progress line.
  int32_t skinsConverted = 0;
  StartAction startMode = StartAction::kNormal;
  char skinLine[96] = {};
};

// The "Background " colour while the title shows.
inline constexpr uint32_t kLogoBackgroundColour = 0;

// Creates the intro (no parent, no background picture), gives it the focus
// and starts its track load. startMode: normal, host or join;
// fileHandedOver: the command line named a file to open.
ScreenBase* StartIntro(StartAction startMode, bool fileHandedOver);
ScreenBase* IntroFrame(ScreenBase* screen);
void IntroInput(ScreenBase* screen, int32_t kind, void* data);
// The intro while it is open (else null), for tests.
IntroScreen* ActiveIntro();
// Frees the track world the intro loaded (the entry screen's close); the
// current world is cleared when it was that one.
void FreeIntroWorld();

// The title logo (when its material exists) tinted by the colour, then by
// mode: 0 and 1 the address line and the banner, 4 and 5 the banner, 3
// nothing more. Mode 0 centres the logo; the others put it at the top (mode
// 5 in the right half).
void DrawProgressScreen(uint32_t colour, int32_t mode);
// Where the logo goes: screen units, for a picture of that height / width
// (times 3 on a triple screen).
struct LogoRect {
  float x0, y0, x1, y1;
};
LogoRect ProgressLogoRect(int32_t mode, float screenAspect);
// The two lines under the logo (ours).
extern const char* const kBannerLine;
extern const char* const kAddressLine;
