// The scene core on the headless device: the default light set, the draw
// calls of model queues and shadow passes, the shadow atlas and its record
// textures, and golden pictures of a lit, shadowed, light-mapped scene with
// particles and skid marks.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/fixedmath.h"
#include "gfx/effects.h"
#include "gfx/lights.h"
#include "gfx/model.h"
#include "gfx/shadows.h"
#include "gfx/texture.h"
#include "gfx/view.h"
#include "gfx_device_fixture.h"

namespace {

const float kUp[3] = {0, 0, 1};

Material* LitMaterial() { return GfxCreateMaterial(nullptr, 0, 0, 0, 0, nullptr); }

// A quad of two triangles in the plane z at x offset, one per group;
// the groups listed in `empty` get no triangles.
Model* QuadModel(const char* name, int groups, const std::vector<int>& empty, float z = 5.0f) {
  // Each group spans from its own left edge to x = 10, so the quads overlap and all of them cover
  // the middle of the view. Group g starts at x = -10 + 0.1g: group 11 at -8.9, group 32 at -6.8.
  Model* m = GfxGetModel(name);
  m->SetPartCount(1);
  m->SetPartMaterial(0, LitMaterial(), kModelFormatFromMaterial);
  for (int g = 0; g < groups; ++g) {
    // Begin and end run even for a skipped group. The g-th fill is group g, so leaving out the
    // pair would shift the numbers of all later groups.
    m->BeginFill();
    bool skip = false;
    for (int e : empty) skip = skip || e == g;
    if (!skip) {
      const float x = -10.0f + static_cast<float>(g) * 0.1f;
      const float p[4][3] = {{x, -10, z}, {10, -10, z}, {x, 10, z}, {10, 10, z}};
      int32_t i[4];
      for (int k = 0; k < 4; ++k) i[k] = m->AddVertex(0, p[k], kUp, 0, 0, 0xFFFFFFFFu, 0);
      m->parts[0].AddTriangle(static_cast<uint16_t>(i[0]), static_cast<uint16_t>(i[1]), static_cast<uint16_t>(i[2]));
      m->parts[0].AddTriangle(static_cast<uint16_t>(i[2]), static_cast<uint16_t>(i[1]), static_cast<uint16_t>(i[3]));
    }
    m->EndFill();
  }
  // Comes after the last group, once every vertex and triangle of the model has been added.
  m->CreateBuffers();
  return m;
}

// A box from (x0, y0, 0) to (x1, y1, h) with face normals.
Model* BoxModel(const char* name, Material* material, float x0, float y0, float x1, float y1, float h) {
  Model* m = GfxGetModel(name);
  m->SetPartCount(1);
  m->SetPartMaterial(0, material, kModelFormatFromMaterial);
  m->BeginFill();
  // Takes the corners so that a and d are opposite; the two triangles share the edge b to c. Each
  // face adds four vertices of its own, because neighbouring faces need different normals at the
  // same corner. Five faces give 20 vertices and 10 triangles.
  auto face = [&](const float a[3], const float b[3], const float c[3], const float d[3], const float n[3],
                  uint32_t colour) {
    const int32_t i0 = m->AddVertex(0, a, n, 0, 0, colour, 0), i1 = m->AddVertex(0, b, n, 1, 0, colour, 0);
    const int32_t i2 = m->AddVertex(0, c, n, 0, 1, colour, 0), i3 = m->AddVertex(0, d, n, 1, 1, colour, 0);
    m->parts[0].AddTriangle(static_cast<uint16_t>(i0), static_cast<uint16_t>(i1), static_cast<uint16_t>(i2));
    m->parts[0].AddTriangle(static_cast<uint16_t>(i2), static_cast<uint16_t>(i1), static_cast<uint16_t>(i3));
  };
  // Bit 0 of the index picks x1 over x0, bit 1 picks y1 over y0 and bit 2 picks h over 0. So p[5]
  // is (x1, y0, h). The faces below rely on this order, and there is none for the underside, p[0]
  // to p[3].
  const float p[8][3] = {{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0},
                         {x0, y0, h}, {x1, y0, h}, {x0, y1, h}, {x1, y1, h}};
  const float nz[3] = {0, 0, 1}, ny[3] = {0, -1, 0}, nY[3] = {0, 1, 0}, nx[3] = {-1, 0, 0}, nX[3] = {1, 0, 0};
  const uint32_t c = 0xFFD04030u;
  face(p[4], p[5], p[6], p[7], nz, c);
  face(p[0], p[1], p[4], p[5], ny, c);
  face(p[2], p[3], p[6], p[7], nY, c);
  face(p[0], p[2], p[4], p[6], nx, c);
  face(p[1], p[3], p[5], p[7], nX, c);
  m->EndFill();
  m->CreateBuffers();
  return m;
}

// Writes white pixels whose alpha is either full everywhere or a disc fading linearly to zero at
// half the texture's width. With size 16, pixel (7, 7) lies 0.044 from the centre and gets 0.912 x
// 255 = 232, while the corner at 0.663 is clamped to 0. It returns void because the ASSERT macros
// need that.
void FillTexture(const char* name, int size, bool disc) {
  // A texture already under this name is kept with its own dimensions, so size must fit it: the
  // loop writes size by size pixels from the top left.
  NamedTexture* t = GfxFindTexture(name);
  if (!t) {
    ASSERT_EQ(GfxCreateTexture(name, size, size, TEXFMT_A8R8G8B8, &t, 0, 1, 0), 0);
  }
  plat::LockedRect lr;
  ASSERT_EQ(t->texture->LockRect(0, &lr, nullptr, 0), plat::kOk);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) - 0.5f;
      const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) - 0.5f;
      const float a = disc ? std::max(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy)) : 1.0f;
      // Rows are stepped by the pitch in bytes, which may be larger than size x 4.
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch);
      row[x] = static_cast<uint32_t>(a * 255.0f) << 24 | 0x00FFFFFFu;
    }
  t->texture->UnlockRect(0);
}

