// The world vertex buffers: the static placed geometry of the objects merged
// level by level into models "World%d" of at most 32 materials and 4096
// vertices a material.
#include <algorithm>
#include <cstdio>

#include "gfx/frame.h"
#include "gfx/litmesh.h"
#include "gfx/material.h"
#include "gfx/model.h"
#include "gfx/view.h"
#include "world/trackworld.h"

// All or nothing: the table is copied first, and a refusal puts it back, so a mesh that does not
// fit leaves no half-counted parts behind.
bool MergeMaterialCounts(const LitMeshObject& mesh, Material** materials, int32_t* counts, int32_t* length) {
  Material* savedMaterials[kBufferMaterials];
  int32_t savedCounts[kBufferMaterials];
  const int32_t savedLength = std::clamp(*length, 0, kBufferMaterials);
  std::copy(materials, materials + savedLength, savedMaterials);
  std::copy(counts, counts + savedLength, savedCounts);
  auto refuse = [&] {
    std::copy(savedMaterials, savedMaterials + savedLength, materials);
    std::copy(savedCounts, savedCounts + savedLength, counts);
    *length = savedLength;
    return false;
  };
  int32_t n = savedLength;
  for (const MeshPart& part : mesh.parts) {
    if (part.vertexCount <= 0) continue;
    int32_t at = -1;
    for (int32_t i = 0; i < n; ++i)
      if (materials[i] == part.material) at = i;
    if (at >= 0) {
      // The limit itself still fits: with 4096 vertices allowed, 4000 held plus 96 passes and plus
      // 97 refuses the whole mesh.
      if (counts[at] + part.vertexCount > kBufferVertices) return refuse();
      counts[at] += part.vertexCount;
    } else {
      if (n >= kBufferMaterials || part.vertexCount > kBufferVertices) return refuse();
      materials[n] = part.material;
      counts[n] = part.vertexCount;
      at = n++;
    }
    // With A, B, C in the table, a flagged C gives C, A, B. The order matters because
    // BuildVertexBuffers numbers the model's parts by it.
    if (part.flags & 3) {
      // To the front; the entries before it move back by one.
      Material* m = materials[at];
      const int32_t c = counts[at];
      for (int32_t i = at; i > 0; --i) {
        materials[i] = materials[i - 1];
        counts[i] = counts[i - 1];
      }
      materials[0] = m;
      counts[0] = c;
    }
  }
  *length = n;
  return true;
}

// Leaves the last layoutObjectCount entries of the object list out of the buffer scan; a negative
// difference counts as none.
int32_t TrackWorld::NonLayoutCount() const {
  const int32_t n = static_cast<int32_t>(objects.size()) - layoutObjectCount;
  return n < 0 ? 0 : n;
}

// Pass 0 scans the placed meshes (type 4) and pass 1 the curved surfaces (type 9). Without shared
// models the scan starts at pass 1.
void TrackWorld::StartBufferPass() {
  builderCursor = 0;
  builderFinished = 0;
  builderPass = sharedModels.empty() ? 1 : 0;
}

void TrackWorld::ReleaseVertexBuffers() {
  // A graphics release may have freed the models already: only those still
  // registered are released here.
  for (Model* m : worldModels)
    for (const auto& entry : gModelRegistry)
      if (entry.second == m) {
        GfxReleaseModel(m);
        break;
      }
  worldModels.clear();
  for (auto& o : objects) {
    if (o->TypeId() != 4 && o->TypeId() != 9) continue;
    // With -1 here DrawLevel goes back to the objects' own render objects instead of indexing the
    // emptied model list.
    for (ModelLevel& l : static_cast<ModelObject&>(*o).levels) l.worldModel = -1;
  }
  loaderStage = 0;
  meshSubStage = 0;
}

