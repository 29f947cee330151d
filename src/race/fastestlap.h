// The fastest-lap notice of a race: once a multiplayer step.
#pragma once

// Counts the notice (gFastestLapNotice, race/racestart.h) down by one step;
// when it reaches 0 and the named participant's car has a best lap, the
// message line "Fastest lap : <time> by <driver> (<car>)".
void CountDownFastestLapNotice();
