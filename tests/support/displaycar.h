// A drawable car for tests and benchmarks, built from the content kit until
// cars load their own render data: a kit body (four levels as render meshes
// for the software path and a Model with a group a level for the shader
// path), a skin, a colour variant, a number plate, a driver figure with its
// steering animation and helmet, and rims and outer wheel parts from the
// kit's wheel node. Needs a graphics device with the common textures
// (LoadCommonTextures) and the octagon tables.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gametextures.h"
#include "gfx/helmet.h"
#include "gfx/material.h"
#include "gfx/meshbuild.h"
#include "gfx/model.h"
#include "gfx/qmeobject.h"
#include "gfx/rendermesh.h"
#include "gfx/skins.h"
#include "gfx/texture.h"
#include "kit/meshes.h"
#include "vehicle/car.h"
#include "vehicle/humans.h"

namespace testsupport {

struct DisplayCarOptions {
  int body = 1;                // kit body model 0..12
  int variant = 0;             // colour variant
  const char* code = "XRT";    // car code (skin prefix)
  uint32_t skinColour = 0xFF3060C0u;  // the skin picture's base colour (ARGB)
  const char* plate = "VTL 42 ";
  bool driver = true;          // a driver figure (and its helmet)
  bool wheels = true;
  int gender = 0;              // the driver's skeleton
  float x = 0, y = 0, z = 0;   // position, metres
  float heading = 0;           // radians about z
  // Wheels at (+-wheelX, +-wheelY, wheelRadius) in car axes; the seat.
  float wheelX = 0.78f, wheelY = 1.3f, wheelRadius = 0.3f, wheelWidth = 0.22f;
  float seat[3] = {0.35f, -0.1f, 0.25f};
};

// A kart: its driver, helmet and wheels stand in the open.
inline DisplayCarOptions DisplayKart() {
  DisplayCarOptions o;
  o.body = 7;
  o.wheelX = 0.7f, o.wheelY = 0.7f, o.wheelRadius = 0.15f, o.wheelWidth = 0.16f;
  o.seat[0] = 0.0f, o.seat[1] = -0.3f, o.seat[2] = 0.32f;
  return o;
}

// The meshes and models the car points at live here.
struct DisplayCar {
  Car car;
  QmeObject body;
  QmeObject wheel;
  std::unique_ptr<RenderMesh> levels[4];
  std::unique_ptr<RenderMesh> rim, outer;
  Model* model = nullptr;
  int32_t plateSlot = -1;

  ~DisplayCar() {
    if (plateSlot >= 0) ReleaseNumberPlate(plateSlot);
    if (model) GfxReleaseModel(model);
  }
};

// A square picture in memory registered as a texture of that name: a
// checker of the colour and a lighter shade, so that the mapping shows.
inline NamedTexture* DisplayTexture(const char* name, uint32_t argb) {
  if (NamedTexture* t = GfxFindTexture(name)) return t;
  constexpr int kSize = 32;
  std::vector<uint8_t> rgba(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const bool light = ((x / 8) + (y / 8)) % 2 == 0;
      uint8_t* p = &rgba[static_cast<size_t>(y * kSize + x) * 4];
      const uint32_t c[3] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF};
      for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(light ? (c[i] + 255) / 2 : c[i]);
      p[3] = 255;
    }
  gRawImageInMemory = rgba.data();
  gRawImageInMemorySize = kSize;
  NamedTexture* tex = nullptr;
  const std::string path = std::string(name) + ".raw";
  GfxLoadTextureFile(name, path.c_str(), &tex, 0);
  gRawImageInMemory = nullptr;
  gRawImageInMemorySize = 0;
  return tex;
}

// The kit's figures in the human system and the helmet, built again on a
// new device (its release forgets the helmet's model).
inline void EnsureDisplayFigures() {
  if (!gHumanSystem.loaded) {
    gHumanSystem.file = kit::MakeHumanFile();
    gHumanSystem.BuildFigures();
    gHumanSystem.loaded = 1;
    gHelmet.model = nullptr;
  }
  if (!gHelmetMeshLoaded) {
    gHelmet.tree = kit::MakeHelmetModel();
    gHelmetMeshLoaded = true;
    gHelmet.model = nullptr;
  }
  if (!gHelmet.model) {
    gHumanSystem.RebuildFigures();
    RebuildHelmetMeshes();
  }
}

