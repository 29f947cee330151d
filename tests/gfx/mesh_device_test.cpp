// Object meshes on the headless device: a kit body drawn by its render mesh
// beside its Model in two colour variants, a lit mesh object with a
// reflective part, and a swept wall with a four-colour pattern and a texture
// seam, each against a golden picture.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/fixedmath.h"
#include "gfx/colour.h"
#include "gfx/gfx_device_fixture.h"
#include "gfx/litmesh.h"
#include "gfx/meshbuild.h"
#include "gfx/meshbuilder.h"
#include "gfx/model.h"
#include "base/qmeobject.h"
#include "gfx/rendermesh.h"
#include "gfx/texture.h"
#include "gfx/view.h"
#include "gfx/worldsurface.h"
#include "kit/meshes.h"

namespace {

// Converts metres to 16.16 fixed point, rounding to the nearest step: 1.5 becomes 98304.
int32_t Fx(float m) { return static_cast<int32_t>(std::lround(m * 65536.0f)); }

class MeshGoldenTest : public GfxDeviceTest {
 protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    InitTrigTables();
    InitFixedConstants();
    SetConfigDefaults();
    gDisplayWidth = kW, gDisplayHeight = kH;
    gFovFactor = 1.5f;
    gOrthoSize = 0;
    gViewportMode = 0;
    ConstructMainView();
    // The eye stands 7 m back along y and 3 m up. backDir points from the scene to the eye: (0,
    // -7, 3) divided by its length of about 7.62 is (0, -0.92, 0.39), so the view is centred on
    // the origin. The rounded values are not exactly of unit length, hence the Normalize before
    // the view matrix is derived.
    gMainView.position = {Fx(0), Fx(-7), Fx(3)};
    gMainView.backDir = {0, Fx(-0.92f), Fx(0.39f)};
    gMainView.backDir.Normalize();
    UpdateViewMatrix();
    SetViewLightingFromSettings();
    plain_ = GfxCreateMaterial(nullptr, 0, 0, 1, 0, nullptr);
    GfxClear(0xFF304050u, 3);
  }
  void TearDown() override {
    // Models made by a test are released before the base fixture tears down.
    GfxReleaseModels();
    GfxDeviceTest::TearDown();
  }
  // Overwrites the found material of the node and all its descendants in place, so a copy of the
  // node taken afterwards carries the material too.
  static void GiveMaterial(QmeObject& n, Material* m) {
    for (QmeSurface& s : n.surfaces) s.found = m;
    for (QmeObject& c : n.children) GiveMaterial(c, m);
  }
  // The camera frame composed with an object standing at (x, 0, 0).
  static FixedFrame PlacedAt(float x) {
    FixedFrame object;
    FixedMat3::SetDiagonal(object.m, {65536, 65536, 65536});
    object.t = {Fx(x), 0, 0};
    FixedFrame out;
    // Works on a copy, so the global camera frame keeps its own translation. The copy's
    // translation becomes the negated eye position turned into view axes; for this eye the offset
    // before turning is (0, 7, -3). Composing with the object's frame then takes object space
    // straight to view space.
    FixedFrame eye = gCameraFrame;
    FixedVec3 shifted;
    FixedVec3 rel{-gMainView.position.x, -gMainView.position.y, -gMainView.position.z};
    FixedMat3::Transform(eye.m, rel, shifted);
    eye.t = shifted;
    FixedFrame::Compose(eye, object, out);
    return out;
  }
  static std::string Golden(const char* name) { return testsupport::GoldenFile(__FILE__, name); }
  static std::string Got(const char* name) { return std::string("/tmp/vtl_got_") + name; }
  Material* plain_ = nullptr;
};

