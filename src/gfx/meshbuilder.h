// The profile mesh builder: track side geometry (walls, barriers, kerbs,
// objects of revolution) made at load time by sweeping a 2-D profile along
// rings. Each profile segment names a world surface, whose layout gives the
// texture coordinates and whose colour pattern colours the triangles between
// consecutive rings. The result is a lit mesh object or a render mesh.
//
// One static builder (gMeshBuilder), one build at a time, main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/fixedmath.h"

struct LitMeshObject;
struct Material;
struct RenderMesh;
struct WorldSurface;
struct WorldSurfaceSet;

// 8 bytes of the track data: the surface, two words the builder does not
// read, and the two ring points of the segment.
struct ProfileSegment {
  uint16_t surface = 0;
  uint16_t second = 0, third = 0;
  uint8_t first = 0, last = 0;
};

// One refinement request: a triangle cut at the midpoints of two edges,
// mode 1 (ab and bc), 2 (bc and ca) or 3 (ca and ab).
struct SplitEntry {
  uint16_t triangle = 0;
  uint16_t mode = 0;
};

struct MeshBuildRun {
  uint32_t noMaterial = 0;  // plain mode: 1 = the batch has no material, 0 = the plain white one
  const uint32_t* sampleColours = nullptr;  // per-vertex light samples for the lit output
  int32_t segmentCount = 0;
  const ProfileSegment* segments = nullptr;
  const WorldSurfaceSet* surfaces = nullptr;
  bool fourColour = false;  // the world's four-colour cells
  int32_t pointCount = 0;  // points of every ring; segments naming others are skipped
  const FixedVec3* firstRing = nullptr;
  const FixedVec3* firstNormals = nullptr;  // two a segment (its ends), or none
  int32_t ringTotal = 0;                    // rings added after the first
  uint32_t patternMode = 1;
  uint32_t extra = 0, spare = 0;
  float ringScale = 1.0f;
  uint32_t byName = 0;
};

class MeshBuilder {
 public:
  static constexpr int32_t kMaxSegments = 64;
  static constexpr int32_t kMaxVertices = 4096;
  static constexpr int32_t kMaxTriangles = 4096;
  static constexpr int32_t kMaxVariants = 8192;
  static constexpr int32_t kMaxSplitEdges = 4096;
  static constexpr int32_t kMaxBatches = 64;

  virtual ~MeshBuilder() = default;
  // Stores the inputs, prepares and emits the first ring; false (nothing
  // built) for more than 64 segments or a segment naming no surface.
  bool Run(const MeshBuildRun& run);
  virtual void Prepare();
  virtual void AddRing(const FixedVec3* points, const FixedVec3* normals);
  // The next ring (none: close onto the first ring's points); a ring that
  // would pass a store is ignored.
  virtual void ConnectRing(const FixedVec3* points, const FixedVec3* normals);
  virtual void AddClosingRing();
  virtual void AdvanceRing();
  // False when rejected (an edge shorter than 1/256 m on every axis, or a
  // full store).
  virtual bool AddTriangle(int32_t a, int32_t b, int32_t c, const uint8_t* colour, int32_t segment);
  virtual void BuildLitObject(LitMeshObject& out, const SplitEntry* splits, int32_t splitCount, int32_t spareVertices);
  void FillRenderMesh(RenderMesh& mesh);
  int32_t AddVertex(const FixedVec3& position, const FixedVec3& normal, float u, float v, uint32_t orientation);

  int32_t VertexCount() const { return static_cast<int32_t>(vertices_.size()); }
  int32_t TriangleCount() const { return static_cast<int32_t>(triangles_.size()); }
  int32_t VariantCount() const { return static_cast<int32_t>(variants_.size()); }
  int32_t BatchCount() const { return static_cast<int32_t>(batches_.size()); }
  int32_t RingIndex() const { return ringIndex_; }

  struct Vertex {
    FixedVec3 position, normal;
    int32_t firstVariant;
    float u, v;
  };
  struct Variant {
    int32_t segment;
    const uint8_t* colour;
    FixedVec3 normal;
    int32_t vertex;
    int32_t next;
  };
  struct Triangle {
    FixedVec3 normal;
    int32_t v[3];        // vertices
    int32_t variant[3];  // variant indices
    int32_t batch;
    const uint8_t* colour;
  };
  struct Batch {
    uint8_t skyOrEnv, flag3;
    Material* material;
  };
  const std::vector<Vertex>& Vertices() const { return vertices_; }
  const std::vector<Triangle>& Triangles() const { return triangles_; }
  const std::vector<Batch>& Batches() const { return batches_; }

 private:
  struct SegmentState {
    int32_t batch = 0;
    int32_t counter = 0;
    int32_t prevFirst = -1;   // previous ring's vertices to connect from
    int32_t curFirst = -1;    // this ring's vertices to connect to
    int32_t nextFirst = -1;   // this ring's vertices the next ring connects from
  };
  const WorldSurface* SurfaceOf(int32_t segment) const;
  int32_t VerticesOfSegment(int32_t segment) const;
  int32_t EmissionsAt(int32_t segment, int32_t ring) const;
  void EmitRing(const FixedVec3* points, const FixedVec3* normals);
  int32_t Emit(int32_t segment, const FixedVec3* points, const FixedVec3* normals, float v);
  uint32_t LitColour(const Variant& v, const FixedVec3& normal, int32_t sample) const;

  MeshBuildRun run_;
  std::vector<ProfileSegment> segments_;  // the working copy, without segments of points beyond the ring
  std::vector<FixedVec3> firstRing_;
  std::vector<FixedVec3> firstNormals_;
  SegmentState state_[kMaxSegments];
  int32_t verticesPerRing_ = 0, trianglesPerRing_ = 0, ringIndex_ = 0;
  std::vector<Vertex> vertices_;
  std::vector<Triangle> triangles_;
  std::vector<Variant> variants_;
  std::vector<Batch> batches_;
};

extern MeshBuilder gMeshBuilder;
