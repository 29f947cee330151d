/*
 * Lets the player build a track layout by pointing at the ground: objects, start, finish and
 * checkpoints, restricted areas and route checkers. LayoutEditorFrame moves the camera, reads the
 * held and edit keys and rebuilds the buttons, while LayoutEditorDraw3D, reached through the world
 * draw hook, draws markers and the preview at the cursor. Edits do not change the layout directly:
 * they are packed into records, queued as add or remove packets and finished by EndChange. The
 * selection is an index into gLayoutCircles on the circle tab and into the world's objects on the
 * others, so changing the tab clears it.
 */
#include "screens/layouteditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "base/colours.h"
#include "base/datafile.h"
#include "base/debuglog.h"
#include "base/config.h"
#include "base/fixedmath.h"
#include "base/mainwindow.h"
#include "base/runstate.h"
#include "base/simmath.h"
#include "base/texts.h"
#include "gfx/batch.h"
#include "gfx/primitives.h"
#include "gfx/freecam.h"
#include "gfx/frame.h"
#include "gfx/transform.h"
#include "gfx/view.h"
#include "net/connections.h"
#include "net/netstate.h"
#include "net/network.h"
#include "net/packettype.h"
#include "net/transport.h"
#include "platform/files.h"
#include "race/gamesession.h"
#include "race/racestate.h"
#include "scene/humans.h"
#include "services/ingamescreens.h"
#include "screens/inracemenu.h"
#include "services/remote.h"
#include "services/session.h"
#include "services/sound.h"
#include "services/world.h"
#include "ui/buttons.h"
#include "ui/frame.h"
#include "ui/modal.h"
#include "ui/msglines.h"
#include "world/editorview.h"
#include "world/layoutfile.h"
#include "world/layouttransfer.h"
#include "world/layouts.h"
#include "world/trackworld.h"
#include "world/worldobject.h"

LayoutEditor* gLayoutEditor = nullptr;
// The order is tied to LayoutEditorEditKeys and its latches: entries 0 to 2 move, add and delete,
// and entries 3 to 7 place control kinds 1 to 5.
const int32_t kEditKeyCodes[kEditKeyCount] = {'M', 'O', plat::kVkDelete, 'S', 'F', '1', '2', '3'};

