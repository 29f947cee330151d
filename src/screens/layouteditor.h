// The layout editor: the in-game screen over the race in which the user
// flies the editor's camera over the track and, with "Place objects" on,
// adds, moves, turns and deletes layout objects, the autocross control
// objects and the circles. Every change goes out as a layout edit packet and
// takes effect when it comes back through the game-packet stream. The
// screen also loads, saves and clears layouts, sets the autocross laps and
// measures distances.
#pragma once

#include <cstdint>

#include "gfx/worlddrawhook.h"
#include "race/editorcamera.h"
#include "ui/screen.h"
#include "world/layoutdata.h"

struct GameSession;

inline constexpr int32_t kEditorTabs = 5;
inline constexpr int32_t kEditorCircleTab = 4;
inline constexpr uint32_t kScreenFlagEditorHidden = 0x08;
inline constexpr uint32_t kScreenFlagHideKeys = 0x40;
inline constexpr uint32_t kScreenFlagPlaceObjects = 0x20;

// The cursor record's kinds: a plain object, the start position, the
// finish line and the three checkpoints, a circle.
enum EditorCursorKind : int32_t {
  kCursorPlain = 0,
  kCursorStart = 1,
  kCursorFinish = 2,
  kCursorCheckpoint3 = 5,
  kCursorCircle = 6,
};

// The edit keys read from the key table, each with its latch: M, O,
// Delete, S, F, 1, 2, 3.
inline constexpr int32_t kEditKeyCount = 8;
extern const int32_t kEditKeyCodes[kEditKeyCount];

struct LayoutEditor {
  ScreenBase base;  // first: the screen record is reached as its head
  WorldDrawHook savedHook;
  EditorCamera camera;
  GameSession* session = nullptr;
  uint32_t placingAllowed = 0;
  // Object tabs: the model record (-1 none); circle tab: 0 restricted area,
  // 1 route checker.
  int32_t selectedType = -1;
  // The layout object's index in the world's object list, or the circle's.
  int32_t selectedObject = -1;
  int32_t marshalFigure = 0;
  float heading = 0.0f;          // radians, -pi..pi
  float checkpointWidth = 6.0f;  // metres, 2..30
  char objectCountText[32] = {};
  char layoutNameText[40] = {};
  char lapsText[16] = {};
  char routeText[32] = {};
  char distanceText[32] = {};
  char nameEntry[40] = {};
  uint32_t raceFrameAtOpening = 0;
  int32_t tab = 0;
  uint8_t savedHudMode = 1;
  uint8_t latches[kEditKeyCount] = {};
  uint32_t lastVoteCancelMs = 0;
  int32_t measureState = 0;  // 0 off, 1 first point, 2 both points
  int32_t measure[2][3] = {};
};

// The open editor; null while closed.
extern LayoutEditor* gLayoutEditor;

// Opens the editor over `parent` (the session's screen) with the focus.
LayoutEditor* OpenLayoutEditor(ScreenBase* parent);
ScreenBase* LayoutEditorFrame(ScreenBase* screen);
void LayoutEditorInput(ScreenBase* screen, int32_t kind, void* data);
// Esc, X, menu 3 and a remote request to leave the free view.
void LayoutEditorRequestExit(LayoutEditor* editor);
// The edit keys of the key table, once per press.
void LayoutEditorEditKeys(LayoutEditor* editor);

// The record of a kind for a ground point (16.16) with the editor's
// choices: half the "Checkpoint width" (ties to even) for lines and circles,
// the heading byte for every kind but a route checker. False for a point
// beyond +-2048 m.
bool MakeCursorRecordAt(const LayoutEditor& editor, const int32_t point[3], int32_t kind, LayoutObjectRecord* out);
// The record for the ground under the mouse cursor; false (and the
// invalid-key sound for a point out of range) when there is none.
bool MakeCursorRecord(LayoutEditor* editor, LayoutObjectRecord* out, int32_t kind);

// The world-draw hook: markers, rings, the measuring posts and the
// cursor's preview: a ring (with a restricted area's marshal), a control
// object's marker or the selected model's mesh where it would be placed.
void LayoutEditorDraw3D(LayoutEditor* editor);

// The button actions.
void LayoutEditorSelectModel(LayoutEditor* editor, int32_t model);
void LayoutEditorSelectCircleKind(LayoutEditor* editor, int32_t kind);
void LayoutEditorSelectMarshal(LayoutEditor* editor, int32_t figure);
void LayoutEditorSelectTab(LayoutEditor* editor, int32_t tab);
void LayoutEditorSelectObject(LayoutEditor* editor, int32_t index);
void LayoutEditorSelectCircle(LayoutEditor* editor, int32_t index);
void LayoutEditorRouteIndexEntered(LayoutEditor* editor, const char* text);
void LayoutEditorLaps(LayoutEditor* editor, int32_t more);
void LayoutEditorMenu(LayoutEditor* editor, int32_t id);
void LayoutEditorLoadChosen(LayoutEditor* editor, const char* name);
void LayoutEditorSaveChosen(LayoutEditor* editor, const char* name);
void LayoutEditorClearAll(LayoutEditor* editor);

// The tab of a model record by the start of its name: "chalk" 0, "cone" 1,
// "tyre" 2, anything else 3 (letter case ignored).
int32_t LayoutObjectGroup(const char* modelName);
