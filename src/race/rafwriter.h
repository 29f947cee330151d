// The lap-analysis output of a car: the file is opened at the finish line
// when a recording was asked for, one frame is written per step while it
// records, and it is closed at the next finish line. No lap-analysis file
// is written: opening answers 0, so a recording never starts, and the
// other operations do nothing.
#pragma once

#include <cstdint>

class Car;

struct RafWriter {
  // Non-zero when the file was opened and its header written.
  static int32_t Open(Car& car);
  static void WriteFrame(Car& car);
  static void Close(Car& car);
};
