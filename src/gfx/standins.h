// Graphics services the spine calls before the graphics engine exists.
// Stand-ins with the least behaviour that lets start-up, the main loop and
// shut-down run: no device is created and nothing is drawn (the frame counts
// as a lost device). The graphics issues move each one to its real home.
#pragma once

#include <cstdint>
#include <string>

// Picture size in pixels, 0 without graphics; the full-screen mode index.
extern int32_t gDisplayWidth;
extern int32_t gDisplayHeight;
extern int32_t gModeIndex;
extern int32_t gPendingDisplayMode;     // >= 0: switch to that full-screen mode after the frame
extern int32_t gWindowSwitchRequest;    // non-zero: switch to a window after the frame
extern int32_t gTripleScreen;           // the triple-screen flag of the display mode
extern int32_t gDeviceLost;             // nothing is drawn this frame
extern int32_t gFrameBegun;             // a screen already began the frame
extern int32_t gWindowed;               // the window is in windowed mode

void ReadCardConfig();  // "card_cfg.txt"
// 0 success; -1 no graphics object, -2 no usable screen mode.
int GfxPreInit(int hardwareVertexProcessing);
bool CheckWindowedAllowed();
void ChooseDisplayMode();
bool StartGraphics();
void StopGraphics();
void ProbeCardCaps();
bool LoadCommonTextures();
void InitOctagonTables();
void InitUiPalette();
void ClearParticles();
void ResetSoftwareCanvas();
void ConstructMainView();
void GfxSetFogEnabled(int on);
void GfxSetFog(uint32_t colour, float start, float end);
void BackgroundStackClear();
void BeginFrame();
void GfxEndScene();
void GfxPresent();
void DrawBackground();
int ClearDynamicTextures();  // non-zero when done
void SaveScreenshot(const std::string& path);

struct HumanSystem {
  static bool Load();
  static void Free();
};
void LoadHelmetMesh();
void FreeHelmetMesh();

// A car body mesh; the stand-in only proves that its file can be read.
struct QmeObject {
  std::string path;
  void Init() { path.clear(); }
  void Free() { path.clear(); }
};
bool LoadQmeObjectFile(QmeObject* obj, const std::string& path);
