// The 3-D scene as the program's start-up, frame and device changes ask for
// it: the tables, the software canvas, the driver figures and the helmet,
// and the rebuild of the scene's graphics after a device change. The null
// object loads nothing, keeps nothing and answers as an empty scene.
#pragma once

#include <cstdint>
#include <string>

#include "base/provider.h"

class SceneProvider {
 public:
  virtual ~SceneProvider() = default;
  virtual void InitOctagonTables() = 0;
  virtual void ResetSoftwareCanvas() = 0;
  // The driver figures; false when they cannot be loaded.
  virtual bool LoadHumans() = 0;
  virtual void FreeHumans() = 0;
  virtual void LoadHelmetMesh() = 0;
  virtual void FreeHelmetMesh() = 0;
  // After a device change: the driver figures, screen pictures and the cars
  // of a session are made again.
  virtual void RebuildSceneGraphics() = 0;
};

// The null object, for providers and test fakes that build on it.
class NullScene : public SceneProvider {
 public:
  void InitOctagonTables() override {}
  void ResetSoftwareCanvas() override {}
  bool LoadHumans() override { return true; }
  void FreeHumans() override {}
  void LoadHelmetMesh() override {}
  void FreeHelmetMesh() override {}
  void RebuildSceneGraphics() override {}
};

template <>
SceneProvider& Provider<SceneProvider>::Null();
inline SceneProvider& Scene() { return Provider<SceneProvider>::Get(); }
