// A car's render data on the headless device: the levels with their solid
// and transparent models, the plate row of the plate handle, a rebuild after
// a graphics release, the skin the body wears, the colour set in the colour
// codes, and dents on the drawn meshes undone by an empty dent list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/qmeobject.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/gametextures.h"
#include "gfx/model.h"
#include "gfx/primitives.h"
#include "gfx/view.h"
#include "platform/window.h"
#include "scene/carlook.h"
#include "support/displaycar.h"
#include "support/gfx/gl_screen.h"
#include "vehicle/car.h"

namespace {

class CarRenderTest : public testsupport::DefaultSettingsScreenTest<64, 48> {
 protected:
  void SetUp() override {
    GlScreenTest::SetUp();
    InitTrigTables();
    InitFixedConstants();
    InitOctagonTables();
    ConstructMainView();
    LoadCommonTextures();
  }
  static testsupport::DisplayCarOptions Plain() {
    testsupport::DisplayCarOptions o;
    o.driver = false;
    o.wheels = false;
    return o;
  }
};

bool HasMaterial(const Model& model, const Material* m) {
  for (const ModelPart& p : model.parts)
    if (p.material == m) return true;
  return false;
}

TEST_F(CarRenderTest, LevelsFillASolidAndATransparentModelAndThePlateTakesItsRow) {
  // Plates 0..5 held elsewhere: the car's plate gets handle 6, the third row.
  std::vector<int32_t> held;
  for (int i = 0; i < 32; ++i) {
    char text[8] = {};
    std::snprintf(text, sizeof text, "HELD%d", i);
    const int32_t h = AcquireNumberPlate(text);
    if (h == 6) {
      ReleaseNumberPlate(h);
      break;
    }
    held.push_back(h);
  }
  testsupport::DisplayCarOptions o = Plain();
  o.plate = "ROW 16  ";
  auto dc = testsupport::MakeDisplayCar(o);
  Car& car = dc->car;
  EXPECT_EQ(LookOf(car).plateHandle, 6);
  bool plateSeen = false;
  for (const QmeSurface& s : dc->body.surfaces) {
    if (strcasecmp(dc->body.materials[s.material].name, "s_plate") != 0) continue;
    plateSeen = true;
    EXPECT_EQ(s.vOffset, 16);  // 48 - 16 x (6 mod 4)
    EXPECT_EQ(s.vScale, 16);
    EXPECT_EQ(s.uOffset, 0);
    EXPECT_EQ(s.uScale, 64);
  }
  EXPECT_TRUE(plateSeen);

  ASSERT_EQ(LookOf(car).levelCount, dc->body.lodCount);
  ASSERT_NE(LookOf(car).solidModel, nullptr);
  EXPECT_EQ(LookOf(car).bodyModel, LookOf(car).solidModel);
  ASSERT_NE(LookOf(car).alphaModel, nullptr);  // the kit body's glass
  EXPECT_EQ(LookOf(car).solidModel->groupCount, LookOf(car).levelCount);
  EXPECT_EQ(LookOf(car).alphaModel->groupCount, LookOf(car).levelCount);
  uint32_t alphaLevels = 0;
  for (int32_t l = 0; l < LookOf(car).levelCount; ++l) {
    EXPECT_EQ(LookOf(car).levelMeshes[l], LookOf(car).renderLevels[l].get());
    const RenderMesh& mesh = *LookOf(car).shaderLevels[l];
    for (int32_t p = 0; p < mesh.partCount; ++p) {
      const MeshPart& part = mesh.parts[static_cast<size_t>(p)];
      const bool alpha = (part.flags & kPartAlpha) != 0;
      if (alpha && part.triangleCount > 0) alphaLevels |= 1u << l;
      // Each part's material is in the model of its pass.
      const CarLook& look = LookOf(car);
      EXPECT_TRUE(HasMaterial(alpha ? *look.alphaModel : *look.solidModel, part.material)) << l << " " << p;
    }
  }
  EXPECT_NE(alphaLevels, 0u);
  EXPECT_EQ(LookOf(car).transparentGroups & alphaLevels, alphaLevels);
  // A rebuild makes new models and keeps the one plate.
  RebuildCarGraphics(car, 0);
  EXPECT_NE(LookOf(car).solidModel, nullptr);
  EXPECT_EQ(LookOf(car).plateHandle, 6);
  dc.reset();
  for (int32_t h : held) ReleaseNumberPlate(h);
}

// A graphics release frees every model: the car's own release afterwards
// (a rebuild, its end) leaves alone what is gone.
TEST_F(CarRenderTest, AfterAGraphicsReleaseTheCarRebuildsAndEndsCleanly) {
  auto dc = testsupport::MakeDisplayCar(Plain());
  ASSERT_NE(LookOf(dc->car).solidModel, nullptr);
  GfxReleaseResources(1);
  LoadCommonTextures();
  RebuildCarGraphics(dc->car, 0);
  EXPECT_NE(LookOf(dc->car).solidModel, nullptr);
  EXPECT_EQ(LookOf(dc->car).bodyModel, LookOf(dc->car).solidModel);
  GfxReleaseResources(1);
  dc.reset();
  LoadCommonTextures();
}

TEST_F(CarRenderTest, TheBodyWearsTheSetsSkinWhenLoadedOrFoundElseTheDefault) {
  Car car;
  std::snprintf(car.code, sizeof car.code, "XRT");
  car.colourSets.resize(2);
  std::snprintf(car.colourSets[0].name, sizeof car.colourSets[0].name, "NOFILE");
  car.colours = &car.colourSets[1];
  struct Case {
    const char* skin;
    bool loaded;
    const char* expected;
  } cases[] = {
      {"MINE", true, "XRT_MINE"},       // a loaded texture of the name
      {"ABSENT", false, "XRT_DEFAULT"},  // no texture, no file, nor one for the built-in set
      {"..\\x", false, "XRT_DEFAULT"},   // never a path
      {"", false, "XRT_DEFAULT"},
  };
  for (const Case& c : cases) {
    std::snprintf(car.colourSets[1].name, sizeof car.colourSets[1].name, "%s", c.skin);
    if (c.loaded) {
      char name[kSkinFileNameSize];
      FormatSkinName(name, "XRT", c.skin);
      testsupport::DisplayTexture(name, 0xFF808080u);
    }
    EXPECT_STREQ(ChooseCarSkinTextureName(car), c.expected) << c.skin;
    EXPECT_STREQ(LookOf(car).skinTextureName, c.expected) << c.skin;
  }
}

TEST(CarColourCodes, MainColoursComeFromTheSetAndTheirDerivedEntriesFollow) {
  QmeObject model;
  ColourCodeTable& t = model.colourCodes;
  t.rows = 1;
  const char* const codes[] = {"M1", "M3", "D3", "E3", "C3", "M5", "C5"};
  t.width = static_cast<uint16_t>(std::size(codes));
  t.entries.resize(t.width);
  for (size_t i = 0; i < t.entries.size(); ++i) {
    t.entries[i].code[0] = codes[i][0];
    t.entries[i].code[1] = codes[i][1];
    t.entries[i].red = t.entries[i].green = t.entries[i].blue = 7;
  }
  t.entries[5].red = 50, t.entries[5].green = 60, t.entries[5].blue = 70;  // M5 from the file
  Car car;
  CarColours set;
  const uint8_t body[4][3] = {{10, 20, 30}, {11, 21, 31}, {100, 150, 160}, {13, 23, 33}};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 3; ++k) set.body[c][k] = body[c][k];
  car.colours = &set;
  ApplyCarColourCodes(car, model);
  const auto rgb = [&](int i) {
    const ColourCodeEntry& e = t.entries[static_cast<size_t>(i)];
    return std::vector<int>{e.red, e.green, e.blue};
  };
  EXPECT_EQ(rgb(0), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(rgb(1), (std::vector<int>{100, 150, 160}));
  EXPECT_EQ(rgb(2), (std::vector<int>{60, 90, 96}));  // x 3/5
  EXPECT_EQ(rgb(3), (std::vector<int>{40, 60, 64}));  // x 2/5
  EXPECT_EQ(rgb(4), (std::vector<int>{100, 150, 160}));
  EXPECT_EQ(rgb(5), (std::vector<int>{50, 60, 70}));  // digit 5: not from the set
  EXPECT_EQ(rgb(6), (std::vector<int>{50, 60, 70}));
}

TEST_F(CarRenderTest, DentsPushTheDrawnMeshesAndAnEmptyListRestoresThem) {
  auto dc = testsupport::MakeDisplayCar(Plain());
  Car& car = dc->car;
  ASSERT_GT(LookOf(car).levelCount, 0);
  // A dent at the nose pushing backwards, half a wheelbase deep.
  car.wheelbase = 2.0f;
  const float h = 1.0f, depth = 0.333f * h;
  const Vec3 p = {0.0f, 1.8f, 0.3f};
  car.savedContacts = {p};
  car.dents[0].contact = 0;
  car.dents[0].strength = 255;
  car.dents[0].direction = static_cast<uint16_t>((-15 & 31) << 6);  // (0, -1, 0)
  car.dentCount = 1;
  Model* undentedModel = LookOf(car).solidModel;
  ApplyCarMeshDents(car);
  EXPECT_NE(LookOf(car).solidModel, undentedModel);  // filled again from the dented meshes
  const RenderMesh& mesh = *LookOf(car).renderLevels[0];
  const CarMeshCopy& copy = LookOf(car).meshCopies[0][0];
  ASSERT_EQ(copy.positions.size(), mesh.vertices.size());
  int moved = 0, behind = 0, beyond = 0;
  std::vector<size_t> dented;
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    const FixedVec3& o = copy.positions[i];
    const FixedVec3& n = mesh.vertices[i].position;
    const float x = o.x / 65536.0f - p.x, y = o.y / 65536.0f - p.y, z = o.z / 65536.0f - p.z;
    const float u = -y, q = x * x + y * y + z * z;
    float expected = 0.0f;
    if (u < depth && q < h * h) {
      const float f = u >= 0.0f ? 1.0f - u / depth : 1.0f;
      const float w = static_cast<float>(((o.x + o.y + o.z) & 127) * 256 + 32768) / 65536.0f;
      expected = (1.0f - q / (h * h)) * f * h * w;
      ++moved;
      dented.push_back(i);
      if (u < 0.0f) ++behind;
    } else if (q < h * h) {
      ++beyond;
    }
    EXPECT_EQ(n.x, o.x) << i;
    EXPECT_EQ(n.z, o.z) << i;
    EXPECT_NEAR((o.y - n.y) / 65536.0f, expected, 3.0f / 65536.0f) << i;
  }
  EXPECT_GT(moved, 0);
  EXPECT_GT(behind, 0);  // pushed with the full along-factor
  EXPECT_GT(beyond, 0);  // past the depth limit: left alone
  // The dented normals are unit length again.
  for (size_t i : dented) {
    const FixedVec3& v = mesh.vertices[i].normal;
    const double len = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z) / 65536.0;
    EXPECT_NEAR(len, 1.0, 0.01) << i;
  }
  // Repaired: the undamaged meshes exactly.
  car.dentCount = 0;
  ApplyCarMeshDents(car);
  for (int32_t set = 0; set < 2; ++set)
    for (int32_t l = 0; l < LookOf(car).levelCount; ++l) {
      const RenderMesh& m = set == 0 ? *LookOf(car).renderLevels[l] : *LookOf(car).shaderLevels[l];
      const CarMeshCopy& c = LookOf(car).meshCopies[set][static_cast<size_t>(l)];
      for (size_t i = 0; i < m.vertices.size(); ++i) {
        EXPECT_EQ(m.vertices[i].position.y, c.positions[i].y);
        EXPECT_EQ(m.vertices[i].normal.x, c.normals[i].x);
      }
      for (size_t i = 0; i < m.triangles.size(); ++i) EXPECT_EQ(m.triangles[i].normal.z, c.faceNormals[i].z);
    }
}

}  // namespace
