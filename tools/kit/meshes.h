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

// The driver and track-side figures: two skeletons of box bones (0 male,
// 1 female), a male and a female driver (flag 1) with two suits each and
// four levels, and a track-side figure (flag 4).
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

// data/veh/<code>.vob for the 13 bodies, data/hmn/helmet.qme, and the
// pictures they name plus data/pic/bkg_entry.jpg, bkg_setup.jpg and
// bkg_garage.jpg.
bool WriteMeshContent(const std::string& root, std::string* err);

}  // namespace kit
