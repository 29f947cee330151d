// Models: named static geometry in device buffers, one part per material,
// its triangles in numbered groups. Each frame game code queues the groups
// it wants and draws the queue: the plain queue (a base pass and an additive
// layer pass at depth EQUAL) or the shadowed queue (the shadow textures that
// fall on each group folded into the base pass or added as multiplying
// passes). Consecutive queued groups of a part are one draw call; nothing is
// allocated per frame.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gfx/transform.h"

struct Material;
struct VertexBuffer;
struct IndexBuffer;
class LightSet;

inline constexpr int kModelFormatFromMaterial = 14;
inline constexpr int32_t kModelPartMaxVertices = 65536;

struct ModelFillVertex {
  float position[3];
  float normal[3];
  float u, v;
  uint32_t diffuse, specular;
};

struct ModelGroupRange {
  int32_t startIndex, startVertex, endIndex, endVertex;
};

struct ModelPart {
  int32_t stagesUsed = 0;
  Material* material = nullptr;
  int32_t vertexCount = 0;
  int32_t indexCount = 0;
  VertexBuffer* vertexBuffer = nullptr;
  IndexBuffer* indexBuffer = nullptr;
  std::vector<uint32_t> passState;  // per group: shadow bits still to draw, layer kind
  int32_t format = 0;
  int32_t groupCount = 0;
  std::vector<uint32_t> emptyGroups;  // bit set
  std::vector<ModelGroupRange> groupTable;
  std::vector<ModelFillVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<uint16_t> fillIndices;
  std::vector<ModelFillVertex> fillVertices;
  std::vector<uint32_t> runScratch;  // queued and not empty, per draw

  void AddTriangle(uint16_t a, uint16_t b, uint16_t c);
  bool IsEmpty(int32_t group) const;
  // One group, with the material set-up of the base pass when asked
  // (shadow1, shadow2: record indices, 32 none).
  void DrawGroup(int32_t group, int withSetup, int32_t shadow1, int32_t shadow2, int32_t shadowCount);
  // Groups first..last as one draw.
  void DrawRange(int32_t first, int32_t last);
  void DrawLayer(int32_t group, int32_t kind);
  // The base-pass material set-up (stages, shader).
  void Setup(int32_t shadow1, int32_t shadow2, int32_t shadowCount);
};

struct Model {
  char name[64] = {};
  float boundsMin[3] = {0, 0, 0}, boundsMax[3] = {0, 0, 0};
  int32_t plainFirst = 0, plainLast = 0;
  int32_t shadowFirst = 0, shadowLast = 0;
  Mat4 transform = Mat4::Identity();
  uint32_t unregistered = 1;
  uint32_t built = 0;
  std::multimap<Material*, int32_t> materialParts;
  int32_t partCount = 0;
  std::vector<ModelPart> parts;
  int32_t groupCount = 0;
  int32_t bitWords = 0;
  std::vector<uint32_t> plainQueue;
  std::vector<uint32_t> shadowQueue;
  std::vector<uint32_t> shadowMasks;

  ~Model();
  void SetPartCount(int32_t n);
  void SetPartMaterial(int32_t part, Material* material, int32_t format);
  int32_t BeginFill();
  // The vertex's index within the group; -1 for a part out of range.
  int32_t AddVertex(int32_t part, const float position[3], const float normal[3], float u, float v,
                    uint32_t diffuse, uint32_t specular);
  void EndFill();
  void CreateBuffers();
  void QueueGroup(int32_t group, uint32_t shadowMask);
  void DrawQueue(const Mat4* world, LightSet* lights);
  void DrawShadowedQueue(int32_t shadowsInBase, const Mat4* world, LightSet* lights);
  void DrawIntoShadowTexture(const Mat4& matrix, int32_t group);
  void ReleaseBuffers();

 private:
  bool hasBounds = false;  // a vertex has been added since SetPartCount
  void BeginDraw(const Mat4* world, LightSet* lights);
  void MultiplyingPasses(uint32_t mask, bool finalBrightening);
};

struct ModelNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
extern std::map<std::string, Model*, ModelNameLess> gModelRegistry;

Model* GfxGetModel(const char* name);
void GfxReleaseModel(Model* model);
// Releases `model` when the registry still holds it under `name`; nothing
// when it went with all the others (GfxReleaseModels), so a holder's stale
// pointer is never touched.
void GfxReleaseModelIfRegistered(const char* name, Model* model);
void GfxReleaseModels();

// The lowest set bit at or above start, 32 when none.
int32_t LowestBitFrom(uint32_t mask, int32_t start);
int32_t CountBits(uint32_t mask);
// The stage states the draws start from: stage 0 texture x diffuse, stage 1
// off, wrap addressing, no projected coordinates, no specular.
void GfxResetStageDefaults();
