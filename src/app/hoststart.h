// The host start of the command line's `host` option (start mode 2): the
// entry screen hands over to it, the network starts
// as host on "Game IP " and "Game Port " (TCP listening, UDP bound) and
// multiplayer is switched on with the lead of a hosted session (D = 50).
// Each frame the network's frame runs (the host's door takes joiners and the
// admission of mp/admission.h answers them) and the due session steps with
// it, until the
// program ends, which shuts the network down and frees both ports.
#pragma once

#include <cstdint>

struct ScreenBase;

// True when the host runs (or already ran); false when the network could not
// start, its messages shown over `screen`.
bool StartLeastHost(ScreenBase* screen);
// The host's network frame and session steps; nothing when no host runs.
void LeastHostFrame();
// Multiplayer off, the network shut down; nothing when no host runs.
void StopLeastHost();