TEST_F(MeshGoldenTest, KitBodyByRenderMeshBesideItsModelInTwoVariants) {
  QmeObject body = kit::MakeBodyModel(1);
  GiveMaterial(body, plain_);
  const char* goldens[2] = {"mesh_body_v0.ppm", "mesh_body_v1.ppm"};
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant);
    // Both variants draw into the same frame, so the second pass would otherwise be compared with
    // the first one's picture still in it.
    GfxClear(0xFF304050u, 3);
    MeshBuildParams p;
    p.variant = variant;
    RenderMesh mesh;
    BuildRenderMesh(body, mesh, p);
    mesh.Draw(true, PlacedAt(-1.6f), 0);
    // Models are fetched by name and stay until TearDown, so the variants need names of their own.
    Model* model = GfxGetModel(variant ? "body v1" : "body v0");
    model->SetPartCount(1);
    model->SetPartMaterial(0, plain_, kModelFormatFromMaterial);
    // The model's parts and materials are set first, then the mesh's geometry is filled in, and
    // only then are the buffers created from it.
    mesh.FillModel(*model, false);
    model->CreateBuffers();
    Mat4 world = Mat4::Identity();
    // The model takes a floating-point world matrix with its translation in the last row, whereas
    // the render mesh takes a fixed-point frame already in view space. They stand 1.6 m to either
    // side of the origin.
    world.m[3][0] = 1.6f;
    model->QueueGroup(0, 0);
    model->DrawQueue(&world, nullptr);
    testsupport::ExpectMatchesGolden(testsupport::RgbaToRgb(Frame()), kW, kH, Golden(goldens[variant]),
                                     Got(goldens[variant]));
    mesh.DestroyTree();
  }
}

TEST_F(MeshGoldenTest, AMeshOutsideTheViewDrawsNeitherItselfNorItsChildren) {
  QmeObject body = kit::MakeBodyModel(0);
  GiveMaterial(body, plain_);
  // Copied before it is attached, so the child does not contain itself. It stands 3 m along x from
  // its parent.
  QmeObject child = body;
  child.children.clear();
  child.position = {Fx(3), 0, 0};
  body.children.push_back(child);
  RenderMesh mesh;
  BuildRenderMesh(body, mesh, MeshBuildParams{});
  // Draws the tree with the object at the given y and returns how many device draws that took, as
  // the difference of a running counter.
  auto drawsAt = [&](float y) {
    FixedFrame object;
    FixedMat3::SetDiagonal(object.m, {65536, 65536, 65536});
    object.t = {0, Fx(y), 0};
    FixedFrame eye = gCameraFrame, parent;
    FixedVec3 rel{-gMainView.position.x, -gMainView.position.y, -gMainView.position.z};
    FixedMat3::Transform(eye.m, rel, eye.t);
    FixedFrame::Compose(eye, object, parent);
    const uint64_t before = gD3DDevice->stats().draws;
    mesh.Draw(true, parent, 0);
    // Draws may still wait in a batch; without the flush the counter could miss them and the zero
    // below would prove nothing.
    GfxFlushBatches();
    return gD3DDevice->stats().draws - before;
  };
  EXPECT_GT(drawsAt(0), 0u);
  // The eye is at y = -7 looking towards +y, so an object at -40 is 33 m behind it.
  EXPECT_EQ(drawsAt(-40), 0u);  // well behind the eye, children included
  mesh.DestroyTree();
}

TEST_F(MeshGoldenTest, LitMeshObjectWithAReflectivePart) {
  // A wheel's rim lit once in world space; its surface made reflective, so
  // its coordinates are sphere-mapped from the view each frame.
  std::vector<uint8_t> rgba(16 * 16 * 4);
  // Red grows with the column and green with the row, so a shifted or flipped coordinate shows in
  // the picture: texel 18 is column 2, row 1, with red 32 and green 16.
  for (int i = 0; i < 16 * 16; ++i) {
    rgba[static_cast<size_t>(i) * 4 + 0] = static_cast<uint8_t>((i % 16) * 16);
    rgba[static_cast<size_t>(i) * 4 + 1] = static_cast<uint8_t>((i / 16) * 16);
    rgba[static_cast<size_t>(i) * 4 + 2] = 200;
    rgba[static_cast<size_t>(i) * 4 + 3] = 255;
  }
  gRawImageInMemory = rgba.data();
  // The size is the edge length in pixels, not the 1024 bytes of the buffer. Pointer and size are
  // cleared after the load, because the buffer is local to the test and a later load must not find
  // it.
  gRawImageInMemorySize = 16;
  NamedTexture* tex = nullptr;
  ASSERT_EQ(GfxLoadTextureFile("ENVTEST", "ENVTEST.raw", &tex, 0), 0);
  gRawImageInMemory = nullptr;
  gRawImageInMemorySize = 0;
  Material* shiny = GfxCreateMaterial(tex, 0, 0, 1, 0, nullptr);
  QmeObject wheel = kit::MakeWheelNode(1.2f, 0.8f);
  GiveMaterial(wheel, shiny);
  wheel.surfaces[0].reflective = 1;
  wheel.children.clear();
  // The light is baked into the vertices when the mesh is built, so the sun must be set before
  // BuildLitMesh. Sine and cosine belong to one angle: 0.36 + 0.64 = 1.
  gMainView.sunSin = 0.6f;
  gMainView.sunCos = 0.8f;
  LitMeshObject lit;
  FixedFrame frame;
  FixedMat3::SetDiagonal(frame.m, {65536, 65536, 65536});
  frame.t = {0, 0, Fx(1.2f)};
  BuildLitMesh(wheel, lit, frame, frame.m, 0, 0);
  ASSERT_EQ(lit.parts.size(), 1u);
  ASSERT_EQ(lit.parts[0].flags & kPartReflective, kPartReflective);
  // The vertices are already in world space, so the view matrix is set without any object frame.
  GfxSetViewMatrix(&gViewMatrix);
  lit.Draw(0);
  testsupport::ExpectMatchesGolden(testsupport::RgbaToRgb(Frame()), kW, kH, Golden("mesh_lit_reflective.ppm"),
                                   Got("mesh_lit_reflective.ppm"));
}