namespace {

using sim::kPi;
constexpr int32_t kMetre = 65536;
// At 2048 m a fixed-point coordinate is 2^27, and 2^27 >> 12 is 32768, one too many for the
// record's int16_t. Points must therefore lie strictly inside this limit.
constexpr int32_t kCursorLimit = 2048 * kMetre;
constexpr int32_t kMaxWorldObjectCount = 16384;
constexpr int32_t kEsc = 27, kTab = 9, kSpace = 32, kComma = 188, kPeriod = 190, kSlash = 191, kKeypadDivide = 111;
constexpr float kMarkerHalf = 0.01f;

const UiColour kPlain = {255, 255, 255, 0};
const UiColour kHighlight = {255, 230, 110, 0};
const UiColour kSelectedMarker = {255, 255, 0, 0};
const UiColour kMarker = {255, 160, 60, 0};

// Serves button owners as well as ScreenBase pointers, so the base has to stay the first member of
// LayoutEditor.
LayoutEditor* Editor(void* owner) { return static_cast<LayoutEditor*>(owner); }
bool Flag(uint32_t bit) { return (static_cast<uint32_t>(gConfig.screenFlags) & bit) != 0; }
void ToggleFlag(uint32_t bit) { gConfig.screenFlags ^= static_cast<int32_t>(bit); }
bool InterfaceShown() { return !Flag(kScreenFlagEditorHidden); }
// Needs both the right to edit, settled when the editor opens, and the option the player can
// switch in the rows on the left.
bool Placing(const LayoutEditor& e) { return e.placingAllowed && Flag(kScreenFlagPlaceObjects); }
void InvalidKey() { Sound().PlayUiSound(UiSound::kInvalidKey); }

int32_t ObjectCount() { return gTrackWorld ? static_cast<int32_t>(gTrackWorld->objects.size()) : 0; }
int32_t LayoutObjectCount() { return gTrackWorld ? gTrackWorld->layoutObjectCount : 0; }
// Two limits apply: the layout's own and that of the whole world, which also counts the track's
// objects.
bool ObjectsFull() { return LayoutObjectCount() >= kLayoutObjectsMax || ObjectCount() >= kMaxWorldObjectCount; }

// The layout object at a world object index; null outside the layout.
MeshObject* LayoutObjectAt(int32_t index) {
  TrackWorld* w = gTrackWorld;
  if (!w) return nullptr;
  const int32_t n = static_cast<int32_t>(w->objects.size());
  // Layout objects form the tail of the world's list: with 500 objects of which 20 belong to the
  // layout, indices 480 to 499 are accepted. The min keeps the start from going below zero.
  const int32_t first = n - std::min(w->layoutObjectCount, n);
  if (index < first || index >= n) return nullptr;
  WorldObject* o = w->objects[static_cast<size_t>(index)].get();
  // The type is tested before the cast, because the list holds base pointers and a wrong cast
  // would read fields that are not there.
  return o->TypeId() == 4 ? static_cast<MeshObject*>(o) : nullptr;
}

// The result must fit the four flag bits a record has for it. A width of 6 m gives 3 and the
// widest, 30 m, gives 15.
int32_t HalfWidth(float width) { return std::clamp(RoundToInt(width * 0.5f), 0, 15); }

void TrackCodeUnderscore(char* out, size_t size) {
  char code[16] = {};
  World().TrackCode(code, sizeof code);
  std::snprintf(out, size, "%s_", code);
}

// Every change: the packets out, replay recording stopped, the layout
// changed.
void EndChange() {
  FlushGamePackets(1);
  Session().SprStop();
  // State 2 stands for unsaved changes: it brings up the save button, makes the exit ask first and
  // lets the host hold off an end-race vote.
  gLayoutState = 2;
}

// Just queues the packet. Callers may send several, such as a remove and an add, and then call
// EndChange once to flush them together.
void SendEdit(uint8_t subType, const LayoutObjectRecord& record) {
  uint8_t packet[kLayoutEditPacketBytes];
  MakeLayoutEditPacket(packet, subType, record);
  QueueGamePacket(packet, kLayoutEditPacketBytes);
}

// The lap count shares the packet that clears the results and has to fit in one byte.
void SendRaceLength(int32_t laps) {
  const uint8_t packet[4] = {TypeByte(PacketType::kClearResults), static_cast<uint8_t>(laps), 0, 0};
  QueueGamePacket(packet, 4);
}

const char* ControlKindText(int32_t kind) {
  switch (kind) {
    case 1: return Tx(TX_3a_actstart);
    case 2: return Tx(TX_3a_actfinsh);
    case 3: return Tx(TX_3a_actchck1);
    case 4: return Tx(TX_3a_actchck2);
    default: return Tx(TX_3a_actchck3);
  }
}

void PlaceControlObject(LayoutEditor* e, int32_t kind) {
  // A layout takes one control object of each kind, so a second start or finish is refused before
  // a record is made.
  if (LayoutHasControlKind(kind)) {
    char line[128];
    std::snprintf(line, sizeof line, Tx(TX_3a_xalready), ControlKindText(kind));
    ShowMessageSystem(line);
    e->selectedType = -1;
    return;
  }
  if (ObjectsFull()) {
    ShowMessageSystem(Tx(TX_3a_noaddmor));
    return;
  }
  LayoutObjectRecord r;
  if (MakeCursorRecord(e, &r, kind)) {
    // Read before the add is sent: the count now is the index the new object gets at the end of
    // the list, so it comes up selected.
    e->selectedObject = ObjectCount();
    SendEdit(kLayoutEditAdd, r);
    // Placing a start, finish or checkpoint also sets the race length to 1.
    SendRaceLength(1);
    EndChange();
  } else {
    e->selectedObject = -1;
  }
  e->selectedType = -1;
}

void AddObjectOrCircle(LayoutEditor* e) {
  LayoutObjectRecord r;
  // Circles are dealt with first because they have a limit of their own and do not count against
  // the object limits.
  if (e->tab == kEditorCircleTab) {
    if (gLayoutCircleCount >= kLayoutCirclesMax) {
      ShowMessageSystem(Tx(TX_3g_nomoreci));
      return;
    }
    if (!MakeCursorRecord(e, &r, kCursorCircle)) {
      e->selectedObject = -1;
      return;
    }
    // A route checker has no direction, so its heading byte carries the route index. With three
    // checkers numbered 0 to 2, the new one becomes 3.
    if (e->selectedType == 1) r.heading = static_cast<uint8_t>(CountRouteCheckers());
    e->selectedObject = gLayoutCircleCount;
    SendEdit(kLayoutEditAdd, r);
    EndChange();
    return;
  }
  if (e->selectedType < 0) {
    ShowMessageSystem(Tx(TX_3a_noobtype));
    return;
  }
  if (ObjectsFull()) {
    ShowMessageSystem(Tx(TX_3a_noaddmor));
    return;
  }
  if (!MakeCursorRecord(e, &r, kCursorPlain)) {
    e->selectedObject = -1;
    return;
  }
  e->selectedObject = ObjectCount();
  SendEdit(kLayoutEditAdd, r);
  EndChange();
}

// The selected object's or circle's record; false when the selection names
// none (the index is checked again here).
bool SelectedRecord(const LayoutEditor& e, LayoutObjectRecord* out, int32_t* controlKind) {
  if (e.tab == kEditorCircleTab) {
    // The selection may be older than the list, since other players' edits can shorten it, so the
    // range is tested at each use.
    if (e.selectedObject < 0 || e.selectedObject >= gLayoutCircleCount) return false;
    *out = gLayoutCircles[e.selectedObject].record;
    return true;
  }
  const MeshObject* o = LayoutObjectAt(e.selectedObject);
  if (!o) return false;
  MakeLayoutObjectRecord(*out, *o);
  // Left untouched on the circle tab, so a caller that wants the kind must start it at zero.
  if (controlKind) *controlKind = LayoutControlKind(*o);
  return true;
}

// A move is a remove of the old record followed by an add at the cursor. Heading and width come
// from the editor's current values, which selecting an object has set to that object's own.
void MoveSelected(LayoutEditor* e) {
  LayoutObjectRecord old;
  int32_t kind = 0;
  if (!SelectedRecord(*e, &old, &kind)) {
    ShowMessageSystem(Tx(TX_3a_noobselm));
    e->selectedObject = -1;
    return;
  }
  SendEdit(kLayoutEditRemove, old);
  LayoutObjectRecord r;
  if (e->tab == kEditorCircleTab) {
    if (MakeCursorRecord(e, &r, kCursorCircle)) {
      // Without bit 0x80 the circle is a route checker and its heading byte is the route index,
      // which must survive the move. A restricted area takes the current heading instead.
      if (!(old.flags & 0x80u)) r.heading = old.heading;
      SendEdit(kLayoutEditAdd, r);
      e->selectedObject = gLayoutCircleCount - 1;
    } else {
      e->selectedObject = -1;
    }
  } else if (MakeCursorRecord(e, &r, kind)) {
    SendEdit(kLayoutEditAdd, r);
    // One removal and one add leave the count unchanged and put the object last: in a world of 40
    // objects the selection becomes 39.
    e->selectedObject = ObjectCount() - 1;
  } else {
    e->selectedObject = -1;
  }
  EndChange();
}

void DeleteSelected(LayoutEditor* e) {
  LayoutObjectRecord old;
  if (!SelectedRecord(*e, &old, nullptr)) {
    ShowMessageSystem(Tx(TX_3a_noobseld));
    e->selectedObject = -1;
    return;
  }
  SendEdit(kLayoutEditRemove, old);
  EndChange();
  // Objects behind the deleted one move down by one, so a kept index would name a different
  // object.
  e->selectedObject = -1;
}

// The held keys while the interface is shown: heading and width.
void HeldKeys(LayoutEditor* e, float dt) {
  // The heading turns by one radian per second. Capping the step at pi means one wrap is enough:
  // 3.0 + 0.5 = 3.5 becomes about -2.78.
  const float turn = std::min(dt, kPi);
  if (gKeyState[kComma]) e->heading += turn;
  if (gKeyState[kPeriod]) e->heading -= turn;
  if (e->heading > kPi) e->heading -= 2.0f * kPi;
  if (e->heading < -kPi) e->heading += 2.0f * kPi;
  // Width changes by 4 m per second but by at most 1 m in a frame, so a long frame makes no large
  // jump. The limits of 2 and 30 m are those of the slider.
  const float widen = std::min(4.0f * dt, 1.0f);
  if (gKeyState['E']) e->checkpointWidth = std::min(30.0f, e->checkpointWidth + widen);
  if (gKeyState['W']) e->checkpointWidth = std::max(2.0f, e->checkpointWidth - widen);
}

// Not a number: the value's start.
void ResetNonFinite(LayoutEditor* e) {
  // A NaN fails each comparison in the wrap and limit tests and would stay for good, so it is
  // replaced here before the frame uses it.
  if (!std::isfinite(e->heading)) e->heading = 0.0f;
  if (!std::isfinite(e->checkpointWidth)) e->checkpointWidth = 6.0f;
  if (!std::isfinite(gConfig.editorFov)) {
    gConfig.editorFov = 60.0f;
    // The factor is derived from the field of view, so the two must be reset together.
    gConfig.editorFovFactor = EditorProjectionWidth(60.0f);
  }
}

bool Exiting() { return gExitState != ExitState::kRunning; }

void Close(LayoutEditor* e) { e->base.Close(); }

void ExitAnswered(ScreenBase* screen, uint32_t, uint32_t) {
  // The answer counts only if the editor that asked is still the open one. Close just marks the
  // screen; LayoutEditorFrame puts everything back and deletes it.
  if (gLayoutEditor && screen == &gLayoutEditor->base) Close(gLayoutEditor);
}

// Clears the layout for everybody by packet, then drops its name so that a later save does not
// propose the old one. An empty layout is also written under the bare track code name, and both
// selections go because nothing is left for them to name.
void ClearAnswered(ScreenBase* screen, uint32_t, uint32_t) {
  LayoutEditor* e = Editor(screen);
  SendLayoutClear();
  SetLayoutUnnamed();
  FlushGamePackets(1);
  Session().SprStop();
  char name[40], path[128];
  TrackCodeUnderscore(name, sizeof name);
  if (LayoutFilePath(name, path, sizeof path)) WriteEmptyLayout(path);
  e->selectedType = e->selectedObject = -1;
}

void LoadEntered(ScreenBase* screen, const char* text, uint32_t) { LayoutEditorLoadChosen(Editor(screen), text); }
void SaveEntered(ScreenBase* screen, const char* text, uint32_t) { LayoutEditorSaveChosen(Editor(screen), text); }
void RouteEntered(ScreenBase* screen, const char* text, uint32_t) {
  LayoutEditorRouteIndexEntered(Editor(screen), text);
}

// Button actions (owner the editor).
void ModelButton(void* o, intptr_t, intptr_t v) { LayoutEditorSelectModel(Editor(o), static_cast<int32_t>(v)); }
void CircleKindButton(void* o, intptr_t, intptr_t v) {
  LayoutEditorSelectCircleKind(Editor(o), static_cast<int32_t>(v));
}
void MarshalButton(void* o, intptr_t, intptr_t v) { LayoutEditorSelectMarshal(Editor(o), static_cast<int32_t>(v)); }
void TabButton(void* o, intptr_t, intptr_t v) { LayoutEditorSelectTab(Editor(o), static_cast<int32_t>(v)); }
void ObjectButton(void* o, intptr_t, intptr_t v) { LayoutEditorSelectObject(Editor(o), static_cast<int32_t>(v)); }
void CircleButton(void* o, intptr_t, intptr_t v) { LayoutEditorSelectCircle(Editor(o), static_cast<int32_t>(v)); }
void LapsButton(void* o, intptr_t, intptr_t v) { LayoutEditorLaps(Editor(o), static_cast<int32_t>(v)); }
void MenuButton(void* o, intptr_t, intptr_t v) { LayoutEditorMenu(Editor(o), static_cast<int32_t>(v)); }
void ClearAllButton(void* o, intptr_t, intptr_t) { LayoutEditorClearAll(Editor(o)); }
void FlagButton(void*, intptr_t, intptr_t bit) { ToggleFlag(static_cast<uint32_t>(bit)); }
void RouteButton(void* o, intptr_t, intptr_t) {
  LayoutEditor* e = Editor(o);
  // Tested again at the click because the circle list may have changed since the button was drawn.
  if (e->tab != kEditorCircleTab || e->selectedObject < 0 || e->selectedObject >= gLayoutCircleCount) return;
  if (gLayoutCircles[e->selectedObject].Restricted()) return;
  char prompt[96];
  std::snprintf(prompt, sizeof prompt, Tx(TX_3a_newvalfx), e->routeText);
  ShowTextEntry(&e->base, RouteEntered, prompt, 16, 0, nullptr, 0, TextEntryMode::kPlain, nullptr);
}

void Button(LayoutEditor* e, float x0, float y0, float x1, float y1, const char* text, intptr_t value,
            ButtonAction action, const UiColour* look = &kPlain) {
  AddButton(e, x0, y0, x1, y1, IntWord(value), PtrWord(text), 0, 0, kStyleButton, look, action);
}
void Label(float x0, float y0, float x1, float y1, const char* text) {
  AddButton(nullptr, x0, y0, x1, y1, 0, PtrWord(text), 0, 0, kStyleLabel, &kPlain, nullptr);
}

const char* OnOff(bool on) { return on ? Tx(TX_3a_on_buttn) : Tx(TX_3a_off_butt); }

// The flag's bit is the button's value, so FlagButton needs no owner data; y is moved on for the
// next row.
void FlagRow(LayoutEditor* e, float x, float* y, const char* caption, uint32_t bit) {
  Label(x, *y, x + 0.35f, *y + 0.05f, caption);
  AddButton(e, x + 0.35f, *y, x + 0.5f, *y + 0.05f, IntWord(bit), PtrWord(OnOff(Flag(bit))), 0, 0, kStyleButton,
            &kPlain, FlagButton);
  *y += 0.055f;
}

// Step 9: the markers of the objects (or circles) on the screen.
void DrawMarkers(LayoutEditor* e) {
  // Points outside the view get no button. The others become small swatches whose value is the
  // index, so that a click selects that object or circle.
  auto marker = [&](const FixedVec3& p, int32_t index, ButtonAction action) {
    float sx, sy;
    if (!gMainView.WorldToScreen(p, &sx, &sy)) return;
    const UiColour* look = index == e->selectedObject ? &kSelectedMarker : &kMarker;
    AddButton(e, sx - kMarkerHalf, sy - kMarkerHalf, sx + kMarkerHalf, sy + kMarkerHalf,
              IntWord(index), 0, 0, 0, kStyleSwatch, look, action);
  };
  if (e->tab == kEditorCircleTab) {
    for (int32_t i = 0; i < gLayoutCircleCount; ++i) {
      int32_t point[3];
      float h;
      if (!LayoutRecordToPoint(gLayoutCircles[i].record, point, &h)) continue;
      marker({point[0], point[1], point[2]}, i, CircleButton);
    }
    return;
  }
  // Starts at the first layout object, so the track's own objects get no marker and cannot be
  // picked.
  for (int32_t i = ObjectCount() - LayoutObjectCount(); i < ObjectCount(); ++i) {
    const MeshObject* o = LayoutObjectAt(i);
    if (!o) continue;
    marker({o->x, o->y, RoundToInt(o->height * 65536.0f)}, i, ObjectButton);
  }
}

// Step 11: tabs and the type buttons on the right.
void DrawTypeButtons(LayoutEditor* e) {
  static const TextId kTabs[kEditorTabs] = {TX_3g_ob_chalk, TX_3g_ob_cones, TX_3g_ob_tyres, TX_3g_ob_other,
                                            TX_3g_ob_marsh};
  for (int32_t i = 0; i < kEditorTabs; ++i) {
    const float x0 = static_cast<float>(i) * 0.2f;
    Button(e, x0, 0.68f, x0 + 0.19f, 0.73f, Tx(kTabs[i]), i, TabButton, i == e->tab ? &kHighlight : &kPlain);
  }
  float y = 0.62f;
  const float x0 = 0.6f, x1 = 0.98f;
  if (e->tab == kEditorCircleTab) {
    Button(e, x0, y, x1, y + 0.05f, Tx(TX_3g_restarea), 0, CircleKindButton,
           e->selectedType == 0 ? &kHighlight : &kPlain);
    y -= 0.055f;
    Button(e, x0, y, x1, y + 0.05f, Tx(TX_3g_rt_check), 1, CircleKindButton,
           e->selectedType == 1 ? &kHighlight : &kPlain);
    y -= 0.055f;
    // The rows below depend on the circle kind: a restricted area offers its marshal figure, a
    // selected route checker its route index.
    if (e->selectedType == 0) {
      static const TextId kFigures[4] = {TX_3g_marsh_no, TX_3g_marsh_st, TX_3g_marsh_le, TX_3g_marsh_ri};
      for (int32_t i = 0; i < 4; ++i, y -= 0.055f)
        Button(e, x0, y, x1, y + 0.05f, Tx(kFigures[i]), i, MarshalButton,
               e->marshalFigure == i ? &kHighlight : &kPlain);
    } else if (e->selectedObject >= 0 && e->selectedObject < gLayoutCircleCount &&
               !gLayoutCircles[e->selectedObject].Restricted()) {
      // Button hands on just the address of the text, so the string is built in the editor's
      // record, which outlives this call.
      std::snprintf(e->routeText, sizeof e->routeText, Tx(TX_3g_rt_idx_x),
                    gLayoutCircles[e->selectedObject].RouteIndex());
      Button(e, x0, y, x1, y + 0.05f, e->routeText, 0, RouteButton);
    }
    return;
  }
  if (!gTrackWorld) return;
  const auto& models = gTrackWorld->sharedModels;
  // A record stores the model index in one byte, hence the bound of 255. From y = 0.62 in steps of
  // 0.055, fifteen buttons fit before y passes -0.2, and further models of the group are not
  // listed.
  for (size_t i = 0; i < models.size() && i < 255; ++i) {
    if (!models[i].flags[2] || LayoutObjectGroup(models[i].Name()) != e->tab) continue;
    const int32_t index = static_cast<int32_t>(i);
    Button(e, x0, y, x1, y + 0.05f, models[i].Name(), index, ModelButton,
           index == e->selectedType ? &kHighlight : &kPlain);
    y -= 0.055f;
    if (y < -0.2f) break;  // below the layout column
  }
}

// Step 12: the layout column at the top right.
void DrawLayoutColumn(LayoutEditor* e) {
  const float x0 = 0.6f, x1 = 0.98f;
  float y = -0.72f;
  const int32_t count = LayoutObjectCount() + gLayoutCircleCount;
  // Without the right to edit the column shrinks to a save button, and that just when the layout
  // has objects.
  if (!e->placingAllowed) {
    if (LayoutObjectCount() > 0) Button(e, x0, y, x1, y + 0.05f, Tx(TX_3a_savelayo), 4, MenuButton);
    return;
  }
  std::snprintf(e->layoutNameText, sizeof e->layoutNameText, "%s", gLayoutName[0] ? gLayoutName : Tx(TX_3a_unnm_brk));
  Label(x0, y, x1, y + 0.05f, e->layoutNameText);
  y += 0.055f;
  if (count > 0) std::snprintf(e->objectCountText, sizeof e->objectCountText, Tx(TX_3a_objs_num), count);
  else std::snprintf(e->objectCountText, sizeof e->objectCountText, "%s", Tx(TX_3a_emty_brk));
  Label(x0, y, x1, y + 0.05f, e->objectCountText);
  y += 0.055f;
  if (gLayoutState == 2) {
    Button(e, x0, y, x1, y + 0.05f, Tx(TX_3a_savechan), 1, MenuButton);
    y += 0.055f;
  }
  Button(e, x0, y, x1, y + 0.05f, Tx(TX_3a_loadlayo), 0, MenuButton);
  y += 0.055f;
  Button(e, x0, y, x1, y + 0.05f, Tx(TX_3a_opselect), 2, MenuButton);
  y += 0.055f;
  if (count > 0) {
    Button(e, x0, y, x1, y + 0.05f, Tx(TX_3a_clearall), 0, ClearAllButton);
    y += 0.055f;
  }
  // Laps mean something just for a layout with its own start, so the row is tied to it. The
  // setting is turned into laps first, and a result of zero or less shows the error text.
  if (Flag(kScreenFlagPlaceObjects) && LayoutHasAutocrossStart()) {
    const int32_t laps = Session().SettingRaceLaps(gHostRace.raceLength);
    if (laps > 0) std::snprintf(e->lapsText, sizeof e->lapsText, Tx(TX_3a_laps_num), laps);
    else std::snprintf(e->lapsText, sizeof e->lapsText, "%s", Tx(TX_3a_errorsml));
    Button(e, x0, y, x0 + 0.05f, y + 0.05f, "-", 0, LapsButton);
    Label(x0 + 0.06f, y, x1 - 0.06f, y + 0.05f, e->lapsText);
    Button(e, x1 - 0.05f, y, x1, y + 0.05f, "+", 1, LapsButton);
  }
}

void DrawKeyList(LayoutEditor* e) {
  float y = 0.7f;
  const float x0 = -0.98f, x1 = -0.5f;
  auto line = [&](const char* text) {
    Label(x0, y, x1, y + 0.032f, text);
    y -= 0.035f;
  };
  // Bottom up: the camera keys first, the edit keys above them.
  line(Tx(TX_3g_v_tab_cv));
  line(Tx(TX_3a_rmb_rota));
  line(Tx(TX_3a_lmb_move));
  // This hint is left out while objects are being placed.
  if (!Flag(kScreenFlagPlaceObjects)) line(Tx(TX_3g_c_ar_rol));
  line(Tx(TX_3a_c_ar_hgt));
  line(Tx(TX_3a_arrow_mv));
  line(Tx(TX_3a_spc_hdsh));
  line(Tx(TX_3a_esc_exit));
  line(Tx(TX_3a_keys_txt));
  if (Placing(*e)) {
    line(Tx(TX_3a_c_clrsel));
    line(Tx(TX_3a_m_mv_mod));
    line(Tx(TX_3a_del_dele));
    line(Tx(TX_3a_w_e_wdth));
    line(Tx(TX_3a_l_r_rota));
    line(Tx(TX_3a_cp_1_2_3));
    line(Tx(TX_3a_f_finish));
    line(Tx(TX_3a_s_startp));
    line(Tx(TX_3a_o_object));
    line(Tx(TX_3a_editkeys));
  }
}

// ---------------------------------------------------------------------------
// The 3-D drawing: flat triangles in world space.

FixedVec3 ToCamera(const FixedVec3& p) {
  const View& v = *gCurrentView;
  FixedVec3 out;
  // The view position is subtracted before the rotation, so the result is relative to the camera
  // and needs no view matrix; LayoutEditorDraw3D turns that matrix off for this reason.
  FixedMat3::Transform(gCameraFrame.m, {p.x - v.position.x, p.y - v.position.y, p.z - v.position.z}, out);
  return out;
}

void Triangle(const FixedVec3& a, const FixedVec3& b, const FixedVec3& c, uint32_t argb) {
  const FixedVec3 ca = ToCamera(a), cb = ToCamera(b), cc = ToCamera(c);
  DrawTriangle3(ca, cb, cc, argb);
  // Drawn again with the corners reversed, so the flat shape shows from above and below whichever
  // winding is culled.
  DrawTriangle3(cc, cb, ca, argb);
}

void Quad(const FixedVec3& a, const FixedVec3& b, const FixedVec3& c, const FixedVec3& d, uint32_t argb) {
  Triangle(a, b, c, argb);
  Triangle(a, c, d, argb);
}

// A point at (forward, side) metres from an origin along a heading.
FixedVec3 Offset(const int32_t o[3], float heading, float forward, float side) {
  // With heading 0, 2 m forward adds 2 to y; with heading pi/2 it takes 2 from x instead. The
  // height is copied, so shapes built from these points lie level.
  const float s = std::sin(heading), c = std::cos(heading);
  // Heading 0 points along +y, side along +x.
  const float dx = -s * forward + c * side, dy = c * forward + s * side;
  return {o[0] + FloatToFixed(dx), o[1] + FloatToFixed(dy), o[2]};
}

void DrawControlMarker(int32_t kind, const int32_t p[3], float heading, int32_t width) {
  // The start is an arrow 4 m long, with its tip 2 m ahead of the point and its tail 2 m behind.
  if (kind == 1) {
    const uint32_t c = RgbToArgb(100, 220, 60);
    Triangle(Offset(p, heading, 2.0f, 0.0f), Offset(p, heading, 0.0f, 1.0f), Offset(p, heading, 0.0f, -1.0f), c);
    Quad(Offset(p, heading, 0.0f, -0.5f), Offset(p, heading, 0.0f, 0.5f), Offset(p, heading, -2.0f, 0.5f),
         Offset(p, heading, -2.0f, -0.5f), c);
    return;
  }
  static const uint32_t kLines[4] = {RgbToArgb(230, 110, 90), RgbToArgb(0, 0, 255), RgbToArgb(160, 160, 255),
                                     RgbToArgb(0, 255, 255)};
  // Kinds 2 to 5 pick colours 0 to 3; the clamp keeps an unexpected kind inside the table.
  const uint32_t c = kLines[std::clamp(kind - 2, 0, 3)];
  const float w = static_cast<float>(width);
  // The stored width is a half width, so 3 draws a band 6 m across and 1 m deep.
  Quad(Offset(p, heading, 0.5f, -w), Offset(p, heading, 0.5f, w), Offset(p, heading, -0.5f, w),
       Offset(p, heading, -0.5f, -w), c);
}

void DrawRing(const int32_t p[3], int32_t radius, bool restricted) {
  const uint32_t c = restricted ? RgbToArgb(255, 0, 0) : RgbToArgb(0, 255, 0);
  // The ring is a band 1 m wide inside the radius, made of 24 pieces of 15 degrees. At a radius of
  // 1 the inner edge reaches zero and the ring becomes a full disc.
  const float outer = static_cast<float>(radius), inner = std::max(0.0f, outer - 1.0f);
  for (int i = 0; i < 24; ++i) {
    const float a0 = static_cast<float>(i) * 2.0f * kPi / 24.0f, a1 = static_cast<float>(i + 1) * 2.0f * kPi / 24.0f;
    Quad(Offset(p, a0, inner, 0.0f), Offset(p, a0, outer, 0.0f), Offset(p, a1, outer, 0.0f),
         Offset(p, a1, inner, 0.0f), c);
  }
}

void DrawPost(const int32_t p[3]) {
  const FixedVec3 from{p[0], p[1], p[2]}, to{p[0], p[1], p[2] + 2 * kMetre};
  FixedMat3 m;
  // The points have already been through ToCamera, so the cylinder gets an unrotated camera at the
  // origin; the real one would transform them twice.
  FixedMat3::RotationZ(m, 0);
  FixedFrame camera;
  FixedFrame::Set(camera, m, {0, 0, 0});
  DrawLitCylinder(camera, ToCamera(from), ToCamera(to), 0.04f, 0, 1);
  DrawDisc(ToCamera(to), RoundToInt(0.04f * 65536.0f), RgbToArgb(0, 0, 0));
}

void DrawHook(void* owner) {
  // The owner is compared with the open editor before it is used, so a hook left with another
  // owner draws nothing.
  if (owner && owner == gLayoutEditor) LayoutEditorDraw3D(Editor(owner));
}

// A record's marker point: 1/8 m above its decoded height.
bool MarkerPoint(const LayoutObjectRecord& r, int32_t p[3], float* heading) { return LayoutRecordToPoint(r, p, heading); }

}  // namespace

