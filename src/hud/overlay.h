// The in-race overlay: everything drawn in two dimensions over the race view
// for the viewed car once a frame (centre message, timing panel, start
// lights, results table or position list, top line), and the in-race
// message line and centre message other parts set through the HUD provider.
#pragma once

#include <cstdint>

#include "services/hud.h"

class Car;
struct ScreenBase;

inline constexpr int32_t kHudLineSize = 80;     // 79 characters and the zero
inline constexpr int32_t kHudCentreSize = 64;   // 63 characters and the zero
inline constexpr uint32_t kHudLineLifeMs = 4000;

struct HudState {
  char messageLine[kHudLineSize];
  char pendingLine[kHudLineSize];  // shown once messageLine expires (the replay recorder)
  int32_t messageTimer;            // ms left for messageLine, 0 none
  char centreMessage[kHudCentreSize];
  char savingSkinName[20];         // shown once on the top line, then cleared
  InRacePanel panel;
  int32_t viewedIndex;             // the viewed car's place in the order, -1 none
  int32_t replayOutOfSync;
  int32_t pendingAction;           // 1 join, 2 pits, 3 spectate, 4 restart, 5 qualify, 6 end race
  int32_t connectionsPanelShown;   // the session drew its connections list this frame
  float steerGaugeAngle, steerGaugeInput, steerGaugeWheel;
  uint32_t flagYellowColour, flagBlueColour;
};
extern HudState gHud;
// The flag holds, physics frames left to show "YELLOW FLAG" and "BLUE FLAG"
// (100 once their condition held): the session's two display countdowns,
// which the physics frame's end counts down.
inline constexpr int32_t kYellowHold = 0, kBlueHold = 1, kFlagHoldFrames = 100;
// The hold's frames left, 0 without a session.
int32_t FlagHold(int32_t which);
void SetFlagHold(int32_t which, int32_t frames);

// Runtime switches the overlay reads (not cfg.txt keys); the results display
// (gShowResults) and the in-car page (gInfoPanelMode) are the window's
// (base/mainwindow.h).
// The options page being shown (none while the options screen is closed);
// the overlay shows what the graphics, view, controls and display pages edit.
enum class OptionsPage : int32_t {
  kNone = 0,
  kAudio = 1,
  kGraphics = 2,
  kView = 3,
  kDriver = 4,
  kControls = 5,
  kGame = 6,
  kMisc = 7,
  kDisplay = 9,
  kScreen = 10,
};
extern OptionsPage gOptionsPage;
// The training lesson: none, running, then ended (early or at its end) and
// evaluated, in this order: a stage above kRunning is a lesson that ended.
enum class LessonStage : int32_t { kNone = 0, kRunning = 1, kEndedEarly = 2, kEnded = 3, kEvaluated = 4 };
extern LessonStage gLessonStage;

// Where the overlay draws. The device canvas draws with the interface's
// primitives; tests put a recorder in its place.
enum class HudTextKind : uint8_t {
  kLeft,         // shadowed, left edge at x
  kRight,        // shadowed, right edge at x
  kCentred,      // the big centre line (x, y unused)
  kCentredLower, // the lower centre line (x, y unused)
  kPlain,        // no shadow, left edge at x (gauges and dashboards)
};
// A corner of a quad drawn on the canvas.
struct HudPoint {
  float x, y;
};
struct HudVertex {
  float x, y, u, v;
  uint32_t argb;
};
class HudCanvas {
 public:
  virtual ~HudCanvas() = default;
  virtual float Measure(const char* text, float width, int32_t codePage) = 0;
  virtual void Text(HudTextKind kind, const char* text, float x, float y, float width, float height,
                    uint32_t argb, int32_t codePage) = 0;
  virtual void Rect(float x0, float y0, float x1, float y1, uint32_t argb) = 0;
  virtual void Circle(int32_t segments, float cx, float cy, float radius, uint32_t argb) = 0;
  // A warning light: the light square of half size `half` (in y times the
  // picture's aspect), glowing (added) or blended.
  virtual void Light(float cx, float cy, float half, uint32_t argb, bool glow) {
    (void)cx, (void)cy, (void)half, (void)argb, (void)glow;
  }
  // Begin (blending on, depth test off) and end of the 2-D pass.
  virtual void Begin() = 0;
  virtual void End() = 0;
  // The shapes of the small map, the wheel panels and the diagrams: a quad
  // of four corners in order, plain (glyph 0) or with a font glyph's picture
  // over it (u and v 0..1 across its cell); a glyph turned by angle about its
  // centre, its corners `reach` from it (y aspect-corrected); a framed box.
  virtual void Quad(const HudVertex corners[4], int32_t /*glyph*/) { (void)corners; }
  // A quad of one colour through four corners in order; a glyph stands on
  // the first edge (corners 0 to 1) and points to the opposite one.
  void Quad(const HudPoint corners[4], uint32_t argb, int32_t glyph) {
    const HudVertex v[4] = {{corners[0].x, corners[0].y, 0, 1, argb}, {corners[1].x, corners[1].y, 1, 1, argb},
                            {corners[2].x, corners[2].y, 1, 0, argb}, {corners[3].x, corners[3].y, 0, 0, argb}};
    Quad(v, glyph);
  }
  virtual void TurnedGlyph(int32_t /*glyph*/, float /*cx*/, float /*cy*/, float /*reach*/, float /*angle*/,
                           uint32_t /*argb*/) {}
  virtual void Box(float /*x0*/, float /*y0*/, float /*x1*/, float /*y1*/, uint32_t /*argb*/) {}
};
HudCanvas& DeviceHudCanvas();
// null puts the device canvas back.
void SetHudCanvas(HudCanvas* canvas);
// The canvas the displays draw on now.
HudCanvas& ActiveHudCanvas();
// Screen height over width (a third of it over three screens): the y
// scale that keeps shapes round.
float HudAspect();

