// The process holds one graphics device at a time. Each benchmark family that
// draws sets up its own device when it starts and claims it here with the
// function that frees that set-up; the family that held the device before
// is asked to free its set-up first, so the order the families run in does
// not matter.
#pragma once

namespace plat {
class Window;
}

void ClaimBenchDevice(void (*release)());

// A hidden window of w x h with the program's device on it, on the settings'
// defaults; null when either cannot be made.
plat::Window* OpenBenchDevice(int w, int h);
// Shuts the device down and closes its window.
void CloseBenchDevice(plat::Window* window);
