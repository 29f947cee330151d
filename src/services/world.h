// The track world as the rest of the program sees it before and around a
// loaded track: the environment texture, the cloth of flags, the sky of the
// 3-D views, rebuilding the world's graphics after a change of the device,
// and the current track code. The null object has no track world.
#pragma once

#include <cstddef>

#include "base/provider.h"

struct Material;

// The loaded track world's sky dome.
struct WorldSky {
  Material* material = nullptr;
  float angle = 0, horizontalRadius = 0, height = 0;
};

class WorldProvider {
 public:
  virtual ~WorldProvider() = default;
  // The fallback 8 x 8 reflection texture, and its release.
  virtual void CreatePlainEnvironmentTexture() = 0;
  virtual void ReleaseEnvironmentTexture() = 0;
  // The 16 x 24 grid of cloth points of flags.
  virtual void InitFlagCloth() = 0;
  // False while no track world is loaded.
  virtual bool GetWorldSky(WorldSky* out) = 0;
  // After the device changed: the world's textures and models are made again
  // in stages from the frame loop, or at once.
  virtual void TrackWorldStartPreload() = 0;
  virtual void RebuildWorldModels() = 0;
  // The current track code ("%s%d%c": site letters, configuration, 'R');
  // empty without a track.
  virtual void TrackCode(char* out, size_t size) = 0;
};

// The null object, for providers and test fakes that build on it.
class NullWorld : public WorldProvider {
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

template <>
WorldProvider& Provider<WorldProvider>::Null();
inline WorldProvider& World() { return Provider<WorldProvider>::Get(); }
