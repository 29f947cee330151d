// The car's render data: the shared body model dressed with the car's skin,
// colour set and number plate and built into render meshes per level of
// detail (one set with the plain materials for the software path, one with
// the car materials that fills the solid and transparent models of the
// shader path), undamaged copies of them and the dents applied to them, and
// the wheel meshes of both axles.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/runstate.h"
#include "base/textsafe.h"
#include "gfx/colour.h"
#include "gfx/device.h"
#include "gfx/gametextures.h"
#include "gfx/material.h"
#include "gfx/meshbuild.h"
#include "gfx/model.h"
#include "base/qmeobject.h"
#include "gfx/rendermesh.h"
#include "gfx/skins.h"
#include "gfx/texture.h"
#include "scene/carlook.h"
#include "vehicle/car.h"
#include "vehicle/catalogue.h"

namespace {

// Program-wide counters of the model names.
int32_t gSolidModelCounter = 0;
int32_t gAlphaModelCounter = 0;

bool IsMainColourEntry(const ColourCodeEntry& e, char highestDigit) {
  return (e.code[0] == 'M' || e.code[0] == 'm') && e.code[1] >= '1' && e.code[1] <= highestDigit;
}

bool IsPlateMaterial(const char* name) {
  return strcasecmp(name, "s_plate") == 0 || strcasecmp(name, "s_plate_atest") == 0;
}

// The distinct materials of the parts of every mesh, solid or transparent.
std::vector<Material*> DistinctMaterials(const std::unique_ptr<RenderMesh> (&meshes)[kCarMaxLevels], int32_t levels,
                                         bool alpha) {
  std::vector<Material*> out;
  for (int32_t l = 0; l < levels; ++l) {
    const RenderMesh* mesh = meshes[l].get();
    if (!mesh) continue;
    for (int32_t p = 0; p < mesh->partCount; ++p) {
      const MeshPart& part = mesh->parts[static_cast<size_t>(p)];
      if (!part.material || ((part.flags & kPartAlpha) != 0) != alpha) continue;
      if (std::find(out.begin(), out.end(), part.material) == out.end()) out.push_back(part.material);
    }
  }
  return out;
}

// A model holding the materials with one group per level.
Model* MakeLevelModel(const char* name, const std::vector<Material*>& materials,
                      const std::unique_ptr<RenderMesh> (&meshes)[kCarMaxLevels], int32_t levels, bool alpha) {
  Model* model = GfxGetModel(name);
  if (!model) return nullptr;
  model->SetPartCount(static_cast<int32_t>(materials.size()));
  for (size_t i = 0; i < materials.size(); ++i)
    model->SetPartMaterial(static_cast<int32_t>(i), materials[i], kModelFormatFromMaterial);
  for (int32_t l = 0; l < levels; ++l) meshes[l]->FillModel(*model, alpha);
  model->CreateBuffers();
  return model;
}

void SaveCopy(const RenderMesh& mesh, CarMeshCopy& copy) {
  copy.positions.resize(mesh.vertices.size());
  copy.normals.resize(mesh.vertices.size());
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    copy.positions[i] = mesh.vertices[i].position;
    copy.normals[i] = mesh.vertices[i].normal;
  }
  copy.faceNormals.resize(mesh.triangles.size());
  for (size_t i = 0; i < mesh.triangles.size(); ++i) copy.faceNormals[i] = mesh.triangles[i].normal;
  copy.children.resize(static_cast<size_t>(std::max(mesh.childCount, 0)));
  for (int32_t c = 0; c < mesh.childCount; ++c) copy.children[static_cast<size_t>(c)] = mesh.children[c]->localFrame.t;
}

void RestoreCopy(RenderMesh& mesh, const CarMeshCopy& copy) {
  if (copy.positions.size() != mesh.vertices.size() || copy.faceNormals.size() != mesh.triangles.size() ||
      copy.children.size() != static_cast<size_t>(std::max(mesh.childCount, 0)))
    return;
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    mesh.vertices[i].position = copy.positions[i];
    mesh.vertices[i].normal = copy.normals[i];
  }
  for (size_t i = 0; i < mesh.triangles.size(); ++i) mesh.triangles[i].normal = copy.faceNormals[i];
  for (int32_t c = 0; c < mesh.childCount; ++c) mesh.children[c]->localFrame.t = copy.children[static_cast<size_t>(c)];
}

