// One view's 3-D pass of the in-game session: fog, number plates, the cars of
// the race slots in the detail that fits the view, their name labels, the
// shadow textures of the nearest cars, the track world with its visible node
// range, the movable objects and the particles. Transparent car parts and
// labels go into the depth-sorted list, which the track's alpha pass draws.
#pragma once

#include <cstdint>

#include "services/session.h"

struct GameSession;
struct NamedTexture;
struct RaceSlot;

inline constexpr int32_t kMaxShadowCasters = 8;
inline constexpr int32_t kNoShadowPass = 32;  // the track draw's shadow count without a pass

// mirrorTexture: the address of the mirror's render-target pointer in the
// mirror pass, else null. freeCamera: the layout editor's or the free
// view's camera is in use. Nothing while the network holds the views.
void DrawCarsAndObjects(GameSession* session, NamedTexture** mirrorTexture, int32_t freeCamera);
// For the life of the scope (the mirror pass): "No Trees ", "No Flags ",
// "No Rubber " and "Low Res Wheels " doubled, so that the value 1 switches
// those features off in the mirror only; halved again at its end.
struct MirrorPassSettings {
  MirrorPassSettings();
  ~MirrorPassSettings();
  MirrorPassSettings(const MirrorPassSettings&) = delete;
  MirrorPassSettings& operator=(const MirrorPassSettings&) = delete;
};
// Chooses up to 8 cars that cast a sun shadow this frame, nearest the eye
// first, fills their shadow records and renders the shadow textures;
// *count = the number chosen.
void DrawShadowCasters(GameSession* session, int32_t* count, NamedTexture** mirrorTexture);
// Fills the label fields of the slot's car for this view (mirror 1: the
// rear-view mirror, drawn reversed).
void DrawCarLabel(RaceSlot* slot, int32_t mirror);

// --- The rules of the pass, on their own --------------------------------

// Sorts n cars by squared distance, nearest first (a car goes before the
// first car at least as far, so of equal distances the later one leads),
// and keeps the first min(n, 8) indices in `out`; the count kept.
int32_t ChooseNearestCasters(const float* distanceSq, int32_t n, int32_t out[kMaxShadowCasters]);
// The label alpha at view distance d with the maximum distance m: 255 up to
// 0.8 m, then fading to 0 at m.
uint32_t LabelAlpha(float d, float m);
// The nodes the track draws around node n of a path of `count` nodes:
// `range` nodes behind when d < s, and `range` ahead unless d <= -s (then
// the range ends one node ahead).
void VisibleNodeRange(int32_t n, int32_t count, int32_t range, float d, float s, int32_t* first, int32_t* last);
// The view kind the viewed car is drawn with in a non-free main pass.
int32_t ViewedCarKind(const GameSession& session, ViewMode viewMode);
