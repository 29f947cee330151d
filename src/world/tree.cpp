/*
 * Grows, bounds and draws a tree that is stored as a handful of numbers and a seed, not as a mesh.
 * Grow turns those numbers into a list of branch ends, in world or in view space, and repeats the
 * same random draws on each call, so the bounds built once fit the tree drawn later. Read or code
 * fills the fields, Prepare must then set the box, centre and radius, and Draw culls by them.
 * Directions come from the shared sway sphere, whose view-space vectors PrepareSphereView has to
 * refresh for the camera before trees are drawn.
 */
#include "world/tree.h"

#include <algorithm>
#include <cstdlib>

#include "base/frame.h"
#include "gfx/batch.h"
#include "gfx/colour.h"
#include "gfx/gametextures.h"
#include "gfx/scenemisc.h"
#include "gfx/transform.h"
#include "gfx/view.h"
#include "vehicle/bodymath.h"
#include "world/objectread.h"
#include "world/sway.h"
#include "world/trackworld.h"

// A tree made in code gets one of 64 seeds (0 to 63); Read replaces it with the file's.
TreeObject::TreeObject(int32_t x, int32_t y) : WorldObject(x, y), seed(StepRandom() & 63u) {}

bool TreeObject::Read(DataFile& file, int32_t, std::string* error) {
  using objectread::Fail;
  using objectread::ReadFloat;
  // One check covers the whole fixed-size record, so the reads below need none of their own.
  // Fields are stored as they are read, so a refused record leaves the object partly filled.
  if (!file.HasBytes(60)) return Fail(error, "object record past the end", 11);
  leafTexture = file.ReadU32();
  leafRow = file.ReadU32();
  if (!ReadFloat(file, &trunkLength) || !ReadFloat(file, &trunkWidth) || !ReadFloat(file, &branchFactor))
    return Fail(error, "bad value", 11);
  spread = file.ReadU32();
  seed = file.ReadU32();
  leafCount = file.ReadU32();
  if (!ReadFloat(file, &leafLength) || !ReadFloat(file, &leafWidth) || !ReadFloat(file, &baseHeight))
    return Fail(error, "bad value", 11);
  // This word is read and dropped; the read keeps the flags and colours at their right offsets.
  file.ReadU32();
  flags = file.ReadU32();
  for (uint8_t& b : trunkColour) b = static_cast<uint8_t>(file.ReadU8());
  for (uint8_t& b : leafColour) b = static_cast<uint8_t>(file.ReadU8());
  // Grow makes 2 * leafCount - 1 nodes, so this limit also bounds the work and memory of each
  // call.
  if (leafCount == 0 || leafCount > kMaxLeaves) return Fail(error, "leaf count out of range", 11);
  if (spread > kMaxSpread) return Fail(error, "branch spread out of range", 11);
  levelCount = LevelCountFor(leafCount);
  return true;
}

uint32_t TreeObject::LevelCountFor(uint32_t count) {
  // The whole part of the base 2 logarithm: 5 leaves give 2, since 4 <= 5 but 8 > 5; 0 and 1 give
  // 0. The limit of 31 keeps the shift from running out of bits and looping for ever.
  uint32_t level = 0;
  while (level < 31 && (2u << level) <= count) ++level;
  return level;
}

int32_t TreeObject::LeafClusterRow(int32_t row) const {
  // With flag bit 0 every cluster takes the one row leafRow, otherwise its branch's own row. A
  // leafRow outside the sphere gives -1, which callers must test before indexing.
  if (!(flags & 1)) return row;
  return leafRow < static_cast<uint32_t>(kSwayRows) ? static_cast<int32_t>(leafRow) : -1;
}

bool TreeObject::DrawsLeaves() const {
  // Draw indexes gLeafMaterials and the sphere only after this test, so the texture and row
  // conditions are also its range checks. The row passed is arbitrary, as only the sign of the
  // answer counts.
  return leafLength > 0.01f && leafWidth > 0.01f && leafTexture <= 3 && LeafClusterRow(0) >= 0;
}

