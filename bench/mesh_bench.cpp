// Object meshes: reading the 13 kit bodies and building every level of each
// (ms for the whole set); one body drawn 100 times a frame through the render
// mesh's own path (software lighting, 3-D batch) and through its Model in the
// same run (ms a frame each, and their ratio); the profile builder sweeping
// a 4,000-ring wall.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "base/fixedmath.h"
#include "bench_device.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/lights.h"
#include "gfx/material.h"
#include "gfx/meshbuild.h"
#include "gfx/meshbuilder.h"
#include "gfx/litmesh.h"
#include "gfx/worldsurface.h"
#include "gfx/model.h"
#include "base/qmeobject.h"
#include "gfx/rendermesh.h"
#include "gfx/transform.h"
#include "gfx/view.h"
#include "kit/meshes.h"

namespace {

// Measures three stages in the life of a mesh: loading and building it from files, drawing it, and
// sweeping one from a profile. Only the drawing benchmark needs a device, and it skips itself when
// there is none. Scratch files, the body, its mesh and its model are kept in statics, because the
// library may call a benchmark function several times while it settles on an iteration count.
// Set-up stays outside the timing loops.
constexpr int kW = 1280, kH = 720;

// Only a tag, declared without a body: it gives these benchmarks their own FamilyDevice
// instantiation.
struct MeshFamily;
using MeshDeviceHolder = FamilyDevice<MeshFamily>;
bool MeshDevice() { return MeshDeviceHolder::Get(kW, kH); }

// Stands in the surfaces of the two benchmarks that build without drawing. The drawing benchmark
// creates its material through the device instead.
Material gBenchMaterial;

// Walks the whole object tree and points each surface at the same material. Only the pointer is
// stored, so the material must outlive the object.
void GiveMaterials(QmeObject& n, Material* m) {
  for (QmeSurface& s : n.surfaces) s.found = m;
  for (QmeObject& c : n.children) GiveMaterials(c, m);
}

void BM_ReadAndBuildKitBodies(benchmark::State& state) {
  InitTrigTables();
  InitFixedConstants();
  // The scratch files go when the program ends.
  static struct Scratch {
    std::vector<std::string> paths;
    std::string folder;
    ~Scratch() {
      // The files go first, since rmdir removes only an empty folder.
      for (const std::string& p : paths) std::remove(p.c_str());
      if (!folder.empty()) ::rmdir(folder.c_str());
    }
  } scratch;
  std::vector<std::string>& paths = scratch.paths;
  // The files are written on the first call only, and later calls read the same ones again.
  if (paths.empty()) {
    // This must be a writable array, because mkdtemp replaces the X characters in place with the
    // name it chose.
    char folder[] = "/tmp/vtl_mesh_bench_XXXXXX";
    if (!mkdtemp(folder)) {
      state.SkipWithError("no scratch folder");
      return;
    }
    scratch.folder = folder;
    for (int i = 0; i < kit::kKitBodyCount; ++i) {
      paths.push_back(std::string(folder) + "/" + std::to_string(i) + ".vob");
      SaveQmeObjectFile(kit::MakeBodyModel(i), paths.back());
    }
  }
  int64_t triangles = 0;
  for (auto _ : state) {
    // Starting again from zero in each iteration makes the counter the total of one pass over the
    // set, whatever the iteration count.
    triangles = 0;
    for (const std::string& p : paths) {
      QmeObject n;
      LoadQmeObjectFile(&n, nullptr, p, true);
      // Loading fills the surfaces, so the materials can only be set afterwards, and they are in
      // place before the first level is built.
      GiveMaterials(n, &gBenchMaterial);
      for (int lod = 0; lod < n.lodCount; ++lod) {
        MeshBuildParams params;
        params.lod = lod;
        RenderMesh m;
        BuildRenderMesh(n, m, params);
        triangles += m.TriangleCount();
        m.DestroyTree();
      }
    }
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}

void BM_DrawBodyMeshAndModel100(benchmark::State& state) {
  if (!MeshDevice()) {
    state.SkipWithError("no device");
    return;
  }
  SetUpBenchView(kW, kH, -9, 2);

  static QmeObject body = kit::MakeBodyModel(0);
  static RenderMesh mesh;
  static Model* model = nullptr;
  static int generation = 0;
  // The material, mesh and model belong to one device generation. When the holder's number differs
  // from the one remembered here, all of them are made again; otherwise repeated calls reuse them.
  if (generation != MeshDeviceHolder::generation) {
    generation = MeshDeviceHolder::generation;
    Material* plain = GfxCreateMaterial(nullptr, 0, 0, 1, 0, nullptr);
    GiveMaterials(body, plain);
    mesh.DestroyTree();
    mesh.Reset();
    BuildRenderMesh(body, mesh, MeshBuildParams{});
    model = GfxGetModel("bench body");
    model->SetPartCount(1);
    model->SetPartMaterial(0, plain, kModelFormatFromMaterial);
    // The model takes its geometry from the mesh just built, so both paths draw the same body. The
    // buffers are created once it is filled.
    mesh.FillModel(*model, false);
    model->CreateBuffers();
  }
  // Both halves of an iteration open their frame through this lambda, so the shared overhead is
  // the same on each side.
  auto frame = [] {
    GfxBeginScene();
    GfxSetViewport(0, 0, 0, 0);
    GfxClear(0, 3);
    UpdateViewMatrix();
  };
  double meshMs = 0, modelMs = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    frame();
    for (int i = 0; i < 100; ++i) mesh.Draw(true, gCameraFrame, 0);
    GfxEndScene();
    // Present lies inside the timed span, so its cost counts towards the mesh's frame, as it does
    // for the model's below.
    gD3DDevice->Present();
    const auto t1 = std::chrono::steady_clock::now();
    frame();
    for (int i = 0; i < 100; ++i) {
      // The queue is drawn after each single entry, giving 100 separate draws to set against the
      // 100 mesh draws.
      model->QueueGroup(0, 0);
      model->DrawQueue(nullptr, nullptr);
    }
    GfxEndScene();
    gD3DDevice->Present();
    const auto t2 = std::chrono::steady_clock::now();
    meshMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    modelMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    ++frames;
  }
  if (frames > 0) {
    state.counters["mesh_ms_frame"] = meshMs / static_cast<double>(frames);
    state.counters["model_ms_frame"] = modelMs / static_cast<double>(frames);
    // Above 1 the mesh path is the slower one: 3 ms against 2 ms gives 1.5.
    state.counters["mesh_over_model"] = modelMs > 0 ? meshMs / modelMs : 0;
  }
  // This counts the triangles of one body, not of the 100 drawn.
  state.counters["triangles"] = mesh.TriangleCount();
}

// A wall of three patterned segments swept over 4,000 rings (the stores end
// it early, as they would a track object), then its lit object.
void BM_BuilderSweepsAWall(benchmark::State& state) {
  WorldSurfaceSet set;
  WorldSurface s;
  s.rowCount = 2;
  s.repeatRings = 8;
  s.palette = {0x2020C0u, 0xC0C0C0u};
  s.cuts = {16384, 49152, 65536};
  s.cells = {0, 1, 0, 1, 0, 1};
  s.material = &gBenchMaterial;
  set.surfaces.push_back(s);
  ProfileSegment segs[3];
  // Segment i joins points i and i + 1, so the three segments 0-1, 1-2 and 2-3 need the four
  // points of each ring.
  for (int i = 0; i < 3; ++i) segs[i].first = static_cast<uint8_t>(i), segs[i].last = static_cast<uint8_t>(i + 1);
  std::vector<std::vector<FixedVec3>> rings(4001);
  // Rings lie 65536 apart in y, and z alternates between 0 and 65536 to fold the wall. Point 3 of
  // ring 2 is (60000, 131072, 65536). The largest y, 262144000, still fits in 32 bits.
  for (int i = 0; i <= 4000; ++i)
    for (int k = 0; k < 4; ++k) rings[static_cast<size_t>(i)].push_back({k * 20000, i * 65536, (k % 2) * 65536});
  int64_t triangles = 0;
  for (auto _ : state) {
    MeshBuildRun run;
    run.segmentCount = 3;
    run.segments = segs;
    run.surfaces = &set;
    run.pointCount = 4;
    // Ring 0 opens the run, so the loop below connects rings 1 to 4,000. That is why 4,001 were
    // prepared.
    run.firstRing = rings[0].data();
    run.ringTotal = 4000;
    gMeshBuilder.Run(run);
    for (int i = 1; i <= 4000; ++i) gMeshBuilder.ConnectRing(rings[static_cast<size_t>(i)].data(), nullptr);
    LitMeshObject lit;
    gMeshBuilder.BuildLitObject(lit, nullptr, 0, 0);
    triangles = static_cast<int64_t>(lit.triangles.size());
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  // Read from the builder, not taken from the loop, because the sweep can end before the last
  // ring.
  state.counters["rings"] = gMeshBuilder.RingIndex();
}

}  // namespace

BENCHMARK(BM_BuilderSweepsAWall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndBuildKitBodies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBodyMeshAndModel100)->Unit(benchmark::kMillisecond);
