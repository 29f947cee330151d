/*
 * Draws the overlay of a race: centre message, timing panel, start lights, small map, results,
 * position list, in-car pages and top line. DrawDashboardOverlay opens the canvas, runs the parts
 * in a fixed order and closes it; the timing panel's bottom edge and the dial kind returned by
 * earlier parts place the later ones. The parts draw through gCanvas, by default the batching
 * DeviceCanvas. They choose what to show from gHud, gRaceState, gGameSession and gConfig. The
 * frame-rate setting and the session's display flag are changed for the pass and restored at its
 * end, so it must not return early.
 */
#include "hud/overlay.h"

#include <algorithm>
#include <cmath>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <ctime>

#include "base/config.h"
#include "base/mainwindow.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "base/textutil.h"
#include "audio/engine_editor.h"
#include "gfx/colour.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/batch.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "hud/gauges.h"
#include "gfx/material.h"
#include "gfx/states.h"
#include "platform/gldevice.h"
#include "hud/livediagrams.h"
#include "hud/pitpages.h"
#include "hud/smallmap.h"
#include "hud/wheelpanels.h"
#include "race/camera.h"
#include "race/gamesession.h"
#include "race/racerules.h"
#include "race/racestate.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/session.h"
#include "ui/elements_draw.h"
#include "ui/font.h"
#include "ui/look.h"
#include "ui/msglines.h"
#include "ui/screen.h"
#include "vehicle/car.h"
#include "vehicle/pitstop.h"
#include "world/follower.h"
#include "world/layoutdata.h"
#include "world/trackpath.h"
#include "world/trackworld.h"

// Starts zeroed, so the two flag colours are 0 until ResetHud sets them.
HudState gHud = {};
OptionsPage gOptionsPage = OptionsPage::kNone;
LessonStage gLessonStage = LessonStage::kNone;

namespace {

constexpr uint32_t kWhite = RgbToArgb(255, 255, 255);
constexpr uint32_t kGrey200 = RgbToArgb(200, 200, 200);
constexpr uint32_t kOrange = RgbToArgb(255, 150, 20);
constexpr uint32_t kRed = RgbToArgb(255, 0, 0);
constexpr uint32_t kPenaltyRed = RgbToArgb(255, 40, 40);
constexpr uint32_t kGoGreen = RgbToArgb(0, 240, 0);
constexpr uint32_t kSlowerLap = RgbToArgb(250, 140, 120);
constexpr uint32_t kLightGreen = RgbToArgb(160, 255, 160);
constexpr uint32_t kTitleGrey = RgbToArgb(255, 255, 255);
constexpr uint32_t kTextUnselected = RgbToArgb(180, 180, 180);
constexpr int32_t kDigitPage = kDigitGlyphTable;
// 360000 hundredths, one hour. Times from here up count as no time, and the timed race multiplies
// it by its hours to get its length in steps.
constexpr int32_t kNoTime = 360000;

// The interface's own drawing, batched: the pass runs blended with the depth
// test off throughout, so texts go into the glyph batch without a flush of
// their own, and rectangles and circles share one untextured batch; a batch
// is flushed only when the other kind follows, which keeps the drawing
// order.
class DeviceCanvas : public HudCanvas {
 public:
  float Measure(const char* text, float width, int32_t codePage) override {
    return MeasureText(text, width, codePage);
  }
  // For kLeft and kPlain x is the left edge and for kRight the right edge, with y the top. The two
  // centred kinds ignore both and place themselves.
  void Text(HudTextKind kind, const char* text, float x, float y, float width, float height, uint32_t argb,
            int32_t codePage) override {
    ToGlyphs();
    switch (kind) {
      case HudTextKind::kLeft:
        DrawTextShadowed(text, x, y, width, height, argb, codePage);
        break;
      case HudTextKind::kRight:
        DrawTextShadowed(text, x - MeasureText(text, width, codePage), y, width, height, argb, codePage);
        break;
      case HudTextKind::kPlain:
        DrawText(text, x, y, width, height, argb, -1, codePage);
        break;
      case HudTextKind::kCentred:
      case HudTextKind::kCentredLower: {
        // Middle at y -0.5 (-0.55 when the view is not letterboxed), the
        // lower line at -0.4.
        const float middle = kind == HudTextKind::kCentredLower ? -0.4f : (gViewportMode == 0 ? -0.55f : -0.5f);
        const float w = MeasureText(text, width, codePage);
        DrawTextShadowed(text, -w * 0.5f, middle - height * 0.5f, width, height, argb, codePage);
        break;
      }
    }
  }
  void Rect(float x0, float y0, float x1, float y1, uint32_t argb) override {
    ToShapes();
    GfxQuad(GfxVertex2D(x0, y0, 0, 0, argb), GfxVertex2D(x1, y0, 0, 0, argb), GfxVertex2D(x1, y1, 0, 0, argb),
            GfxVertex2D(x0, y1, 0, 0, argb));
  }
  void Circle(int32_t segments, float cx, float cy, float radius, uint32_t argb) override {
    ToShapes();
    DrawFilledCircle(segments, cx, cy, radius, argb, 1);
  }
  // Corners go round the outline. With glyph 0 or less the quad is plain and its u and v are
  // ignored; otherwise they run 0..1 across the glyph.
  void Quad(const HudVertex c[4], int32_t glyph) override {
    if (glyph <= 0) {
      ToShapes();
      GfxQuad(GfxVertex2D(c[0].x, c[0].y, 0, 0, c[0].argb), GfxVertex2D(c[1].x, c[1].y, 0, 0, c[1].argb),
              GfxVertex2D(c[2].x, c[2].y, 0, 0, c[2].argb), GfxVertex2D(c[3].x, c[3].y, 0, 0, c[3].argb));
      return;
    }
    // The glyph table starts at character 32. Codes outside it, and glyphs whose texture is not 0
    // to 2, draw nothing, and they are rejected before the batch is changed.
    const int32_t gi = glyph - 32;
    if (gi < 0 || gi >= kFontGlyphCount) return;
    const FontGlyph& g = gFontGlyphs[gi];
    if (g.texture < 0 || g.texture > 2) return;
    ToGlyphs();
    BindGlyphTexture(glyph, 0);
    // Maps the corner's 0..1 into the glyph's rectangle in its texture, so a quad can show part of
    // a glyph or turn it.
    auto corner = [&g](const HudVertex& v) {
      return GfxVertex2D(v.x, v.y, g.uLeft + (g.uRight - g.uLeft) * v.u, g.vTop + (g.vBottom - g.vTop) * v.v, v.argb);
    };
    GfxQuad(corner(c[0]), corner(c[1]), corner(c[2]), corner(c[3]));
  }
  void TurnedGlyph(int32_t glyph, float cx, float cy, float reach, float angle, uint32_t argb) override {
    ToGlyphs();
    DrawRotatedGlyph(glyph, cx, cy, reach, argb, angle, 1);
  }
  // Framed boxes in a row share the interface's box batch (the pass is
  // blended already).
  void Box(float x0, float y0, float x1, float y1, uint32_t argb) override {
    // The first box of a row flushes glyphs and shapes so that they stay beneath it. Further boxes
    // join the same batch until ToGlyphs or ToShapes ends it.
    if (!boxes_) {
      ToGlyphs();
      FlushGlyphBatch();
      FlushQuadBatch();
      boxes_ = true;
    }
    // The colour's alpha is dropped here: the box gets red, green and blue with the fourth byte 0.
    const UiColour colour = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                             static_cast<uint8_t>(argb), 0};
    DrawButtonBox(&colour, 0, x0, y0, x1, y1, 0, 0);
  }
  void Light(float cx, float cy, float half, uint32_t argb, bool glow) override {
    if (!gLightsMaterial) return;
    const Batch wanted = glow ? Batch::kGlowLights : Batch::kLights;
    // A new light batch starts when the kind changes or when another drawer has taken the 2-D
    // batch or its material. The earlier drawing is flushed before the blend mode changes, because
    // glow lights use mode 2 and plain ones mode 1.
    if (lights_ != wanted || gCurrentBatch != &gBatch2D || gCurrentMaterial != gLightsMaterial) {
      ToGlyphs();
      FlushGlyphBatch();
      GfxSetBlendMode(glow ? 2 : 1, 0, 0, 1);
      GfxBegin2D(gLightsMaterial);
      lights_ = wanted;
    }
    DrawTexturedSquare(cx, cy, half, argb, 1);
  }
  void Begin() override {
    // What was queued before the pass is drawn first, under the states it was queued for.
    FlushGlyphBatch();
    EndBoxes();
    shapes_ = false;
    lights_ = Batch::kNone;
    // Blended, no depth test, no depth writes.
    GfxSetBlendMode(1, 0, 0, 1);
  }
  void End() override {
    EndBoxes();
    FlushGlyphBatch();
    shapes_ = false;
    lights_ = Batch::kNone;
    // The opposite of Begin's states: blending off, depth test and depth writes on again for
    // whatever follows the overlay.
    GfxSetBlendMode(0, 1, 1, 1);
  }