namespace {

// Wrapping, as world positions do: a branch of a crafted size lands
// somewhere, never past the range.
FixedVec3 Along(const FixedVec3& from, const FixedVec3& direction, float metres) {
  // Directions are 16.16 and the distance is in metres, so the product is already 16.16: 65536
  // (1.0) times 2.5 m gives 163840.
  return bodymath::WrapAdd(from, {RoundToInt(static_cast<float>(direction.x) * metres),
                                  RoundToInt(static_cast<float>(direction.y) * metres),
                                  RoundToInt(static_cast<float>(direction.z) * metres)});
}

}  // namespace

// Nodes lie in heap order: the parent of k is (k - 1) / 2, so parents are always placed before
// their children. Each node holds the end of its branch, node 0 being the top of the trunk. `foot`
// must be in the space that `viewSpace` selects, because only the direction vectors are switched
// here.
void TreeObject::Grow(const SwaySphere& sphere, bool viewSpace, const FixedVec3& foot,
                      std::vector<TreeNode>& nodes) const {
  // Trees made in code are held to what the reader lets through.
  const uint32_t leaves = std::clamp<uint32_t>(leafCount, 1, kMaxLeaves);
  const int32_t range = static_cast<int32_t>(std::min(spread, kMaxSpread));
  const int32_t levels = static_cast<int32_t>(LevelCountFor(leaves));
  const int32_t total = static_cast<int32_t>(2 * leaves - 1);
  // The first node without children; 5 leaves give 9 nodes, of which 4 to 8 carry leaves.
  const int32_t leafIndex = static_cast<int32_t>(leaves - 1);
  nodes.assign(static_cast<size_t>(total), TreeNode{});
  auto direction = [&](int32_t column, int32_t row) -> const FixedVec3& {
    const SwayDirection& d = sphere.At(column, row);
    return viewSpace ? d.view : d.direction;
  };
  uint32_t word = seed;
  auto draw = [&word]() {
    // Works on a local copy, so the seed survives for the next call. Only its low 16 bits matter:
    // 1 is followed by 6, 31, 156.
    word = (5u * word + 1u) & 0xFFFFu;
    return static_cast<int32_t>(word);
  };
  const int32_t modulus = 2 * range + 1;
  auto pick = [&](const TreeNode& parent, TreeNode& node) {
    // The column is drawn before the row, and changing that order reshapes every tree. With range
    // 2 a draw of 6 gives 6 % 5 = 1, one column below the parent's. The wrap corrects a single
    // turn, so the range must not exceed kSwayColumns.
    int32_t column = draw() % modulus + parent.column - range;
    if (column < 0) column += kSwayColumns;
    else if (column >= kSwayColumns) column -= kSwayColumns;
    int32_t row = draw() % modulus + parent.row - range;
    if (row < 0 || row >= kSwayRows) {
      // A row past either end is folded back and the column moves 12 on: row -2 becomes row 2 on
      // another side.
      row = row < 0 ? -row : 31 - row;
      column = (column + 12) % kSwayColumns;
    }
    node.column = column;
    node.row = row;
  };
  auto nextTo = [](const TreeNode& a, const TreeNode& b) {
    const int32_t dc = std::abs(a.column - b.column);
    // A column difference of 23 counts as adjacent, as columns 0 and 23 meet at the wrap.
    return std::abs(a.row - b.row) < 2 && (dc < 2 || dc == 23);
  };

  float leafL = 0, leafHalf = 0;
  bool inLeaves = false;
  int32_t boundaries = 0;
  auto startLeaves = [&]() {
    leafL = leafLength;
    leafHalf = leafWidth / 2.0f;
    for (int32_t b = boundaries; b < levels - 1; ++b) {
      leafL *= 1.2599f;
      leafHalf *= 1.2599f;
    }
    inLeaves = true;
  };

  TreeNode& top = nodes[0];
  top.position = Along(foot, direction(0, 0), trunkLength);
  top.width = trunkWidth;
  if (leafIndex == 0) {
    startLeaves();
    top.leafLength = leafL, top.leafHalfWidth = leafHalf;
  }
  // Each level's branches are branchFactor times as long as the last. The factor 0.7071 halves the
  // cross-section where a branch splits in two.
  float length = trunkLength * branchFactor;
  float width = trunkWidth * 0.7071f;
  int32_t boundary = 3;
  for (int32_t k = 1; k < total; ++k) {
    // Levels begin at nodes 3, 7, 15 and so on. This step comes before startLeaves, so when a
    // level and the leaves begin together (4 leaves, node 3) the first leaves keep their full
    // size. With 5 leaves, nodes 4 to 6 have full-size leaves and 7 and 8 have 0.7937 of it, half
    // the volume.
    if (k == boundary) {
      length *= branchFactor;
      width *= 0.7071f;
      boundary = 2 * boundary + 1;
      ++boundaries;
      if (inLeaves) {
        leafL *= 0.7937f;
        leafHalf *= 0.7937f;
      }
    }
    if (k == leafIndex) startLeaves();
    const TreeNode& parent = nodes[static_cast<size_t>((k - 1) / 2)];
    TreeNode& node = nodes[static_cast<size_t>(k)];
    float branch = length;
    // Flag bit 1 varies the length from 7/14 to 14/14. The extra draw shifts the sequence, so the
    // bit changes the directions too.
    if (flags & 2) branch = length * static_cast<float>((draw() & 7) + 7) / 14.0f;
    pick(parent, node);
    if (k % 2 == 0) {
      const TreeNode& sibling = nodes[static_cast<size_t>(k - 1)];
      // The second child is picked again while it lies next to its sibling. The tries are limited
      // because a small spread may offer nothing else; the last pick then stands.
      for (int32_t tries = 1; tries < kSiblingTries && nextTo(node, sibling); ++tries) pick(parent, node);
    }
    node.position = Along(parent.position, direction(node.column, node.row), branch);
    node.width = width;
    if (inLeaves) node.leafLength = leafL, node.leafHalfWidth = leafHalf;
  }
}

