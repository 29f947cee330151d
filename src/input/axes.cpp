/*
 * Turns a controller axis or the pointer position into a control value. A code that indexes
 * gAxisCalibrations is read within that record's min..max, and the two mouse codes are read
 * against the display size. An empty range or size gives 0.
 */
#include "input/axes.h"

#include "base/mainwindow.h"
#include "services/input_devices.h"

void ResetAxisCalibrations(int keepAxisFields) {
  for (AxisCalibration& a : gAxisCalibrations) {
    if (!keepAxisFields) a.axis = 0;
    // Equal ends make both readers return 0 until FeedCalibration has widened the range.
    a.value = a.min = a.max = 0;
  }
}

namespace {

// The pointer's position and the client size along one mouse axis.
bool MouseAxis(int code, float* position, float* size) {
  if (code == -3) {
    *position = static_cast<float>(gMouseHoverX);
    *size = static_cast<float>(gDisplayWidth);
  } else if (code == -2) {
    *position = static_cast<float>(gMouseHoverY);
    *size = static_cast<float>(gDisplayHeight);
  } else {
    return false;
  }
  return true;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

float ReadAxisCentred(int code) {
  float pos = 0, size = 0;
  if (MouseAxis(code, &pos, &size)) {
    if (size <= 0) return 0.0f;
    const int half = static_cast<int>(size) / 2;
    // On a width of 800, position 600 gives 2 / 800 * 200 = 0.5.
    return Clamp((2.0f / size) * (pos - static_cast<float>(half)), -1.0f, 1.0f);
  }
  if (code < 0 || code >= kAxisCalibrationCount) return 0.0f;
  const AxisCalibration& a = gAxisCalibrations[code];
  if (a.max == a.min) return 0.0f;
  // Not clamped: the value is expected within min..max, as FeedCalibration leaves it. 500 in
  // -1000..1000 gives 0.5 here and 0.75 as a pedal.
  return (static_cast<float>(a.value - a.min) / static_cast<float>(a.max - a.min) - 0.5f) * 2.0f;
}

float ReadAxisPedal(int code) {
  float pos = 0, size = 0;
  if (MouseAxis(code, &pos, &size)) {
    if (size <= 0) return 0.0f;
    return Clamp(pos / size, 0.0f, 1.0f);
  }
  if (code < 0 || code >= kAxisCalibrationCount) return 0.0f;
  const AxisCalibration& a = gAxisCalibrations[code];
  if (a.max == a.min) return 0.0f;
  return static_cast<float>(a.value - a.min) / static_cast<float>(a.max - a.min);
}