 private:
  enum class Batch : uint8_t { kNone, kLights, kGlowLights };
  // Leaves the light batch: its quads drawn and the pass's blending back.
  void EndLights() {
    if (lights_ == Batch::kNone) return;
    // The lights are flushed before the blend mode goes back; in the other order glowing quads
    // would be drawn with plain blending.
    GfxFlush2D();
    if (lights_ == Batch::kGlowLights) GfxSetBlendMode(1, 0, 0, 1);
    lights_ = Batch::kNone;
  }
  void EndBoxes() {
    if (!boxes_) return;
    FlushQuadBatch();
    boxes_ = false;
  }
  // Closes the other three kinds of batch. Box and Light call it too, as the common way to finish
  // shapes before starting their own drawing.
  void ToGlyphs() {
    EndLights();
    EndBoxes();
    if (!shapes_) return;
    GfxFlush2D();
    shapes_ = false;
  }
  void ToShapes() {
    EndBoxes();
    // Another batch may have been selected since (the glyphs' or one of
    // another drawer): the shapes start their own.
    if (shapes_ && gCurrentBatch == &gBatch2D && gCurrentMaterial == gDefaultMaterial) return;
    // Lights are started through ToGlyphs, which clears shapes_. So the early return above is not
    // taken while a light batch is open, and it is closed here.
    EndLights();
    FlushGlyphBatch();
    GfxBegin2D(nullptr);
    shapes_ = true;
  }
  bool shapes_ = false;
  Batch lights_ = Batch::kNone;
  bool boxes_ = false;
};

DeviceCanvas gDeviceCanvas;
// The drawing functions go through this pointer, so a canvas given to SetHudCanvas receives the
// whole overlay.
HudCanvas* gCanvas = &gDeviceCanvas;
HudOverlay gOverlay;

bool Letterboxed() { return gViewportMode == 1; }
// The vertical extent of the overlay: +-0.75 over a letterboxed view.
float Scale() { return Letterboxed() ? 0.75f : 1.0f; }
bool CtrlShiftHeld() { return gCtrlDown && gShiftDown; }

// The 2-D display counts as shown for the centre message and the top line.
bool DisplayShown() {
  // Without a session the display counts as shown. The 0x8000 option keeps the top line up while
  // the rest of the interface is hidden, which InterfaceOn does not allow for.
  const bool on = !gGameSession || gGameSession->interfaceShown;
  return on || (gConfig.editorOptions & 0x8000) != 0;
}
float FrameRate() { return gGameSession ? gGameSession->frameRate : 0.0f; }
bool InterfaceOn() { return !gGameSession || gGameSession->interfaceShown; }

uint32_t CentralColour() { return RgbToArgb(gConfig.splitText); }

// The program's texts are drawn in the code page of the language in use.
void Centre(const char* text, uint32_t colour, int32_t codePage = -1) {
  // The two zeros are placeholders, since centred text places itself. A negative code page stands
  // for the language's own; the host's message passes 0 instead.
  gCanvas->Text(HudTextKind::kCentred, text, 0, 0, 0.0625f, 0.125f, colour, codePage < 0 ? gCodePageIndex : codePage);
}
void CentreLower(const char* text, uint32_t colour, bool childOpen) {
  if (!childOpen) gCanvas->Text(HudTextKind::kCentredLower, text, 0, 0, 0.03125f, 0.0625f, colour, gCodePageIndex);
}

// A remainder that is not negative, for distances round a closed path: Mod(5 - 95, 100) is 10
// where % alone gives -90.
int32_t Mod(int32_t a, int32_t n) { return ((a % n) + n) % n; }

// Rule 2: the game vote that passed, counting down.
bool VoteCountdownText(char* text, int32_t size) {
  int32_t kind = 0;
  const int32_t hundredths = Network().GameVoteCountdown(&kind);
  if (kind < 1 || kind > 3 || hundredths <= 0) return false;
  const char* word = kind == 3 ? Tx(TX_3a_thngqual) : Tx(TX_3a_thngrace);
  const char* action = Tx(TX_3a_actnends);
  if (kind == 2) action = IsRaceSession() ? Tx(TX_3a_actnrest) : Tx(TX_3a_actnstrt);
  if (kind == 3) action = gSessionPhase == SessionPhase::kQualifying ? Tx(TX_3a_actnrest) : Tx(TX_3a_actnstrt);
  // Rounded up to the next second: 250 hundredths show 3, and the last 99 show 1. The count
  // therefore does not show 0, since the text stops once nothing is left.
  std::snprintf(text, static_cast<size_t>(size), "%s %s : %d", word, action, static_cast<int>(hundredths / 100 + 1));
  return true;
}

// Rule 9: a wrong-way notice for the car (its player id in byte 1), with
// the action that follows when it names one.
bool WrongWayWarningText(const Car& car, char* text, int32_t size) {
  const uint8_t* notice = car.race.wrongWayDisplay;
  // Byte 1 at 0 means no notice. Byte 2 adds the action for 1 to 3; another value gives the plain
  // warning.
  if (notice[1] == 0) return false;
  const char* action = nullptr;
  switch (notice[2]) {
    case 1: action = Tx(TX_3g_caps_kik); break;
    case 2: action = Tx(TX_3g_caps_ban); break;
    case 3: action = Tx(TX_3g_caps_spe); break;
    default: break;
  }
  if (action)
    std::snprintf(text, static_cast<size_t>(size), "%s : %s - %s", Tx(TX_3g_caps_wrn), Tx(TX_3a_wrngwcap), action);
  else
    std::snprintf(text, static_cast<size_t>(size), "%s : %s", Tx(TX_3g_caps_wrn), Tx(TX_3a_wrngwcap));
  return true;
}

// Rules 12 and 13: a car marked slow 1 to 30 nodes ahead on the main path
// while the viewed car is above its flag speed raises the yellow hold; the
// car's own blue-flag mark the blue hold.
void UpdateFlagHolds(const Car& viewed) {
  // The blue hold comes before the path checks, so it works on a track without a main path. The
  // yellow one needs the path's nodes.
  if (viewed.race.flagMask & kRaceFlagBlue) SetFlagHold(kBlueHold, kFlagHoldFrames);
  if (!gTrackWorld || !gTrackWorld->aiPath) return;
  const std::vector<PathNode>& nodes = gTrackWorld->aiPath->nodes;
  const int32_t count = static_cast<int32_t>(nodes.size());
  const int32_t node = viewed.pathNode;
  if (count <= 0 || node < 0 || node >= count) return;
  // The follower's interpolated step is used when it follows this same path; otherwise the step of
  // the car's current node stands in for it.
  const uint8_t step = viewed.pathFollower && viewed.pathFollower->path == gTrackWorld->aiPath
                           ? viewed.pathFollower->interpolated.step
                           : nodes[static_cast<size_t>(node)].step;
  // Written as a negation so that a speed that is not a number raises no flag.
  if (!(viewed.speed > viewed.HalfCappedTopSpeed(step))) return;
  const int32_t slots = gRaceState.slotCount < kMaxRaceSlots ? gRaceState.slotCount : kMaxRaceSlots;
  for (int32_t i = 0; i < slots; ++i) {
    const Car* other = gRaceState.slots[i].car;
    if (!other || other == &viewed || !(other->race.flagMask & kRaceFlagSlow)) continue;
    if (other->pathNode < 0 || other->pathNode >= count) continue;
    // Counted forwards round the path, so a slow car just past the path's end is still found: from
    // node 95 to node 5 of 100 is 10 ahead. The viewed car's own node gives 0 and raises nothing.
    const int32_t ahead = Mod(other->pathNode - node, count);
    if (ahead >= 1 && ahead <= 30) {
      SetFlagHold(kYellowHold, kFlagHoldFrames);
      return;
    }
  }
}

// Rule 14's work items 1 to 17 (the pit phases).
void PitWorkText(int32_t item, char* text, int32_t size) {
  static const TextId kCorners[6] = {TX_3g_capsfrnt, TX_3g_capslefr, TX_3g_capsrifr,
                                     TX_3g_capsrear, TX_3g_capslere, TX_3g_capsrire};
  text[0] = 0;
  const size_t n = static_cast<size_t>(size);
  if (item == kPitPhaseFirst) {
    std::snprintf(text, n, "%s", Tx(TX_3g_capsstop));
  } else if (item >= 2 && item <= 13) {
    // Items 2 to 13 are pairs for six places, even for the first text and odd for the second. Item
    // 7 gives (7 - 2) / 2 = 2, the third place, with the second text.
    const char* corner = Tx(kCorners[(item - 2) / 2]);
    std::snprintf(text, n, item % 2 == 0 ? Tx(TX_3g_capsxdam) : Tx(TX_3g_capsxcha), corner);
  } else if (item == kPitBodyRepair || item == kPitBodyRepairLong) {
    std::snprintf(text, n, Tx(TX_3g_capsdamx), item == kPitBodyRepair ? Tx(TX_3g_capsminr) : Tx(TX_3g_capsmajr));
  } else if (item == kPitPhaseSetup) {
    std::snprintf(text, n, "%s", Tx(TX_3g_capssetu));
  } else if (item == kPitPhaseFuel) {
    std::snprintf(text, n, "%s", Tx(TX_3g_capsrefu));
  }
}

// Rule 14: true when it drew.
bool DrawPitStopText(const Car& car, uint32_t colour, bool childOpen) {
  const CarRaceState& race = car.race;
  // For a remote car the pit mark alone decides, and neither the phase nor a time is shown.
  if (car.remote) {
    if (!race.pitMark) return false;
    Centre(Tx(TX_3g_pit_stop), colour);
    return true;
  }
  if (race.pitPhase == 0) return false;
  // Steps since the stop began, 100 to the second. A start that lies ahead gives a negative count,
  // shown as 0.
  const int32_t frames = car.stepCounter - race.restStartStep;
  const int32_t seconds = frames > 0 ? frames / 100 : 0;
  char text[96];
  if (race.pitLaneState == kPitLaneDone) {
    const char* format = Tx(TX_3g_p_finshx);
    // Once the work is done the text tells how the stop ended. A stop-go penalty counts as being
    // served for the first 1000 steps, ten seconds; after that the normal finish text appears.
    if (race.penalty == kPenaltyDriveThrough)
      format = Tx(TX_3g_p_nowrkx);
    else if (race.penalty == kPenaltyStopGo && frames < 1000)
      format = Tx(TX_3g_p_pnltyx);
    std::snprintf(text, sizeof text, format, static_cast<int>(seconds));
    Centre(text, colour);
    return true;
  }
  std::snprintf(text, sizeof text, Tx(TX_3g_pitstopx), static_cast<int>(seconds));
  Centre(text, colour);
  PitWorkText(race.pitPhase, text, sizeof text);
  // PitWorkText leaves the text empty for a phase it does not know, and then there is no second
  // line.
  if (text[0]) CentreLower(text, colour, childOpen);
  return true;
}