void TreeObject::Prepare() {
  BoundAtPlacement();
  // Repeated here for trees made in code, which do not pass through Read.
  levelCount = LevelCountFor(leafCount);
  // Trunk width in centimetres, 0.3 m giving 30. Zero stays zero, and the lower limit of 1 keeps a
  // thin trunk from turning into that case.
  if (poleRadius != 0) poleRadius = static_cast<uint8_t>(std::clamp(RoundToInt(trunkWidth * 100.0f), 1, 255));
  // The order matters: mode 0 sets the centre from which mode 1 measures the radius.
  BuildBounds(0);
  BuildBounds(1);
}

namespace {

// A leaf cluster's centre (the node plus half its length along its
// direction) and its margin about it.
struct Cluster {
  FixedVec3 centre;
  int32_t margin;
};

template <typename Visit>
void ForEachCluster(const TreeObject& tree, const std::vector<TreeNode>& nodes, Visit visit) {
  const size_t first = static_cast<size_t>(std::clamp<uint32_t>(tree.leafCount, 1, TreeObject::kMaxLeaves) - 1);
  for (size_t k = first; k < nodes.size(); ++k) {
    const TreeNode& n = nodes[k];
    int32_t row = tree.LeafClusterRow(n.row);
    if (row < 0) row = n.row;  // no leaves drawn: the bounds follow the branches
    const FixedVec3& d = gSwaySphere.At(n.column, row).direction;
    // The margin is half the quad's diagonal: a leaf 0.8 m long with a half-width of 0.3 m gives
    // 0.5 m.
    const Cluster c{Along(n.position, d, n.leafLength / 2.0f),
                    IntHypot2(FloatToFixed(n.leafHalfWidth), FloatToFixed(n.leafLength / 2.0f))};
    visit(c);
  }
}

int32_t Distance(const FixedVec3& a, const int32_t b[3]) {
  const int32_t d = IntHypot3(bodymath::WrapSub(a.x, b[0]), bodymath::WrapSub(a.y, b[1]), bodymath::WrapSub(a.z, b[2]));
  // A negative length is taken as the farthest distance, so it can only enlarge the radius.
  return d < 0 ? INT32_MAX : d;
}

}  // namespace