// The result doubles as a tab number. Just the start of the name counts, in either case, so
// "Cone_red" goes to tab 1; anything unmatched, and a null name, goes to 3.
int32_t LayoutObjectGroup(const char* name) {
  if (!name) return 3;
  if (strncasecmp(name, "chalk", 5) == 0) return 0;
  if (strncasecmp(name, "cone", 4) == 0) return 1;
  if (strncasecmp(name, "tyre", 4) == 0) return 2;
  return 3;
}

bool MakeCursorRecordAt(const LayoutEditor& e, const int32_t point[3], int32_t kind, LayoutObjectRecord* out) {
  // Widened to 64 bits because the absolute value of the lowest int32_t does not fit in 32.
  if (std::abs(static_cast<int64_t>(point[0])) >= kCursorLimit || std::abs(static_cast<int64_t>(point[1])) >= kCursorLimit)
    return false;
  LayoutObjectRecord r;
  // Dropping 12 of the 16 fraction bits leaves sixteenths of a metre, so 1 m is stored as 16 and
  // positions snap to 6.25 cm.
  r.x = static_cast<int16_t>(point[0] >> 12);
  r.y = static_cast<int16_t>(point[1] >> 12);
  // Height is kept in quarter metres: 10.3 m becomes 41, which is 10.25 m. The clamp limits it to
  // -32 to 31.75 m.
  r.z = static_cast<int8_t>(std::clamp(point[2] >> 14, -128, 127));
  const int32_t half = HalfWidth(e.checkpointWidth);
  bool routeChecker = false;
  if (kind == kCursorPlain) {
    r.flags = 0;
    r.index = static_cast<uint8_t>(e.selectedType & 0xFF);
  } else if (kind == kCursorStart) {
    r.flags = 0x80;
    r.index = 0;
  } else if (kind >= kCursorFinish && kind <= kCursorCheckpoint3) {
    // Bit 0x80 marks a control object, bits 2 to 5 hold the half width and the low two bits the
    // kind less 2. A finish 6 m wide gives 0x80 + 12 + 0 = 0x8C, the first checkpoint 0x8D.
    r.flags = static_cast<uint8_t>(0x80 + (half << 2) + (kind - 2));
    r.index = 0;
  } else if (kind == kCursorCircle) {
    routeChecker = e.selectedType == 1;
    r.index = kLayoutCircleIndex;
    // Here bit 0x80 tells a restricted area from a route checker and the low two bits hold the
    // marshal figure. Figure 2 with a width of 10 m gives 0x82 + 20 = 0x96.
    r.flags = static_cast<uint8_t>((routeChecker ? 0 : ((e.marshalFigure & 3) | 0x80)) + (half << 2));
  } else {
    return false;
  }
  // A checker's byte is left at zero for the caller to fill with the route index.
  r.heading = routeChecker ? 0 : LayoutHeadingByte(e.heading);
  *out = r;
  return true;
}

