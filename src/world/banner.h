// Type 14: a cloth banner hung on a pole; its pole edge is fixed and the
// rest swings under gravity and the wind while it is in view.
#pragma once

#include <cstdint>

#include "world/worldobject.h"

struct WorldSurface;

struct ClothPoint {
  uint8_t free = 1;  // 0 for column 0, which never moves
  int32_t position[3] = {0, 0, 0};  // 16.16 metres
  float normal[3] = {0.0f, -1.0f, 0.0f};
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  float force[3] = {0.0f, 0.0f, 0.0f};
};

// A spring between two cloth points: the stretch beyond `rest` (metres),
// held to +-rest/2, times the stiffness (an eighth of it while compressed)
// acts along the spring on both points, pulling them together when
// stretched and apart when compressed. Points that coincide feel nothing.
void ClothSpring(ClothPoint& a, ClothPoint& b, float rest, float stiffness);
// target's normal := ((b - a) x (d - c)) scale, in metres.
void ClothNormal(ClothPoint& target, const ClothPoint& a, const ClothPoint& b, const ClothPoint& c,
                 const ClothPoint& d, float scale);

// The texture coordinates of the 20 grid points on each face (u, v after the
// surface's orientation), row by row from the top.
struct BannerTexture {
  float front[20][2];
  float back[20][2];
};

class BannerObject : public WorldObject {
 public:
  explicit BannerObject(int32_t x = 0, int32_t y = 0) : WorldObject(x, y) {}
  // Body (20 bytes): flags (u32), top height, width, height (f32), surface
  // index (u16), two ignored bytes. The width is held to 1.2..6 (a wider
  // banner keeps its proportions) and the height to at least 0.6.
  bool Read(DataFile& file, int32_t version, std::string* error) override;
  int32_t TypeId() const override { return 14; }
  // The bounds about the cloth's middle, then the cloth flat again.
  void Prepare() override;
  // Nothing while the banners are off or the cloth is out of view; else the
  // cloth catches up the race frames since it was last seen and is drawn
  // from both sides with the surface's material.
  void Draw() override;

  // The cloth flat in the plane of the pole, stretching towards +x from it,
  // at rest under the track world's gravity (-9.81 without a world); both
  // stamp bytes 0.
  void ResetCloth();
  // The steps since the stamp (at most 4) against the wind vector (m/s),
  // then the stamp := frameByte. Returns the steps run.
  int32_t CatchUp(uint8_t frameByte, const float wind[3]);
  // One 0.01 s step: normals and springs, then every free point moved.
  void StepCloth(const float wind[3]);
  // The coordinates the drawing gives the grid points from the surface's
  // offsets, scales and orientation; the back's u mirrored unless flags bit
  // 0 is set.
  void TextureCoordinates(const WorldSurface& surface, BannerTexture& out) const;

  ClothPoint& Grid(int32_t row, int32_t column) { return grid[row * 5 + column]; }
  const ClothPoint& Grid(int32_t row, int32_t column) const { return grid[row * 5 + column]; }
  // The centre point of the cell whose lower right corner is (row, column),
  // both from 1.
  ClothPoint& Centre(int32_t row, int32_t column) { return centres[(row - 1) * 4 + column - 1]; }

  uint32_t flags = 0;  // bit 0: the back face's u is not mirrored
  float topHeight = 2.0f, width = 2.0f, height = 1.5f;
  uint16_t surfaceIndex = 0;
  uint8_t stepStamp = 0, stampSpare = 0;
  ClothPoint grid[20];     // row by row from the top, column 0 at the pole
  ClothPoint centres[12];  // one per cell, row by row

  // Derived by ResetCloth from the size: cell width and height, half the
  // cell's diagonal (metres), point mass, spring stiffness, damping, and the
  // gravity the points fall with.
  float cellWidth = 0.5f, cellHeight = 0.5f, halfDiagonal = 0.0f;
  float mass = 0.0f, stiffness = 0.0f, damping = 0.0f, gravity = -9.81f;
};

// Whether the world's drawing skips every banner: "No Flags " as the drawing
// sees it (doubled in the mirror pass) has bit 1 or bit 2 set, or the race
// is run without wind. A world drawn outside a race keeps its banners.
int32_t ClothObjectsOffFor(int32_t noFlags);
