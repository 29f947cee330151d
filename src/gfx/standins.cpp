#include "gfx/standins.h"

#include "platform/files.h"

int32_t gDisplayWidth = 0;
int32_t gDisplayHeight = 0;
int32_t gModeIndex = 0;
int32_t gPendingDisplayMode = -1;
int32_t gWindowSwitchRequest = 0;
int32_t gTripleScreen = 0;
int32_t gDeviceLost = 1;
int32_t gFrameBegun = 0;
int32_t gWindowed = 1;

void ReadCardConfig() {}
int GfxPreInit(int) { return 0; }
bool CheckWindowedAllowed() { return true; }
void ChooseDisplayMode() {
  gDisplayWidth = 0;
  gDisplayHeight = 0;
  gModeIndex = 0;
}
bool StartGraphics() { return true; }
void StopGraphics() {}
void ProbeCardCaps() {}
bool LoadCommonTextures() { return true; }
void InitOctagonTables() {}
void InitUiPalette() {}
void ClearParticles() {}
void ResetSoftwareCanvas() {}
void ConstructMainView() {}
void GfxSetFogEnabled(int) {}
void GfxSetFog(uint32_t, float, float) {}
void BackgroundStackClear() {}
void BeginFrame() { gFrameBegun = 1; }
void GfxEndScene() {}
void GfxPresent() {}
void DrawBackground() {}
int ClearDynamicTextures() { return 1; }
void SaveScreenshot(const std::string&) {}

bool HumanSystem::Load() { return true; }
void HumanSystem::Free() {}
void LoadHelmetMesh() {}
void FreeHelmetMesh() {}

bool LoadQmeObjectFile(QmeObject* obj, const std::string& path) {
  if (plat::FileSize(path) <= 0) return false;
  obj->path = path;
  return true;
}