Vec3 Metres(const FixedVec3& v) {
  return {static_cast<float>(v.x) / 65536.0f, static_cast<float>(v.y) / 65536.0f, static_cast<float>(v.z) / 65536.0f};
}

// The vertices, children and triangle normals of one mesh pushed by one
// dent at p along d by up to a; marked vertices get their normals again.
bool DentMesh(RenderMesh& mesh, const Vec3& p, const Vec3& d, float a, float h, std::vector<uint8_t>& marks) {
  const float r2 = h * h, depth = 0.333f * h;
  marks.assign(mesh.vertices.size(), 0);
  bool moved = false;
  const auto push = [&](const Vec3& v, float weight, Vec3* out) {
    const Vec3 e = {v.x - p.x, v.y - p.y, v.z - p.z};
    const float u = e.x * d.x + e.y * d.y + e.z * d.z;
    const float q = e.x * e.x + e.y * e.y + e.z * e.z;
    if (!(u < depth) || !(q < r2)) return false;
    const float f = u >= 0.0f ? 1.0f - u / depth : 1.0f;
    const float m = (1.0f - q / r2) * f * a * weight;
    *out = {d.x * m, d.y * m, d.z * m};
    return true;
  };
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    RenderVertex& v = mesh.vertices[i];
    const int32_t sum = v.position.x + v.position.y + v.position.z;
    const float weight = static_cast<float>((sum & 127) * 256 + 32768) / 65536.0f;
    Vec3 step;
    if (!push(Metres(v.position), weight, &step)) continue;
    v.position.x += RoundToInt(step.x * 65536.0f);
    v.position.y += RoundToInt(step.y * 65536.0f);
    v.position.z += RoundToInt(step.z * 65536.0f);
    v.normal = {0, 0, 0};
    marks[i] = 1;
    moved = true;
  }
  for (int32_t c = 0; c < mesh.childCount; ++c) {
    FixedVec3& t = mesh.children[c]->localFrame.t;
    Vec3 step;
    if (!push(Metres(t), 1.0f, &step)) continue;
    t.x += RoundToInt(step.x * 65536.0f);
    t.y += RoundToInt(step.y * 65536.0f);
    t.z += RoundToInt(step.z * 65536.0f);
  }
  if (!moved) return false;
  // Each face counts at its marked corners with its corner angle and size.
  std::vector<Vec3> sums(mesh.vertices.size(), Vec3{0, 0, 0});
  for (RenderTriangle& t : mesh.triangles) {
    if (t.v[0] >= mesh.vertices.size() || t.v[1] >= mesh.vertices.size() || t.v[2] >= mesh.vertices.size()) continue;
    if (!marks[t.v[0]] && !marks[t.v[1]] && !marks[t.v[2]]) continue;
    const Vec3 A = Metres(mesh.vertices[t.v[0]].position), B = Metres(mesh.vertices[t.v[1]].position),
               C = Metres(mesh.vertices[t.v[2]].position);
    const Vec3 e[3] = {{B.x - A.x, B.y - A.y, B.z - A.z}, {C.x - B.x, C.y - B.y, C.z - B.z},
                       {A.x - C.x, A.y - C.y, A.z - C.z}};
    const Vec3 n = {-(e[0].y * e[1].z - e[0].z * e[1].y), -(e[0].z * e[1].x - e[0].x * e[1].z),
                    -(e[0].x * e[1].y - e[0].y * e[1].x)};
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (!(len > 0.0f)) continue;
    t.normal = {RoundToInt(n.x / len * 65536.0f), RoundToInt(n.y / len * 65536.0f), RoundToInt(n.z / len * 65536.0f)};
    // The edge arriving at each corner and the one leaving it.
    const Vec3* arriving[3] = {&e[2], &e[0], &e[1]};
    const Vec3* leaving[3] = {&e[0], &e[1], &e[2]};
    for (int k = 0; k < 3; ++k) {
      if (!marks[t.v[k]]) continue;
      const Vec3& x = *arriving[k];
      const Vec3& y = *leaving[k];
      const float lx = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z), ly = std::sqrt(y.x * y.x + y.y * y.y + y.z * y.z);
      if (!(lx > 0.0f) || !(ly > 0.0f)) continue;
      const float c = std::clamp((x.x * y.x + x.y * y.y + x.z * y.z) / (lx * ly), -1.0f, 1.0f);
      const float w = 3.14159265f - std::acos(c);
      Vec3& s = sums[t.v[k]];
      s.x += w * n.x, s.y += w * n.y, s.z += w * n.z;
    }
  }
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    if (!marks[i]) continue;
    const Vec3& s = sums[i];
    const float len = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    if (len > 0.0f)
      mesh.vertices[i].normal = {RoundToInt(s.x / len * 65536.0f), RoundToInt(s.y / len * 65536.0f),
                                 RoundToInt(s.z / len * 65536.0f)};
  }
  return true;
}

}  // namespace

