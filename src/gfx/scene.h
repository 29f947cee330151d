// The 3-D scene as the program's start-up, frame and device changes ask for
// it: the common game textures, the tables and effects, the software canvas,
// the main view and its colours, the driver figures and the helmet, the car
// body meshes, the default light set and the registered models, and the
// rebuild of the scene's graphics after a device change. The null object
// loads nothing, keeps nothing and answers as an empty scene; a body mesh
// only proves that its file can be read.
#pragma once

#include <cstdint>
#include <string>

#include "base/provider.h"

// A car body mesh (the object-mesh tree of its file).
struct QmeObject {
  std::string path;
  void Init() { path.clear(); }
  void Free() { path.clear(); }
};

class SceneProvider {
 public:
  virtual ~SceneProvider() = default;
  // The game textures every screen may use; false when they cannot be made.
  virtual bool LoadCommonTextures() = 0;
  // Non-zero when the render-target textures are cleared (0 while a scene
  // is open).
  virtual int32_t ClearDynamicTextures() = 0;
  virtual void InitOctagonTables() = 0;
  virtual void ClearParticles() = 0;
  virtual void ResetSoftwareCanvas() = 0;
  virtual void ConstructMainView() = 0;
  // The driver figures; false when they cannot be loaded.
  virtual bool LoadHumans() = 0;
  virtual void FreeHumans() = 0;
  virtual void LoadHelmetMesh() = 0;
  virtual void FreeHelmetMesh() = 0;
  // A body mesh from its file; false when it cannot be read.
  virtual bool LoadQmeObjectFile(QmeObject* object, const std::string& path) = 0;
  // The default light set: made at device start, applied after a reset.
  virtual void CreateDefaultLightSet() = 0;
  virtual void ApplyDefaultLightSet() = 0;
  // Every registered model is destroyed (device shut-down and reset).
  virtual void ReleaseModels() = 0;
  // The current view's background and sky colours (colour words) and its
  // eye in metres.
  virtual uint32_t ViewBackgroundColour() = 0;
  virtual uint32_t ViewSkyColour() = 0;
  virtual void ViewEyePosition(float out[3]) = 0;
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
  void ClearParticles() override {}
  void ResetSoftwareCanvas() override {}
  void ConstructMainView() override {}
  bool LoadHumans() override { return true; }
  void FreeHumans() override {}
  void LoadHelmetMesh() override {}
  void FreeHelmetMesh() override {}
  bool LoadQmeObjectFile(QmeObject* object, const std::string& path) override;
  void CreateDefaultLightSet() override {}
  void ApplyDefaultLightSet() override {}
  void ReleaseModels() override {}
  uint32_t ViewBackgroundColour() override { return 0; }
  uint32_t ViewSkyColour() override;
  void ViewEyePosition(float out[3]) override { out[0] = out[1] = out[2] = 0.0f; }
  void SelectBackground(const char*) override {}
  void RebuildSceneGraphics() override {}
};

template <>
SceneProvider& Provider<SceneProvider>::Null();
inline SceneProvider& Scene() { return Provider<SceneProvider>::Get(); }
