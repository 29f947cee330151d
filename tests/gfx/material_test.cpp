// Materials: one record per content, found by texture name, released with
// their textures; and the vertex format a material selects.
#include "gfx/texture_device_fixture.h"

namespace {

using MaterialTest = TextureDeviceTest;

TEST_F(MaterialTest, SameContentGivesTheSameMaterial) {
  NamedTexture *a = nullptr, *env = nullptr;
  ASSERT_EQ(GfxCreateTexture("tex_a", 4, 4, TEXFMT_R5G6B5, &a, 0, 1, 0), 0);
  ASSERT_EQ(GfxCreateTexture("env", 4, 4, TEXFMT_R5G6B5, &env, 0, 1, 0), 0);
  // The registry may already hold records such as the default material, so the counts below are
  // taken relative to this size.
  const size_t before = gMaterialRegistry.size();
  Material* m = GfxCreateMaterial(a, 1, 0, 1, 0, nullptr);
  EXPECT_EQ(GfxCreateMaterial(a, 1, 0, 1, 0, nullptr), m);
  EXPECT_EQ(GfxFindMaterial(a, 1, 0, 1, 0, nullptr), m);
  // The texture was created as "tex_a"; finding its material through "TEX_A" and "Tex_A" shows
  // that the name lookup ignores case.
  EXPECT_EQ(GfxGetMaterial("TEX_A", 1, 0, 1, 0, nullptr), m);
  EXPECT_EQ(GfxFindMaterialByName("Tex_A", 1, 0, 1, 0, nullptr), m);
  EXPECT_EQ(gMaterialRegistry.size(), before + 1);
  // Each flag and each texture makes another material.
  Material* others[] = {
      GfxCreateMaterial(a, 0, 0, 1, 0, nullptr), GfxCreateMaterial(a, 1, 1, 1, 0, nullptr),
      GfxCreateMaterial(a, 1, 0, 0, 0, nullptr), GfxCreateMaterial(a, 1, 0, 1, 1, nullptr),
      GfxCreateMaterial(a, 1, 0, 1, 0, env),     GfxCreateMaterial(env, 1, 0, 1, 0, nullptr),
      GfxCreateMaterial(nullptr, 1, 0, 1, 0, nullptr),
  };
  for (Material* o : others) EXPECT_NE(o, m);
  // Eight is m plus the seven others. The textureless one has its first flag set, so it must be a
  // record of its own and not the default material, or the count would fall short.
  EXPECT_EQ(gMaterialRegistry.size(), before + 8);
  EXPECT_EQ(others[0]->unregistered, 0);
  // Not registered names find nothing; an empty name means no texture.
  EXPECT_EQ(GfxFindMaterialByName("nothing", 1, 0, 1, 0, nullptr), nullptr);
  // The flags still count when the name is empty: with the first flag set this is others[6], with
  // it clear the default material.
  EXPECT_EQ(GfxFindMaterialByName("", 1, 0, 1, 0, nullptr), others[6]);
  EXPECT_EQ(GfxFindMaterialByName("", 0, 0, 1, 0, nullptr), gDefaultMaterial);
  EXPECT_EQ(GfxGetMaterial("", 0, 0, 1, 0, nullptr), gDefaultMaterial);
}

TEST_F(MaterialTest, ReleaseAndDeletionByTexture) {
  NamedTexture* skin = nullptr;
  ASSERT_EQ(GfxCreateTexture("skin", 4, 4, TEXFMT_R5G6B5, &skin, 0, 1, 3), 0);
  Material* plain = GfxCreateMaterial(skin, 0, 0, 1, 0, nullptr);
  Material* car = GfxCreateMaterial(skin, 0, 1, 0, 0, nullptr);
  gCurrentMaterial = plain;
  // One call deletes one material and returns 1, so the two on this texture need two calls and the
  // third returns 0. The first call takes plain, and since gCurrentMaterial points at it, that
  // pointer must become null too.
  EXPECT_EQ(GfxDeleteMaterialOfTexture(skin), 1);
  EXPECT_EQ(GfxFindMaterial(skin, 0, 0, 1, 0, nullptr), nullptr);
  EXPECT_EQ(GfxFindMaterial(skin, 0, 1, 0, 0, nullptr), car);
  EXPECT_EQ(gCurrentMaterial, nullptr);
  EXPECT_EQ(GfxDeleteMaterialOfTexture(skin), 1);
  EXPECT_EQ(GfxDeleteMaterialOfTexture(skin), 0);
  // The default material has no texture, yet a null texture must not match it: the call returns 0
  // and the default stays.
  EXPECT_EQ(GfxDeleteMaterialOfTexture(nullptr), 0);
  ASSERT_NE(gDefaultMaterial, nullptr);

  // Release takes a registered record out; an unregistered one leaves the
  // registry's copy alone.
  Material* m = GfxCreateMaterial(skin, 1, 0, 1, 0, nullptr);
  // The copy has the same content as m at another address. Marked unregistered, its Release must
  // not take out the record that equals it.
  Material copy = *m;
  copy.unregistered = 1;
  copy.Release();
  EXPECT_EQ(GfxFindMaterial(skin, 1, 0, 1, 0, nullptr), m);
  m->Release();
  // Release takes the record out of the registry and marks it but does not free it, so the test
  // can still read m and must delete it itself.
  EXPECT_EQ(m->unregistered, 1);
  EXPECT_EQ(GfxFindMaterial(skin, 1, 0, 1, 0, nullptr), nullptr);
  delete m;

  // A material keeps its place after its texture goes.
  Material* orphan = GfxCreateMaterial(skin, 0, 0, 1, 0, nullptr);
  GfxReleaseTexture(skin);
  // Asking for no texture with the orphan's flags must still give the default material, not the
  // orphan. The orphan is then looked up by its pointer.
  EXPECT_EQ(GfxCreateMaterial(nullptr, 0, 0, 1, 0, nullptr), gDefaultMaterial);
  EXPECT_NE(gMaterialRegistry.find(orphan), gMaterialRegistry.end());

  // With 0 the default material goes as well and its pointer becomes null; with 1 a default is in
  // place again as the only record.
  GfxReleaseMaterials(0);
  EXPECT_TRUE(gMaterialRegistry.empty());
  EXPECT_EQ(gDefaultMaterial, nullptr);
  GfxReleaseMaterials(1);
  ASSERT_NE(gDefaultMaterial, nullptr);
  EXPECT_EQ(gMaterialRegistry.size(), 1u);
}

TEST_F(MaterialTest, FormatsOfMaterials) {
  struct Case {
    int lightMapped, preLit, noTexCoords, format;
  } cases[] = {{0, 0, 1, 1}, {0, 1, 1, 1}, {1, 0, 1, 4}, {1, 1, 1, 10}, {0, 1, 0, 10}, {1, 0, 0, 4}, {0, 0, 0, 4}};
  // In these cases format 1 needs noTexCoords without lightMapped; otherwise preLit chooses 10 and
  // its absence 4. So {0, 1, 1} gives 1, while {1, 1, 1} gives 10.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lightMapped << c.preLit << c.noTexCoords);
    EXPECT_EQ(GfxFormatForMaterialFlags(c.lightMapped, c.preLit, c.noTexCoords), c.format);
    Material* m = GfxCreateMaterial(nullptr, 0, c.lightMapped, c.preLit, c.noTexCoords, nullptr);
    EXPECT_EQ(GfxFormatForMaterial(m), c.format);
  }
  // The default material has the flags 0, 0, 1, 0, which is the case {0, 1, 0} above.
  EXPECT_EQ(GfxFormatForMaterial(gDefaultMaterial), 10);
}

}  // namespace
