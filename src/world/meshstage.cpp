// The loader's stage 17: the world's meshes built into vertex buffers level
// by level, the objects left over given their own level 0, and the textures
// the world uses made resident, each sub-stage within the call's budget.
#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "base/debuglog.h"
#include "base/report.h"
#include "base/texts.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/material.h"
#include "gfx/texture.h"
#include "gfx/view.h"
#include "platform/clock.h"
#include "world/trackworld.h"
#include "world/tree.h"

// Duplicates are found without regard to case and return before the limit is tested, so a full
// list complains only about a name that is really new.
void AddTextureName(const char* name, std::vector<std::string>& list) {
  if (!name || !name[0]) return;
  for (const std::string& n : list)
    if (strcasecmp(n.c_str(), name) == 0) return;
  if (static_cast<int32_t>(list.size()) >= kMaxTextureNames) {
    Reports().ShowMessage("Too many textures", 0xFFFFFFFFu);
    return;
  }
  std::string s(name);
  if (s.size() > 31) s.resize(31);
  list.push_back(s);
}

void TrackWorld::StartRebuild(int32_t environmentTextureFlag) {
  // The buffers of an earlier build go first: the new ones take their names.
  ReleaseVertexBuffers();
  environmentTextures = environmentTextureFlag;
  meshSubStage = 1;
  SetProgressText(Tx(TX_3a_prgrebld));
  loaderStage = 17;
  // The old buffers are gone, so no level may keep an index into them. Sub-stage 4 also takes a
  // negative index at level 0 as the sign that an object is in no shared buffer.
  const int32_t end = NonLayoutCount();
  for (int32_t i = 0; i < end; ++i) {
    WorldObject& o = *objects[static_cast<size_t>(i)];
    if (!o.IsSolid() || o.radius == 0) continue;
    for (ModelLevel& l : static_cast<ModelObject&>(o).levels) l.worldModel = -1;
  }
}

// Enters stage 17 at sub-stage 5, so the meshes are left alone and only the textures are made
// resident. Does nothing while another loader stage is running.
void TrackWorld::StartPreload() {
  if (loaderStage != 0) return;
  SetProgressText(Tx(TX_3a_prgprelo));
  loaderStage = 17;
  meshSubStage = 5;
}

