// Type 11: a procedural tree, a trunk splitting level by level into
// branches that end in leaf clusters; regenerated from its seed when drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "base/fixedmath.h"
#include "world/worldobject.h"

struct SwaySphere;

// One node of a grown tree, in heap order: node 0 the top of the trunk, the
// children of node k at 2k + 1 and 2k + 2. Leaf nodes carry their cluster's
// length and half-width (metres).
struct TreeNode {
  FixedVec3 position{0, 0, 0};  // 16.16, in the space the tree was grown in
  int32_t column = 0, row = 0;  // sphere direction
  uint16_t vertex[2] = {0, 0};  // the drawn branch end
  float width = 0;              // the branch's half-width at this node
  float leafLength = 0, leafHalfWidth = 0;
};

class TreeObject : public WorldObject {
 public:
  static constexpr uint32_t kMaxLeaves = 1024;
  static constexpr uint32_t kMaxSpread = 15;
  // The second child is drawn again at most this many times in all while it
  // stays next to its sibling; the last draw then stands.
  static constexpr int32_t kSiblingTries = 16;

  // The defaults; the seed takes the next gRandom value (0..63).
  TreeObject(int32_t x = 0, int32_t y = 0);
  // Body (60 bytes): leaf texture, leaf row (u32), trunk length, trunk width,
  // branch factor (f32), spread, seed, leaf count (u32), leaf length, leaf
  // width, base height (f32), an ignored word, flags (u32), trunk and leaf
  // colour (r, g, b, a bytes). A leaf count of 0 or above 1024 and a spread
  // above 15 are refused.
  bool Read(DataFile& file, int32_t version, std::string* error) override;
  int32_t TypeId() const override { return 11; }

  // Bounds about the placement, the level count and, for a tree that
  // collides, the pole radius from the trunk width; then both bounds passes.
  void Prepare() override;
  // Mode 0: the box over every leaf cluster (its centre padded by its
  // extent) and the bounding-sphere centre in its middle; mode 1: the radius
  // about that centre covering the foot and every cluster.
  void BuildBounds(int32_t mode);
  // Trunk, branches and leaves in view space; nothing while gTreesOff is set
  // or outside the view.
  void Draw() override;

  // Grows the tree from its seed: 2 x leaf count - 1 nodes from the foot,
  // along the sphere's current directions (world space) or its view-space
  // directions. The foot is given in the same space.
  void Grow(const SwaySphere& sphere, bool viewSpace, const FixedVec3& foot, std::vector<TreeNode>& nodes) const;
  // The foot of the trunk in world space (16.16).
  FixedVec3 Foot() const { return {x, y, FloatToFixed(baseHeight)}; }
  // The largest L with 2^L <= count.
  static uint32_t LevelCountFor(uint32_t count);
  // The sphere row of a leaf cluster at a node of row `row`; -1 when the
  // leaf row it names is outside the sphere.
  int32_t LeafClusterRow(int32_t row) const;
  // Whether the leaves are drawn: both sizes above 0.01 m, one of the four
  // leaf pictures and a leaf row on the sphere.
  bool DrawsLeaves() const;

  // The sway sphere's directions into view space for the current view.
  static void PrepareSphereView();

  uint32_t leafTexture = 0;  // 0..3, "LEAF%dATEST"
  uint32_t leafRow = 0;
  float trunkLength = 2.5f, trunkWidth = 0.5f, branchFactor = 0.8f;
  uint32_t spread = 3;
  uint32_t seed = 0;
  uint32_t levelCount = 0;  // the largest L with 2^L <= leaf count
  uint32_t leafCount = 32;
  float leafLength = 2.5f, leafWidth = 2.5f;
  float baseHeight = 0.0f;
  uint32_t flags = 0;  // bit 0 leaves use the leaf row; bit 1 lengths vary
  uint8_t trunkColour[4] = {150, 80, 40, 255};
  uint8_t leafColour[4] = {20, 110, 20, 255};
};