// Null means no penalty to show, and DrawCentreMessage goes on to its next rule. Kinds 5 and 6 are
// the time penalties that the timing panel adds as 30 and 45 seconds.
const char* PenaltyText(int32_t kind) {
  switch (kind) {
    case 1: case 2: return Tx(TX_3g_drthrcap);
    case 3: case 4: return Tx(TX_3a_stpgocap);
    case 5: return Tx(TX_3g_30stimep);
    case 6: return Tx(TX_3g_45stimep);
    default: return nullptr;
  }
}
const char* PenaltyReasonText(int32_t reason) {
  static const char* const kReasons[6] = {"GIVEN BY ADMINISTRATOR", "WRONG WAY", "FALSE START",
                                          "SPEEDING IN THE PIT LANE", "PIT STOP TOO SHORT", "PIT STOP TOO LATE"};
  switch (reason) {
    case 1: return Tx(TX_3h_pe_admin);
    case 2: return Tx(TX_3a_wrngwcap);
    case 3: return Tx(TX_3h_falsesta);
    // Reasons 4 to 6 have fixed English texts, entries 3 to 5 of the table; 1 to 3 come from the
    // translated texts.
    case 4: case 5: case 6: return kReasons[reason - 1];
    default: return nullptr;
  }
}
const char* ActionText(int32_t action) {
  switch (action) {
    case 1: return Tx(TX_3g_join_btn);
    case 2: return Tx(TX_3h_pits_btn);
    case 3: return Tx(TX_3g_spec_btn);
    case 4: return Tx(TX_3h_rest_btn);
    case 5: return Tx(TX_3h_qual_btn);
    case 6: return Tx(TX_3g_endr_btn);
    default: return Tx(TX_3a_capitlok);
  }
}

// The session line of the start phase.
void DrawSessionLine() {
  char line[160];
  const char* config = gTrackWorld ? gTrackWorld->ConfigName() : "";
  int32_t n = std::snprintf(line, sizeof line, "%s ", config ? config : "");
  auto append = [&](const char* text) {
    // snprintf returns the length it wanted to write, so n can pass the buffer's end after a cut.
    // From then on appending stops, which keeps the size below from wrapping round.
    if (n < 0 || n >= static_cast<int32_t>(sizeof line)) return;
    n += std::snprintf(line + n, sizeof line - n, "%s", text);
  };
  char part[64];
  if (gRaceState.reversed) {
    std::snprintf(part, sizeof part, "[%s] ", Tx(TX_3a_reversed));
    append(part);
  }
  // The one number holds several meanings: 0 is practice, 1 to 190 means laps and more than 190
  // means hours. Hot lapping is tested before it and qualifying before the lap counts.
  const int32_t length = gRaceState.raceLength;
  if (gRaceState.hotLapMode) {
    append(": hot lapping");
  } else if (length == 0) {
    std::snprintf(part, sizeof part, ": %s", Tx(TX_3a_practice));
    append(part);
  } else if (gRaceState.qualifyingMinutes && gSessionPhase == SessionPhase::kQualifying) {
    if (gRaceState.qualifyingMinutes == 1) {
      append(": 1 min qualifying");
    } else {
      std::snprintf(part, sizeof part, ": %d mins qualifying", gRaceState.qualifyingMinutes);
      append(part);
    }
  } else if (length == 1) {
    append(gLessonStage != LessonStage::kNone ? ": training" : ": 1 lap");
  } else if (length <= 190) {
    std::snprintf(part, sizeof part, ": %d laps", static_cast<int>(SessionRaceLaps()));
    append(part);
  } else {
    const int32_t hours = SessionRaceHours();
    if (hours == 1) {
      append(": 1 hour");
    } else {
      std::snprintf(part, sizeof part, ": %d hours", static_cast<int>(hours));
      append(part);
    }
  }
  if (!gRaceState.hotLapMode && !gMprPlaying) {
    const char* skill = SkillName(gRaceState.aiSkill);
    if (skill && *skill) {
      std::snprintf(part, sizeof part, " (%s)", skill);
      append(part);
    }
  }
  Centre(line, CentralColour());
}

}  // namespace

HudCanvas& DeviceHudCanvas() { return gDeviceCanvas; }
// Null brings back the device canvas, so gCanvas is not null when the parts draw. The caller keeps
// ownership and must leave the canvas alive while it is set.
void SetHudCanvas(HudCanvas* canvas) { gCanvas = canvas ? canvas : &gDeviceCanvas; }
HudCanvas& ActiveHudCanvas() { return *gCanvas; }
float HudAspect() {
  // Before the display has a size, 640 by 480 stands in, which keeps the division from meeting a
  // zero.
  const float w = gDisplayWidth > 0 ? static_cast<float>(gDisplayWidth) : 640.0f;
  const float h = gDisplayHeight > 0 ? static_cast<float>(gDisplayHeight) : 480.0f;
  return gTripleScreen ? h / w / 3.0f : h / w;
}
bool PedalBarsShown(bool displayShown) {
  // The controls page shows the bars whatever the settings say. Elsewhere they need the display
  // shown, flag 0x80 and a view that is not an outside one.
  if (gOptionsPage == OptionsPage::kControls) return true;
  return displayShown && (gConfig.screenFlags & 0x80) && !IsOutsideView();
}
HudProvider& ProgramHud() { return gOverlay; }

// Cuts the text to fit and ends it with a zero. Null is taken as an empty text, and a size of 0 or
// less leaves `out` untouched.
void CopyHudText(char* out, int32_t size, const char* text) {
  if (size <= 0) return;
  if (!text) text = "";
  int32_t n = 0;
  while (n < size - 1 && text[n]) ++n;
  // A caret cut off from its letter would colour what follows.
  if (text[n] && n > 0 && text[n - 1] == '^') {
    // Two carets are a pair of their own, so an odd run at the cut means the last one lost its
    // letter. A cut after "ab^" drops the caret, and one after "ab^^" keeps both.
    int32_t carets = 0;
    for (int32_t i = n - 1; i >= 0 && text[i] == '^'; --i) ++carets;
    if (carets % 2 == 1) --n;
  }
  std::memcpy(out, text, static_cast<size_t>(n));
  out[n] = 0;
}

void HudOverlay::SetMessageLine(const char* text, uint32_t colour) {
  // With the HUD active the line is stored and its timer restarted, and the colour is not used.
  // DrawTopLine sets gHudActive, so before its first run the call goes to NullHud with the colour.
  if (gHudActive) {
    CopyHudText(gHud.messageLine, kHudLineSize, text);
    gHud.messageTimer = static_cast<int32_t>(kHudLineLifeMs);
  } else {
    NullHud().SetMessageLine(text, colour);
  }
}

void HudOverlay::SetCentreMessage(const char* text) { CopyHudText(gHud.centreMessage, kHudCentreSize, text); }

int32_t FlagHold(int32_t which) {
  // The index is checked because it goes straight into the session's array. Without a session no
  // hold is running, and the setter below does nothing.
  return gGameSession && (which == kYellowHold || which == kBlueHold) ? gGameSession->displayCountdowns[which] : 0;
}

void SetFlagHold(int32_t which, int32_t frames) {
  if (gGameSession && (which == kYellowHold || which == kBlueHold)) gGameSession->displayCountdowns[which] = frames;
}

void HudOverlay::ResetHud() {
  // The message line and its timer are not touched here, so a message already on show stays
  // through a reset.
  gHud.steerGaugeAngle = 3.14159265f / 4.0f;
  gHud.panel = InRacePanel::kNone;
  gHud.viewedIndex = 0;
  SetFlagHold(kYellowHold, 0);
  SetFlagHold(kBlueHold, 0);
  gHud.pendingAction = 0;
  gHud.replayOutOfSync = 0;
  gHud.steerGaugeInput = gHud.steerGaugeWheel = 0.0f;
  gHud.centreMessage[0] = 0;
  gHud.flagYellowColour = RgbToArgb(255, 255, 120);
  gHud.flagBlueColour = RgbToArgb(80, 80, 255);
}