bool MakeCursorRecord(LayoutEditor* e, LayoutObjectRecord* out, int32_t kind) {
  FixedVec3 ground;
  // With no ground under the cursor there is no place for a record, and out is left unwritten;
  // callers must test the result.
  if (!PickGroundUnderCursor(&ground, EditorGroundReference())) return false;
  const int32_t p[3] = {ground.x, ground.y, ground.z};
  if (!MakeCursorRecordAt(*e, p, kind, out)) {
    InvalidKey();
    return false;
  }
  return true;
}

LayoutEditor* OpenLayoutEditor(ScreenBase* parent) {
  // There is one editor at a time, and it goes over a parent that has no child yet. In the other
  // cases nothing is changed and null is returned.
  if (!parent || parent->child || gLayoutEditor) return nullptr;
  auto* e = new LayoutEditor();
  e->base.Init(parent, LayoutEditorFrame, LayoutEditorInput, nullptr, 1);
  PushBackgroundMode(2);
  // Kept so that closing can put the previous hook back; the push of the background mode above is
  // likewise undone there.
  e->savedHook = gWorldDrawHook;
  gWorldDrawHook = {e, DrawHook};
  e->session = gGameSession;
  gLayoutEditor = e;
  gEditorCamera = &e->camera;
  e->camera.Open(e->session);
  const bool admin =
      gOwnConnection >= 0 && gOwnConnection < kMaxConnections && gConnections[gOwnConnection].admin != 0;
  // Settled once for the editor's lifetime: hot lap checking must be off, and in multiplayer the
  // player's own connection must have admin rights.
  e->placingAllowed = !Session().HotLapCheckOn() && (!gMultiplayerOn || admin) ? 1 : 0;
  e->selectedType = e->selectedObject = -1;
  e->checkpointWidth = 6.0f;
  e->heading = 0.0f;
  int32_t frame = 0;
  if (Session().FrameCounter(&frame)) e->raceFrameAtOpening = static_cast<uint32_t>(frame);
  if (e->session) {
    // The race interface mode is remembered before it is hidden, because both the space key and
    // the close restore it.
    e->savedHudMode = e->session->interfaceShown;
    if (InterfaceShown()) e->session->interfaceShown = 0;
  }
  parent->SetChild(&e->base);
  SetFocusScreen(&e->base);
  return e;
}

