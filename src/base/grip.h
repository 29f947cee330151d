// Grip curve tables: four response curves of the tyre model sampled at
// start-up into small tables that the tyre force code, the computer drivers
// and the multiplayer state check read. Each curve rises from 0 to a peak
// and falls to a final level, both pieces cubic Hermite segments.
#pragma once

inline constexpr int kGripCurveSamples = 64;
inline constexpr int kGripCurveTableCount = 4;

struct GripCurveTable {
  float peakX;       // x of the peak
  float endX;        // x of the last sample
  float riseScale;   // rise slope x peak x
  float step;        // end x / 64
  float samples[kGripCurveSamples];  // the curve at step, 2 step, ..., 64 step
};

extern GripCurveTable gGripCurveTables[kGripCurveTableCount];

// Samples one curve: rise slope s, peak x p, slope k at the peak, peak value
// h, end x e, final value f.
void BuildGripCurveTable(GripCurveTable& table, float s, float p, float k, float h, float e, float f);
// The four tables with the built-in tyre constants (start-up).
void BuildGripCurveTables();