// One message at a time: the conditions run from most to least important and the first that
// applies draws and returns. Moving a line changes which message wins when several are true.
void DrawCentreMessage(Car* viewed, bool childOpen) {
  if (gOptionsPage != OptionsPage::kNone) return;
  if (!InterfaceOn() && !((gConfig.editorOptions & 0x8000) && gLessonStage == LessonStage::kNone)) return;
  const uint32_t colour = CentralColour();
  // Bit 0x400 of the millisecond clock changes every 1024 ms, which makes the texts that test it
  // blink. In the dark half the function goes on, and a lower rule may draw instead.
  const uint32_t clock = gGameClock.gameTimeMs;
  char text[128];
  // The program's and the session's state.
  if (gExitState != ExitState::kRunning) return Centre(Tx(TX_3g_safeexit), colour);
  if (VoteCountdownText(text, sizeof text)) return Centre(text, colour);
  if (gHud.pendingAction) return Centre(ActionText(gHud.pendingAction), colour);
  if (gHud.replayOutOfSync && (clock & 0x400)) return Centre(Tx(TX_3a_reploose), colour);
  if (gPaused && (clock & 0x400)) return Centre(Tx(TX_3a_pausetxt), colour);
  // While the track loads nothing further is shown, which also keeps the messages about cars from
  // appearing before the cars are there.
  if (gTrackWorld && gTrackWorld->IsLoading()) return;
  if (gRaceState.created && gRaceState.carsPending == 0 && gRaceState.slotCount > 0)
    return Centre(Tx(TX_3a_carerror), colour);
  if (!viewed) {
    if (RunModeHasGraphics()) Centre(Tx(TX_3a_noviewcr), colour);
    return;
  }
  const CarRaceState& race = viewed->race;
  // The wrong-way warning, and a retired car.
  if (WrongWayWarningText(*viewed, text, sizeof text)) return Centre(text, kRed);
  if (race.retired) return Centre(Tx(TX_3a_retrdcap), colour);
  // A text set by the lessons.
  if (gHud.centreMessage[0]) return Centre(gHud.centreMessage, colour);
  // The flags, held 100 physics frames.
  UpdateFlagHolds(*viewed);
  if (FlagHold(kYellowHold)) return Centre(Tx(TX_3g_yellcaps), gHud.flagYellowColour);
  if (FlagHold(kBlueHold)) return Centre(Tx(TX_3g_bluecaps), gHud.flagBlueColour);
  // A pit stop.
  if (DrawPitStopText(*viewed, colour, childOpen)) return;
  // The host's message for the car (a 64-byte field, read up to its
  // zero), in code page 0.
  if (viewed->displayMessage[0]) {
    // Copied first so that the host's text is cut to the size of a centre message, with a dangling
    // colour caret removed.
    char message[kHudCentreSize];
    CopyHudText(message, sizeof message, viewed->displayMessage);
    return Centre(message, colour, 0);
  }
  // Going the wrong way.
  if (race.wrongWaySteps > 200 && !(gHostOptions & 0x200)) return Centre(Tx(TX_3a_wrngwcap), colour);
  // A penalty and its reason.
  if (const char* penalty = PenaltyText(race.penalty)) {
    Centre(penalty, colour);
    if (const char* reason = PenaltyReasonText(race.penaltyReason)) CentreLower(reason, colour, childOpen);
    return;
  }
  // The checkpoint text.
  if (race.lapTimeHold > 0 && (gConfig.screenFlags & 0x8000)) {
    FormatRaceTime(text, race.lapDone ? Tx(TX_3a_smllaptm) : Tx(TX_3a_smlspltm), 1, race.lastTime, 0);
    return Centre(text, colour);
  }
  if (gLessonStage != LessonStage::kNone) return;
  // The session line in the start phase; in autocross the count to
  // the car's own start and its "GO".
  const uint32_t worldClock = gTrackWorld ? gTrackWorld->worldClock : clock;
  const bool autocross = gLayoutStart.defined != 0;
  // The session line fills the first 5000 of the clock, or 3000 in autocross. Outside autocross
  // nothing follows it.
  if (worldClock < (autocross ? 3000u : 5000u)) return DrawSessionLine();
  if (!autocross) return;
  const int32_t lights = gTrackWorld ? gTrackWorld->startLightState : 0;
  const int32_t untilStart = race.raceStartStep - viewed->stepCounter;
  if (lights < 4 && gRaceState.raceLength != 0) {
    // Counts the lights still to come: none lit shows 4, three lit show 1. With a race length of 0
    // this part is skipped and the car's own start step does the counting.
    std::snprintf(text, sizeof text, Tx(TX_3a_readynum), static_cast<int>(4 - lights));
    Centre(text, colour);
  } else if (untilStart > 0) {
    // Steps to the next full second: 250 steps before the start show 3, and the last 99 show 1.
    std::snprintf(text, sizeof text, Tx(TX_3a_readynum), static_cast<int>(untilStart / 100 + 1));
    Centre(text, colour);
  } else if (untilStart > -200) {
    // Shown from the start step until 200 steps, two seconds, after it.
    Centre(Tx(TX_3a_capitlgo), kGoGreen);
  }
}

// Returns the y below the panel, where the right-hand start lights, the right-hand map and the
// results table begin. When the panel is hidden the minimum is returned, so those parts do not
// jump to the screen's edge.
float DrawTimingPanel(Car* viewed) {
  const bool fpsRight = gConfig.showFps == 2 && !Letterboxed();
  // The top is 0.02 below the view's upper edge, -0.98 or -0.73 when letterboxed. A frame rate at
  // the right takes that corner, so the panel then moves down to 0.08.
  float top = (fpsRight ? 0.08f : 0.02f) - Scale();
  const float minimum = top + 0.15f;
  if (!viewed || gHud.panel != InRacePanel::kNone) return minimum;
  if (!InterfaceOn() && gLessonStage == LessonStage::kNone) return minimum;
  if (gOptionsPage != OptionsPage::kNone && gOptionsPage != OptionsPage::kDisplay) return minimum;
  const CarRaceState& race = viewed->race;
  char text[128];
  // The hot-lap validity line.
  if (gRaceState.hotLapActive) {
    // n adds up the lengths snprintf wanted to write, so the later parts check it against the
    // buffer before they write behind it.
    int32_t n = std::snprintf(text, sizeof text, "HLVC :");
    auto word = [](uint32_t v) { return v == 1 ? Tx(TX_3a_capitlok) : Tx(TX_3a_invldstr); };
    if (gRaceState.lapValidity == 0 && gRaceState.nextLapValidity == 0) {
      n += std::snprintf(text + n, sizeof text - n, "%s", Tx(TX_3a_hlvcstlp));
    } else {
      if (gRaceState.lapValidity) n += std::snprintf(text + n, sizeof text - n, " Lap-%s", word(gRaceState.lapValidity));
      if (gRaceState.nextLapValidity && n < static_cast<int32_t>(sizeof text))
        n += std::snprintf(text + n, sizeof text - n, " Next-%s", word(gRaceState.nextLapValidity));
    }
    if (gRaceState.hotLapSplitIndex && n < static_cast<int32_t>(sizeof text)) {
      char t[32];
      // The split index counts from 1, with 0 for none. It is limited to the four stored splits.
      const int32_t i = gRaceState.hotLapSplitIndex - 1;
      FormatRaceTime(t, "", 0, static_cast<int32_t>(gRaceState.hotLapSplits[i < 4 ? i : 3]), 0);
      n += std::snprintf(text + n, sizeof text - n, " [%s %s %d]", t, Tx(TX_3a_smalllap),
                         static_cast<int>(gRaceState.hotLapNumber));
    }
    if (gRaceState.hotLapActive == 2 && n < static_cast<int32_t>(sizeof text))
      std::snprintf(text + n, sizeof text - n, " [modified]");
    gCanvas->Text(HudTextKind::kRight, text, 0.98f, top, 0.03f, 0.04f, gHud.flagYellowColour, 0);
    top += 0.05f;
  }
  // The rows: values first (the smallest left edge), then the labels.
  struct Row {
    const char* label;
    char value[32];
    uint32_t colour;
  };
  Row rows[12];
  int32_t count = 0;
  uint32_t colour = kWhite;
  auto add = [&](const char* label, int32_t time, uint32_t c) {
    // The array has room for 12 rows, and further ones are dropped.
    if (count >= 12) return;
    rows[count].label = label;
    FormatRaceTime(rows[count].value, "", 0, time, 2);
    rows[count].colour = c;
    ++count;
  };
  const bool bestValid = race.bestLap >= 0 && race.bestLap < kNoTime;
  const bool lapRace = IsRaceSession() && gRaceState.raceLength <= 190;
  const bool timedRace = IsRaceSession() && gRaceState.raceLength > 190;
  const int32_t progress = race.nextCheckpoint;
  if (gRaceState.qualifyingMinutes && gSessionPhase == SessionPhase::kQualifying &&
      gRaceState.raceFrame > static_cast<uint32_t>(gRaceState.delaySeconds) * 100u) {
    // Qualifying time left in hundredths, counted from the end of the delay. Ten minutes with a
    // delay of 5 s is 60500; at frame 30500 the row shows 30000, five minutes.
    int32_t left = (gRaceState.qualifyingMinutes * 60 + gRaceState.delaySeconds) * 100 -
                   static_cast<int32_t>(gRaceState.raceFrame);
    if (left <= 0) {
      left = 0;
      colour = kOrange;
    }
    add(Tx(TX_3h_qual_btn), left, colour);
  }
  // Orange marks a session whose end has come: qualifying time used up, a first result in a lap
  // race, or the hours of a timed race gone.
  if (lapRace && gRaceState.resultCount > 0) colour = kOrange;
  if (timedRace) {
    const int32_t elapsed = viewed->stepCounter - race.raceStartStep;
    if (elapsed >= SessionRaceHours() * kNoTime) colour = kOrange;
    if (progress != 1) add(Tx(TX_3a_timetotl), elapsed, colour);
  }
  if (!race.beforeFirstCrossing && progress != 1 && (gLessonStage == LessonStage::kNone || gRaceState.raceLength == 0) &&
      (race.lapsDone > 0 || IsRaceSession() || gRaceState.hotLapActive)) {
    const bool hold = race.lapTimeHold > 0;
    uint32_t lastColour = colour;
    // After a finished lap the last time is tinted while it is held: reddish when the best lap is
    // quicker, light green when the lap equals or beats it.
    if (race.lapDone && hold && bestValid) lastColour = race.bestLap < race.lastTime ? kSlowerLap : kLightGreen;
    // b. The best lap alone, or the running lap.
    if (!lapRace && bestValid && (CtrlShiftHeld() || (hold && race.lastTime > race.bestLap))) {
      // Outside lap races the best lap takes the place of the running time, either while Ctrl and
      // Shift are held or while a slower lap is on hold. Lap races show both rows.
      add(Tx(TX_3a_timebest), race.bestLap, colour);
    } else {
      add(Tx(TX_3h_timetime), viewed->stepCounter - race.lapStartStep, colour);
      if (lapRace && bestValid) add(Tx(TX_3a_timebest), race.bestLap, colour);
    }
    // c. The hot lap's split marks: all of the lap after the line, else
    // those passed so far; each the time since the mark before.
    if (gRaceState.hotLapActive && race.lastTime > 0 && progress != 3) {
      // With the next checkpoint at 2 the lap has just ended and its marks are all listed. Later
      // in the lap a value of 4 means two marks passed. The limit is the four stored times.
      int32_t marks = progress == 2 ? LapLineCount() : progress - 2;
      if (marks > 4) marks = 4;
      for (int32_t i = 0; i < marks; ++i) {
        // Stored splits count from the start of the lap, and the rows show the parts between: 3000
        // and 6500 give rows of 3000 and 3500.
        const int32_t since = race.splitTimes[i] - (i > 0 ? race.splitTimes[i - 1] : 0);
        add(i == 0 ? "" : "+", since, colour);
      }
    }
    // d.
    if (race.lastTime > 0 && race.lastTime < kNoTime)
      add(race.lapDone ? Tx(TX_3a_time_lap) : Tx(TX_3a_timesplt), race.lastTime, lastColour);
  }
  if (race.penalty >= 5) add(Tx(TX_3a_timepnlt), race.penalty == 5 ? 3000 : 4500, kPenaltyRed);
  // Values are drawn first to find the widest one. The labels then end 0.02 left of it, so they
  // line up in one column whatever the values are.
  float left = 0.98f;
  float y = top;
  for (int32_t i = 0; i < count; ++i, y += 0.05f) {
    gCanvas->Text(HudTextKind::kRight, rows[i].value, 0.98f, y, 0.025f, 0.04f, rows[i].colour, kDigitPage);
    const float x = 0.98f - gCanvas->Measure(rows[i].value, 0.025f, kDigitPage);
    if (x < left) left = x;
  }
  y = top;
  float labelsLeft = left;
  for (int32_t i = 0; i < count; ++i, y += 0.05f) {
    gCanvas->Text(HudTextKind::kRight, rows[i].label, left - 0.02f, y, 0.03f, 0.04f, rows[i].colour, 0);
    const float x = left - 0.02f - gCanvas->Measure(rows[i].label, 0.03f, 0);
    if (x < labelsLeft) labelsLeft = x;
  }
  // The lap counter and the position, left of the rows.
  float counterLeft = labelsLeft - 0.02f;
  // No lap number before the first checkpoint is known, nor in a lesson of a single lap.
  if (progress != 1 && !(gLessonStage != LessonStage::kNone && gRaceState.raceLength == 1)) {
    char lap[24];
    const int32_t current = race.lapsDone + 1;
    if (lapRace)
      std::snprintf(lap, sizeof lap, "%d/%d", static_cast<int>(current), static_cast<int>(gRaceState.LapCount()));
    else
      std::snprintf(lap, sizeof lap, "%d", static_cast<int>(current));
    gCanvas->Text(HudTextKind::kRight, lap, counterLeft, top, 0.08f, 0.12f, colour, 0);
    counterLeft -= gCanvas->Measure(lap, 0.08f, 0);
  }
  const char* place = nullptr;
  char ordinal[32];
  // A recorded result with a status text of its own takes the place of the position. Otherwise
  // viewedIndex counts from 0, and -1 means no place is known.
  if (race.resultRecorded && viewed->statusText[0]) {
    place = viewed->statusText;
  } else if (gHud.viewedIndex >= 0) {
    OrdinalText(ordinal, sizeof ordinal, gHud.viewedIndex + 1);
    place = ordinal;
  }
  if (place) gCanvas->Text(HudTextKind::kRight, place, counterLeft - 0.04f, top, 0.08f, 0.12f, gHud.flagYellowColour, 0);
  // y stands one row below the last. Four rows from -0.98 end at -0.78, below the minimum of
  // -0.83, so the rows decide; two rows would leave the minimum in force.
  const float bottom = y;
  return bottom > minimum ? bottom : minimum;
}

