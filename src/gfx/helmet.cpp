/*
 * Loads the helmet's node tree and builds from it a multi-level model with environment-mapped
 * materials and a set of plain meshes for software drawing. Both come from the one tree in
 * gHelmet, whose materials are loaded twice, so the order of steps in RebuildHelmetMeshes matters.
 * After a device reset, ResetHelmetMeshes has to run before the rebuild.
 */
#include "gfx/helmet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gfx/material.h"
#include "gfx/meshbuild.h"
#include "gfx/model.h"
#include "gfx/skins.h"

HelmetMeshState gHelmet;

namespace {

void DestroyBuilt() {
  for (auto& level : gHelmet.levels) level.reset();
  gHelmet.levelCount = 0;
  if (gHelmet.model) GfxReleaseModel(gHelmet.model);
  gHelmet.model = nullptr;
  gHelmet.envMaterials.clear();
}

// The helmet's default look: its car-texture materials show the default
// helmet skin and its M1-M4 entries a light grey.
void SetDefaultColours(QmeObject& tree) {
  char name[kSkinFileNameSize];
  FormatSkinName(name, kHelmetPrefix, kDefaultSkin);
  // The names are written into the tree itself, so LoadMeshMaterials must run after this to pick
  // them up.
  for (QmeMaterial& m : tree.materials)
    if (m.flags[0] & 1) std::snprintf(m.name, sizeof m.name, "%s", name);
  for (ColourCodeEntry& e : tree.colourCodes.entries)
    if (e.code[0] == 'M' && e.code[1] >= '1' && e.code[1] <= '4') {
      e.red = e.green = e.blue = 180;
      e.flags = 0;
    }
  tree.colourCodes.Apply(0);
}

// Uses the materials last loaded into the tree, so the caller chooses car or plain ones by what it
// loads beforehand.
std::unique_ptr<RenderMesh> BuildLevel(int32_t lod) {
  auto mesh = std::make_unique<RenderMesh>();
  MeshBuildParams p;
  p.lod = lod;
  p.withChildren = false;
  p.pickMask = 0;
  BuildRenderMesh(gHelmet.tree, *mesh, p);
  return mesh;
}

}  // namespace

bool LoadHelmetMesh(const char* path) {
  FreeHelmetMesh();
  if (!LoadQmeObjectFile(&gHelmet.tree, nullptr, path, true)) {
    gHelmet.tree.Init();
    return false;
  }
  // Set before the rebuild, which returns at once while the flag is false.
  gHelmetMeshLoaded = true;
  RebuildHelmetMeshes();
  return true;
}

void FreeHelmetMesh() {
  DestroyBuilt();
  gHelmet.tree.Free();
  gHelmet.tree.Init();
  gHelmetMeshLoaded = false;
}

void ResetHelmetMeshes() {
  // Dropped without a release; otherwise DestroyBuilt would release a model from before the reset.
  gHelmet.model = nullptr;
  gHelmet.envMaterials.clear();
}

void RebuildHelmetMeshes() {
  if (!gHelmetMeshLoaded) return;
  DestroyBuilt();
  SetDefaultColours(gHelmet.tree);
  // Keeps the count within the four-entry level array: 0 becomes 1 and 6 becomes 4.
  const int32_t levels = std::min<int32_t>(std::max<int32_t>(gHelmet.tree.lodCount, 1), 4);
  // The model: car materials with the environment map, a group a level.
  ClearEnvMaterials();
  LoadMeshMaterials(gHelmet.tree, false, true, 0, 0xFFFFFFFFu);
  std::vector<std::unique_ptr<RenderMesh>> carLevels;
  carLevels.push_back(BuildLevel(0));
  gHelmet.envMaterials = EnvMaterials();
  char name[32];
  // The counter gives each build a new model name: Helmet0, then Helmet1.
  std::snprintf(name, sizeof name, "Helmet%d", gHelmet.counter++);
  gHelmet.model = GfxGetModel(name);
  // Parts that share a material become one model part, in order of first use: A, B, A gives two.
  // Only level 0 is looked at.
  std::vector<Material*> distinct;
  const RenderMesh& first = *carLevels[0];
  for (int32_t p = 0; p < first.partCount; ++p) {
    Material* m = first.parts[static_cast<size_t>(p)].material;
    bool seen = false;
    for (Material* d : distinct) seen = seen || d == m;
    if (!seen && m) distinct.push_back(m);
  }
  gHelmet.model->SetPartCount(static_cast<int32_t>(distinct.size()));
  for (size_t i = 0; i < distinct.size(); ++i)
    gHelmet.model->SetPartMaterial(static_cast<int32_t>(i), distinct[i], kModelFormatFromMaterial);
  for (int32_t l = 1; l < levels; ++l) carLevels.push_back(BuildLevel(l));
  for (const auto& mesh : carLevels) mesh->FillModel(*gHelmet.model, false);
  gHelmet.model->CreateBuffers();
  carLevels.clear();
  // The software drawing's meshes: plain materials.
  LoadMeshMaterials(gHelmet.tree, false, false, 0, 0xFFFFFFFFu);
  for (int32_t l = 0; l < levels; ++l) {
    gHelmet.levels[l] = BuildLevel(l);
  }
  gHelmet.levelCount = levels;
}

HelmetSkinSwap::HelmetSkinSwap(Material* target, const Material* skin) {
  // If anything is missing target_ stays null and the destructor restores nothing. Nested swaps on
  // one material must end in reverse order, as scopes do.
  if (!target || !skin || !skin->texture) return;
  target_ = target;
  saved_ = target->texture;
  target->texture = skin->texture;
}

HelmetSkinSwap::~HelmetSkinSwap() {
  if (target_) target_->texture = saved_;
}

Material* HelmetMeshMaterial(const RenderMesh* mesh) {
  return mesh && mesh->partCount > 0 ? mesh->parts[0].material : nullptr;
}

Material* HelmetModelMaterial() {
  return gHelmet.model && gHelmet.model->partCount > 0 ? gHelmet.model->parts[0].material : nullptr;
}