void TreeObject::BuildBounds(int32_t mode) {
  std::vector<TreeNode> nodes;
  const FixedVec3 foot = Foot();
  Grow(gSwaySphere, false, foot, nodes);
  if (mode == 0) {
    // Starts from the foot so that the trunk's base is inside, and uses 64 bits so that adding a
    // margin near the range's end cannot wrap.
    int64_t lo[3] = {foot.x, foot.y, foot.z}, hi[3] = {foot.x, foot.y, foot.z};
    ForEachCluster(*this, nodes, [&](const Cluster& c) {
      const int32_t p[3] = {c.centre.x, c.centre.y, c.centre.z};
      for (int i = 0; i < 3; ++i) {
        lo[i] = std::min<int64_t>(lo[i], static_cast<int64_t>(p[i]) - c.margin);
        hi[i] = std::max<int64_t>(hi[i], static_cast<int64_t>(p[i]) + c.margin);
      }
    });
    auto fit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    minX = fit(lo[0]), maxX = fit(hi[0]), minY = fit(lo[1]), maxY = fit(hi[1]);
    for (int i = 0; i < 3; ++i) centre[i] = fit((lo[i] + hi[i]) / 2);
    return;
  }
  int32_t r = Distance(foot, centre);
  ForEachCluster(*this, nodes, [&](const Cluster& c) {
    // Summed in 64 bits because Distance may already return INT32_MAX.
    const int64_t reach = static_cast<int64_t>(Distance(c.centre, centre)) + c.margin;
    r = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(r, reach), INT32_MAX));
  });
  radius = r;
}

void TreeObject::PrepareSphereView() { PrepareSwaySphereView(gCameraFrame.m, gSwaySphere); }

namespace {

float Metres(int32_t v) { return static_cast<float>(v) / 65536.0f; }

uint16_t Vertex(const FixedVec3& p, float u, float v, uint32_t colour) {
  return GfxVertex3D(Metres(p.x), Metres(p.y), Metres(p.z), u, v, colour);
}

int64_t Dot(const FixedVec3& a, const FixedVec3& b) {
  return static_cast<int64_t>(a.x) * b.x + static_cast<int64_t>(a.y) * b.y + static_cast<int64_t>(a.z) * b.z;
}

// The two vertices of a branch end: the point +- width along E1, lit against
// E1 and E2.
void BranchPair(TreeNode& node, const FixedVec3& point, const SwayDirection& d, float width, const uint8_t* colour) {
  const FixedVec3 plus = Along(point, d.side1, width), minus = Along(point, d.side2, width);
  node.vertex[0] = Vertex(plus, 0, 0, LightVertexColour(d.side1, colour));
  node.vertex[1] = Vertex(minus, 0, 0, LightVertexColour(d.side2, colour));
}

// One leaf quad from the node along D by the length, spanned by +- the
// diagonal times the half-width; front when `front`, else the back with the
// winding reversed.
void LeafQuad(const FixedVec3& p, const FixedVec3& d, const FixedVec3& diagonal, const FixedVec3& normal,
              float length, float half, bool front, const uint8_t* colour) {
  // a and b lie at the node, c and e at the tip, where the texture's v is 0.
  const FixedVec3 a = Along(p, diagonal, -half), b = Along(p, diagonal, half);
  const FixedVec3 c = Along(b, d, length), e = Along(a, d, length);
  const uint32_t lit = front ? LightVertexColour(normal, colour) : LightVertexColourBack(normal, colour);
  const uint16_t v0 = Vertex(a, 0, 1, lit), v1 = Vertex(b, 1, 1, lit), v2 = Vertex(c, 1, 0, lit),
                 v3 = Vertex(e, 0, 0, lit);
  if (front) GfxQuad(v0, v1, v2, v3);
  else GfxQuad(v3, v2, v1, v0);
}

}  // namespace

