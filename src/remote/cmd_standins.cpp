#include "remote/cmd_standins.h"

// Weak definitions: the real ones replace them as soon as they are linked in.
[[gnu::weak]] void ExolinkOpen() {}
[[gnu::weak]] void ExolinkShowStatus() {}
[[gnu::weak]] int IsExolinkId(int) { return 0; }
[[gnu::weak]] void ExolinkSendMessageOut(int, int, int, int, const char*) {}
[[gnu::weak]] void Kinecast::Close() {}
[[gnu::weak]] void Dialcast::Close() {}
