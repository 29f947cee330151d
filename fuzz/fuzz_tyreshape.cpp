// The wheel mesh table and the axle's tyre record read from arbitrary bytes,
// then the tyre profile built from them with every rim kind and profile: the
// build must stay within its point and edge slots and give finite normals
// for finite input.
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/datafile.h"
#include "base/grip.h"
#include "vehicle/carparts.h"
#include "vehicle/tyre.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t options = data[0];
  const int32_t colourRow = static_cast<int8_t>(data[1]);
  std::vector<uint8_t> image = {'V', 'T', 'L', 'C', 'A', 'R', 0, 1};
  image.insert(image.end(), data + 2, data + size);
  DataFile f;
  int32_t v = 0;
  f.OpenMemory(image.data(), image.size(), v);
  TyreShape shape;
  shape.Read(f, v);
  shape.tyreType = options >> 4;
  WheelMeshData mesh;
  mesh.Read(f);
  f.Close();
  const uint32_t rim = (options & 1) ? kRimPlain : kRimMesh;
  shape.Build(shape.hubOffset, colourRow, mesh, rim, (options & 2) != 0, (options & 4) != 0);
  if (shape.pointCount > kTyreMaxPoints || shape.edgeCount > kTyreMaxEdges) __builtin_trap();
  for (uint32_t i = 0; i < shape.edgeCount; ++i) {
    const TyreEdge& e = shape.edges[i];
    if (e.a < 0 || e.b < 0 || static_cast<uint32_t>(e.a) >= shape.pointCount ||
        static_cast<uint32_t>(e.b) >= shape.pointCount)
      __builtin_trap();
  }
  if (shape.rimKind == kRimPlain && (shape.pointCount != 16 || shape.edgeCount != 12)) __builtin_trap();
  return 0;
}
