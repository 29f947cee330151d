// The car's race rules that read the track world and the race state: the
// race layer's side of the car's rule seam (vehicle/racerules.h). Each rule
// runs for one car in its physics step.
#pragma once

#include <cstdint>

#include "vehicle/racerules.h"

class Car;
struct PathNode;
struct TrackPath;

// The program's race rules, installed at start-up.
RaceRuleProvider& ProgramRaceRules();

// The pit lane, its penalties and pit stops (race/pitlane.cpp).
void ApplyPitLaneRules(Car& car, int32_t slot, float dt, int32_t changed);

// The driver's switches, flags and limits, the start reports
// (race/switches.cpp, race/flags.cpp, race/startreports.cpp).
void ApplyDriverSwitches(Car& car, int32_t slot);
void CheckFlagsAndLimits(Car& car, int32_t slot);
void ReportMovedOff(Car& car);
// The autocross false-start report (packet 50) and the jump-start penalty
// of a race (packet 66) for the car of race slot `slot`; each marks the car
// as reported.
void SendAutocrossFalseStart(Car& car, int32_t slot);
void SendJumpStartPenalty(Car& car, int32_t slot);

// Race progress, resets, the delayed packets (race/raceprogress.cpp) and the
// split and lap crossing (race/splits.cpp).
void UpdateRaceProgress(Car& car, float dt, uint32_t learn);
void PendingReset(Car& car);
void RequestReset(Car& car, uint32_t report);
void SendDelayedPackets(Car& car);
int32_t CrossSplit(Car& car, int32_t checkpoint);

// The player event [17, 9, player id, code] of the car's slot, queued and
// flushed (2 wrong route or no resets, 3 restricted area, 4 moved before the
// start, 0 the wrong-way action on a computer driver).
void SendPlayerEvent(Car& car, uint8_t code);

// The race progress's pieces (race/raceprogress.cpp).
// Puts the car back on the path at `node` (a node of the car's path).
void ResetOntoPath(Car& car, const PathNode& node);
// The car's rubber on its current node of `path`.
void LayRubber(Car& car, TrackPath& path);
// Whether the dashboard shows the last lap time.
bool IsLapTimeShown(const Car& car);
// 1 when the name equals (ignoring case) the car's body skin (which 0) or
// its helmet skin (otherwise).
int32_t MatchesName(const Car& car, uint32_t which, const char* name);
// The lap-timing lines in force: the layout's when it defines any, else the
// track's.
int32_t LapLineCount();

// Where a node of the race path lies on the lap: its progress from the lap
// line (0 at the line, node count - 1 just behind it) and the half distance
// of the lap. False when the path has no nodes, no known lap line or does
// not hold the node.
bool LapProgress(const TrackPath& path, int32_t node, int32_t* progress, int32_t* half);
