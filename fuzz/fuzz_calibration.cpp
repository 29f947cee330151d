// The calibration file reader over arbitrary bytes: an image is taken whole
// or refused whole, and every range it leaves is a range (min not above max).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "input/controllers.h"
#include "services/input_devices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (AxisCalibration& a : gAxisCalibrations) a = {3, 7, -1, 1};
  gCalibrationLocked = 5;
  const bool taken = ReadCalibrationImage(data, size);
  if (taken != (size == kCalibrationFileSize && std::memcmp(data, kCalibrationMagic, 6) == 0 &&
                (data[6] << 8 | data[7]) <= kCalibrationVersion))
    std::abort();
  for (const AxisCalibration& a : gAxisCalibrations) {
    if (a.axis != 3 || a.value != 7 || a.min > a.max) std::abort();
    if (!taken && (a.min != -1 || a.max != 1)) std::abort();
  }
  if (!taken && gCalibrationLocked != 5) std::abort();
  return 0;
}
