#include "audio/cmd_standins.h"

// Weak definitions: the real ones replace them as soon as they are linked in.
[[gnu::weak]] void PlayUiSound(int) {}
