// The profile mesh builder over arbitrary input: a surface table read from
// the first bytes, then a profile (segment count, segments), the pattern
// mode, the ring count and ring points from the rest; then both outputs with
// split entries from the bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/datafile.h"
#include "gfx/litmesh.h"
#include "gfx/meshbuilder.h"
#include "gfx/rendermesh.h"
#include "gfx/worldsurface.h"

namespace {
// Cursor over the fuzz input that never runs dry: once n reaches 0, p stays put and each further
// byte reads as 0, so every count and field below gets a value however short the input is.
struct Bytes {
  const uint8_t* p;
  size_t n;
  // Assembles k bytes, lowest first: 0x34 then 0x12 gives 0x1234. k must not exceed 4, or the
  // shift passes the width of the result.
  uint32_t Take(int k) {
    uint32_t v = 0;
    for (int i = 0; i < k; ++i) {
      v |= static_cast<uint32_t>(n ? *p : 0) << (8 * i);
      if (n) ++p, --n;
    }
    return v;
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Between 8 and 2048 bytes, capped at the input's size; data[0] is both this length and the
  // first byte of the image.
  const size_t tableBytes = std::min<size_t>(size, data[0] * 8 + 8);
  DataFile r;
  int32_t version = 0;
  std::vector<uint8_t> image(data, data + tableBytes);
  r.OpenMemory(image.data(), image.size(), version);
  WorldSurfaceSet set;
  if (!r.IsOpen() || !set.Read(r, version)) set.surfaces.resize(1);
  set.ComputeAverages(false);
  Bytes in{data + tableBytes, size - tableBytes};
  const int32_t segmentCount = static_cast<int32_t>(in.Take(1) % 70);
  std::vector<ProfileSegment> segments(static_cast<size_t>(segmentCount));
  for (ProfileSegment& s : segments) {
    // The extra 1 in the modulus keeps it from being zero and lets the index land one past the
    // last surface.
    s.surface = static_cast<uint16_t>(in.Take(1) % (set.surfaces.size() + 1));
    s.first = static_cast<uint8_t>(in.Take(1));
    s.last = static_cast<uint8_t>(in.Take(1));
  }
  const int32_t pointCount = static_cast<int32_t>(in.Take(1) % 40);
  const uint32_t flags = in.Take(1);
  const int32_t rings = static_cast<int32_t>(in.Take(2) % 600);
  auto ring = [&](int i) {
    std::vector<FixedVec3> pts(static_cast<size_t>(pointCount));
    // Coordinates run from 0 to 65535 * 64 = 4194240, just under 64 * 65536. Braces evaluate left
    // to right, so x takes its bytes before z.
    for (FixedVec3& q : pts) q = {static_cast<int32_t>(in.Take(2)) * 64, i * 65536, static_cast<int32_t>(in.Take(2)) * 64};
    return pts;
  };
  MeshBuildRun run;
  run.segmentCount = segmentCount;
  run.segments = segments.data();
  run.surfaces = &set;
  run.fourColour = flags & 1;
  run.patternMode = (flags >> 1) & 1;
  run.pointCount = pointCount;
  const std::vector<FixedVec3> first = ring(0);
  run.firstRing = first.data();
  run.ringTotal = rings;
  run.ringScale = static_cast<float>((flags >> 2) & 7) * 0.5f;
  if (!gMeshBuilder.Run(run)) return 0;
  for (int i = 1; i <= rings; ++i) {
    const std::vector<FixedVec3> pts = ring(i);
    // With bit 5 set the last ring is passed as null, though its points have already been taken
    // from the input.
    gMeshBuilder.ConnectRing(((flags >> 5) & 1) && i == rings ? nullptr : pts.data(), nullptr);
  }
  std::vector<SplitEntry> splits(in.Take(1));
  for (SplitEntry& s : splits) {
    // Any 16-bit value, not limited to the triangles built.
    s.triangle = static_cast<uint16_t>(in.Take(2));
    s.mode = static_cast<uint16_t>(in.Take(1));
  }
  LitMeshObject lit;
  gMeshBuilder.BuildLitObject(lit, splits.data(), static_cast<int32_t>(splits.size()), static_cast<int32_t>(in.Take(1)));
  RenderMesh mesh;
  gMeshBuilder.FillRenderMesh(mesh);
  return 0;
}