// Gives each test a headless device with a known view, light set and shadow records. The records,
// lights and view are globals that outlive a test, so they are set again here instead of being
// trusted to hold their defaults.
class SceneDeviceTest : public GfxDeviceTest {
 protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    InitTrigTables();
    InitFixedConstants();
    gUseMultiTexture = 1;
    GfxSetViewMatrix(nullptr);
    GfxSetProjection(2.0f, 0.5f, 100.0f);
    CreateDefaultLightSet();
    // Overwrites every record, so casters and projector textures left by an earlier test cannot
    // reach this one.
    for (ShadowTexture& r : gShadowTextures) r = ShadowTexture();
    ResetShadowTextures();
  }
  void TearDown() override {
    // Models go first, while the device that the base class takes down still exists.
    GfxReleaseModels();
    GfxDeviceTest::TearDown();
  }
  // A running total for the device. Tests take it before and after a call and compare the
  // difference.
  static uint64_t Draws() { return gD3DDevice->stats().draws; }
};

TEST_F(SceneDeviceTest, TheDefaultLightSetOnAnUpwardNormal) {
  // The quad at z = 5 is wider than the view there, so the centre pixel shows only the lit
  // surface. The expected red is (0.7071 + 0.2) x 255 = 231, green 0.7071 x 255 = 180 and blue
  // 0.8071 x 255 = 206.
  Model* m = QuadModel("lit", 1, {});
  m->QueueGroup(0, 0);
  m->DrawQueue(nullptr, nullptr);
  // sun x max(N . sun, 0) + sky: 0.7071 x (1, 1, 1) + (0.2, 0, 0.1).
  ExpectNear(At(Frame(), kW / 2, kH / 2), {231, 180, 206}, "lit by sun and sky");
}

TEST_F(SceneDeviceTest, QueuedGroupsDrawAsRuns) {
  Model* m = QuadModel("runs", 12, {7});
  // Queues the groups, draws once and returns the number of draw calls. The counts below hold only
  // if DrawQueue also empties the queue; otherwise groups of one call would be drawn again in the
  // next.
  auto drawsFor = [&](std::initializer_list<int> groups) {
    const uint64_t before = Draws();
    for (int g : groups) m->QueueGroup(g, 0);
    m->DrawQueue(nullptr, nullptr);
    return Draws() - before;
  };
  // Groups 3 to 5 are neighbours and merge into one draw; 9 stands alone and needs a second.
  EXPECT_EQ(drawsFor({3, 4, 5, 9}), 2u);
  EXPECT_EQ(drawsFor({7}), 0u);
  // Numbers just outside 0 to 11 are ignored, not drawn and not wrapped round.
  EXPECT_EQ(drawsFor({-1, 12}), 0u);
  EXPECT_EQ(drawsFor({6, 7, 8}), 2u);  // the empty group splits the run
  EXPECT_EQ(drawsFor({0, 1, 2, 3, 4, 5, 6}), 1u);
  // After drawing, plainFirst reads the group count, one past the last group 11.
  EXPECT_EQ(m->plainFirst, 12);
  // 33 groups need more than one word of bits, and the run 0 to 32 must still come out as a single
  // draw, unbroken where one word ends and the next begins.
  Model* wide = QuadModel("wide", 33, {});
  EXPECT_EQ(wide->bitWords, 3);
  const uint64_t before = Draws();
  for (int g = 0; g < 33; ++g) wide->QueueGroup(g, 0);
  wide->DrawQueue(nullptr, nullptr);
  EXPECT_EQ(Draws() - before, 1u);
}

