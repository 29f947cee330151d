// The helmet of the driver figures: the node tree of "data\hmn\helmet.qme",
// its render meshes (one a level of detail, plain materials) for the
// software drawing and its model "Helmet%d" (a group a level, car materials
// with the environment map) for the shader drawing, made again after each
// graphics reset.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/qmeobject.h"
#include "gfx/rendermesh.h"

struct Material;
struct Model;

struct HelmetMeshState {
  QmeObject tree;
  std::unique_ptr<RenderMesh> levels[4];
  int32_t levelCount = 0;
  Model* model = nullptr;
  int32_t counter = 0;  // rises at every build: the model's name
  std::vector<Material*> envMaterials;
};
extern HelmetMeshState gHelmet;

// Loads the tree (no error box) and builds the helmet; false (no helmet)
// when the file cannot be read.
bool LoadHelmetMesh(const char* path = "data\\hmn\\helmet.qme");
void FreeHelmetMesh();
// After a device reset: forgets the model and the environment list.
void ResetHelmetMeshes();
// Builds the meshes and the model again from the tree.
void RebuildHelmetMeshes();

// Shows a car's helmet skin in a helmet material while it lives: the
// material's texture is the skin's for the duration (nothing without both).
class HelmetSkinSwap {
 public:
  HelmetSkinSwap(Material* target, const Material* skin);
  ~HelmetSkinSwap();
  HelmetSkinSwap(const HelmetSkinSwap&) = delete;
  HelmetSkinSwap& operator=(const HelmetSkinSwap&) = delete;

 private:
  Material* target_ = nullptr;
  struct NamedTexture* saved_ = nullptr;
};
// The material of the first part of a helmet mesh and of the model (none
// without).
Material* HelmetMeshMaterial(const RenderMesh* mesh);
Material* HelmetModelMaterial();