void ApplyCarColourCodes(const Car& car, QmeObject& model) {
  if (car.colours)
    for (ColourCodeEntry& e : model.colourCodes.entries) {
      if (!IsMainColourEntry(e, '4')) continue;
      const uint8_t* c = car.colours->body[e.code[1] - '1'];
      e.red = c[0], e.green = c[1], e.blue = c[2];
    }
  model.colourCodes.Apply(0);
}

const char* ChooseCarSkinTextureName(Car& car) {
  CarLook& look = LookOf(car);
  // The colour set's skin when it is loaded or a local file has it, else
  // the first colour set's (the built-in one), else the car's "DEFAULT".
  const auto plain = [](const CarColours* set, char* out) {
    out[0] = 0;
    if (set) std::memcpy(out, set->name, sizeof set->name);
    out[sizeof set->name] = 0;
  };
  char wanted[sizeof(CarColours::name) + 1], builtIn[sizeof(CarColours::name) + 1];
  plain(car.colours, wanted);
  plain(car.colourSets.empty() ? nullptr : &car.colourSets[0], builtIn);
  const auto usable = [&](const char* skin) {
    if (!skin[0] || !IsPlainFileName(skin, kSkinNameMax)) return false;
    char name[kSkinFileNameSize];
    FormatSkinName(name, car.code, skin);
    return GfxFindTexture(name) != nullptr || CarSkinFileExists(car.code, skin) != 0;
  };
  const char* skin = usable(wanted) ? wanted : usable(builtIn) ? builtIn : kDefaultSkin;
  FormatSkinName(look.skinTextureName, car.code, skin);
  return look.skinTextureName;
}

void ReleaseCarModel(CarLook& look, int32_t freeCopies) {
  for (int32_t l = 0; l < kCarMaxLevels; ++l) {
    look.levelMeshes[l] = nullptr;
    look.renderLevels[l].reset();
    look.shaderLevels[l].reset();
  }
  look.levelCount = 0;
  ReleaseCarBodyModels(look);
  if (freeCopies) {
    for (std::vector<CarMeshCopy>& copies : look.meshCopies) copies.clear();
  }
  look.reflectiveParts.clear();
}

void ReleaseCarBodyModels(CarLook& look) {
  if (look.bodyModel && look.bodyModel == look.solidModel) look.bodyModel = nullptr;
  // The models go with the device's other models on a graphics release: by
  // name, so that a pointer left from before is never followed.
  GfxReleaseModelIfRegistered(look.solidModelName, look.solidModel);
  GfxReleaseModelIfRegistered(look.alphaModelName, look.alphaModel);
  look.solidModel = look.alphaModel = nullptr;
  look.transparentGroups = 0;
}