TEST_F(SceneDeviceTest, AShadowAboveTheBaseCountGoesToAnExtraMultiplyingPass) {
  NamedTexture* white = nullptr;
  ASSERT_EQ(GfxCreateTexture("shadow white", 8, 8, TEXFMT_A8R8G8B8, &white, 0, 1, 0), 0);
  // Projector records hand out the given texture itself, so no caster is needed and
  // GetShadowTexture(5) returns the same pointer.
  for (int i = 0; i < 6; ++i) {
    gShadowTextures[i].isProjector = 1;
    gShadowTextures[i].projectorTexture = white;
  }
  RenderShadowTextures(6, 0, 32);
  ASSERT_EQ(GetShadowTexture(5), white);
  EXPECT_EQ(GetShadowTexture(6), nullptr);
  Model* m = QuadModel("shadowed", 1, {});
  uint64_t before = Draws();
  // The second argument is a mask in which bit k asks for shadow k. The 1 passed to
  // DrawShadowedQueue is the number of shadows the base pass takes, so bit 0 fits and bit 5 below
  // does not.
  m->QueueGroup(0, 1u);
  m->DrawShadowedQueue(1, nullptr, nullptr);
  EXPECT_EQ(Draws() - before, 1u);  // shadow 0 in the base pass
  before = Draws();
  m->QueueGroup(0, 1u | 1u << 5);
  m->DrawShadowedQueue(1, nullptr, nullptr);
  EXPECT_EQ(Draws() - before, 2u);  // and bit 5 in one multiplying pass
  // The pass state must be back at zero, or the next queue would start with leftover shadow bits.
  EXPECT_EQ(m->parts[0].passState[0], 0u);
  // The records still point at this texture; the next SetUp replaces them before they are used
  // again.
  GfxReleaseTexture(white);
}

TEST_F(SceneDeviceTest, APartThatWouldPassTheVertexLimitRefusesTheGroup) {
  Model* m = GfxGetModel("big");
  m->SetPartCount(1);
  m->SetPartMaterial(0, LitMaterial(), kModelFormatFromMaterial);
  const float p[3] = {0, 0, 5};
  // Two groups of 40000 make 80000 vertices, more than a 16-bit index can address. The first is
  // kept and the second refused whole.
  for (int g = 0; g < 2; ++g) {
    m->BeginFill();
    for (int i = 0; i < 40000; ++i) m->AddVertex(0, p, kUp, 0, 0, 0, 0);
    m->parts[0].AddTriangle(0, 1, 2);
    m->EndFill();
  }
  // One more vertex on top of 40000 would fit, so this group is refused for its index 7 alone.
  m->BeginFill();
  m->AddVertex(0, p, kUp, 0, 0, 0, 0);
  m->parts[0].AddTriangle(0, 1, 7);  // indices past the group's vertices
  m->EndFill();
  m->CreateBuffers();
  EXPECT_FALSE(m->parts[0].IsEmpty(0));
  EXPECT_TRUE(m->parts[0].IsEmpty(1));
  EXPECT_TRUE(m->parts[0].IsEmpty(2));
  EXPECT_EQ(m->parts[0].vertexCount, 40000);
}

TEST_F(SceneDeviceTest, BoundsHoldEveryVertexAdded) {
  Model* m = GfxGetModel("bounds");
  m->SetPartCount(1);
  const float a[3] = {0, 0, 0}, b[3] = {1, -2, 3};
  // No triangle is added: the bounds grow with the vertices themselves.
  m->BeginFill();
  m->AddVertex(0, a, kUp, 0, 0, 0, 0);
  m->AddVertex(0, b, kUp, 0, 0, 0, 0);
  // The model has one part, so part 5 does not exist and the vertex is turned down with -1.
  EXPECT_EQ(m->AddVertex(5, b, kUp, 0, 0, 0, 0), -1);
  m->EndFill();
  EXPECT_EQ(m->boundsMin[0], 0.0f);
  EXPECT_EQ(m->boundsMin[1], -2.0f);
  EXPECT_EQ(m->boundsMax[2], 3.0f);
}