// 0 for no lights, 1 for the left side, 2 for the right. SmallMapSide asks the same function so
// that the map makes room for them.
int32_t StartLightSide() {
  if (!gTrackWorld) return 0;
  if (!(gRaceState.raceFrame < gRaceStartFrame)) return 0;
  if (!IsRaceSession()) return 0;
  if (!(InterfaceOn() || gLessonStage > LessonStage::kRunning)) return 0;
  if (gConfig.startLights == 0) return 0;
  // The right side needs its setting, no lesson and no results yet, since the results table is
  // drawn there. Otherwise the lights go to the left.
  return gConfig.startLights == 2 && gLessonStage == LessonStage::kNone && gRaceState.resultCount == 0 ? 2 : 1;
}

void DrawStartLights(float panelBottom) {
  const int32_t side = StartLightSide();
  if (side == 0) return;
  int32_t lights = 0;
  for (const StartLightGroup& g : gTrackWorld->lampGroups)
    if (g.materials[0]) ++lights;
  // A track without lamp groups of its own gets a panel of four lights' height.
  if (lights == 0) lights = 4;
  const bool right = side == 2;
  const float width = gDisplayWidth > 0 ? static_cast<float>(gDisplayWidth) : 640.0f;
  const float height = gDisplayHeight > 0 ? static_cast<float>(gDisplayHeight) : 480.0f;
  float a = height / (width * 4.0f);
  if (!gTripleScreen) a *= 3.0f;
  const float h = a * (static_cast<float>(lights) * 0.058f + 0.022f);
  float x0 = right ? 0.73f : -0.9f;
  float top = right ? 0.73f : (Letterboxed() ? -0.7f : -0.9f);
  if (right) {
    top = -0.9f;
    // On the right the lights start under the timing panel when that reaches further down than
    // their usual place at -0.9.
    const float below = panelBottom + a * 0.04f;
    if (below > top) top = below;
  }
  if (gLessonStage > LessonStage::kRunning) top = 0.73f - h;
  const int32_t state = gTrackWorld->startLightState;
  for (int32_t column = 0; column < 3; ++column, x0 += 0.06f) {
    const float x1 = x0 + 0.05f;
    gCanvas->Rect(x0, top, x1, top + h, 0x60000000u);
    for (int32_t i = 0; i < 4; ++i) {
      // In states 0 to 3 that many red lights are lit, from the top. From 4 on the reds go dim and
      // the green one at the bottom lights up.
      const bool lit = state < 4 ? i < state : i == 3;
      const uint32_t level = lit ? 240u : 60u;
      const uint32_t c = i < 3 ? RgbToArgb(level, 0, 0) : RgbToArgb(0, level, 0);
      gCanvas->Circle(12, (x0 + x1) * 0.5f, top + a * 0.04f + static_cast<float>(i) * a * 0.058f, 0.018f, c);
    }
  }
}

namespace {

// The texts of the results table's and the position list's rows (0.04 high
// at scale 1) fill their row, their glyphs half as wide as high as the
// interface's labels are; a text wider than its column shrinks to fit.
constexpr float kListRowHeight = 0.04f;
constexpr float kListGlyphSize = 0.5f * kListRowHeight;

void ListRowText(const char* text, float x0, float y, float width, float scale, uint32_t colour) {
  float w = kListGlyphSize * scale;
  const float m = gCanvas->Measure(text, w, 0);
  // Text width grows in step with glyph width, so one scaling makes it fit: 0.2 wide in a column
  // of 0.15 takes glyphs from 0.02 to 0.015. The height stays, and a width of 0 means no limit.
  if (width > 0.0f && m > width) w *= width / m;
  gCanvas->Text(HudTextKind::kLeft, text, x0, y, w, kListRowHeight * scale, colour, 0);
}

// Right-aligned at x1.
void ListRowTextRight(const char* text, float x1, float y, float scale, uint32_t colour) {
  const float w = kListGlyphSize * scale;
  gCanvas->Text(HudTextKind::kLeft, text, x1 - gCanvas->Measure(text, w, 0), y, w, kListRowHeight * scale, colour, 0);
}

}  // namespace