void LayoutEditorRequestExit(LayoutEditor* e) {
  if (!e) return;
  // A player who cannot edit has nothing to lose, so the checks for a running transfer and unsaved
  // changes are passed over.
  if (!e->placingAllowed) {
    Close(e);
    return;
  }
  if (LayoutStreaming()) {
    ShowMessageSystem(Tx(TX_3a_noxwload));
    return;
  }
  if (gLayoutState == 2) {
    ShowQuestionBox(&e->base, ExitAnswered, Tx(TX_3a_chgnotsv), Tx(TX_3a_exanyway), 0, 0, 0);
    return;
  }
  Close(e);
}

void LayoutEditorEditKeys(LayoutEditor* e) {
  for (int32_t i = 0; i < kEditKeyCount; ++i) {
    // A key acts on the frame it goes down. The latch remembers it as held, so keeping M pressed
    // moves the object once, not on every frame.
    const uint8_t down = gKeyState[kEditKeyCodes[i]] != 0;
    const bool pressed = down && !e->latches[i];
    e->latches[i] = down;
    if (!pressed) continue;
    switch (i) {
      case 0: MoveSelected(e); break;
      case 1: AddObjectOrCircle(e); break;
      case 2: DeleteSelected(e); break;
      default:
        if (e->tab != kEditorCircleTab) PlaceControlObject(e, i - 2);
        // Entries 3 to 7 become kinds 1 to 5: S gives 1, F gives 2 and the digits 1 to 3 give 3 to
        // 5.
        break;
    }
  }
}

