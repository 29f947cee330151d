#include "services/world.h"

namespace {

class NullWorld final : public WorldProvider {
 public:
  void CreatePlainEnvironmentTexture() override {}
  void ReleaseEnvironmentTexture() override {}
  void InitFlagCloth() override {}
  bool GetWorldSky(WorldSky*) override { return false; }
  void TrackWorldStartPreload() override {}
  void RebuildWorldModels() override {}
  void TrackCode(char* out, size_t size) override {
    if (out && size) out[0] = 0;
  }
};

}  // namespace

template <>
WorldProvider& Provider<WorldProvider>::Null() {
  static NullWorld null;
  return null;
}