// Five dynamic shadows, each of its own colour: every record's texture
// shows its own caster, so cell k of the atlas went to record k.
TEST_F(SceneDeviceTest, DynamicShadowsGoThroughTheAtlasIntoTheirOwnTextures) {
  const uint8_t colours[5][3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 0}, {0, 200, 200}};
  for (int k = 0; k < 5; ++k) {
    Model* box = BoxModel(("caster" + std::to_string(k)).c_str(), LitMaterial(), -0.5f, -0.5f, 0.5f, 0.5f, 1.0f);
    box->transform = Mat4::Identity();
    box->transform.m[3][0] = static_cast<float>(k) * 3.0f;
    ShadowTexture& r = gShadowTextures[k];
    // The light moves along with its caster, 1 m to the side on both axes and 10 m up. Every
    // record therefore sees the same arrangement, and only the colour tells them apart.
    r.lightPosition[0] = static_cast<float>(k) * 3.0f + 1.0f, r.lightPosition[1] = 1.0f, r.lightPosition[2] = 10.0f;
    r.enabled = 1;
    r.casterCount = 1;
    r.casters[0] = {box, 0};
    std::memcpy(r.colour, colours[k], 3);
  }
  // The same records are rendered without and then with supersampling, and both must give the same
  // colours.
  for (int ss = 0; ss < 2; ++ss) {
    RenderShadowTextures(5, ss, 32);
    NamedTexture* atlas = GfxFindTexture("4~!SHTX32");
    ASSERT_NE(atlas, nullptr);
    for (int k = 0; k < 5; ++k) {
      NamedTexture* t = GetShadowTexture(k);
      ASSERT_NE(t, nullptr);
      // Each record owns a texture whose name starts with its letter, A for record 0 to E for
      // record 4.
      EXPECT_EQ(t->name[0], 'A' + k);
      EXPECT_EQ(t->width, 32);
      plat::DeviceSurface* s = nullptr;
      ASSERT_EQ(t->texture->GetSurfaceLevel(0, &s), plat::kOk);
      std::vector<uint8_t> px;
      ASSERT_EQ(s->ReadPixelsRgba(&px), plat::kOk);
      s->Release();
      // Byte offset of pixel (16, 16) in a tightly packed 32 x 32 RGBA image: (16 x 32 + 16) x 4 =
      // 2112. That is the middle, where the caster's shadow lies.
      const uint8_t* c = &px[(16 * 32 + 16) * 4];
      EXPECT_NEAR(c[0], colours[k][0], 3) << "record " << k << " supersample " << ss;
      EXPECT_NEAR(c[1], colours[k][1], 3) << "record " << k;
      EXPECT_NEAR(c[2], colours[k][2], 3) << "record " << k;
      const uint8_t* corner = &px[0];
      EXPECT_EQ(corner[0], 255);  // outside the caster: white
    }
  }
  RenderShadowTextures(1, 0, 32);
  NamedTexture* one = GfxFindTexture("1~!SHTX32");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->width, 128);
  RenderShadowTextures(1, 1, 32);
  // Looked up again by name, because the atlas under this name has changed from 128 to 64 wide and
  // the earlier pointer may be stale.
  EXPECT_EQ(GfxFindTexture("1~!SHTX32")->width, 64);
}

// ---------------------------------------------------------------------------
// Golden pictures