ScreenBase* LayoutEditorFrame(ScreenBase* screen) {
  LayoutEditor* e = Editor(screen);
  const FrameTimes& t = InterfaceTimes();
  GameSession* session = gGameSession;
  // 1. A lost camera or a stopped race closes the editor.
  if (!e->camera.followers[0] || e->camera.followers[0]->gaveUp || e->camera.followers[1]->gaveUp ||
      (gGameMode == GameMode::kRaceStopped && !screen->child))
    screen->Close();
  ResetNonFinite(e);
  // 2. The camera.
  if (screen->active) e->camera.Frame(session, t);
  // 3. The host keeps an end-race vote from ending an unsaved layout.
  int32_t voteKind = 0;
  // Applies while the layout has unsaved changes or is still being sent. The cancel goes out at
  // most once a second, since the countdown may still be running on the next frames.
  if (gIsHost && OwnConnectionId() == 0 && Network().GameVoteCountdown(&voteKind) > 0 && voteKind == 1 &&
      (gLayoutState == 2 || LayoutStreaming()) && t.nowMs - e->lastVoteCancelMs >= 1000) {
    e->lastVoteCancelMs = t.nowMs;
    const uint8_t packet[4] = {TypeByte(PacketType::kSessionRequest), 8, 0, 0};
    QueueGamePacket(packet, 4);
    FlushGamePackets(1);
  }
  // 4. Closed: everything back.
  if (!screen->active) {
    // Undoes what OpenLayoutEditor set up. The global pointers are cleared before the delete so
    // that the draw hook and other readers cannot reach the freed record.
    gMainView.roll = 0;
    PopBackgroundMode();
    gWorldDrawHook = e->savedHook;
    e->camera.Close();
    if (session) {
      session->interfaceShown = e->savedHudMode;
      session->freeView = 0;
    }
    gEditorCamera = nullptr;
    gLayoutEditor = nullptr;
    delete e;
    return nullptr;
  }
  // 5. A child box: the edit keys wait for their release.
  if (screen->child) {
    screen->RunChild();
    std::fill(std::begin(e->latches), std::end(e->latches), uint8_t{1});
    return screen;
  }
  // 6. The device, the program's exit.
  if (gDeviceLost) return screen;
  if (Exiting()) {
    screen->Close();
    return screen;
  }
  // 7. A layout on its way out.
  if (LayoutStreaming()) {
    Label(-0.2f, -0.05f, 0.2f, 0.05f, Tx(TX_3a_loadinfo));
    return screen;
  }
  if (InterfaceShown()) {
    // The key speeds are per second of real time, so they do not depend on the frame rate.
    const float dt = static_cast<float>(t.realMs) / 1000.0f;
    HeldKeys(e, dt);
    // 8. The edit keys.
    if (Placing(*e)) LayoutEditorEditKeys(e);
    // 9. Markers.
    if (Placing(*e)) DrawMarkers(e);
    // 10. The option rows.
    if (!Remote().ExolinkButtonCover()) {
      float y = -0.72f;
      const float x = -0.98f;
      e->camera.DrawRows(session, x, &y);
      FlagRow(e, x, &y, Tx(TX_3a_hd_key_c), kScreenFlagHideKeys);
      if (e->placingAllowed) FlagRow(e, x, &y, Tx(TX_3a_plcobs_c), kScreenFlagPlaceObjects);
      if (Placing(*e)) {
        // The slider is given the address of the field itself, so it, the W and E keys and a
        // selected object all set the same width.
        AddButton(e, x, y, x + 0.5f, y + 0.05f, PtrWord(&e->checkpointWidth), FloatWord(2.0f), FloatWord(30.0f),
                  PtrWord(Tx(TX_3a_chkptw_v)), kStyleFloatSlider, &kPlain, nullptr);
        y += 0.055f;
        AddButton(e, x, y, x + 0.5f, y + 0.05f, PtrWord(&e->heading), FloatWord(-kPi), FloatWord(kPi),
                  PtrWord(Tx(TX_3a_hdg_degr)), kStyleAngleSlider, &kPlain, nullptr);
        y += 0.055f;
      }
    }
    // 11. Tabs and types.
    if (Placing(*e)) DrawTypeButtons(e);
    // 12. The layout column.
    DrawLayoutColumn(e);
    // 13. The measured distance.
    if (e->measureState == 2) {
      const float dx = static_cast<float>(e->measure[1][0] - e->measure[0][0]) / 65536.0f;
      const float dy = static_cast<float>(e->measure[1][1] - e->measure[0][1]) / 65536.0f;
      const float dz = static_cast<float>(e->measure[1][2] - e->measure[0][2]) / 65536.0f;
      // The straight distance between the two points, height included: 3 m along x and 4 m along y
      // show as 5 m.
      std::snprintf(e->distanceText, sizeof e->distanceText, Tx(TX_3g_dist_x_m), std::sqrt(dx * dx + dy * dy + dz * dz));
      Label(-0.2f, -0.72f, 0.2f, -0.67f, e->distanceText);
    }
    // 14. The key list.
    if (!Flag(kScreenFlagHideKeys)) DrawKeyList(e);
  }
  // 15. The remote-control buttons.
  Remote().ExolinkDrawButtons();
  return screen;
}