void DrawResultsTable(Car* viewed, float panelBottom) {
  const int32_t total = gRaceState.resultCount < 32 ? gRaceState.resultCount : 32;
  if (total <= 0) return;
  const bool qualifying = gSessionPhase == SessionPhase::kQualifying;
  const bool autocross = gLayoutStart.defined != 0;
  // In autocross 12 rows at a time from the race state's first row.
  int32_t first = 0, rows = total;
  if (autocross) {
    // A first row past the end is brought back to the last result, so that one row at least is
    // shown.
    first = gRaceState.resultsFirstRow < total ? gRaceState.resultsFirstRow : total - 1;
    rows = total - first < 12 ? total - first : 12;
  }
  // Up to 24 rows keep full size, and longer tables shrink to the same total height: 32 rows give
  // 0.75. Autocross pages have at most 12 rows.
  const float s = autocross || rows <= 24 ? 1.0f : 24.0f / static_cast<float>(rows);
  const float rowH = kListRowHeight * s;
  // The table's nominal right edge. Qualifying leaves out the last 0.2 of the columns and
  // autocross the last 0.1, so moving the edge past 1 by that much puts their last column against
  // the screen.
  const float r = qualifying ? 1.0f + 0.2f * s : (autocross ? 1.0f + 0.1f * s : 1.0f);
  float y = panelBottom + rowH;
  // A cell's text shrinks to fit the cell's width.
  auto cell = [&](const char* text, float x0, uint32_t c) {
    // Column starts, measured back from the right edge. A cell finds its own start here and ends
    // at the next one; the small tolerance absorbs rounding in the callers' sums.
    static const float kEdges[] = {0.6f, 0.55f, 0.35f, 0.3f, 0.2f, 0.1f, 0.05f, 0.0f};
    float x1 = r;
    for (int32_t k = 0; k < 7; ++k)
      if (x0 >= r - kEdges[k] * s - 1e-6f && x0 < r - kEdges[k + 1] * s - 1e-6f) x1 = r - kEdges[k + 1] * s;
    ListRowText(text, x0, y, x1 - x0, s, c);
  };
  const ResultRecord& leader = gRaceState.results[0];
  char text[48];
  cell(Tx(TX_3a_capsdrvr), r - 0.55f * s, kWhite);
  cell(Tx(TX_3a_car_caps), r - 0.35f * s, kWhite);
  cell(Tx(TX_3a_capsbstl), r - 0.3f * s, kWhite);
  if (!qualifying) {
    if (leader.laps > 1) {
      std::snprintf(text, sizeof text, Tx(TX_3g_capsxlps), static_cast<int>(leader.laps));
      cell(text, r - 0.2f * s, kWhite);
    } else {
      cell(Tx(TX_3a_capstotl), r - 0.2f * s, kWhite);
    }
    if (!autocross) {
      cell(Tx(TX_3g_pitstops), r - 0.1f * s, kWhite);
      cell(Tx(TX_3g_spenalty), r - 0.05f * s, kWhite);
    }
  }
  // Starts at the highest value so that the first row sets it. The whole list is searched,
  // including results not on the autocross page shown.
  uint32_t bestOfAll = 0xFFFFFFFFu;
  for (int32_t i = 0; i < total; ++i)
    if (gRaceState.results[i].bestLap < bestOfAll) bestOfAll = gRaceState.results[i].bestLap;
  const char* viewedName = nullptr;
  if (viewed) {
    if (RaceSlot* slot = gRaceState.FindSlotOfCar(viewed)) viewedName = slot->info.name;
  }
  const bool userNames = gMultiplayerOn && CtrlShiftHeld();
  for (int32_t i = first; i < first + rows; ++i) {
    y += rowH;
    const ResultRecord& row = gRaceState.results[i];
    // 76 is 64 + 8 + 4, the bits shown further down as [PIT], [SG] and [DT].
    const bool disqualified = (row.resultFlags & 76) != 0;
    if (disqualified)
      cell("\x95", r - 0.6f * s, kGrey200);
    else if (!qualifying && !(row.resultFlags & 2))
      cell("?", r - 0.6f * s, kGrey200);
    else {
      std::snprintf(text, sizeof text, "%d", static_cast<int>(i + 1));
      cell(text, r - 0.6f * s, kGrey200);
    }
    char name[33];
    if (userNames) {
      // The zeroed buffer ends a name that fills its field without a zero. The field must stay
      // below 25 bytes for that to hold.
      char user[25] = {};
      std::memcpy(user, row.userName, sizeof row.userName);
      CopyHudText(name, sizeof name, user);
    } else {
      CopyHudText(name, sizeof name, row.name);
    }
    const bool own = viewedName && std::strncmp(viewedName, row.name, 24) == 0;
    cell(name, r - 0.55f * s, own ? kTitleGrey : kTextUnselected);
    char code[5] = {};
    std::memcpy(code, row.carCode, 4);
    cell(code, r - 0.35f * s, kGrey200);
    FormatRaceTime(text, "", 0, static_cast<int32_t>(row.bestLap), 0);
    cell(text, r - 0.3f * s, row.bestLap == bestOfAll ? kTitleGrey : kTextUnselected);
    if (qualifying) continue;
    uint32_t timeColour = kTextUnselected;
    if (disqualified) {
      std::snprintf(text, sizeof text, "%s", Tx(TX_3a_dsqulcap));
    } else if (row.laps < leader.laps) {
      // A row with fewer laps than the leader shows the laps it lacks, since the race times would
      // not cover the same distance.
      const int32_t behind = leader.laps - row.laps;
      if (behind == 1)
        std::snprintf(text, sizeof text, "%s", Tx(TX_3g_plus1lap));
      else
        std::snprintf(text, sizeof text, Tx(TX_3g_plusxlps), static_cast<int>(behind));
    } else if (i == 0 || (gConfig.screenFlags & 0x2000) || autocross) {
      FormatRaceTime(text, "", 0, static_cast<int32_t>(row.raceTime), 0);
      if (i == 0) timeColour = kTitleGrey;
    } else {
      // The gap to the leader. Flag 0x2000 switches these rows to full race times, as the leader's
      // row and autocross show.
      FormatRaceTime(text, "+", 0, static_cast<int32_t>(row.raceTime - leader.raceTime), 0);
    }
    cell(text, r - 0.2f * s, timeColour);
    if (autocross) continue;
    // The pit stops of the driver's car while it is in the race.
    const RaceSlot* slot = row.playerId != 0 ? gRaceState.FindSlotById(row.playerId) : nullptr;
    if (slot && slot->car) {
      std::snprintf(text, sizeof text, "%d", static_cast<int>(slot->car->race.pitStops));
      cell(text, r - 0.1f * s, kTextUnselected);
    }
    const uint8_t f = row.resultFlags;
    // One mark per row: time penalties come before the disqualifying ones when several bits are
    // set.
    const char* mark = (f & 16) ? "[30]" : (f & 32) ? "[45]" : (f & 4) ? "[DT]" : (f & 8) ? "[SG]" : (f & 64) ? "[PIT]" : "";
    if (*mark) cell(mark, r - 0.05f * s, kTextUnselected);
  }
}

namespace {

// A connection's game vote as its letter: "X" end race, "R" restart, "Q"
// qualify; null for none.
const char* VoteLetter(int32_t connection) {
  switch (connection >= 0 ? ConnectionGameVote(connection) : 0) {
    case 1: return "X";
    case 2: return "R";
    case 3: return "Q";
    default: return nullptr;
  }
}

}  // namespace

void DrawPositionList(Car* viewed, int32_t dialKind, bool pedalsShown) {
  const int32_t n = gRaceState.orderCount < kMaxRaceSlots ? gRaceState.orderCount : kMaxRaceSlots;
  if (!viewed || !(gConfig.screenFlags & 0x1000) || n <= 1 || gInfoPanelMode != InfoPanel::kOff) return;
  const float s = n <= 24 ? 1.0f : 24.0f / static_cast<float>(n);
  const float rowH = kListRowHeight * s;
  // Above the HUD dials with the steering gauge, left of the pedal bars.
  float bottom = 1.0f;
  // The HUD dials with the steering gauge need the lower part of the view. The digital dial set,
  // kind 2, is lower, so the list may reach down to 0.8 instead of 0.5.
  if (dialKind != 0 && (gConfig.screenFlags & 0x20000)) bottom = dialKind == 2 ? 0.8f : 0.5f;
  if (Letterboxed()) bottom -= 0.25f;
  if (gOptionsPage == OptionsPage::kDisplay && bottom > 0.83f) bottom = 0.83f;
  const float x1 = pedalsShown ? 0.92f : 1.0f;
  const CarRaceState& own = viewed->race;
  const bool userNames = gMultiplayerOn && CtrlShiftHeld();
  char text[48];
  // Rows are drawn from the last place upwards, so the list rests on its bottom edge. The loop
  // moves y for skipped entries too, which leaves their rows blank.
  float y = bottom - rowH;
  for (int32_t i = n - 1; i >= 0; --i, y -= rowH) {
    const int32_t slot = gRaceState.order[i];
    if (slot < 0 || slot >= kMaxRaceSlots) continue;
    const RaceSlot& entry = gRaceState.slots[slot];
    const Car* car = entry.car;
    if (!car) continue;
    const int32_t connection = entry.info.connectionIndex;
    // A copy whose session was never reset plays alone as connection 0.
    if (connection != 0 && (connection >= gConnectionCount || connection >= kMaxConnections)) continue;
    char name[25];
    CopyHudText(name, sizeof name, userNames ? ConnectionName(connection) : entry.info.name);
    const bool isViewed = car == viewed;
    ListRowText(name, x1 - 0.15f * s, y, 0.15f * s, s, isViewed ? kWhite : kGrey200);
    if (isViewed) {
      const char* letter = VoteLetter(connection);
      ListRowText(letter ? letter : "\x9B", x1 - 0.175f * s, y, 0.025f * s, s, kWhite);
      continue;
    }
    const CarRaceState& other = car->race;
    // A gap needs both cars on their way: past the first crossing and without a recorded result.
    const bool racing = !own.beforeFirstCrossing && !other.beforeFirstCrossing && !own.resultRecorded &&
                        !other.resultRecorded;
    if (racing && own.lapsDone == other.lapsDone && own.nextCheckpoint == other.nextCheckpoint &&
        (own.lapTimeHold > 0 || other.lapTimeHold > 0)) {
      // Times at the same checkpoint of the same lap are compared, for as long as either car's
      // time is on hold. A car crossing at 12150 against 12000 for the viewed one is 150 behind
      // and gets a plus and the blue tint; one ahead gets yellow.
      const int32_t gap = other.raceTimeAtCrossing - own.raceTimeAtCrossing;
      const bool behind = gap > 0;
      FormatRaceTime(text, behind ? "+" : "", 0, behind ? gap : -gap, 0);
      ListRowTextRight(text, x1 - 0.225f * s, y, s, behind ? RgbToArgb(160, 160, 255) : RgbToArgb(255, 255, 160));
    } else if (const char* letter = VoteLetter(connection)) {
      ListRowTextRight(letter, x1 - 0.225f * s, y, s, kLightGreen);
    }
  }
}