void TreeObject::Draw() {
  if (gTreesOff || !gCurrentView) return;
  const View& v = *gCurrentView;
  auto toView = [&v](const FixedVec3& world) {
    const FixedVec3 rel{world.x - v.position.x, world.y - v.position.y, world.z - v.position.z};
    FixedVec3 out;
    FixedMat3::Transform(gCameraFrame.m, rel, out);
    return out;
  };
  const FixedVec3 viewCentre = toView({centre[0], centre[1], centre[2]});
  // Tested before Grow, so a tree out of view costs no growing.
  if (FrustumTestSphere(viewCentre, radius) == kFrustumOutside) return;
  const FixedVec3 foot = toView(Foot());
  static std::vector<TreeNode> nodes;  // working storage, one tree at a time
  Grow(gSwaySphere, true, foot, nodes);
  const uint8_t wood[4] = {trunkColour[0], trunkColour[1], trunkColour[2], 0};
  const uint8_t leaf[4] = {leafColour[0], leafColour[1], leafColour[2], 0};
  const size_t leafIndex = static_cast<size_t>(std::clamp<uint32_t>(leafCount, 1, kMaxLeaves) - 1);

  // The nodes are already in view space, so the view matrix is switched off, then restored at the
  // end. The early returns above come before this change.
  GfxSetViewMatrix(nullptr);
  GfxBegin3D(gPlainWhiteMaterial);
  // The trunk, from the foot to node 0.
  const SwayDirection& up = gSwaySphere.At(0, 0);
  TreeNode base;
  BranchPair(base, foot, up, trunkWidth, wood);
  if (leafIndex > 0) {
    BranchPair(nodes[0], nodes[0].position, up, trunkWidth, wood);
    GfxTriangle(base.vertex[1], base.vertex[0], nodes[0].vertex[0]);
    GfxTriangle(base.vertex[1], nodes[0].vertex[0], nodes[0].vertex[1]);
  } else {
    nodes[0].vertex[0] = Vertex(nodes[0].position, 0, 0, LightVertexColour(up.normal, wood));
    GfxTriangle(base.vertex[1], base.vertex[0], nodes[0].vertex[0]);
  }
  // The branches, each joined to its parent's end.
  for (size_t k = 1; k < nodes.size(); ++k) {
    TreeNode& n = nodes[k];
    const TreeNode& parent = nodes[(k - 1) / 2];
    const SwayDirection& d = gSwaySphere.At(n.column, n.row);
    // Only nodes before leafIndex have children, so each parent has both vertices set by now. The
    // others taper to a point and need a single triangle.
    if (k < leafIndex) {
      BranchPair(n, n.position, d, n.width, wood);
      GfxTriangle(parent.vertex[1], parent.vertex[0], n.vertex[0]);
      GfxTriangle(parent.vertex[1], n.vertex[0], n.vertex[1]);
    } else {
      n.vertex[0] = Vertex(n.position, 0, 0, LightVertexColour(d.normal, wood));
      GfxTriangle(parent.vertex[1], parent.vertex[0], n.vertex[0]);
    }
  }
  GfxFlush3D();
  // The leaf clusters: two crossing quads each.
  Material* leaves = DrawsLeaves() ? gLeafMaterials[leafTexture] : nullptr;
  if (leaves) {
    GfxBegin3D(leaves);
    for (size_t k = leafIndex; k < nodes.size(); ++k) {
      const TreeNode& n = nodes[k];
      const SwayDirection& d = gSwaySphere.At(n.column, LeafClusterRow(n.row));
      const FixedVec3 minusA{-d.diagonalA.x, -d.diagonalA.y, -d.diagonalA.z};
      // The eye is the origin of view space, so a negative product of position and normal means
      // the quad faces the viewer. The second quad's normal is minus diagonalA, which is why its
      // test is reversed.
      LeafQuad(n.position, d.view, d.diagonalA, d.diagonalB, n.leafLength, n.leafHalfWidth,
               Dot(n.position, d.diagonalB) < 0, leaf);
      LeafQuad(n.position, d.view, d.diagonalB, minusA, n.leafLength, n.leafHalfWidth,
               Dot(n.position, d.diagonalA) > 0, leaf);
    }
    GfxFlush3D();
  }
  const plat::Matrix restored = CameraViewMatrix();
  GfxSetViewMatrix(&restored);
}
