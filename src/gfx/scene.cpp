#include "gfx/scene.h"

#include "gfx/device.h"
#include "platform/files.h"


int32_t NullScene::ClearDynamicTextures() { return gInScene ? 0 : 1; }

bool NullScene::LoadQmeObjectFile(QmeObject* object, const std::string& path) {
  if (plat::FileSize(path) <= 0) return false;
  object->path = path;
  return true;
}

template <>
SceneProvider& Provider<SceneProvider>::Null() {
  static NullScene null;
  return null;
}
