// The 3-D scene as the program's start-up, frame and device changes ask for
// it: the common game textures, the tables, the software canvas, the driver
// figures and the helmet, the car body meshes, and the rebuild of the
// scene's graphics after a device change. The null object loads nothing,
// keeps nothing and answers as an empty scene; a body mesh only proves that
// its file can be read.
#pragma once

#include <cstdint>
#include <string>

#include "base/provider.h"

class SceneProvider {
 public:
  virtual ~SceneProvider() = default;
  // The game textures every screen may use; false when they cannot be made.
  virtual bool LoadCommonTextures() = 0;
  // Non-zero when the render-target textures are cleared (0 while a scene
  // is open).
  virtual int32_t ClearDynamicTextures() = 0;
  virtual void InitOctagonTables() = 0;
  virtual void ResetSoftwareCanvas() = 0;
  // The driver figures; false when they cannot be loaded.
  virtual bool LoadHumans() = 0;
  virtual void FreeHumans() = 0;
  virtual void LoadHelmetMesh() = 0;
  virtual void FreeHelmetMesh() = 0;
  // The background picture "bkg_%s.jpg" of the screen that takes the focus.
  virtual void SelectBackground(const char* name) = 0;
  // After a device change: the driver figures, screen pictures and the cars
  // of a session are made again.
  virtual void RebuildSceneGraphics() = 0;
};

// The null object, for providers and test fakes that build on it.
class NullScene : public SceneProvider {
 public:
  bool LoadCommonTextures() override { return true; }
  int32_t ClearDynamicTextures() override;
  void InitOctagonTables() override {}
  void ResetSoftwareCanvas() override {}
  bool LoadHumans() override { return true; }
  void FreeHumans() override {}
  void LoadHelmetMesh() override {}
  void FreeHelmetMesh() override {}
  void SelectBackground(const char*) override {}
  void RebuildSceneGraphics() override {}
};

template <>
SceneProvider& Provider<SceneProvider>::Null();
inline SceneProvider& Scene() { return Provider<SceneProvider>::Get(); }