void TrackWorld::GatherBufferObjects(std::vector<ModelObject*>& taken, Material** materials, int32_t* counts,
                                     int32_t* length) {
  // Resumes at builderCursor and stops when the buffer is complete, when kBufferObjects are taken
  // or at the end of the list. One call works on one pass only, so a buffer never mixes types 4
  // and 9.
  taken.clear();
  *length = 0;
  const int32_t simple = gCardConfig.simpleTrack;
  const int32_t end = NonLayoutCount();
  // A level that fits no buffer on its own keeps its own render object:
  // offered to an empty buffer and refused, it is passed over.
  auto offer = [&](ModelObject& o) -> int32_t {  // 1 taken, 0 buffer complete, -1 passed over
    LitMeshObject* lit = o.LitLevel();
    if (!lit) return -1;
    // Must be read before the merge, which changes the length. Without the empty case, an
    // oversized level would be offered again for ever.
    const bool empty = *length == 0;
    if (!MergeMaterialCounts(*lit, materials, counts, length)) return empty ? -1 : 0;
    return 1;
  };
  if (builderPass == 0) {
    if (simple != 0) {
      builderPass = 1;
      builderCursor = 0;
      return;
    }
    while (builderCursor < end && static_cast<int32_t>(taken.size()) < kBufferObjects) {
      WorldObject& w = *objects[static_cast<size_t>(builderCursor)];
      if (w.TypeId() == 4 && w.radius != 0) {
        auto& o = static_cast<MeshObject&>(w);
        const int32_t levelsUsed = o.distanceLevels ? o.levelCount : 1;
        // Start lights stay out because TrackWorld::Draw rebuilds their own render objects when
        // the lamp colours change.
        if (!o.IsStartLight() && buildLevel < levelsUsed && o.Model()) {
          o.DropRenderObject();
          o.BuildLod(buildLevel, 0);
          const int32_t r = offer(o);
          // Returning before the increment keeps the cursor on this object, so the next call
          // offers it to a fresh buffer.
          if (r == 0) return;  // the buffer is complete; the object waits
          if (r == 1) taken.push_back(&o);
        }
      }
      ++builderCursor;
    }
    if (builderCursor >= end) {
      builderCursor = 0;
      builderPass = 1;
    }
    return;
  }
  while (builderCursor < end && static_cast<int32_t>(taken.size()) < kBufferObjects) {
    WorldObject& w = *objects[static_cast<size_t>(builderCursor)];
    if (w.TypeId() == 9 && w.radius != 0) {
      auto& o = static_cast<CurveObject&>(w);
      const int32_t levelsUsed = o.distanceLevels ? o.levelCount : 1;
      if (buildLevel < levelsUsed && (simple == 0 || o.HasSurface())) {
        o.ReleaseRenderObject();
        o.BuildLod(buildLevel, 0);
        if (simple != 0 && o.transparency != 0) {
          if (LitMeshObject* lit = o.LitLevel()) {
            if (!MergeMaterialCounts(*lit, materials, counts, length) && *length > 0) return;
          }
        } else {
          const int32_t r = offer(o);
          if (r == 0) return;
          if (r == 1) taken.push_back(&o);
        }
      }
    }
    ++builderCursor;
  }
  // Reached only from pass 1, so finishing pass 0 alone does not end the build.
  if (builderCursor >= end) builderFinished = 1;
}

void TrackWorld::BuildVertexBuffers() {
  ComputeViewLightTerms();
  std::vector<ModelObject*> taken;
  Material* materials[kBufferMaterials] = {};
  int32_t counts[kBufferMaterials] = {};
  int32_t length = 0;
  GatherBufferObjects(taken, materials, counts, &length);
  // An empty gather is normal, for example at the end of a pass. Once kMaxWorldBuffers models
  // exist, later objects keep worldModel at -1 and draw from their own render objects.
  if (taken.empty() || length == 0 || static_cast<int32_t>(worldModels.size()) >= kMaxWorldBuffers) return;
  char name[32];
  std::snprintf(name, sizeof name, "World%d", static_cast<int>(worldModels.size()));
  Model* model = GfxGetModel(name);
  model->SetPartCount(length);
  for (int32_t i = 0; i < length; ++i)
    model->SetPartMaterial(i, WorldBufferMaterial(materials[i]), kModelFormatFromMaterial);
  // The slot the model will get from push_back below; the objects store it in their levels.
  const int32_t index = static_cast<int32_t>(worldModels.size());
  for (ModelObject* o : taken) {
    o->MergeLevelIntoModel(*model, index, buildLevel);
    // The merge has copied the vertices and triangles, so the separate render object is no longer
    // needed.
    o->ReleaseRenderObject();
  }
  model->CreateBuffers();
  worldModels.push_back(model);
}
