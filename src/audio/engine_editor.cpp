/*
 * Draws the engine sound panel of one car and applies what is done in it. Sliders write into a
 * working copy held in gEditor, OnSlider commits that copy to the car and marks it modified, and
 * code that replaces the car's own block has to call Refresh so that the copy follows. Buttons
 * that need a file name open a text prompt whose callback carries out the action, with the wave
 * slot kept in gEditor meanwhile. Loading a pack switches the sound choice of every car with a
 * matching file.
 */
#include "audio/engine_editor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "audio/mixer.h"
#include "audio/soundparams.h"
#include "audio/wavefile.h"
#include "base/textutil.h"
#include "platform/files.h"
#include "services/session.h"
#include "ui/buttons.h"
#include "ui/look.h"
#include "ui/modal.h"
#include "ui/msglines.h"
#include "vehicle/car.h"
#include "vehicle/catalogue.h"
#include "vehicle/enginefiles.h"

namespace EngineSoundEditor {

namespace {

struct EditorState {
  EngineSoundParams copy;
  Car* car = nullptr;
  int32_t slot = 0;
  uint32_t limit = 0;
  bool loop = false;
  char startText[40] = {};
} gEditor;

constexpr float kRow = 0.05f;

struct SlotForm {
  const char* title;
  uint32_t limit;
  bool loop;
};
// The limit passed to ImportWav is half the bytes named in the title, 4096 for 8 KB, which fits
// samples of two bytes. Slots not listed are looping waves.
SlotForm FormOf(int32_t slot) {
  switch (slot) {
    case 0: return {"Exhaust pulse (max 8 KB)", 4 * 1024, false};
    case 6: return {"Gear shift (max 16 kb)", 8 * 1024, false};
    case 7: return {"Starter motor (max 64 KB)", 32 * 1024, false};
    default: return {"Looping wave (max 64 KB)", 32 * 1024, true};
  }
}

struct SliderRow {
  const char* format;
  int32_t word;
  float minimum, maximum;
};
// The rows array has a fixed size that the exhaust group fills; shorter groups leave zeroed rows
// behind, so count must match the rows given, or Draw would hand a null format to DrawSliderRow.
struct Group {
  int32_t source;
  bool turboOnly;
  SliderRow rows[13];
  int32_t count;
};
const Group kGroups[] = {
    {kSourceExhaust, false,
     {{"Exhaust pulse tone %.2f", kSndExhaustPulseTone, 1, 3},
      {"Off power tone %.2f", kSndOffPowerTone, 0.1f, 1},
      {"Off power volume %.2f", kSndOffPowerVolume, 0.1f, 1},
      {"Idle volume boost %.2f", kSndIdleVolumeBoost, 0, 1},
      {"Unevenness %.2f", kSndUnevenness, 0, 0.05f},
      {"Exhaust pipe tone %.0f", kSndExhaustPipeTone, 20, 50},
      {"Tone variation %.2f", kSndToneVariation, 0, 1},
      {"Header MIX %.2f", kSndHeaderMix, 0, 1},
      {"Collector MIX %.2f", kSndCollectorMix, 0, 1},
      {"Tail MIX %.2f", kSndTailMix, 0, 1},
      {"Silencers %.2f", kSndSilencers, 0.15f, 0.5f},
      {"Exhaust volume %.1f", kSndExhaustVolume, 0.5f, 6},
      {"Cockpit muffling %.2f", kSndCockpitMuffling, 0.8f, 0.95f}},
     13},
    {kSourceTurbo, true,
     {{"Turbo recorded @ %.0f rpm", kSndTurboRecordedRpm, 50000, 150000},
      {"Turbo muffler %.2f", kSndTurboMuffler, 0.5f, 0.9f},
      {"Turbo volume %.1f", kSndTurboVolume, 0.1f, 2}},
     3},
    {kSourceDumpValve, true,
     {{"Dump valve muffler %.2f", kSndDumpValveMuffler, 0.5f, 0.9f},
      {"Dump valve volume %.1f", kSndDumpValveVolume, 0.1f, 2}},
     2},
    {kSourceGearWhine, false,
     {{"Gear whine recorded @ %.0f rpm", kSndGearWhineRecordedRpm, 500, 10000},
      {"Gear whine muffler %.2f", kSndGearWhineMuffler, 0.5f, 0.9f},
      {"Gear whine volume %.1f", kSndGearWhineVolume, 0.1f, 2}},
     3},
    {kSourceAirIntake, false,
     {{"Air intake muffler %.2f", kSndAirIntakeMuffler, 0.5f, 0.9f},
      {"Air intake volume %.1f", kSndAirIntakeVolume, 0.1f, 2}},
     2},
    {kSourceGearShift, false,
     {{"Gear shift muffler %.2f", kSndGearShiftMuffler, 0.5f, 0.9f},
      {"Gear shift volume %.1f", kSndGearShiftVolume, 0.1f, 2}},
     2},
    {kSourceStarter, false,
     {{"Starter muffler %.2f", kSndStarterMuffler, 0.5f, 0.9f},
      {"Starter volume %.1f", kSndStarterVolume, 0.1f, 2}},
     2},
    {kSourceWind, false, {{"Wind volume %.1f", kSndWindVolume, 0.5f, 1}}, 1},
    {kSourceSkid, false, {{"Skid volume %.1f", kSndSkidVolume, 0.5f, 1}}, 1},
};

const char kBullet[] = "\x95";

void OnTopButton(void* owner, intptr_t, intptr_t id) { OnButton(static_cast<ScreenBase*>(owner), static_cast<int32_t>(id)); }
void OnSourceButton(void*, intptr_t, intptr_t id) { ToggleSound(static_cast<int32_t>(id)); }
void OnWaveButton(void* owner, intptr_t, intptr_t id) {
  ImportEngineWave(static_cast<ScreenBase*>(owner), static_cast<int32_t>(id));
}
void OnSliderChange(void*, intptr_t, intptr_t) { OnSlider(); }

void SaveEntered(ScreenBase* screen, const char* text, uint32_t) { ConfirmSave(screen, text); }
void LoadEntered(ScreenBase* screen, const char* text, uint32_t) { ConfirmLoad(screen, text); }
void PackEntered(ScreenBase* screen, const char* text, uint32_t) { LoadEngineSoundPack(screen, text); }
// The callback brings only the text, so the slot chosen when the prompt was opened is read back
// from gEditor.
void ImportEntered(ScreenBase* screen, const char* text, uint32_t) { ConfirmImport(screen, gEditor.slot, text); }
void ExportEntered(ScreenBase* screen, const char* text, uint32_t) { ConfirmExport(screen, gEditor.slot, text); }

std::string EnginePath(const char* name) { return std::string("data\\engine\\") + name + ".eng"; }

bool SameText(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// At most 31 characters and a terminator are written, so the buffer behind EngineSoundChoice must
// hold 32 bytes. A car without such a buffer is skipped.
void SetChoice(const char* carCode, const char* value) {
  char* choice = EngineFiles().EngineSoundChoice(carCode);
  if (!choice) return;
  const size_t n = strnlen(value, 31);
  std::memcpy(choice, value, n);
  choice[n] = '\0';
}

void Report(ScreenBase* screen, const char* text) {
  if (screen) ShowMessageBox(screen, text);
  else ShowMessage(text, kColourDefault);
}

}  // namespace

EngineSoundParams& Copy() { return gEditor.copy; }
void SetCar(Car* car) { gEditor.car = car; }

void Refresh(Car& car) { gEditor.copy = car.engine.sound; }

void Draw(Car* car, ScreenBase* screen) {
  if (!car) return;
  // The copy is re-read here only when a different car appears; a change to the same car's block
  // needs its own Refresh to show up in the sliders.
  if (gEditor.car != car) {
    gEditor.car = car;
    Refresh(*car);
  }
  EngineSoundParams& p = gEditor.copy;
  const UiColour* plain = &gInterfaceColours.textUnselected;
  const UiColour* off = &gInterfaceColours.textUnavailable;
  const UiColour* warn = &gInterfaceColours.buttonRed;
  const bool modified = car->engineSoundModified != 0;
  AddButtonDefaultCodePage(screen, 0.15f, -1.0f, 0.5f, -0.95f, IntWord(kLoad), PtrWord(p.name[0] ? p.name : "DEFAULT"),
                           0, 0, kStyleButton, plain, OnTopButton);
  AddButton(screen, 0.5f, -1.0f, 0.5875f, -0.95f, IntWord(kLoad), PtrWord("load"), 0, 0, kStyleButton, plain, OnTopButton);
  AddButton(screen, 0.5875f, -1.0f, 0.675f, -0.95f, IntWord(kSave), PtrWord("save"), 0, 0, kStyleButton,
            modified ? plain : off, modified ? OnTopButton : nullptr);
  AddButton(screen, 0.675f, -1.0f, 0.7625f, -0.95f, IntWord(kUndo), PtrWord("undo"), 0, 0, kStyleButton,
            modified ? plain : off, modified ? OnTopButton : nullptr);
  AddButton(screen, 0.7625f, -1.0f, 0.85f, -0.95f, IntWord(kPack), PtrWord("PACK"), 0, 0, kStyleButton, plain, OnTopButton);
  AddButton(screen, 0.9f, -1.0f, 1.0f, -0.95f, IntWord(kClose), PtrWord(gMixerClipping ? "CLIPPING" : "X"), 0, 0,
            kStyleButton, gMixerClipping ? warn : plain, OnTopButton);

  float y = -0.925f;
  const uint32_t mask = car->engine.soundEnableMask;
  for (const Group& g : kGroups) {
    if (g.turboOnly && !(car->engine.flags & 1u)) continue;
    const int32_t k = g.source;
    // The id picks the action in ToggleSound: k + 10 plays this source alone, while k on the next
    // button switches just this one.
    AddButton(screen, 0.9f, y, 0.95f, y + kRow, IntWord(k + 10), PtrWord(kBullet), 0, 0, kStyleButton,
              (mask >> k) & 1u ? &gInterfaceColours.textSelected : plain, OnSourceButton);
    AddButton(screen, 0.95f, y, 1.0f, y + kRow, IntWord(k), PtrWord((mask >> k) & 1u ? "on" : "off"), 0, 0,
              kStyleButton, plain, OnSourceButton);
    // Sources below 8 use their number as the wave slot too: L sends k to import, S sends k + 10
    // to export. Both sit on the second row, so such a group needs at least two sliders or the
    // buttons would run into the next group.
    if (k < 8) {
      AddButton(screen, 0.9f, y + kRow, 0.95f, y + 2 * kRow, IntWord(k), PtrWord("L"), 0, 0, kStyleButton, plain,
                OnWaveButton);
      AddButton(screen, 0.95f, y + kRow, 1.0f, y + 2 * kRow, IntWord(k + 10), PtrWord("S"), 0, 0, kStyleButton, plain,
                OnWaveButton);
    }
    for (int32_t r = 0; r < g.count; ++r) {
      const SliderRow& row = g.rows[r];
      DrawSliderRow(screen, row.format, y, &p.Word(row.word), row.minimum, row.maximum, OnSliderChange);
      y += kRow;
    }
    // A group takes 0.05 per row plus a gap of 0.025, so three rows move y on by 0.175.
    y += 0.075f - kRow;
  }
  AddButton(nullptr, 0.13f, -1.0f, 1.0f, y + kRow - 0.075f + 0.02f, 0, 0, 0, 0, kStyleSolid, &gLookBlack, nullptr);
}

void OnButton(ScreenBase* screen, int32_t id) {
  Car* car = gEditor.car;
  if (!car) return;
  EngineSoundParams& block = car->engine.sound;
  switch (id) {
    case kSave:
      // A named sound offers its own name again; an unnamed one starts from the car code and an
      // underscore, the same prefix LoadEngineSoundPack looks for.
      if (block.name[0]) std::snprintf(gEditor.startText, sizeof gEditor.startText, "%s", block.name);
      else std::snprintf(gEditor.startText, sizeof gEditor.startText, "%s_", car->code);
      ShowTextEntry(screen, SaveEntered, "Enter name of engine to SAVE", 32, 0, gEditor.startText, 4,
                    TextEntryMode::kSaveFile, "data\\engine\\%s.eng");
      break;
    case kLoad:
      std::snprintf(gEditor.startText, sizeof gEditor.startText, "%s", block.name);
      ShowTextEntry(screen, LoadEntered, "Enter name of engine to LOAD", 32, 0, gEditor.startText, 4,
                    TextEntryMode::kLoadFile, "data\\engine\\%s.eng");
      break;
    case kUndo: Revert(screen); break;
    case kClose: Session().SetPanelMode(InRacePanel::kNone); break;
    case kPack:
      ShowTextEntry(screen, PackEntered, "Enter name of PACK to LOAD", 28, 0, "", 0, TextEntryMode::kPlain, nullptr);
      break;
    default: break;
  }
}

void OnSlider() {
  Car* car = gEditor.car;
  if (!car) return;
  EngineSoundParams& p = gEditor.copy;
  float& turbo = p.Word(kSndTurboRecordedRpm);
  float& whine = p.Word(kSndGearWhineRecordedRpm);
  // Both variables are references into the working copy, so the slider values themselves snap to
  // the step: 73,000 becomes 75,000 and a whine of 1,700 becomes 1,500.
  turbo = std::round(turbo / 5000.0f) * 5000.0f;
  whine = std::round(whine / 500.0f) * 500.0f;
  // The whole block is copied, name included. ConfirmSave and ConfirmLoad therefore refresh the
  // copy after setting a new name; otherwise the next slider move would bring back the old one.
  car->engine.sound = p;
  car->engineSoundModified = 1;
}

void ToggleSound(int32_t id) {
  Car* car = gEditor.car;
  // The highest id, 41, is solo for bit 31, so neither shift below can leave the 32 bits of the
  // mask.
  if (!car || id < 0 || id >= 42) return;
  uint32_t& mask = car->engine.soundEnableMask;
  if (id < 10) {
    mask ^= 1u << id;
  } else {
    const uint32_t solo = 1u << (id - 10);
    // Soloing the source that is already alone switches everything back on: id 13 sets the mask to
    // 8, and a second press sets all bits.
    mask = mask == solo ? 0xFFFFFFFFu : solo;
  }
}

void ConfirmSave(ScreenBase* screen, const char* name) {
  Car* car = gEditor.car;
  if (!car || !name || !name[0]) return;
  // The file is written first; if that fails, the car's choice, name and modified mark stay as
  // they were.
  if (!EngineFiles().SaveEngineFile(car->engine, name, 0, screen)) return;
  SetChoice(car->code, name);
  std::snprintf(car->engine.sound.name, sizeof car->engine.sound.name, "%s", name);
  Refresh(*car);
  car->engineSoundModified = 0;
}

void ConfirmLoad(ScreenBase* screen, const char* name) {
  Car* car = gEditor.car;
  if (!car || !name) return;
  EngineFiles().SetDefaults(car->engine.sound);
  Engine scratch;
  if (EngineFiles().LoadEngineFile(scratch, name, screen, car->engine)) {
    char defaultName[40];
    std::snprintf(defaultName, sizeof defaultName, "%s_DEFAULT", car->code);
    // The car's default file is stored as an empty choice, which Draw shows as DEFAULT. For a car
    // code ABC, abc_default matches as well, since case is ignored.
    const char* chosen = SameText(name, defaultName) ? "" : name;
    SetChoice(car->code, chosen);
    std::snprintf(car->engine.sound.name, sizeof car->engine.sound.name, "%s", chosen);
  }
  Refresh(*car);
  car->engineSoundModified = 0;
  car->soundState.Init();
}

void Revert(ScreenBase*) {
  Car* car = gEditor.car;
  if (!car) return;
  // The defaults go in before LoadEngineSound so that the edited values are gone whatever it then
  // sets. Unsaved slider changes are lost.
  EngineFiles().SetDefaults(car->engine.sound);
  EngineFiles().LoadEngineSound(*car);
  Refresh(*car);
  car->engineSoundModified = 0;
  car->soundState.Init();
}

void ConfirmImport(ScreenBase* screen, int32_t slot, const char* name) {
  Car* car = gEditor.car;
  if (!car || !name || slot < 0 || slot >= kWaveSlotCount) return;
  const SlotForm form = FormOf(slot);
  const std::string path = std::string("data\\engine\\") + name + ".wav";
  // A failed import returns before the modified mark is set. On success the sound state is
  // initialised again because the wave its voices play from has been replaced.
  if (!ImportWav(car->engine.waves[slot], screen, path, form.limit, form.loop)) return;
  car->engineSoundModified = 1;
  car->soundState.Init();
}

void ConfirmExport(ScreenBase* screen, int32_t slot, const char* name) {
  Car* car = gEditor.car;
  if (!car || !name || !name[0] || slot < 0 || slot >= kWaveSlotCount) return;
  ExportWav(car->engine.waves[slot], screen, std::string("data\\engine\\") + name + ".wav");
}

}  // namespace EngineSoundEditor

void ImportEngineWave(ScreenBase* screen, int32_t id) {
  using namespace EngineSoundEditor;
  // Ids 0 to 9 stand for import and 10 to 17 for export of slots 0 to 7, matching the L and S
  // buttons in Draw. An import id at or above kWaveSlotCount is dropped.
  if (id < 0 || id >= 18) return;
  if (id < 10) {
    if (id >= kWaveSlotCount) return;
    gEditor.slot = id;
    const SlotForm form = FormOf(id);
    gEditor.limit = form.limit;
    gEditor.loop = form.loop;
    ShowTextEntry(screen, ImportEntered, form.title, 32, 0, "", 0, TextEntryMode::kLoadFile, "data\\engine\\%s.wav");
  } else {
    gEditor.slot = id - 10;
    ShowTextEntry(screen, ExportEntered, "Enter name of wave to save", 32, 0, "", 0, TextEntryMode::kSaveFile,
                  "data\\engine\\%s.wav");
  }
}

int32_t LoadEngineSoundPack(ScreenBase* screen, const char* pack) {
  using namespace EngineSoundEditor;
  const char* name = pack ? pack : "";
  // No name and DEFAULT in any letter case both mean the default pack. For a car code ABC, the
  // pack LOUD looks for ABC_LOUD.eng and the default pack for ABC_DEFAULT.eng.
  const bool defaultPack = !name[0] || SameText(name, "DEFAULT");
  int32_t count = 0;
  const char* only = nullptr;
  for (int32_t i = 0; i < kCarCount; ++i) {
    char base[64];
    if (defaultPack) std::snprintf(base, sizeof base, "%s_DEFAULT", gCarCodes[i]);
    else std::snprintf(base, sizeof base, "%s_%s", gCarCodes[i], name);
    // A car without a file in the pack keeps its earlier choice and is not counted.
    if (!plat::FileExists(EnginePath(base))) continue;
    SetChoice(gCarCodes[i], defaultPack ? "" : base);  // at most 31 characters are kept
    ++count;
    only = gCarCodes[i];
    // The car open in the editor is reloaded at once, after its choice has been set.
    if (gEditor.car && SameText(gEditor.car->code, gCarCodes[i])) Revert(screen);
  }
  char text[96];
  if (count == 0) {
    std::snprintf(text, sizeof text, "No files in pack %s", name);
  } else if (count == 1) {
    std::snprintf(text, sizeof text, "New engine sound for %s only", only);
  } else {
    std::snprintf(text, sizeof text, "New engine sound for %d cars", static_cast<int>(count));
  }
  Report(screen, text);
  return count;
}
