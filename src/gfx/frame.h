// The start of every frame: the render-ahead limiter, the device check and
// the screen background drawn by the stack of background modes; the sky dome
// of the 3-D views; the graphics card's settings file "card_cfg.txt".
#pragma once

#include <cstdint>

struct ViewScale;

struct Material;

constexpr int kBackgroundModeSlots = 16;

// Mode words: 0 clear to black and draw the picture, 1 the same as an
// overlay that stays on top, 4 clear to the view's background colour, other
// values draw nothing (a 3-D scene covers the screen).
extern int32_t gBackgroundModes[kBackgroundModeSlots];
extern int32_t gBackgroundTop;  // index of the top entry; 0 is the base entry
extern int32_t gFrameBegun;
extern int32_t gDeviceLost;
// Request to clear the render-target textures (mirrors, clocks) before
// drawing: set after display changes and by the session, served by the main
// loop.
extern int32_t gClearDynamicTextures;
// The viewport layout of the frame (0 the whole picture); the main loop
// resets it at the start of every frame.
extern int32_t gViewportMode;
extern int32_t gBlockSurfaceIndex;  // the block surface rendered last (0 or 1)
extern Material* gBackgroundMaterial;
extern int32_t gBackgroundSuppressed;

// Values of "card_cfg.txt".
struct CardConfig {
  int32_t adapterSelect = 0;    // 0..7
  int32_t depthPreference = -1;  // -1..3
  int32_t simpleTrack = 0;       // 0..2
  int32_t carDetail = 0;         // no key: reset to 0 by the reader
};
extern CardConfig gCardConfig;
constexpr const char kCardConfigFileName[] = "card_cfg.txt";

void PushBackgroundMode(int32_t mode);
void PopBackgroundMode();
void InsertBackgroundMode(int32_t mode);
void RemoveBackgroundMode();
// Back to the base entry alone (mode 0).
void BackgroundStackClear();
int32_t CurrentBackgroundMode();

void LimitRenderAhead();
// Non-zero when the frame had already begun.
int BeginFrame();
// The background of the frame, over the whole picture of this scale.
void DrawBackground(const ViewScale& scale);
// angle in radians; material null: the default material in the view's sky colour.
void DrawSkyDome(Material* material, float angle, float horizontalRadius, float height, uint32_t clearColour,
                 int clearFirst);
void DrawWorldSky(int clearFirst);

void ReadCardConfig();
// False when the file could not be written.
bool WriteCardConfig();
