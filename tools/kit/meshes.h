// Object-mesh models of the content kit: the car bodies, the helmet and a
// wheel, modelled for one side with mirror flags, written with the program's
// own node writer.
#pragma once

#include <string>

#include "gfx/humanfile.h"
#include "base/qmeobject.h"

namespace kit {

// Surfaces of a body: skin, glass, plate and the three lights.
enum BodySurface { kSurfSkin, kSurfGlass, kSurfPlate, kSurfHead, kSurfTail, kSurfBrake, kSurfCount };

// The car body models (the catalogue's body model codes).
inline constexpr int kKitBodyCount = 13;

// The body of model index 0..12 (gBodyModelCodes order): 4 levels, level 0
// with more than 2,000 triangles after mirroring, the lowest a closed hull of
// 18 points and 32 triangles; aerodynamic child nodes of kinds 8 and 9, and 6
// and 7 on the winged bodies.
QmeObject MakeBodyModel(int index);
// The helmet: a car-texture dome with M1-M4 entries in 3 levels, about the
// head's centre and upside down (it is worn turned half a turn about x).
QmeObject MakeHelmetModel();
// A wheel: a rim tube and a spoke child (kind 0) for rotated copies.
QmeObject MakeWheelNode(float radius, float width);

// Figure flag values and the pose sets' class bits.
inline constexpr uint32_t kFigureDriver = 1, kFigureCrowd = 2, kFigureTrackSide = 4;
inline constexpr uint32_t kPoseClassTrackSide = 0;  // standing
inline constexpr uint32_t kPoseClassCrowdStanding = 1;
inline constexpr uint32_t kPoseClassCrowdSeated = 2;
inline constexpr uint32_t kPoseClassPointLeft = 8;
inline constexpr uint32_t kPoseClassPointRight = 9;

// The figures: two skeletons of box bones (0 male, 1 female), a male and a
// female driver (flag 1) with two suits each, a track-side figure (flag 4)
// in two marshal's colours and a male and a female crowd figure (flag 2) in
// six, each of four levels and scale 1.0. Each skeleton's pose sets: the
// driver's sitting pose (class mask 0), then standing (class bit 0),
// pointing left (8) and right (9), the crowd's standing pose (class bit 1,
// flag word 0) and two seated poses (class bit 2, flag words 1 and 4, the
// second a blend over seat heights 0.3..0.7 m).
HumanFile MakeHumanFile();
// The figure animations of a skeleton: "steer" (9 keys, full left lock to
// full right) or "sit" (one key).
inline constexpr const char* kFigureAnimationName = "STD";
Animation MakeFigureAnimation(int skeleton, bool steer);
// data/hmn/hmn.hmn and data/move/{steer,sit}_STD[_F].ban.
bool WriteHumanContent(const std::string& root, std::string* err);

// Track-side models of the sample world: a start light (a post and a housing
// with the lamp materials "l_red1", "l_red2", "l_red3" and "l_green", one
// colour entry each) and a red and white barrier block of three levels
// (20, 50 and 150 m).
QmeObject MakeStartLightModel();
QmeObject MakeBarrierModel();
// The models layouts place besides the cone (each one level unless named):
// a white chalk line 2 m across its heading, a stack of three tyres whose
// far level is the convex column its body is made from, and a concrete
// barrier block 2 m across.
QmeObject MakeChalkLineModel();
QmeObject MakeTyreStackModel();
QmeObject MakeBarrierBlockModel();
// A wind mast 6 m high whose first child (three cups on their arms, 6.25 m
// up) is the part that spins.
QmeObject MakeWindMastModel();
// A grandstand of kGrandstandTiers tiers along x (kGrandstandLength long),
// tier k centred kGrandstandFirstTier + k x kGrandstandTierDepth behind the
// origin (+y) and (k + 1) x kGrandstandTierRise high, with a back wall.
inline constexpr int kGrandstandTiers = 3;
inline constexpr float kGrandstandLength = 10.0f, kGrandstandFirstTier = 3.0f, kGrandstandTierDepth = 1.2f,
                       kGrandstandTierRise = 0.6f;
QmeObject MakeGrandstandModel();

// data/veh/<code>.vob for the 13 bodies, data/hmn/helmet.qme, and the
// pictures they name plus data/pic/bkg_entry.jpg, bkg_setup.jpg and
// bkg_garage.jpg.
bool WriteMeshContent(const std::string& root, std::string* err);

}  // namespace kit
