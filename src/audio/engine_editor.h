// The engine-sound editor: the in-race panel that shows the viewed car's
// engine-sound parameters as sliders acting at once, switches the sound
// sources on, off or solo, imports and exports the engine's waves and loads,
// saves and reverts engine files and packs of them.
#pragma once

#include <cstdint>

#include "vehicle/engine.h"

class Car;
struct ScreenBase;

namespace EngineSoundEditor {

// Button ids of the top row.
enum : int32_t { kSave = 2, kUndo = 3, kClose = 4, kLoad = 5, kPack = 6 };

// The editor's copy of the viewed car's parameter block.
EngineSoundParams& Copy();
// Refreshes the copy from the car.
void Refresh(Car& car);

void Draw(Car* car, ScreenBase* screen);
void OnButton(ScreenBase* screen, int32_t id);
// A slider changed: the recorded rpm values snap, the copy goes into the car.
void OnSlider();
// id below 10 toggles a source, id k + 10 makes source k solo (or all on again).
void ToggleSound(int32_t id);

// The text entry's confirmation of each button, for the buttons above and
// for tests.
void ConfirmSave(ScreenBase* screen, const char* name);
void ConfirmLoad(ScreenBase* screen, const char* name);
void Revert(ScreenBase* screen);
void ConfirmImport(ScreenBase* screen, int32_t slot, const char* name);
void ConfirmExport(ScreenBase* screen, int32_t slot, const char* name);

// The car the panel edits (set by Draw).
void SetCar(Car* car);

}  // namespace EngineSoundEditor

// id below 10 opens the import of that slot's wave, id k + 10 the export.
void ImportEngineWave(ScreenBase* screen, int32_t id);
// Points every car code's engine-sound choice at the pack's files; returns
// how many cars got one.
int32_t LoadEngineSoundPack(ScreenBase* screen, const char* pack);