inline std::unique_ptr<DisplayCar> MakeDisplayCar(const DisplayCarOptions& o = {}) {
  auto dc = std::make_unique<DisplayCar>();
  Car& car = dc->car;
  std::snprintf(car.code, sizeof car.code, "%s", o.code);
  car.position = {RoundToInt(o.x * 65536.0f), RoundToInt(o.y * 65536.0f), RoundToInt(o.z * 65536.0f)};
  Mat3::RotationZ(car.orientation, o.heading);

  // The skin: the car-texture material of the body names "<code>_DISPLAY".
  char skin[kSkinFileNameSize];
  FormatSkinName(skin, o.code, "DISPLAY");
  DisplayTexture(skin, o.skinColour);
  dc->body = kit::MakeBodyModel(o.body);
  for (QmeMaterial& m : dc->body.materials)
    if (m.flags[0] & 1) std::snprintf(m.name, sizeof m.name, "%s", skin);
  dc->body.colourCodes.Apply(o.variant);
  char plate[8] = {};
  std::memcpy(plate, o.plate, std::min<size_t>(std::strlen(o.plate), 8));
  dc->plateSlot = AcquireNumberPlate(plate);
  const int32_t plateIndex = dc->plateSlot >= 0 ? dc->plateSlot / 4 : 0;
  const int32_t levels = std::min<int32_t>(dc->body.lodCount, kCarMaxLevels);

  // The shader path: car materials, a group a level.
  static int counter = 0;
  char name[48];
  std::snprintf(name, sizeof name, "display car %d", counter++);
  LoadMeshMaterials(dc->body, false, true, plateIndex, 0xFFFFFFFFu);
  std::vector<std::unique_ptr<RenderMesh>> carLevels;
  for (int32_t l = 0; l < levels; ++l) {
    carLevels.push_back(std::make_unique<RenderMesh>());
    MeshBuildParams p;
    p.lod = l;
    p.variant = o.variant;
    p.withChildren = false;
    BuildRenderMesh(dc->body, *carLevels.back(), p);
  }
  dc->model = GfxGetModel(name);
  std::vector<Material*> distinct;
  for (const auto& mesh : carLevels)
    for (int32_t p = 0; p < mesh->partCount; ++p) {
      Material* m = mesh->parts[static_cast<size_t>(p)].material;
      if (m && std::find(distinct.begin(), distinct.end(), m) == distinct.end()) distinct.push_back(m);
    }
  dc->model->SetPartCount(static_cast<int32_t>(distinct.size()));
  for (size_t i = 0; i < distinct.size(); ++i)
    dc->model->SetPartMaterial(static_cast<int32_t>(i), distinct[i], kModelFormatFromMaterial);
  for (const auto& mesh : carLevels) mesh->FillModel(*dc->model, false);
  dc->model->CreateBuffers();

  // The software path: plain materials.
  LoadMeshMaterials(dc->body, false, false, plateIndex, 0xFFFFFFFFu);
  for (int32_t l = 0; l < levels; ++l) {
    dc->levels[l] = std::make_unique<RenderMesh>();
    MeshBuildParams p;
    p.lod = l;
    p.variant = o.variant;
    p.withChildren = false;
    BuildRenderMesh(dc->body, *dc->levels[l], p);
    car.levelMeshes[l] = dc->levels[l].get();
    car.levelDistance[l] = dc->body.lodDistance[l];
  }
  car.levelCount = levels;
  car.bodyModel = dc->model;
  FixedVec3 centre;
  int32_t radius = 0;
  dc->body.ComputeBounds(centre, radius);
  car.boundingRadius = std::max(radius, 65536);
  car.groundOffset = 0;

  if (o.wheels) {
    // Four wheels at the kit body's corners; the rims from the wheel node,
    // its spoke copies as the outer part.
    dc->wheel = kit::MakeWheelNode(o.wheelRadius, o.wheelWidth);
    LoadMeshMaterials(dc->wheel, false, false, 0, 0xFFFFFFFFu);
    dc->rim = std::make_unique<RenderMesh>();
    MeshBuildParams p;
    p.withChildren = false;
    BuildRenderMesh(dc->wheel, *dc->rim, p);
    dc->outer = std::make_unique<RenderMesh>();
    BuildRenderMesh(dc->wheel.children[0], *dc->outer, p);
    dc->outer->MakeRotatedCopies(5);
    car.wheelCount = 4;
    const float wx = o.wheelX, wy[2] = {-o.wheelY, o.wheelY};
    for (int i = 0; i < 4; ++i) {
      CarWheel& w = car.wheels[i];
      w.axle = i >= 2 ? 1 : 0;
      w.side = (i & 1) ? 1.0f : -1.0f;
      w.position = {w.side * wx, wy[w.axle], o.wheelRadius};
      w.spinAxis = {w.side, 0.0f, 0.0f};
    }
    for (int a = 0; a < 2; ++a) {
      car.tyreShapes[a].treadWidth = o.wheelWidth;
      car.tyreShapes[a].radius = o.wheelRadius;
      car.tyreShapes[a].boundingRadius = RoundToInt((o.wheelRadius + o.wheelWidth / 2) * 65536.0f);
    }
    for (uint32_t axle = 0; axle < 2; ++axle)
      for (float side : {-1.0f, 0.0f, 1.0f}) {
        car.wheelModels[WheelModelIndex(axle, side, false)] = dc->rim.get();
        car.wheelModels[WheelModelIndex(axle, side, true)] = dc->outer.get();
      }
  }

  if (o.driver) {
    EnsureDisplayFigures();
    const int32_t figure = gHumanSystem.FindFirstFigureOfGender(static_cast<uint32_t>(o.gender));
    if (figure < static_cast<int32_t>(gHumanSystem.entries.size())) {
      car.figureIndex = figure;
      car.driverFigure = &gHumanSystem.entries[static_cast<size_t>(figure)];
      car.steerAnimation = kit::MakeFigureAnimation(static_cast<int>(car.driverFigure->skeleton), true);
      for (int i = 0; i < 3; ++i) car.seatOffset[i] = o.seat[i];
      car.maxSteerAngle = 30;
      car.steeringWheelLock = 3.1415927f;
      char helmet[kSkinFileNameSize];
      FormatSkinName(helmet, kHelmetPrefix, "DISPLAY");
      DisplayTexture(helmet, 0xFFE0C020u);
      car.helmetSkin.Clear();
      std::snprintf(car.helmetSkin.fileName, sizeof car.helmetSkin.fileName, "%s", helmet);
      car.helmetSkin.body = GetMeshMaterial(helmet, 2, true, 0, nullptr);
      car.helmetSkin.second = GetMeshMaterial(helmet, 1, false, 0, nullptr);
    }
  }
  return dc;
}

}  // namespace testsupport
