#include "gfx/scene.h"

#include "gfx/device.h"


int32_t NullScene::ClearDynamicTextures() { return gInScene ? 0 : 1; }


template <>
SceneProvider& Provider<SceneProvider>::Null() {
  static NullScene null;
  return null;
}
