// The computer drivers' fuel strategy: the fuel load (per cent of the tank)
// and the number of stints a knowledge file's car needs for the race. The
// pit decisions, the pit route and the pit manoeuvre are AiDriver's
// (race/aidriver.h, race/aipitstop.cpp).
#pragma once

#include <cstdint>

struct AiKnowledge;

// What the strategy reads of the race and the track.
struct FuelStrategyRace {
  bool hasPath = false;     // the track has a path for computer drivers
  bool closed = true;       // the path is a closed loop
  bool pitBoxes = false;    // the track has pit boxes
  bool stopRequired = false;  // the host requires a pit stop (host option 64)
  int32_t raceLength = 0;   // the race length code (0 practice)
};
// The current track and race state's.
FuelStrategyRace CurrentFuelStrategyRace();

// The fuel load in per cent of the tank; `stints` gets the stint count
// (practice leaves it as the caller set it). No path: 0. A lap time, tank
// or fuel per lap not above 0: 100 in 1 stint.
int32_t FuelStrategy(const AiKnowledge& k, const FuelStrategyRace& race, int32_t qualifying, int32_t* stints);
// The same for the current race.
int32_t FuelStrategy(const AiKnowledge& k, int32_t qualifying, int32_t* stints);

// The 8-byte game packet 56 with a computer driver's fuel setting:
// {56, id, 0, 0, percent, percent, 30, 1}.
void MakeFuelPacket(uint8_t out[8], uint8_t playerId, int32_t percent);
