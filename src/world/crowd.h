// Type 13: a row of spectators along a straight line, a grandstand row or a
// crowd line by the fence.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/humans.h"
#include "world/worldobject.h"

class CrowdObject : public WorldObject {
 public:
  explicit CrowdObject(int32_t x = 0, int32_t y = 0) : WorldObject(x, y) {}
  // Body (32 bytes): reserved (u32), pose class (u32, 0..31), heading,
  // length (at most 800 m), start and end height, start and end seat height
  // (f32 each).
  bool Read(DataFile& file, int32_t version, std::string* error) override;
  int32_t TypeId() const override { return 13; }
  void GetPlacement(int32_t position[3], uint32_t* word) const override {
    GetPlacementWithHeading(*this, heading, position, word);
  }
  void SetPlacement(const int32_t position[3], uint32_t word) override {
    SetPlacementWithHeading(*this, &heading, position, word);
  }
  void Destroy() override { Release(); }
  // The sphere about the row's middle that holds every spectator.
  void Prepare() override;
  // Fills the row, a place every 0.8 m, as densely as the fill fraction asks:
  // each place takes exactly one step of gWorldRandom, so the same word and
  // fraction give the same crowd. A place whose draw finds no crowd figure
  // or no fitting pose stays empty (one line names the row).
  void Populate(float fill, HumanSystem& humans);
  void Release() { spectators.clear(), spectatorCount = 0; }
  void Draw() override;
  // The spectators drawn for the current view.
  int32_t DrawSpectators(HumanSystem& humans);

  uint32_t reserved = 0;
  uint32_t poseClass = 0;  // a bit number of the pose sets' class masks
  float heading = 0.0f;
  float length = 5.0f;
  float startHeight = 0.0f, endHeight = 0.0f;
  float startSeatHeight = 0.5f, endSeatHeight = 0.5f;
  uint32_t spectatorCount = 0;
  std::vector<PoseTrack> spectators;

 private:
  enum class Place { kTaken, kNoFigure, kNoPose };
  Place PlaceSpectator(HumanSystem& humans, const FixedFrame& frame, int32_t place, int32_t places);
};

inline constexpr float kMaxCrowdLength = 800.0f;