// Copies at most size - 1 characters, never ending on the caret of a colour
// mark ("^x").
void CopyHudText(char* out, int32_t size, const char* text);

class HudOverlay : public HudProvider {
 public:
  void SetMessageLine(const char* text, uint32_t colour) override;
  void ResetHud() override;
  void DrawDashboardOverlay(Car* viewed, Car* local, int32_t customViewPlace, ScreenBase* sessionScreen) override;
  void DrawOverlayHeader(Car* viewed, ScreenBase* sessionScreen) override;
  void SetCentreMessage(const char* text) override;
  void InitDashboardDials() override;
  NamedTexture* DrawDashboard(Car* car, float framesPerSecond) override;
  // The panel mode and the pending race action (gHud.panel,
  // gHud.pendingAction), for the in-game keys and the in-race menu.
  InRacePanel PanelMode() override { return gHud.panel; }
  void SetPanelMode(InRacePanel mode) override { gHud.panel = mode; }
  void SetPendingAction(int32_t action) override { gHud.pendingAction = action; }
};
// The program's overlay (installed at start-up).
HudProvider& ProgramHud();

// Frame parts, for the tests and the benchmark: the centre message, the
// timing panel (its lower edge), the start lights, the results table and
// the position list.
void DrawCentreMessage(Car* viewed, bool childOpen);
float DrawTimingPanel(Car* viewed);
void DrawStartLights(float panelBottom);
void DrawResultsTable(Car* viewed, float panelBottom);
// Whether the results table shows (else the position list may).
bool ResultsTableShows(Car* viewed, Car* local);
// The race order at the bottom right while the results table does not show:
// above the HUD dials of kind dialKind (0 none) with the steering gauge,
// left of the pedal bars when they are shown.
void DrawPositionList(Car* viewed, int32_t dialKind = 0, bool pedalsShown = false);
// The two boxes of the F9 and F10 pages at the bottom: the accelerations
// and the clutch temperature.
void DrawInCarBoxes(Car* viewed, int32_t dialKind = 0, bool pedalsShown = false);
// The in-car page: the F9 and F10 wheel panels and their boxes, the F11
// live settings and the F12 pit instructions (neither over a single-player
// replay).
void DrawInCarPage(Car* viewed, int32_t dialKind, bool pedalsShown);
// The start lights' side: 0 not shown, 1 left, 2 right.
int32_t StartLightSide();
// Whether the pedal bars are shown this frame (on the controls page, or
// with the 2-D display shown, "Screen Flags " bit 0x80 and a view from the car).
bool PedalBarsShown();
bool PedalBarsShown(bool displayShown);
// The small map's side (0 none, 1 left, 2 right): "Show Map ", off at the
// right while the results table shows, and never on the start lights' side.
int32_t SmallMapSide(bool resultsShow);
// The map's tint: light seen from outside or from inside a closed car.
uint32_t SmallMapTint(const Car& viewed, int32_t customViewPlace);
void DrawOverlaySmallMap(Car* viewed, float panelBottom, bool resultsShow, int32_t customViewPlace);
// The panel open over the race: the two axle diagrams, or the engine-sound
// editor's elements.
void DrawOverlayPanel(Car* viewed, bool childOpen, ScreenBase* sessionScreen);