void DrawInCarBoxes(Car* viewed, int32_t dialKind, bool pedalsShown) {
  if (!viewed || viewed->wheelCount != 4 || (gInfoPanelMode != InfoPanel::kF9 && gInfoPanelMode != InfoPanel::kF10)) return;
  // Not while pit work is under way.
  if (viewed->race.pitPhase != 0 || (viewed->remote && viewed->race.pitMark)) return;
  const float scale = Scale();
  // Inside the wheel panels, which move in beside the HUD dials.
  const float x1 = dialKind != 0 ? 0.48f - 0.14f : (pedalsShown ? 0.92f : 1.0f) - 0.12f - 0.14f;
  // The boxes are 0.1 wide. With x1 at 0.34 beside the dials this gives 0.24; without dials or
  // pedal bars x1 is 0.74. The left box uses the same two values negated.
  const float x0 = x1 - 0.1f;
  const uint32_t colour = RgbToArgb(192, 192, 0);
  auto centred = [&](const char* text, float cx, float cy) {
    const float w = gCanvas->Measure(text, 0.02f, 0);
    gCanvas->Text(HudTextKind::kLeft, text, cx - w * 0.5f, cy - 0.02f, 0.02f, 0.04f, colour, 0);
  };
  // The right box: lateral and longitudinal acceleration in g.
  gCanvas->Rect(x0, scale - 0.1f, x1, scale, 0x80000000u);
  auto arrow = [](float g, char negative, char positive) {
    // Below 0.005 the number is printed as 0.00, so the neutral sign stands beside it instead of
    // an arrow that would flicker with the sign.
    return g < 0.005f && g > -0.005f ? '\x95' : (g < 0.0f ? negative : positive);
  };
  char text[32];
  const float lateral = viewed->seatAcceleration[0], longitudinal = viewed->seatAcceleration[1];
  std::snprintf(text, sizeof text, "%.2f %c", static_cast<double>(lateral < 0 ? -lateral : lateral),
                arrow(lateral, '\x8B', '\x9B'));
  centred(text, (x0 + x1) * 0.5f, scale - 0.045f);
  std::snprintf(text, sizeof text, "%c %.2f", arrow(longitudinal, '\x90', '\x8F'),
                static_cast<double>(longitudinal < 0 ? -longitudinal : longitudinal));
  centred(text, (x0 + x1) * 0.5f, scale - 0.09f);
  // The left box, its mirror image: the clutch temperature bar, its heated
  // part red above 0.15 and orange below, and its label.
  gCanvas->Rect(-x1, scale - 0.1f, -x0, scale, 0x80000000u);
  const float barTop = scale - 0.045f + 0.005f;
  const float barLeft = -x1 + 0.01f, barRight = -x0 - 0.01f;
  // Limited to 0..1 so that the bar stays inside its box; a value that is not finite counts as
  // cold.
  const float heat = std::isfinite(viewed->engine.clutchHeat) ? std::clamp(viewed->engine.clutchHeat, 0.0f, 1.0f) : 0.0f;
  const float split = barLeft + (barRight - barLeft) * heat;
  // The two parts meet at `split`, and a part of no width is left out.
  if (heat > 0.0f) gCanvas->Rect(barLeft, barTop, split, barTop + 0.02f, heat > 0.15f ? kRed : RgbToArgb(255, 128, 0));
  if (heat < 1.0f) gCanvas->Rect(split, barTop, barRight, barTop + 0.02f, RgbToArgb(128, 128, 128));
  centred("CT", (-x1 - x0) * 0.5f, scale - 0.09f);
}

// The same rule with the session's own display flag, which DrawDashboardOverlay clears while the
// suspension panel or the sound editor is open.
bool PedalBarsShown() { return PedalBarsShown(InterfaceOn()); }

int32_t SmallMapSide(bool resultsShow) {
  const int32_t side = gConfig.showMap;
  // 1 is left and 2 right. The right-hand map gives way to the results table, and on either side
  // the map gives way to the start lights.
  if (side < 1 || side > 2 || (side == 2 && resultsShow)) return 0;
  return side == StartLightSide() ? 0 : side;
}

uint32_t SmallMapTint(const Car& viewed, int32_t customViewPlace) {
  bool light = gViewMode == ViewMode::kHeli || gViewMode == ViewMode::kTrackCamera;
  // The driver's view and places 3 and 4 of the custom view count as inside the car. There a
  // closed roof selects the light colour, as the helicopter and track cameras do.
  const bool inCar = gViewMode == ViewMode::kDriver ||
                     (gViewMode == ViewMode::kCustom && (customViewPlace == 3 || customViewPlace == 4));
  if (inCar && !viewed.openRoof) light = true;
  const UiColour& c = light ? gInterfaceColours.smallMapLight : gInterfaceColours.smallMapDark;
  return RgbToArgb(c.r, c.g, c.b);
}