// Works as a state machine that resumes on each call from meshSubStage, stageItem and buildLevel.
// A full run goes 1, 2, 3, 4, 5, 6 and ends at 0; sub-stage 2 can jump to 4, and 5 can end at once
// when there are no textures.
void TrackWorld::LoadMeshesStep(uint32_t startMs) {
  // Tested before an item and not during it, so a single long item can overrun the budget. With a
  // budget of 30 ms and a start at 1000, no new item begins from 1030 on.
  auto spent = [&] { return static_cast<int32_t>(plat::TimeMs() - startMs) >= gLoadBudgetMs; };
  const int32_t end = NonLayoutCount();
  auto surfaceContext = [&] {
    WorldSurfaceContext c;
    c.biasTable = biasTable;
    c.biasCount = 17;
    return c;
  };
  switch (meshSubStage) {
    case 1:
      // The surfaces' materials for the builders, then the environment's
      // light (its ground colour is the first surface's lit colour) for the
      // pre-lit colours.
      surfaces.SelectMaterials(surfaceContext());
      ApplyEnvironment(environmentTextures != 0);
      ComputeViewLightTerms();
      stageItem = 0;
      meshSubStage = 2;
      return;
    case 2:
      // No shared buffers are built in this case; sub-stage 4 then gives the objects a level 0 of
      // their own.
      if (gCardConfig.simpleTrack == 2 || end == 0) {
        SetProgressText(Tx(TX_3a_prgprelo));
        stageItem = 0;
        meshSubStage = 4;
        return;
      }
      while (stageItem < end) {
        if (spent()) return;
        WorldObject& o = *objects[static_cast<size_t>(stageItem++)];
        // Sub-stage 4 passes over an object that still has a render object, so the old one must go
        // for a new one to be built.
        if (o.IsSolid() && o.radius != 0) static_cast<ModelObject&>(o).ReleaseRenderObject();
      }
      buildLevel = 0;
      meshSubStage = 3;
      StartBufferPass();
      SetProgressText(Tx(TX_3g_prggener));
      return;
    case 3:
      while (meshSubStage == 3) {
        if (spent()) return;
        BuildVertexBuffers();
        // At the limit the remaining levels are dropped but the buffers already built stay in use,
        // and sub-stage 4 covers the objects that did not get in.
        if (static_cast<int32_t>(worldModels.size()) >= kMaxWorldBuffers) {
          Reports().ShowFailure("MAX MESHES");
          SetProgressText(Tx(TX_3a_prgprelo));
          stageItem = 0;
          meshSubStage = 4;
        } else if (builderFinished) {
          ++buildLevel;
          if (buildLevel >= 4) {
            DebugLogf("Meshes : %d", static_cast<int>(worldModels.size()));
            SetProgressText(Tx(TX_3a_prgprelo));
            stageItem = 0;
            meshSubStage = 4;
          } else {
            DebugLogf("Next LOD");
            StartBufferPass();
          }
        }
      }
      return;
    case 4:
      ComputeViewLightTerms();
      while (stageItem < end) {
        if (spent()) return;
        WorldObject& o = *objects[static_cast<size_t>(stageItem++)];
        if (!o.IsSolid() || o.radius == 0) continue;
        auto& m = static_cast<ModelObject&>(o);
        // Skips objects whose level 0 lies in a shared buffer and those that already have a render
        // object.
        if (m.levels[0].worldModel < 0 && !m.renderObject) m.BuildLod(0, 0);
      }
      meshSubStage = 5;
      return;
    case 5: {
      // Collecting the names runs whole within one call, without a time test, so it starts from an
      // empty list and needs no resume position.
      textureNames.clear();
      surfaces.SelectMaterials(surfaceContext());
      for (const WorldSurface& s : surfaces.surfaces)
        if (s.flags & kSurfaceUsedByObjects) AddTextureName(s.textureName, textureNames);
      for (const SharedModelRecord& r : sharedModels) {
        if (r.kind != 0 || !r.model) continue;
        for (const QmeMaterial& m : r.model->materials)
          if (strcasecmp(m.name, "s_sky") != 0 && strcasecmp(m.name, "s_env") != 0)
            AddTextureName(m.name, textureNames);
      }
      bool leaves[4] = {false, false, false, false};
      for (const auto& o : objects) {
        if (o->TypeId() != 11) continue;
        const uint32_t picture = static_cast<const TreeObject&>(*o).leafTexture;
        // The range test comes first because the picture number indexes the four marks. Each
        // picture is named once: picture 2 gives LEAF2ATEST, however many trees use it.
        if (picture > 3 || leaves[picture]) continue;
        leaves[picture] = true;
        char name[16];
        std::snprintf(name, sizeof name, "LEAF%uATEST", picture);
        AddTextureName(name, textureNames);
      }
      if (textureNames.empty()) {
        meshSubStage = 0;
        SetProgressText(Tx(TX_3a_fnshload));
        return;
      }
      stageItem = 0;
      meshSubStage = 6;
      return;
    }
    case 6:
      while (stageItem < static_cast<int32_t>(textureNames.size())) {
        if (spent()) return;
        const std::string& name = textureNames[static_cast<size_t>(stageItem++)];
        // Without a device the names are still used up, so the stage reaches its end.
        if (!gD3DDevice) continue;
        // The triangle needs an open frame, and an earlier item or call may already have begun
        // one.
        if (!gFrameBegun) BeginFrame();
        Material* m = GfxGetMaterial(name.c_str(), 0, 0, 0, 0, nullptr);
        if (!m || !m->texture || gDeviceLost) continue;
        // A small triangle in the bottom right corner makes it resident.
        GfxBegin2D(m);
        const uint16_t a = GfxVertex2D(0.97f, 1.0f, 0.0f, 0.02f, 0xFF404040u);
        const uint16_t b = GfxVertex2D(1.0f, 0.97f, 0.02f, 0.0f, 0xFF404040u);
        const uint16_t c = GfxVertex2D(1.0f, 1.0f, 0.02f, 0.02f, 0xFF404040u);
        GfxTriangle(a, b, c);
        GfxFlush2D();
      }
      textureNames.clear();
      meshSubStage = 0;
      SetProgressText(Tx(TX_3a_fnshload));
      return;
    default:
      meshSubStage = 0;
      return;
  }
}
