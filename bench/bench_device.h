// The process holds one graphics device at a time. Each benchmark family that
// draws sets up its own device when it starts and claims it here with the
// function that frees that set-up; the family that held the device before
// is asked to free its set-up first, so the order the families run in does
// not matter.
#pragma once

#include <cstdint>

namespace plat {
class Window;
}

void ClaimBenchDevice(void (*release)());

// A hidden window of w x h with the program's device on it, on the settings'
// defaults; null when either cannot be made.
plat::Window* OpenBenchDevice(int w, int h);
// Shuts the device down and closes its window.
void CloseBenchDevice(plat::Window* window);

// The kit's font written once into a scratch folder of the process, loaded
// and its textures made on the current device; false when any step fails.
bool LoadBenchFont();

// The main view of a w x h picture (field-of-view factor 1.5) with its eye
// at `y` metres before the origin and `z` metres up, looking slightly down
// towards +y.
void SetUpBenchView(int w, int h, int32_t y, int32_t z);

// The device of one drawing family (a distinct tag type each): opened at
// the family's first use, claimed from whichever family held it, and closed
// when another family claims it. What the family made on it goes with it:
// `generation` changes with every new device, so the family makes its
// resources again when it sees a new one.
template <typename Family>
struct FamilyDevice {
  static inline plat::Window* window = nullptr;
  static inline int generation = 0;
  // Frees what the family made on the device, while the device still lives.
  static inline void (*freeResources)() = nullptr;

  static void Release() {
    if (!window) return;
    if (freeResources) freeResources();
    CloseBenchDevice(window);
    window = nullptr;
  }
  static bool Get(int w, int h) {
    if (window) return true;
    ClaimBenchDevice(Release);
    window = OpenBenchDevice(w, h);
    ++generation;
    return window != nullptr;
  }
};
