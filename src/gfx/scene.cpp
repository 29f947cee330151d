#include "gfx/scene.h"

#include "base/keyedtext.h"  // MakeColourWord
#include "gfx/device.h"
#include "platform/files.h"

namespace {

class NullScene final : public SceneProvider {
 public:
  bool LoadCommonTextures() override { return true; }
  int32_t ClearDynamicTextures() override { return gInScene ? 0 : 1; }
  void InitOctagonTables() override {}
  void ClearParticles() override {}
  void ResetSoftwareCanvas() override {}
  void ConstructMainView() override {}
  bool LoadHumans() override { return true; }
  void FreeHumans() override {}
  void LoadHelmetMesh() override {}
  void FreeHelmetMesh() override {}
  bool LoadQmeObjectFile(QmeObject* object, const std::string& path) override {
    if (plat::FileSize(path) <= 0) return false;
    object->path = path;
    return true;
  }
  void CreateDefaultLightSet() override {}
  void ApplyDefaultLightSet() override {}
  void ReleaseModels() override {}
  uint32_t ViewBackgroundColour() override { return 0; }
  uint32_t ViewSkyColour() override { return MakeColourWord(120, 150, 220); }
  void ViewEyePosition(float out[3]) override { out[0] = out[1] = out[2] = 0.0f; }
  void SelectBackground(const char*) override {}
  void RebuildSceneGraphics() override {}
};

}  // namespace

template <>
SceneProvider& Provider<SceneProvider>::Null() {
  static NullScene null;
  return null;
}
