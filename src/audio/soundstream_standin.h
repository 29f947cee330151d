// The car sound stream as the physics world step sees it, before the sound
// output exists. Stand-in with the least behaviour: the stream never runs, so
// no block is written.
#pragma once

#include <cstdint>

// Called once at the end of every physics step (lastStep: 0 more steps follow
// in this frame, 1 the last of several, 2 the only one). While the car sound
// stream runs it writes the next 10 ms block (441 samples at 44100 Hz) of the
// mixed car sound; nothing otherwise.
void SoundStreamWrite(int32_t lastStep);