void BuildCarModel(Car& car, int32_t /*keepHelmet*/) {
  CarLook& look = LookOf(car);
  QmeObject* model = const_cast<QmeObject*>(car.bodyObject);
  if (!model && car.modelCode[0]) model = FindBodyModel(car.modelCode);
  if (!model || !RunModeHasGraphics() || !gD3DDevice) return;
  // A configuration out of range falls back to the first.
  if (car.setup && car.setup->configuration >= car.configurationCount) car.setup->configuration = 0;
  const uint32_t mask = car.ConfigurationValue();
  // The plate row of the handle on the plate materials' surfaces (the
  // rectangle {0, 48 - 16 x (handle mod 4), 64, 16} of the 64 x 64 plate
  // picture, in the surfaces' 1/64 units).
  const int32_t plateRow = look.plateHandle >= 0 ? look.plateHandle % 4 : 0;
  for (QmeSurface& s : model->surfaces) {
    if (s.material >= model->materials.size() || !IsPlateMaterial(model->materials[s.material].name)) continue;
    s.uOffset = 0;
    s.vOffset = static_cast<uint8_t>(48 - 16 * plateRow);
    s.uScale = 64;
    s.vScale = 16;
  }
  // The skin: the car-texture materials name the skin texture, loaded
  // from the local skins before the materials find it.
  const char* skin = ChooseCarSkinTextureName(car);
  for (QmeMaterial& m : model->materials)
    if (m.flags[0] & 1) std::snprintf(m.name, sizeof m.name, "%s", skin);
  gTextureQuality = 1;
  GfxGetTexture(skin);
  gTextureQuality = 0;
  ApplyCarColourCodes(car, *model);
  // The levels: first with the car materials (the shader path), then with
  // the plain ones (the software path).
  const int32_t plateIndex = look.plateHandle >= 0 ? look.plateHandle / 4 : 0;
  const int32_t levels = std::clamp<int32_t>(model->lodCount, 1, kCarMaxLevels);
  const auto buildLevels = [&](std::unique_ptr<RenderMesh> (&meshes)[kCarMaxLevels]) {
    for (int32_t l = 0; l < levels; ++l) {
      meshes[l] = std::make_unique<RenderMesh>();
      MeshBuildParams p;
      p.lod = l;
      p.withChildren = false;
      p.groupMask = mask;
      BuildRenderMesh(*model, *meshes[l], p);
      meshes[l]->PruneChildren();
      FixedMat3::SetDiagonal(meshes[l]->localFrame.m, {65536, 65536, 65536});
      meshes[l]->localFrame.t = {0, 0, 0};
    }
  };
  LoadMeshMaterials(*model, false, true, plateIndex, mask);
  buildLevels(look.shaderLevels);
  LoadMeshMaterials(*model, false, false, plateIndex, mask);
  buildLevels(look.renderLevels);
  int32_t radius = 0;
  for (int32_t l = 0; l < levels; ++l) {
    look.levelMeshes[l] = look.renderLevels[l].get();
    look.levelDistance[l] = model->lodDistance[l];
    radius = std::max(radius, look.renderLevels[l]->radius);
    for (int32_t p = 0; p < look.shaderLevels[l]->partCount; ++p) {
      const MeshPart& part = look.shaderLevels[l]->parts[static_cast<size_t>(p)];
      if ((part.flags & kPartReflective) && part.material &&
          std::find(look.reflectiveParts.begin(), look.reflectiveParts.end(), part.material) ==
              look.reflectiveParts.end())
        look.reflectiveParts.push_back(part.material);
    }
  }
  look.levelCount = levels;
  FixedVec3 centre;
  int32_t bounds = 0;
  model->ComputeBounds(centre, bounds);
  car.boundingRadius = std::max({bounds, radius, 65536});
  // The undamaged copies, taken from every new build (a copy kept from an
  // earlier build could hold another configuration's geometry).
  for (int32_t set = 0; set < 2; ++set) {
    std::vector<CarMeshCopy>& copies = look.meshCopies[set];
    copies.assign(static_cast<size_t>(levels), CarMeshCopy{});
    for (int32_t l = 0; l < levels; ++l)
      SaveCopy(set == 0 ? *look.renderLevels[l] : *look.shaderLevels[l], copies[static_cast<size_t>(l)]);
  }
  car.meshDentsPending = 1;
}

void SortCarMeshMaterials(CarLook& look) {
  ReleaseCarBodyModels(look);
  const int32_t levels = std::clamp(look.levelCount, 0, kCarMaxLevels);
  if (levels == 0 || !look.shaderLevels[0]) return;
  std::snprintf(look.solidModelName, sizeof look.solidModelName, "Solid%d", gSolidModelCounter++);
  look.solidModel = MakeLevelModel(look.solidModelName, DistinctMaterials(look.shaderLevels, levels, false),
                                   look.shaderLevels, levels, false);
  const std::vector<Material*> alpha = DistinctMaterials(look.shaderLevels, levels, true);
  if (!alpha.empty()) {
    std::snprintf(look.alphaModelName, sizeof look.alphaModelName, "Alpha%d", gAlphaModelCounter++);
    look.alphaModel = MakeLevelModel(look.alphaModelName, alpha, look.shaderLevels, levels, true);
    for (int32_t l = 0; l < levels && look.alphaModel; ++l)
      for (int32_t p = 0; p < look.shaderLevels[l]->partCount; ++p)
        if (look.shaderLevels[l]->parts[static_cast<size_t>(p)].flags & kPartAlpha) look.transparentGroups |= 1u << l;
  }
  look.bodyModel = look.solidModel;
}

