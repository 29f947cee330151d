// The look of a car: everything the drawing builds for a car and draws it
// with (render meshes and models of every level, the wheel models, the
// number plate, the skin and helmet, the driver figure's animation and pose,
// the lighting, shadow and label of the frame). The car owns it
// (Car::look) and frees it with itself; the drawing makes it on first use.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/fixedmath.h"
#include "gfx/lights.h"
#include "gfx/rendermesh.h"
#include "gfx/skins.h"
#include "gfx/transform.h"
#include "scene/cardraw.h"
#include "scene/humans.h"
#include "vehicle/car.h"

struct Material;
struct Model;

// The undamaged state of one render mesh: vertex positions and normals,
// triangle normals and child positions (16.16).
struct CarMeshCopy {
  std::vector<FixedVec3> positions, normals, faceNormals, children;
};

struct CarLook : CarAttachment {
  ~CarLook() override;

  // Whether the body has groups drawn in the alpha pass.
  bool HasTransparentGroups() const { return transparentGroups != 0; }

  // --- The frame's drawing (scene/cardraw.cpp); the per-view drawing reads
  // the shadow fields, the world matrix, the deferred level and the label.
  FixedMat3 drawRotation{};   // 16.16 copy of the float rotation
  FixedVec3 drawPosition{};   // copy of the position
  FixedFrame cameraFrame{};   // car axes to camera space
  uint8_t sunShadow = 0;
  uint8_t overheadShadow = 0;
  FixedVec3 sunShadowLight{};
  FixedVec3 overheadShadowLight{};
  float overheadShadowStrength = 0.0f;
  int32_t groundHeight = 0;   // 16.16, car z + ground offset
  int32_t groundOffset = 0;   // 16.16
  uint32_t shadowDetail = 0;  // drawn level + 1; bit 256: the wheels cast too
  // The shader constant block: ambient (sky colour), light colour and
  // direction, the grid place u, v, metres per cell and the path direction,
  // the shine (environment strength).
  ShaderLightSet lightSet;
  float lightShade = 0.0f;    // 0 open sky .. 1 under cover
  uint8_t groundColour[3] = {0, 0, 0};  // the grid's colour under the car
  uint8_t lightGridUsed = 0;  // this draw was lit from the track's light grid
  Mat4 worldMatrix = Mat4::Identity();
  Model* bodyModel = nullptr;  // a group per level; not owned
  int32_t levelCount = 0;
  int32_t levelDistance[kCarMaxLevels] = {};  // greatest distance of each level, 16.16
  RenderMesh* levelMeshes[kCarMaxLevels] = {};  // the software path's meshes; not owned
  uint32_t transparentGroups = 0;  // bit i: level i has transparent groups
  CarLayerRecord layers[kCarLayerRecords];
  int32_t deferredAlphaLevel = -1;
  std::vector<CockpitObject> cockpitObjects;
  int32_t tyreDetail = 0;     // detail the tyre cross-sections were built at
  RenderMesh* wheelModels[12] = {};  // WheelModelIndex; not owned
  std::vector<FixedVec3> suspensionPoints;  // car axes, 16.16
  std::vector<SuspensionTube> suspensionTubes;
  CarAeroRecord aero[4];
  // The helmets queued for the shader path: level and world matrix.
  struct QueuedHelmet {
    int32_t level = 0;
    Mat4 world = Mat4::Identity();
  };
  QueuedHelmet queuedHelmets[5];
  int32_t queuedHelmetCount = 0;

  // --- The driver figure (read by the in-game camera, race/camera.cpp).
  int32_t figureIndex = -1;   // driver figure entry, -1 none
  const FigureEntry* driverFigure = nullptr;  // none without a driver figure
  Animation steerAnimation;   // owned; the steering frames from full left to full right lock
  std::vector<FixedFrame> driverPose;  // the driver figure's placements (posed by DriverEyePoint)
  float lookAngles[2] = {0, 0};  // head yaw and pitch, radians
  CarExtraFigure extraFigures[4];
  HelmetSkin helmetSkin;      // body: the shader path, second: the software path

  // --- The name label of this frame (written by the per-view drawing, drawn
  // and cleared by DrawCarDeferredAlpha) and the shadow records that fall on
  // the car's meshes this pass (bit i: record i).
  int32_t labelKind = 0;      // -1 none, 0 name, other the network lag
  char labelText[64] = {};
  uint32_t labelColour = 0;   // ARGB
  uint8_t labelMirrored = 0;
  float labelPosition[3] = {0, 0, 0};  // camera space, metres
  uint32_t shadowReceiverMask = 0;

  // --- Render data built from the body model (scene/carrender.cpp); read
  // by the drawing through levelMeshes, bodyModel, alphaModel and
  // wheelModels, which point into what is kept here. The skin check of the
  // race progress compares skin names with the body skin's texture name.
  int32_t plateHandle = -1;
  char skinTextureName[kSkinFileNameSize] = {};
  std::unique_ptr<RenderMesh> renderLevels[kCarMaxLevels];  // plain materials (software path)
  std::unique_ptr<RenderMesh> shaderLevels[kCarMaxLevels];  // car materials, copied into the models
  Model* solidModel = nullptr;  // owned
  Model* alphaModel = nullptr;  // owned; the transparent parts, drawn in the alpha pass
  char solidModelName[16] = {}, alphaModelName[16] = {};
  std::vector<CarMeshCopy> meshCopies[2];  // undamaged renderLevels, shaderLevels
  std::vector<Material*> reflectiveParts;
  uint8_t dentedModels = 0;      // the models hold dented meshes
};

// The car's look, made on first use.
CarLook& LookOf(Car& car);
// The car's look; null while the car has none.
const CarLook* FindLook(const Car& car);

// --- Render data (scene/carrender.cpp) ---------------------------------------

// The number plate, skin, colours, render meshes of every level with their
// models, the dents on them, and the wheel graphics, made again from the
// definition; the one builder of a car's render data.
void RebuildCarGraphics(Car& car, int32_t keepHelmet);
// Destroys the render meshes and their models (and with freeCopies the
// undamaged copies).
void ReleaseCarModel(CarLook& look, int32_t freeCopies);
void ApplyCarColourCodes(const Car& car, QmeObject& model);
// The wheel meshes of both axles from the car's wheel mesh.
void BuildCarWheelMeshes(Car& car);
// "<code>_<skin>" of the skin the body wears (into the look's
// skinTextureName).
const char* ChooseCarSkinTextureName(Car& car);
void BuildCarModel(Car& car, int32_t keepHelmet);
// The solid and transparent models of the shader path, a group a level.
void SortCarMeshMaterials(CarLook& look);
void ReleaseCarBodyModels(CarLook& look);
// The meshes from their undamaged copies with the dent list applied.
void ApplyCarMeshDents(Car& car);
