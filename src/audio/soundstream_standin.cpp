/*
 * Gives the per-step sound call an empty body for its callers.
 */
#include "audio/soundstream_standin.h"

void SoundStreamWrite(int32_t) {}