void LayoutEditorInput(ScreenBase* screen, int32_t kind, void* data) {
  LayoutEditor* e = Editor(screen);
  GameSession* session = gGameSession;
  if (kind == kInputMouse) {
    const MouseEvent* ev = static_cast<const MouseEvent*>(data);
    // Buttons get the event first; just what they do not take moves the camera.
    if (!ev || HandleInterfaceMouse(screen, ev)) return;
    FreeCameraMouseEvent m;
    m.dx = ev->dx, m.dy = ev->dy;
    m.left = static_cast<int32_t>(ev->leftHeld), m.right = static_cast<int32_t>(ev->rightHeld);
    m.wheel = static_cast<int32_t>(ev->wheel);
    FreeCameraMouse(m);
    e->camera.moved = e->camera.movedWhilePaused = 1;
    return;
  }
  if (kind != kInputKey || !data) return;
  const int32_t code = *static_cast<int32_t*>(data);
  const bool shift = gShiftDown != 0;
  // Hands the key to the race screen underneath, for the keys that keep their race meaning while
  // the editor is open.
  auto passOn = [&]() {
    if (session && session->screen && session->screen->input) session->screen->input(session->screen, kind, data);
  };
  switch (code) {
    case kEsc: case 'X': LayoutEditorRequestExit(e); return;
    case kTab: case 'V':
      e->camera.SetView(gEditorView.view == kEditorViewHigh ? kEditorViewLow : kEditorViewHigh);
      e->camera.moved = 1;
      return;
    case kSpace:
      if (shift) {
        LayoutEditorSelectTab(e, (e->tab + 1) % kEditorTabs);
        return;
      }
      ToggleFlag(kScreenFlagEditorHidden);
      // Hiding the editor's interface brings back the race interface in its remembered mode, and
      // showing it hides that again.
      if (session) session->interfaceShown = InterfaceShown() ? 0 : e->savedHudMode;
      return;
    case 'F':
      // F alone places a finish while editing is shown, so it is passed on just when that is not
      // the case. Shift and F may change the race interface, so the new mode is remembered for the
      // close to restore.
      if (shift && !InterfaceShown()) {
        passOn();
        if (session) e->savedHudMode = session->interfaceShown;
      } else if (!shift && !(e->placingAllowed && InterfaceShown())) {
        passOn();
      }
      return;
    case 'O': case 'M': case 'S': case 'W': case 'E': case 'Z': case 'A':
    case '1': case '2': case '3': case '4': case '5': case '6': case '7':
    case kComma: case kPeriod: case kKeyUp: case kKeyDown: case kKeyLeft: case kKeyRight: case kKeyDelete:
      // These keys are read from gKeyState each frame by the edit keys, held keys or camera. They
      // are swallowed here so that they do not sound as invalid.
      return;
    case 'H': case 'N': case 'P': case 'R': case kKeyShiftF2: case kKeyShiftF3: passOn(); return;
    case 'C': e->selectedType = e->selectedObject = -1; return;
    case 'D': {
      // The same key starts and ends measuring. State 0 is off, 1 has the first point, and 2 has a
      // second point from LayoutEditorDraw3D as well.
      if (e->measureState != 0) {
        e->measureState = 0;
        return;
      }
      LayoutObjectRecord r;
      float height, heading, pitch, roll;
      // The point is packed into a record and unpacked again, so measuring starts from the snapped
      // spot where an object would really stand.
      if (!MakeCursorRecord(e, &r, kCursorPlain) ||
          !DecodeLayoutRecord(r, e->measure[0], &height, &heading, &pitch, &roll)) {
        InvalidKey();
        return;
      }
      e->measure[0][2] = RoundToInt(height * 65536.0f);
      e->measureState = 1;
      return;
    }
    case 'T': OpenCommandLine(screen, nullptr); return;
    case kSlash: case kKeypadDivide: OpenCommandLine(screen, "/"); return;
    case 'B': case 'I':
      if (shift) {
        Remote().ExolinkClearButtons(code == 'I' ? 1 : 0);
        return;
      }
      break;
    default: break;
  }
  InvalidKey();
}

void LayoutEditorDraw3D(LayoutEditor* e) {
  if (!e || !gTrackWorld) return;
  // The flat shapes arrive in camera space from ToCamera, so no view matrix may be applied to
  // them; the usual one is set again at the end for what is drawn next.
  GfxSetViewMatrix(nullptr);
  GfxBegin3D(nullptr);
  // 1. Measuring.
  if (e->measureState != 0) {
    LayoutObjectRecord r;
    float height, heading, pitch, roll;
    // The second point follows the cursor. When the cursor finds no place, the last point and its
    // distance remain.
    if (MakeCursorRecord(e, &r, kCursorPlain) && DecodeLayoutRecord(r, e->measure[1], &height, &heading, &pitch, &roll)) {
      e->measure[1][2] = RoundToInt(height * 65536.0f);
      e->measureState = 2;
      DrawPost(e->measure[1]);
    }
    DrawPost(e->measure[0]);
  }
  // 2. Markers, rings and the preview at the cursor; the meshes of the
  // preview (the selected model, the marshal of a restricted area) come
  // after the flat shapes are flushed.
  SharedModelRecord* model = nullptr;
  FixedMat3 modelRotation;
  FixedVec3 modelAt;
  LayoutObjectRecord marshal;
  LayoutCirclePlacement marshalAt;
  bool withMarshal = false;
  if (Placing(*e) && InterfaceShown()) {
    for (int32_t i = ObjectCount() - LayoutObjectCount(); i < ObjectCount(); ++i) {
      const MeshObject* o = LayoutObjectAt(i);
      if (!o) continue;
      const int32_t kind = LayoutControlKind(*o);
      if (kind == 0) continue;
      // Raised by 1/8 m so that the flat marker does not sink into the ground it lies on.
      const int32_t p[3] = {o->x, o->y, RoundToInt(o->height * 65536.0f) + kMetre / 8};
      DrawControlMarker(kind, p, o->heading, o->controlWidth);
    }
    for (int32_t i = 0; i < gLayoutCircleCount; ++i) {
      int32_t p[3];
      float h;
      if (MarkerPoint(gLayoutCircles[i].record, p, &h))
        DrawRing(p, gLayoutCircles[i].RadiusMetres(), gLayoutCircles[i].Restricted());
    }
    LayoutObjectRecord r;
    const MeshObject* selected = LayoutObjectAt(e->selectedObject);
    const int32_t selectedKind = selected ? LayoutControlKind(*selected) : 0;
    // One preview is shown at a time: a circle on the circle tab, else the selected control object
    // at the cursor, else the chosen model.
    if (e->tab == kEditorCircleTab) {
      int32_t p[3];
      float h;
      if (MakeCursorRecord(e, &r, kCursorCircle) && MarkerPoint(r, p, &h)) {
        DrawRing(p, (r.flags >> 2) & 15, (r.flags & 0x80) != 0);
        int32_t at[3];
        float height, heading, pitch, roll;
        // Figure 0 means an area without a marshal, so there the ring is all that is drawn.
        if ((r.flags & 0x80) && (r.flags & 3) && DecodeLayoutRecord(r, at, &height, &heading, &pitch, &roll)) {
          marshal = r;
          marshalAt = MakeLayoutCirclePlacement(r, at, height, heading);
          withMarshal = true;
        }
      }
    } else if (selectedKind != 0) {
      int32_t p[3];
      float h;
      if (MakeCursorRecord(e, &r, selectedKind) && MarkerPoint(r, p, &h))
        DrawControlMarker(selectedKind, p, h, (r.flags >> 2) & 15);
    } else if (e->selectedType >= 0 && e->selectedType < static_cast<int32_t>(gTrackWorld->sharedModels.size())) {
      int32_t at[3];
      float height, heading, pitch, roll;
      if (MakeCursorRecord(e, &r, kCursorPlain) && DecodeLayoutRecord(r, at, &height, &heading, &pitch, &roll)) {
        model = &gTrackWorld->sharedModels[static_cast<size_t>(e->selectedType)];
        // Built from the decoded record, not the raw cursor, so the preview stands just where the
        // placed object will.
        MeshObject::PlacementRotation(heading, pitch, roll, modelRotation);
        modelAt = {at[0], at[1], FloatToFixed(height)};
      }
    }
  }
  GfxFlush3D();
  if (model) model->DrawAt(modelRotation, modelAt);
  if (withMarshal) gTrackWorld->DrawMarshal(marshalAt, marshal, gHumanSystem);
  GfxSetViewMatrix(&gViewMatrix);
}