class SceneGoldenTest : public SceneDeviceTest {
 protected:
  void SetUp() override {
    SceneDeviceTest::SetUp();
    // Defaults are loaded first so that the settings below have the last word. The view is then
    // constructed, given its position and direction, and only after that turned into matrices by
    // UpdateViewMatrix.
    SetConfigDefaults();
    gDisplayWidth = kW, gDisplayHeight = kH;
    gFovFactor = 1.5f;
    gOrthoSize = 0;
    gViewportMode = 0;
    ConstructMainView();
    gMainView.position = {0, -8 * 65536, 6 * 65536};
    // In 16.16 fixed point this is (0, -0.8, 0.6), the unit vector from the origin to the camera
    // at (0, -8, 6). The camera thus looks at the origin from 10 m away.
    gMainView.backDir = {0, -52429, 39322};  // toward (0, -8, 6)
    UpdateViewMatrix();
    // A strip of 16 x 64 with bands along the track; tiles of 64.
    std::vector<uint8_t> strip(16 * 64 * 3);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 16; ++x) {
        uint8_t* p = &strip[static_cast<size_t>((y * 16 + x) * 3)];
        // Red climbs from 120 to 240 over 16 rows and starts again, green runs from 160 to 220
        // across the strip; neither overflows a byte.
        p[0] = static_cast<uint8_t>(120 + (y % 16) * 8), p[1] = static_cast<uint8_t>(160 + x * 4), p[2] = 140;
      }
    ASSERT_TRUE(lightMap_.Build(0, 16, 64, strip.data(), strip.size(), 64, 8));
    // Only a pointer is stored, so lightMap_ must stay alive and built for as long as lights_ is
    // drawn with.
    lights_.lightMap = &lightMap_;
    lights_.u = 0.5f, lights_.v = 0.3f;
    // 12 / 64 = 0.1875, so 64 steps of it make 12 m, the side of the ground quad.
    lights_.metresAcross = lights_.metresAlong = 12.0f / 64.0f;
    ground_ = GfxGetModel("ground");
    ground_->SetPartCount(1);
    ground_->SetPartMaterial(0, GfxCreateMaterial(nullptr, 0, 1, 0, 0, nullptr), kModelFormatFromMaterial);
    ground_->BeginFill();
    const float g[4][3] = {{-6, -6, 0}, {6, -6, 0}, {-6, 6, 0}, {6, 6, 0}};
    int32_t i[4];
    for (int k = 0; k < 4; ++k) i[k] = ground_->AddVertex(0, g[k], kUp, 0, 0, 0xFFFFFFFFu, 0);
    ground_->parts[0].AddTriangle(static_cast<uint16_t>(i[0]), static_cast<uint16_t>(i[1]), static_cast<uint16_t>(i[2]));
    ground_->parts[0].AddTriangle(static_cast<uint16_t>(i[2]), static_cast<uint16_t>(i[1]), static_cast<uint16_t>(i[3]));
    ground_->EndFill();
    ground_->CreateBuffers();
    box_ = BoxModel("box", LitMaterial(), -0.75f, -0.75f, 0.75f, 0.75f, 1.5f);
    // The shadow pass is handed no matrix and places the caster by this transform. It has to agree
    // with the identity that DrawScene passes for the visible box, or the shadow would part from
    // it.
    box_->transform = Mat4::Identity();
    ShadowTexture& r = gShadowTextures[0];
    // The light stands at negative x and positive y, so the shadow falls towards positive x and
    // the camera, onto the ground at z = 0.
    r.lightPosition[0] = -4.0f, r.lightPosition[1] = 3.0f, r.lightPosition[2] = 9.0f;
    r.height = 0.0f;
    r.enabled = 1;
    r.casterCount = 1;
    r.casters[0] = {box_, 0};
    r.colour[0] = 70, r.colour[1] = 70, r.colour[2] = 100;
  }
  void TearDown() override {
    // The light map's textures are released before the base class takes the device down.
    lightMap_.Release();
    SceneDeviceTest::TearDown();
  }
  void DrawScene(int supersample) {
    // The shadow texture must be ready before the ground samples it, and the frame is cleared only
    // after that pass. The ground asks for shadow 0 with mask 1; the box is queued with mask 0 and
    // so receives no shadow from itself.
    RenderShadowTextures(1, supersample, 32);
    GfxClear(0xFF303840u, 3);
    const Mat4 identity = Mat4::Identity();
    ground_->QueueGroup(0, 1u);
    ground_->DrawShadowedQueue(2, &identity, &lights_);
    box_->QueueGroup(0, 0);
    box_->DrawQueue(&identity, nullptr);
  }
  static std::string Golden(const char* name) { return testsupport::GoldenFile(__FILE__, name); }
  static std::string Got(const char* name) { return std::string("/tmp/vtl_got_") + name; }

  LightMapSet lightMap_;
  ShaderLightSet lights_;
  Model* ground_ = nullptr;
  Model* box_ = nullptr;
};