TEST_F(MeshGoldenTest, SweptWallWithAFourColourPatternAndATextureSeam) {
  std::vector<uint8_t> rgba(16 * 16 * 4, 255);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) rgba[static_cast<size_t>(y * 16 + x) * 4 + 1] = static_cast<uint8_t>(y * 16);
  gRawImageInMemory = rgba.data();
  gRawImageInMemorySize = 16;
  NamedTexture* tex = nullptr;
  ASSERT_EQ(GfxLoadTextureFile("WALLTEST", "WALLTEST.raw", &tex, 0), 0);
  gRawImageInMemory = nullptr;
  gRawImageInMemorySize = 0;
  WorldSurfaceSet set;
  WorldSurface s;
  s.rowCount = 2;
  s.repeatRings = 3;
  s.palette = {0xFF2020u, 0x20FF20u, 0x2020FFu, 0xE0E0E0u};
  // The cuts are 0.5 and 1 in 16.16 fixed point, as many as there are rows.
  s.cuts = {32768, 65536};
  s.cells = {0x00020200u, 0x01FF01FFu, 0xFF03FF03u, 0x03030101u};
  s.material = GfxCreateMaterial(tex, 0, 0, 1, 0, nullptr);
  set.surfaces.push_back(s);
  ProfileSegment seg;
  seg.first = 0;
  seg.last = 1;
  // Ring i is a vertical pair of points, at heights 0 and 2 m, on a circle of radius 4 m about
  // (-2, -3). Ring 0 stands at (-2, 1); ring 12, at 1.44 radians, near (1.97, -2.48).
  auto ring = [](int i) {
    const float a = static_cast<float>(i) * 0.12f;
    return std::vector<FixedVec3>{{Fx(4 * std::sin(a) - 2), Fx(4 * std::cos(a) - 3), 0},
                                  {Fx(4 * std::sin(a) - 2), Fx(4 * std::cos(a) - 3), Fx(2)}};
  };
  MeshBuildRun run;
  run.segmentCount = 1;
  run.segments = &seg;
  run.surfaces = &set;
  run.fourColour = true;
  run.pointCount = 2;
  // The run keeps a bare pointer to these points, so they need a named vector; a temporary would
  // be gone before Run reads it.
  const std::vector<FixedVec3> first = ring(0);
  run.firstRing = first.data();
  // Counts the rings connected after the first one, and so matches the twelve ConnectRing calls
  // below. Run must come before them and BuildLitObject after the last.
  run.ringTotal = 12;
  ASSERT_TRUE(gMeshBuilder.Run(run));
  for (int i = 1; i <= 12; ++i) {
    const std::vector<FixedVec3> r = ring(i);
    gMeshBuilder.ConnectRing(r.data(), nullptr);
  }
  LitMeshObject lit;
  gMeshBuilder.BuildLitObject(lit, nullptr, 0, 0);
  ASSERT_FALSE(lit.parts.empty());
  // Without culling the wall shows whichever way its triangles wind.
  GfxSetRenderState(plat::RS_CULLMODE, plat::kCullNone);
  GfxSetViewMatrix(&gViewMatrix);
  lit.Draw(0);
  testsupport::ExpectMatchesGolden(testsupport::RgbaToRgb(Frame()), kW, kH, Golden("mesh_wall_pattern.ppm"),
                                   Got("mesh_wall_pattern.ppm"));
}

}  // namespace