void LayoutEditorSelectModel(LayoutEditor* e, int32_t model) {
  // Choosing the current model again clears the choice. The object selection goes too, since a new
  // model is meant for a new object.
  e->selectedType = model == e->selectedType ? -1 : model;
  e->selectedObject = -1;
}

void LayoutEditorSelectCircleKind(LayoutEditor* e, int32_t kind) {
  e->selectedType = kind == 1 ? 1 : 0;
  e->selectedObject = -1;
}

void LayoutEditorSelectMarshal(LayoutEditor* e, int32_t figure) { e->marshalFigure = std::clamp(figure, 0, 3); }

void LayoutEditorSelectTab(LayoutEditor* e, int32_t tab) {
  if (tab < 0 || tab >= kEditorTabs) return;
  e->tab = tab;
  e->selectedObject = -1;
  // The circle tab starts with a kind chosen, so O can add at once; on the other tabs a model has
  // to be picked first.
  e->selectedType = tab == kEditorCircleTab ? 0 : -1;
}

void LayoutEditorSelectObject(LayoutEditor* e, int32_t index) {
  const MeshObject* o = LayoutObjectAt(index);
  // A click on the selected object deselects it, and so does an index that no longer names a
  // layout object.
  if (index == e->selectedObject || !o) {
    e->selectedObject = -1;
    return;
  }
  e->selectedObject = index;
  // Model, heading and width are taken over from the object, so a following move recreates it
  // unchanged at the new place.
  e->selectedType = o->modelIndex;
  e->heading = o->heading;
  const int32_t kind = LayoutControlKind(*o);
  if (kind == 0) {
    if (const SharedModelRecord* m = o->Model()) e->tab = LayoutObjectGroup(m->Name());
  } else if (kind >= 2) {
    // controlWidth is the half width, so it is doubled back into the editor's full width: 3 gives
    // 6 m.
    e->checkpointWidth = 2.0f * static_cast<float>(o->controlWidth);
  }
}

void LayoutEditorSelectCircle(LayoutEditor* e, int32_t index) {
  if (index == e->selectedObject || index < 0 || index >= gLayoutCircleCount) {
    e->selectedObject = -1;
    return;
  }
  const LayoutCircle& c = gLayoutCircles[index];
  e->selectedObject = index;
  e->checkpointWidth = 2.0f * static_cast<float>(c.RadiusMetres());
  if (c.Restricted()) {
    // Type and figure are set from the circle so that a move, which builds a new record from these
    // fields, keeps them.
    e->selectedType = 0;
    e->marshalFigure = c.record.flags & 3;
    e->heading = LayoutHeadingOf(c.record.heading);
  } else {
    e->selectedType = 1;
  }
}

void LayoutEditorRouteIndexEntered(LayoutEditor* e, const char* text) {
  if (!e || !text || e->selectedObject < 0 || e->selectedObject >= gLayoutCircleCount) return;
  const LayoutCircle& c = gLayoutCircles[e->selectedObject];
  if (c.Restricted()) return;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  const int32_t checkers = CountRouteCheckers();
  // Text without digits leaves end at the start and is refused. With four checkers the accepted
  // values are 0 to 3; a number too large for strtol comes back as its largest value and fails the
  // same test.
  if (end == text || value < 0 || value > checkers - 1) {
    char line[96];
    std::snprintf(line, sizeof line, Tx(TX_3g_idx_0tox), checkers - 1);
    ShowMessageBox(&e->base, line);
    return;
  }
  if (value == c.RouteIndex()) return;
  // Copied before the removal is sent, because c refers to an entry of the live list.
  LayoutObjectRecord moved = c.record;
  SendEdit(kLayoutEditRemove, c.record);
  moved.heading = static_cast<uint8_t>(value);
  SendEdit(kLayoutEditAdd, moved);
  EndChange();
  // The changed checker was added again and is now last in the list, so the selection follows it
  // there.
  e->selectedObject = gLayoutCircleCount - 1;
}

void LayoutEditorLaps(LayoutEditor* e, int32_t more) {
  (void)e;
  if (gGuestConnecting) {
    ShowMessageSystem(Tx(TX_3g_waitplyc));
    return;
  }
  const int32_t setting = gHostRace.raceLength;
  // The setting moves one step at a time between 1 and 190. A value already above that range drops
  // straight to 190 on the first step down.
  if (!more && setting > 1) {
    gLayoutState = 2;
    SendRaceLength(std::min(setting - 1, 190));
  } else if (more && setting < 190) {
    gLayoutState = 2;
    SendRaceLength(setting + 1);
  }
  FlushGamePackets(1);
}

void LayoutEditorMenu(LayoutEditor* e, int32_t id) {
  switch (id) {
    case 0:
      TrackCodeUnderscore(e->nameEntry, sizeof e->nameEntry);
      ShowTextEntry(&e->base, LoadEntered, Tx(TX_3a_tit_ldly), 32, 0, e->nameEntry, 0, TextEntryMode::kLoadFile,
                    "data\\layout\\%s.lyt");
      break;
    case 1: case 4:
      // Saving changes proposes the layout's present name; an unnamed layout, or the save offered
      // without editing rights, starts from the track code.
      if (id == 1 && gLayoutName[0]) std::snprintf(e->nameEntry, sizeof e->nameEntry, "%s", gLayoutName);
      else TrackCodeUnderscore(e->nameEntry, sizeof e->nameEntry);
      ShowTextEntry(&e->base, SaveEntered, Tx(TX_3a_layoutsv), 32, 0, e->nameEntry, 0, TextEntryMode::kSaveFile,
                    "data\\layout\\%s.lyt");
      break;
    case 2: break;  // "Options" opens no screen over the editor
    case 3: Close(e); break;
    default: break;
  }
}

void LayoutEditorLoadChosen(LayoutEditor* e, const char* name) {
  (void)e;
  if (gGameMode == GameMode::kRaceStopped) {
    ShowMessageSystem(Tx(TX_3a_nolodent));
    return;
  }
  char path[128];
  if (!name || !LayoutFilePath(name, path, sizeof path)) return;
  // The chosen file becomes the track's newest: written back as it is
  // unless it is the newest already.
  std::string newest;
  // Names are compared without regard to case, so a file that is already the newest is not written
  // again.
  if (!NewestTrackLayout(newest) || strcasecmp(newest.c_str(), name) != 0) {
    std::vector<uint8_t> bytes;
    if (plat::ReadWholeFile(path, bytes)) plat::WriteWholeFile(path, bytes.data(), bytes.size());
  }
  Session().SprStop();
  // Loaded for every copy: the host streams it to the others through the
  // own ring, and its records come back in as they arrive.
  LoadLayoutAndSend(name);
}

void LayoutEditorSaveChosen(LayoutEditor* e, const char* name) {
  if (gGameMode == GameMode::kRaceStopped) {
    ShowMessageSystem(Tx(TX_3a_nosavent));
    return;
  }
  if (name) SaveLayout(name, &e->base);
}

void LayoutEditorClearAll(LayoutEditor* e) {
  // The question comes first; ClearAnswered does the clearing.
  ShowQuestionBox(&e->base, ClearAnswered, Tx(TX_3a_clrall_q), nullptr, 0, 0, 0);
}

// The leading :: picks the free function; without it the method would call itself.
void ProgramInGameScreens::OpenLayoutEditor(ScreenBase* parent) { ::OpenLayoutEditor(parent); }
