// The helmet: read from its file, built into render meshes and the model
// "Helmet%d" with a group a level, made again with a new name, and absent
// without the file; the car's skin shown in its material for one drawing.
#include "gfx/helmet.h"

#include <cstring>

#include "gfx/device.h"
#include "gfx/gametextures.h"
#include "gfx/material.h"
#include "gfx/model.h"
#include "gfx/skins.h"
#include "gfx/texture.h"
#include "gfx_device_fixture.h"
#include "kit/meshes.h"

namespace {

class HelmetTest : public GfxDeviceTest {
 protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    LoadCommonTextures();
  }
  void TearDown() override {
    FreeHelmetMesh();
    GfxDeviceTest::TearDown();
  }
};

TEST_F(HelmetTest, FileBuildsMeshesAndAModelThatARebuildRenames) {
  testsupport::TempDir dir;
  ASSERT_TRUE(SaveQmeObjectFile(kit::MakeHelmetModel(), dir / "helmet.qme"));
  ASSERT_TRUE(LoadHelmetMesh((dir / "helmet.qme").c_str()));
  EXPECT_TRUE(gHelmetMeshLoaded);
  ASSERT_EQ(gHelmet.levelCount, 3);
  for (int l = 0; l < 3; ++l) EXPECT_GT(gHelmet.levels[l]->TriangleCount(), 0) << l;
  // Finer levels have more triangles.
  EXPECT_GT(gHelmet.levels[0]->TriangleCount(), gHelmet.levels[2]->TriangleCount());
  ASSERT_NE(gHelmet.model, nullptr);
  const std::string first = gHelmet.model->name;
  EXPECT_EQ(first.rfind("Helmet", 0), 0u);
  EXPECT_EQ(gHelmet.model->groupCount, 3);
  // The default look: the default helmet skin and grey paint.
  EXPECT_STREQ(gHelmet.tree.materials[0].name, "HEL_DEFAULT");
  const ColourCodeEntry* m1 = gHelmet.tree.colourCodes.At(0, 0);
  ASSERT_NE(m1, nullptr);
  EXPECT_EQ(m1->red, 180);
  RebuildHelmetMeshes();
  ASSERT_NE(gHelmet.model, nullptr);
  EXPECT_NE(first, gHelmet.model->name);
  EXPECT_EQ(gHelmet.levelCount, 3);
}

// Releasing the device's resources frees every model: the helmet forgets
// its own, and freeing the helmet after it frees nothing twice.
TEST_F(HelmetTest, DeviceReleaseForgetsTheModel) {
  testsupport::TempDir dir;
  ASSERT_TRUE(SaveQmeObjectFile(kit::MakeHelmetModel(), dir / "helmet.qme"));
  ASSERT_TRUE(LoadHelmetMesh((dir / "helmet.qme").c_str()));
  ASSERT_NE(gHelmet.model, nullptr);
  GfxReleaseResources(1);
  EXPECT_EQ(gHelmet.model, nullptr);
  EXPECT_TRUE(gHelmetMeshLoaded);  // the tree stays for the rebuild
  FreeHelmetMesh();
  GfxBeginScene();
}

TEST_F(HelmetTest, MissingFileLeavesNoHelmet) {
  testsupport::TempDir dir;
  EXPECT_FALSE(LoadHelmetMesh((dir / "none.qme").c_str()));
  EXPECT_FALSE(gHelmetMeshLoaded);
  EXPECT_EQ(gHelmet.model, nullptr);
  EXPECT_EQ(gHelmet.levelCount, 0);
  RebuildHelmetMeshes();  // nothing to build
  EXPECT_EQ(gHelmet.model, nullptr);
}

TEST_F(HelmetTest, SkinSwapLastsForItsScope) {
  Material helmet, skin;
  NamedTexture* a = GfxFindTexture("PLAIN~W");
  NamedTexture* b = GfxFindTexture("PLAIN~B");
  ASSERT_TRUE(a && b && a != b);
  helmet.texture = a;
  skin.texture = b;
  {
    HelmetSkinSwap swap(&helmet, &skin);
    EXPECT_EQ(helmet.texture, b);
  }
  EXPECT_EQ(helmet.texture, a);
  {
    HelmetSkinSwap none(&helmet, nullptr);  // a car without a helmet skin
    EXPECT_EQ(helmet.texture, a);
  }
}

}  // namespace
