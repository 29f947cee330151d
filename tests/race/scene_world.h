// A small world of its own for the pictures and the benchmark of the
// per-view pass: one shadow light, a ground model of n x n squares drawn
// with the pass's shadow textures, and the alpha pass (the cars' deferred
// parts and labels, then the skid marks of the node range).
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/effects.h"
#include "gfx/lights.h"
#include "gfx/material.h"
#include "gfx/model.h"
#include "gfx/scenemisc.h"
#include "scene/carlook.h"
#include "services/world.h"
#include "support/installed.h"
#include "vehicle/car.h"

namespace testsupport {

// A flat ground of n x n squares over [-half, half] in x and y at z = 0,
// one group, untextured and lit.
inline Model* MakeGroundModel(const char* name, float half, int n, uint32_t colour) {
  Model* m = GfxGetModel(name);
  m->SetPartCount(1);
  m->SetPartMaterial(0, GfxCreateMaterial(nullptr, 0, 1, 0, 0, nullptr), kModelFormatFromMaterial);
  m->BeginFill();
  const float up[3] = {0, 0, 1};
  const float step = 2.0f * half / static_cast<float>(n);
  std::vector<int32_t> index;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) {
      const float p[3] = {-half + step * static_cast<float>(x), -half + step * static_cast<float>(y), 0.0f};
      index.push_back(m->AddVertex(0, p, up, 0, 0, colour, 0));
    }
  auto at = [&](int x, int y) { return static_cast<uint16_t>(index[static_cast<size_t>(y * (n + 1) + x)]); };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Clockwise seen from above, as the device's default culling keeps.
      m->parts[0].AddTriangle(at(x, y), at(x, y + 1), at(x + 1, y));
      m->parts[0].AddTriangle(at(x, y + 1), at(x + 1, y + 1), at(x + 1, y));
    }
  m->EndFill();
  m->CreateBuffers();
  return m;
}

struct GroundWorld : Installed<WorldProvider, NullWorld> {
  Model* ground = nullptr;
  ShaderLightSet* lights = nullptr;
  bool shadowLights = true;

  bool HasShadowLights() override { return shadowLights; }
  void DrawTrackWorld(const TrackDrawRequest& r) override {
    if (ground) {
      // The shadow records of this pass fall on the ground.
      const uint32_t mask = r.shadowCount <= 0 || r.shadowCount >= 32 ? 0u : (1u << r.shadowCount) - 1u;
      ground->QueueGroup(0, mask);
      const Mat4 identity = Mat4::Identity();
      ground->DrawShadowedQueue(2, &identity, lights);
    }
    WalkAlphaList(gDepthSortList, [](const DepthSortEntry& e) {
      if (e.kind == 1 && e.object) DrawCarDeferredAlpha(*static_cast<Car*>(e.object), true);
    });
    DrawSkidMarks(r.firstNode, r.lastNode);
  }
};

}  // namespace testsupport