TEST_F(SceneGoldenTest, ABoxAndItsShadowOnALightMappedGround) {
  DrawScene(0);
  testsupport::ExpectMatchesGolden(testsupport::RgbaToRgb(Frame()), kW, kH, Golden("scene_shadow.ppm"),
                                   Got("scene_shadow.ppm"));
  DrawScene(1);
  testsupport::ExpectMatchesGolden(testsupport::RgbaToRgb(Frame()), kW, kH, Golden("scene_shadow_ss.ppm"),
                                   Got("scene_shadow_ss.ppm"));
}

TEST_F(SceneGoldenTest, ParticlesAndSkidMarksAcrossTheRingsWrap) {
  FillTexture("DUSTALPHA", 16, true);
  FillTexture("RACELINEALPHA", 16, false);
  DrawScene(0);
  ClearSkidMarks();
  // Old marks elsewhere on the path fill the ring; the visible mark is laid
  // across the wrap from index 8180 on.
  for (int i = 0; i < 8180; ++i) AddSkidMark({0, 0, 0}, {65536, 0, 0}, 1.0f, -1, 500);
  int32_t h = -1;
  // Each mark is joined to the one before through h. The steps are 2600 / 65536 = 0.04 m, taking
  // the strip from y = -4 to about 3.9, and z = 700 lifts it about 1 cm off the ground.
  for (int i = 0; i < 200; ++i) {
    const int32_t y = -4 * 65536 + i * 2600;
    h = AddSkidMark({2 * 65536, y, 700}, {2 * 65536 + 20000, y, 700}, 0.9f, h, 10);
  }
  ASSERT_EQ(gSkidMarks.wrapped, 1);
  DrawSkidMarks(5, 50);
  // The visible strip stays one batch even though it runs over the end of the ring.
  EXPECT_EQ(gSkidBatchesDrawn, 1);
  ClearParticles();
  const uint8_t dust[4] = {210, 190, 150, 255};
  for (int k = 0; k < 6; ++k)
    AddParticle({(-3 + k) * 65536, (-5 + 2 * k) * 65536, 65536}, {0, 0, 0}, 40000, 90000, dust, 2000);
  for (int s = 0; s < 30; ++s) StepParticles();
  DrawParticles();
  testsupport::ExpectMatchesGolden(testsupport::RgbaToRgb(Frame()), kW, kH, Golden("scene_effects.ppm"),
                                   Got("scene_effects.ppm"));
}

// Particles in front of a camera at the origin looking along +y: none
// nearer than 1 m, half the opacity at 1.5 m of that at 2.5 m.
TEST_F(SceneDeviceTest, ParticlesFadeInBetweenOneAndTwoMetres) {
  // A fully opaque texture, so the brightness at the centre depends on the particle's fade and not
  // on its shape.
  FillTexture("DUSTALPHA", 8, false);
  SetConfigDefaults();
  gDisplayWidth = kW, gDisplayHeight = kH;
  gFovFactor = 2.0f;
  gOrthoSize = 0;
  gViewportMode = 0;
  ConstructMainView();
  gMainView.position = {0, 0, 0};
  gMainView.backDir = {0, -65536, 0};
  UpdateViewMatrix();
  const uint8_t white[4] = {255, 255, 255, 255};
  // Clears the frame and the particles each time, so the red value read back comes from one white
  // particle over black and stands for its opacity.
  auto centre = [&](float depth) {
    GfxClear(0, 3);
    ClearParticles();
    AddParticle({0, FloatToFixed(depth), 0}, {0, 0, 0}, 65536, 65536, white, 1000000);
    DrawParticles();
    return At(Frame(), kW / 2, kH / 2).r;
  };
  EXPECT_EQ(centre(0.9f), 0);
  const int half = centre(1.5f), full = centre(2.5f);
  // Guards the next check, which would also pass if both readings were zero.
  EXPECT_GT(full, 100);
  EXPECT_NEAR(half * 2, full, 3);
}

TEST_F(SceneDeviceTest, AFullSkidRingDrawsAtMostEightBatches) {
  ClearSkidMarks();
  int32_t h = -1;
  // 66400 marks in one unbroken chain, all at path value 0, go round the ring several times; none
  // can be left out for distance, so the batch limit is what ends the drawing.
  for (int i = 0; i < 8 * 8300; ++i) h = AddSkidMark({i, 0, 0}, {i, 65536, 0}, 1.0f, h, 0);
  DrawSkidMarks(0, 0);
  EXPECT_EQ(gSkidBatchesDrawn, 8);
}

}  // namespace
