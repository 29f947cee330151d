// The kit's sample layouts, written with the program's own layout writer
// into data/layout: an autocross course on the car-park site's Autocross
// configuration and a cone layout on the first site's circuit.
#pragma once

#include <string>
#include <vector>

#include "world/layoutdata.h"

namespace kit {

// The file titles (track code, "_" and the layout's name) and the records
// of the two sample layouts, in the order they are added; a record's Z is 0
// (the ground is found when it is added).
struct SampleLayout {
  int site = 0;          // in the site table
  int32_t config = 1;
  const char* title = "";
  int32_t raceLength = 0;  // the file's race-length byte
  std::vector<LayoutObjectRecord> records;
};
// The autocross: the start facing +x at the south-west of the paved area,
// a cone gate, the first checkpoint, route checker 0, the turn north with
// chalk lines and tyre stacks outside it, the second checkpoint, route
// checker 1, the turn west, the third checkpoint, route checker 2, a second
// cone gate and the finish at the north-west; in the middle a restricted
// area with a marshal, framed by two barrier blocks. One lap.
// The cones: one at the inside of each of the circuit's eight corners, 11 m
// in from the centre line on the grass, and a pair at the line's side.
// Model indices are those of the sample worlds' "cone", "chalk line",
// "tyre stack" and "barrier block".
std::vector<SampleLayout> SampleLayouts();

// Loads each layout's world from `root` (its worlds written first), adds the
// records (every one must be accepted and the autocross must make a course
// of start, finish and three checkpoints) and saves
// root/data/layout/<title>.lyt with SaveLayout.
bool WriteSampleLayouts(const std::string& root, std::string* err);

}  // namespace kit
