// A drawable car for tests and benchmarks without a car definition: a kit
// body dressed by the car's own render-data build (skin, colour variant,
// number plate, levels and models), a driver figure with its steering
// animation and helmet, and rims and outer wheel parts from the kit's wheel
// node. Needs a graphics device with the common textures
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
#include "base/qmeobject.h"
#include "gfx/rendermesh.h"
#include "gfx/skins.h"
#include "gfx/texture.h"
#include "kit/meshes.h"
#include "scene/carlook.h"
#include "vehicle/car.h"
#include "scene/humans.h"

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
  std::unique_ptr<RenderMesh> rim, outer;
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

// Frees the figures and the helmet EnsureDisplayFigures made, while the
// device that holds their materials still lives: they are the kit's, not a
// data folder's, and a later start of the program loads its own.
inline void FreeDisplayFigures() {
  gHumanSystem.Free();
  if (gHelmetMeshLoaded) FreeHelmetMesh();
  gHelmet.model = nullptr;
}

inline std::unique_ptr<DisplayCar> MakeDisplayCar(const DisplayCarOptions& o = {}) {
  auto dc = std::make_unique<DisplayCar>();
  Car& car = dc->car;
  std::snprintf(car.code, sizeof car.code, "%s", o.code);
  car.position = {RoundToInt(o.x * 65536.0f), RoundToInt(o.y * 65536.0f), RoundToInt(o.z * 65536.0f)};
  Mat3::RotationZ(car.orientation, o.heading);

  // The skin: a picture of the car code and "DISPLAY", worn by the colour
  // set of that name whose body colours are the kit body's variant.
  char skin[kSkinFileNameSize];
  FormatSkinName(skin, o.code, "DISPLAY");
  DisplayTexture(skin, o.skinColour);
  dc->body = kit::MakeBodyModel(o.body);
  CarColours colours;
  std::snprintf(colours.name, sizeof colours.name, "DISPLAY");
  for (int c = 0; c < 4; ++c)
    if (const ColourCodeEntry* e = dc->body.colourCodes.At(o.variant, c)) {
      colours.body[c][0] = e->red, colours.body[c][1] = e->green, colours.body[c][2] = e->blue;
      colours.body[c][3] = 255;
    }
  car.colourSets.assign(1, colours);
  car.colours = &car.colourSets[0];
  car.bodyObject = &dc->body;
  std::memset(car.plateText, 0, sizeof car.plateText);
  std::memcpy(car.plateText, o.plate, std::min<size_t>(std::strlen(o.plate), 8));
  RebuildCarGraphics(car, 0);
  LookOf(car).groundOffset = 0;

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
        LookOf(car).wheelModels[WheelModelIndex(axle, side, false)] = dc->rim.get();
        LookOf(car).wheelModels[WheelModelIndex(axle, side, true)] = dc->outer.get();
      }
  }

  if (o.driver) {
    EnsureDisplayFigures();
    const int32_t figure = gHumanSystem.FindFirstFigureOfGender(static_cast<uint32_t>(o.gender));
    if (figure < static_cast<int32_t>(gHumanSystem.entries.size())) {
      LookOf(car).figureIndex = figure;
      LookOf(car).driverFigure = &gHumanSystem.entries[static_cast<size_t>(figure)];
      LookOf(car).steerAnimation = kit::MakeFigureAnimation(static_cast<int>(LookOf(car).driverFigure->skeleton), true);
      for (int i = 0; i < 3; ++i) car.seatOffset[i] = o.seat[i];
      car.maxSteerAngle = 30;
      car.steeringWheelLock = 3.1415927f;
      char helmet[kSkinFileNameSize];
      FormatSkinName(helmet, kHelmetPrefix, "DISPLAY");
      DisplayTexture(helmet, 0xFFE0C020u);
      LookOf(car).helmetSkin.Clear();
      std::snprintf(LookOf(car).helmetSkin.fileName, sizeof LookOf(car).helmetSkin.fileName, "%s", helmet);
      LookOf(car).helmetSkin.body = GetMeshMaterial(helmet, 2, true, 0, nullptr);
      LookOf(car).helmetSkin.second = GetMeshMaterial(helmet, 1, false, 0, nullptr);
    }
  }
  return dc;
}

}  // namespace testsupport