void ApplyCarMeshDents(Car& car) {
  CarLook& look = LookOf(car);
  car.meshDentsPending = 0;
  const int32_t levels = std::clamp(look.levelCount, 0, kCarMaxLevels);
  if (levels == 0) return;
  // The undamaged meshes.
  bool any = false;
  for (int32_t set = 0; set < 2; ++set) {
    if (look.meshCopies[set].size() != static_cast<size_t>(levels)) return;
    for (int32_t l = 0; l < levels; ++l) {
      RenderMesh* mesh = set == 0 ? look.renderLevels[l].get() : look.shaderLevels[l].get();
      if (mesh) RestoreCopy(*mesh, look.meshCopies[set][static_cast<size_t>(l)]);
    }
  }
  // Each dent in turn from its contact point as the earlier
  // dents left it (as the contact points themselves move).
  const float h = 0.5f * car.wheelbase;
  if (h > 0.0f && car.dentCount > 0) {
    std::vector<Vec3> points = car.savedContacts;
    std::vector<uint8_t> marks;
    for (int32_t k = 0; k < car.dentCount && k < kCarMaxDents; ++k) {
      const CarDent& dent = car.dents[k];
      if (dent.contact >= points.size()) continue;
      Vec3& p = points[dent.contact];
      const Vec3 d = dent.Direction();
      const float a = dent.strength * h / 255.0f;
      for (int32_t set = 0; set < 2; ++set)
        for (int32_t l = 0; l < levels; ++l) {
          RenderMesh* mesh = set == 0 ? look.renderLevels[l].get() : look.shaderLevels[l].get();
          if (mesh && DentMesh(*mesh, p, d, a, h, marks)) any = true;
        }
      p.x += d.x * a, p.y += d.y * a, p.z += d.z * a;
    }
  }
  // The shader path's models hold copies of the meshes: filled again.
  if (any || look.dentedModels) SortCarMeshMaterials(look);
  look.dentedModels = any ? 1 : 0;
}

void BuildCarWheelMeshes(Car& car) {
  CarLook& look = LookOf(car);
  car.wheelMeshesPending = 0;
  for (TyreShape& t : car.tyreShapes) t.Free();
  for (RenderMesh*& m : look.wheelModels) m = nullptr;
  if (!RunModeHasGraphics() || !gD3DDevice || car.wheelMesh.points.empty()) return;
  const TyreShape& front = car.tyreShapes[1];
  const TyreShape& rear = car.tyreShapes[0];
  LoadMeshMaterials(car.wheelMesh, false, false, 0, 0xFFFFFFFFu);
  for (uint32_t a = 0; a < 2; ++a) {
    MeshBuildParams p;
    p.withChildren = true;
    if (a == 0 && !(car.definitionFlags & 0x10u) && front.rimWidth > 0.0f && front.rimRadius > 0.0f) {
      p.xScale = RoundToInt(65536.0f * rear.rimWidth / front.rimWidth);
      p.yzScale = RoundToInt(65536.0f * rear.rimRadius / front.rimRadius);
    }
    auto* mesh = new RenderMesh();
    BuildRenderMesh(car.wheelMesh, *mesh, p);
    mesh->MakeRotatedCopies(static_cast<int32_t>(std::min<uint32_t>(car.wheelMeshValue, 16u)));
    car.tyreShapes[a].wheelMesh = mesh;
    for (float side : {-1.0f, 0.0f, 1.0f}) look.wheelModels[WheelModelIndex(a, side, false)] = mesh;
  }
}

void RebuildCarGraphics(Car& car, int32_t keepHelmet) {
  CarLook& look = LookOf(car);
  if (look.plateHandle >= 0) ReleaseNumberPlate(look.plateHandle);
  look.plateHandle = -1;
  if (RunModeHasGraphics() && gD3DDevice) look.plateHandle = AcquireNumberPlate(car.plateText);
  ReleaseCarModel(look, 0);
  BuildCarModel(car, keepHelmet);
  SortCarMeshMaterials(look);
  ApplyCarMeshDents(car);
  car.BuildWheelGraphics();
  BuildCarWheelMeshes(car);
}