void DrawOverlaySmallMap(Car* viewed, float panelBottom, bool resultsShow, int32_t customViewPlace) {
  if (!viewed || !InterfaceOn() || gHud.panel != InRacePanel::kNone) return;
  if (gOptionsPage != OptionsPage::kNone && gOptionsPage != OptionsPage::kView && gOptionsPage != OptionsPage::kDisplay)
    return;
  const TrackPath* path = gTrackWorld ? gTrackWorld->aiPath : nullptr;
  const int32_t side = SmallMapSide(resultsShow);
  // Both bits of 0x5 must be set in the path's flags, so the comparison is with the whole mask and
  // not with zero.
  if (side == 0 || !path || (path->flags & 0x5u) != 0x5u) return;
  // World +y is up unless the map turns with the car.
  static const float kNorthUp[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  // With flag 0x40000 the car's own matrix is passed and the map turns with it. The fixed array
  // has the same nine-value layout with element 4 alone set.
  const float* direction = (gConfig.screenFlags & 0x40000) ? &viewed->orientation.m[0][0] : kNorthUp;
  const float x = side == 1 ? -1.0f : 0.56f;
  const float y = side == 1 ? -Scale() : panelBottom;
  SmallMapDraw(path, direction, x, y, 0.22f, SmallMapTint(*viewed, customViewPlace), 4, viewed, gHud.viewedIndex);
}

void DrawInCarPage(Car* viewed, int32_t dialKind, bool pedalsShown) {
  // Checked here because the code below goes through exactly four wheels.
  if (!viewed || viewed->wheelCount != 4) return;
  switch (gInfoPanelMode) {
    case InfoPanel::kF9:
    case InfoPanel::kF10: {
      if (gHud.connectionsPanelShown || viewed->race.pitPhase != 0 || (viewed->remote && viewed->race.pitMark)) return;
      // The four panels part by part, so that each part of all four goes
      // into one batch: the boxes, the shapes, the texts.
      for (WheelPanelPart part : {WheelPanelPart::kBox, WheelPanelPart::kShapes, WheelPanelPart::kTexts}) {
        for (int32_t i = 0; i < 4; ++i) {
          CarWheel& wheel = viewed->wheels[i];
          // The axle is masked to 0 or 1, since a car has one tyre shape for each axle.
          const TyreShape& shape = viewed->tyreShapes[wheel.axle & 1];
          if (gInfoPanelMode == InfoPanel::kF9)
            TyrePanel(Scale(), wheel, shape, dialKind, pedalsShown, viewed->remote != 0, part);
          else
            SuspensionPanel(Scale(), wheel, shape, dialKind, pedalsShown, part);
        }
      }
      DrawInCarBoxes(viewed, dialKind, pedalsShown);
      return;
    }
    case InfoPanel::kF11:
    case InfoPanel::kF12:
      // Not over a single-player replay, nor beside the connections list.
      if (gHud.connectionsPanelShown || (gGameMode == GameMode::kReplay && !gMprPlaying)) return;
      if (gInfoPanelMode == InfoPanel::kF11) CarInfoPageDraw(viewed);
      else PitInstructionsDraw(viewed);
      return;
    default: return;
  }
}

namespace {

}  // namespace

void DrawOverlayPanel(Car* viewed, bool childOpen, ScreenBase* sessionScreen) {
  if (!viewed || childOpen) return;
  if (gHud.panel == InRacePanel::kSuspension) {
    if (viewed->remote) return;
    // The front axle goes in the upper half and the rear one, axis 0, in the lower, in boxes of
    // the same size. Remote cars are left out before this.
    DrawLiveGeometry(viewed, 1, 0.05f, -0.95f, 0.9f, 0.68f);
    DrawLiveGeometry(viewed, 0, 0.05f, 0.27f, 0.9f, 0.68f);
  } else if (gHud.panel == InRacePanel::kEngineEditor) {
    EngineSoundEditor::Draw(viewed, sessionScreen);
  }
}

bool ResultsTableShows(Car* viewed, Car* local) {
  // The two settings decide first: kNo hides the table, kYes shows it whenever there are results
  // and no panel is open. The rest is the automatic mode, which hides it while the viewer's own
  // car is still racing.
  if (gRaceState.resultCount == 0 || gShowResults == ResultsDisplay::kNo || gHud.panel != InRacePanel::kNone) return false;
  if (gShowResults == ResultsDisplay::kYes || !viewed || viewed != local) return true;
  const CarRaceState& race = viewed->race;
  // Finished, or the race (qualifying) ended for it.
  if (race.finishedFlag || race.resultWord == 0) return true;
  // Standing still for 600 frames.
  if (race.stopped && viewed->stepCounter - race.stopStep >= 600) return true;
  // Its result was recorded within the last 600 frames (the result keeps
  // the race time of the crossing that made it).
  return race.resultRecorded && (viewed->stepCounter - race.raceStartStep) - race.recordedRaceTime < 600;
}

namespace {

// The top line: the message line, a skin being saved, the frame rate or the
// clock.
void DrawTopLine() {
  if (!DisplayShown()) return;
  // A gMessageTop other than -1 means the strip at the top is already taken. With the frame rate
  // at the right there is no clash, so the line is drawn all the same.
  if (gMessageTop != -1.0f && gConfig.showFps != 2) return;
  gHudActive = 1;
  const bool lineShowing = gHud.messageTimer > 0;
  if (gConfig.showFps == 0 && !lineShowing) return;
  char text[128];
  bool digits = false;
  bool fromLeft = true;
  uint32_t colour = Letterboxed() ? RgbToArgb(160, 160, 160) : kWhite;
  if (lineShowing) {
    // The timer runs in milliseconds of frame time, and without a session it stands still. When it
    // runs out a waiting line takes over with a full life of its own; otherwise the old text is
    // drawn this one last time.
    gHud.messageTimer -= gGameSession ? gGameSession->frameTimes[0] : 0;
    if (gHud.messageTimer <= 1) {
      if (gHud.pendingLine[0]) {
        std::memcpy(gHud.messageLine, gHud.pendingLine, kHudLineSize);
        gHud.pendingLine[0] = 0;
        gHud.messageTimer = static_cast<int32_t>(kHudLineLifeMs);
      } else {
        gHud.messageTimer = 0;
      }
    }
    CopyHudText(text, sizeof text, gHud.messageLine);
  } else if (gHud.savingSkinName[0]) {
    char name[21] = {};
    // The name is cleared after it is shown, so whoever saves the skin must set it again for the
    // text to stay. The extra zeroed byte ends a name of 20 letters.
    std::memcpy(name, gHud.savingSkinName, 20);
    std::snprintf(text, sizeof text, Tx(TX_3h_saveskin), name);
    colour = RgbToArgb(255, 255, 0);
    gHud.savingSkinName[0] = 0;
  } else if (((gConfig.editorOptions & 0x100) != 0) == false) {
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(FrameRate()));
    // Shifts the characters to the codes the digit page draws: '0' goes from 48 to 160 and the
    // point from 46 to 158. Such a text needs kDigitPage and is unreadable in a normal code page.
    for (char* c = text; *c; ++c) *c = static_cast<char>(*c + 112);
    digits = true;
    fromLeft = false;
  } else if (gMprPlaying && gRaceState.recordingTime) {
    // The recording's start plus the replay's position, 100 frames to the second, gives the time
    // of day of the moment on show. It is printed in UTC.
    const time_t at = static_cast<time_t>(gRaceState.recordingTime) + static_cast<time_t>(gRaceState.raceFrame / 100);
    struct tm utc = {};
    char stamp[32] = {};
    if (gmtime_r(&at, &utc) && std::strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S %Y", &utc) > 0)
      std::snprintf(text, sizeof text, "%s", stamp);
    else
      text[0] = 0;
  } else {
    char clocks[16];
    FormatClockTime(clocks);
    std::snprintf(text, sizeof text, "%s", clocks);
    digits = true;
    fromLeft = false;
  }
  const int32_t page = digits ? kDigitPage : 0;
  if (digits) {
    const float right = gConfig.showFps == 2 ? 0.98f : -0.88f;
    gCanvas->Text(HudTextKind::kRight, text, right, -0.99f, 0.03f, 0.06f, colour, page);
  } else if (gConfig.showFps == 2 || !fromLeft) {
    gCanvas->Text(HudTextKind::kRight, text, 0.98f, -0.99f, 0.03f, 0.06f, colour, page);
  } else {
    gCanvas->Text(HudTextKind::kLeft, text, -0.98f, -0.99f, 0.03f, 0.06f, colour, page);
  }
  // Just under the line, which ends at -0.99 + 0.06 = -0.93. It also makes the check at the top
  // return until the value is -1 again.
  if (gConfig.showFps == 1 || (gConfig.showFps == 0 && lineShowing)) gMessageTop = -0.92f;
}

}  // namespace

void HudOverlay::DrawDashboardOverlay(Car* viewed, Car* local, int32_t customViewPlace, ScreenBase* sessionScreen) {
  const int32_t savedShowFps = gConfig.showFps;
  // Saved before the changes below and put back after the canvas is closed. The parts read the
  // changed values through gConfig and InterfaceOn.
  const uint8_t savedInterface = gGameSession ? gGameSession->interfaceShown : 1;
  const bool childOpen = sessionScreen && sessionScreen->child;
  // The viewed car's place is looked up afresh; options page 2 shows the
  // frame rate at the right.
  gHud.viewedIndex = -1;
  if (gOptionsPage == OptionsPage::kGraphics) gConfig.showFps = 2;
  // The suspension panel and the engine-sound editor hide the 2-D display.
  if (viewed && !childOpen && (gHud.panel == InRacePanel::kSuspension || gHud.panel == InRacePanel::kEngineEditor) && gGameSession)
    gGameSession->interfaceShown = 0;
  // The viewed car's place.
  if (viewed && gRaceState.orderCount > 1) {
    // Found before the drawing starts, because the timing panel prints the place and the small map
    // is handed it. A car not in the order keeps -1.
    for (int32_t i = 0; i < gRaceState.orderCount && i < kMaxRaceSlots; ++i) {
      const int32_t slot = gRaceState.order[i];
      if (slot >= 0 && slot < kMaxRaceSlots && gRaceState.slots[slot].car == viewed) {
        gHud.viewedIndex = i;
        break;
      }
    }
  } else if (viewed && gSessionPhase == SessionPhase::kQualifying && gRaceState.resultCount > 0) {
    if (RaceSlot* slot = gRaceState.FindSlotOfCar(viewed)) {
      for (int32_t i = 0; i < gRaceState.resultCount && i < 32; ++i) {
        // In qualifying without a running order the place comes from the results. They hold no
        // pointer to a car, so the driver's name is compared, ignoring case.
        if (strncasecmp(gRaceState.results[i].name, slot->info.name, 24) == 0) {
          gHud.viewedIndex = i;
          break;
        }
      }
    }
  }
  // The centre message and the timing panel.
  gCanvas->Begin();
  DrawOverlayPanel(viewed, childOpen, sessionScreen);
  DrawCentreMessage(viewed, childOpen);
  const float panelBottom = DrawTimingPanel(viewed);
  // The start lights, the small map, the HUD dials, and the results table
  // or the position list.
  DrawStartLights(panelBottom);
  // Worked out once here, because the map's side and the choice between results and position list
  // must agree.
  const bool resultsShow = ResultsTableShows(viewed, local);
  DrawOverlaySmallMap(viewed, panelBottom, resultsShow, customViewPlace);
  // The dials are drawn before the parts that make room for them; the returned kind tells those
  // parts where the free space is.
  const int32_t dialKind = DrawHudDialsForView(viewed, Scale(), InterfaceOn());
  const bool pedalsShown = PedalBarsShown();
  if (!gHud.connectionsPanelShown && InterfaceOn() &&
      (gOptionsPage == OptionsPage::kNone || gOptionsPage == OptionsPage::kDisplay)) {
    if (resultsShow)
      DrawResultsTable(viewed, panelBottom);
    else
      DrawPositionList(viewed, dialKind, pedalsShown);
  }
  // The pedal bars and the virtual steering gauge.
  DrawHudPedalsAndGauge(viewed, Scale(), InterfaceOn(), dialKind);
  // The in-car page.
  if (viewed && InterfaceOn() && gHud.panel == InRacePanel::kNone && !childOpen && !gHud.connectionsPanelShown)
    DrawInCarPage(viewed, dialKind, pedalsShown);
  // The top line.
  DrawTopLine();
  gCanvas->End();
  // The frame-rate setting and the session's 2-D display put back.
  gConfig.showFps = savedShowFps;
  if (gGameSession) gGameSession->interfaceShown = savedInterface;
}

void HudOverlay::DrawOverlayHeader(Car* viewed, ScreenBase* sessionScreen) {
  // A smaller pass of its own for when the full overlay is not drawn: the frame rate and the
  // centre message. It opens and closes the canvas itself, so it must not be called inside the
  // other pass.
  if (gConfig.showFps == 0 || gOptionsPage != OptionsPage::kNone || gDeviceLost || !RunModeHasGraphics()) return;
  gCanvas->Begin();
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(FrameRate()));
  for (char* c = text; *c; ++c) *c = static_cast<char>(*c + 112);
  gCanvas->Text(HudTextKind::kRight, text, -0.88f, -0.99f, 0.03f, 0.06f, kWhite, kDigitPage);
  // Marks the top strip as taken, so DrawTopLine does not write over the frame rate at the left.
  gMessageTop = -0.92f;
  DrawCentreMessage(viewed, sessionScreen && sessionScreen->child);
  gCanvas->End();
}
