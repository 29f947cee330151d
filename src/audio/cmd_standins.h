// Interface sounds the text commands play before the sound engine exists.
// Stand-in: nothing is played.
#pragma once

void PlayUiSound(int sound);  // 0 click, 1 message, 2 system message, 3 invalid key, 4 error
