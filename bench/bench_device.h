// The process holds one graphics device at a time. Each benchmark family that
// draws sets up its own device when it starts and claims it here with the
// function that frees that set-up; the family that held the device before
// is asked to free its set-up first, so the order the families run in does
// not matter.
#pragma once

void ClaimBenchDevice(void (*release)());
