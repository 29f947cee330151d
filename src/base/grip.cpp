/*
 * Fills the curve tables by joining two Hermite segments at the peak and sampling them at even
 * steps. BuildGripCurveTable needs p above zero and e above p, since both widths are divisors.
 */
#include "base/grip.h"

#include "base/cubic.h"

GripCurveTable gGripCurveTables[kGripCurveTableCount] = {};

void BuildGripCurveTable(GripCurveTable& table, float s, float p, float k, float h, float e, float f) {
  table.peakX = p;
  table.endX = e;
  table.riseScale = s * p;
  table.step = e / static_cast<float>(kGripCurveSamples);
  CubicSegmentF rise, fall;
  // Each segment runs over 0 to 1, so slopes are multiplied by the segment's width: p for the
  // rise, e - p for the fall.
  CubicSegmentF::SetHermite(rise, 0.0f, h, s, p * k);
  CubicSegmentF::SetHermite(fall, h, f, (e - p) * k, 0.0f);
  float x = 0.0f;
  for (int i = 0; i < kGripCurveSamples; ++i) {
    x += table.step;
    // The first sample lies at one step, not at x = 0.
    table.samples[i] = x < p ? CubicSegmentF::Evaluate(rise, x / p) : CubicSegmentF::Evaluate(fall, (x - p) / (e - p));
  }
}

void BuildGripCurveTables() {
  // The tyre constants as stored: peak positions from the slip ratios over
  // the rise slope.
  const float s = 1.5f;
  const float p1 = 1.8f / 1.5f;
  const float p2 = 4.0f / 1.5f;
  const float p3 = 0.95f * 1.2f;
  const float p4 = 1.0f * 4.0f / 1.5f;
  BuildGripCurveTable(gGripCurveTables[0], s, p1, 0.0f, 1.15f, 2.0f * p1, 0.95f);
  BuildGripCurveTable(gGripCurveTables[1], s, p2, 0.15f, 0.85f, 2.0f * p2, 1.0f);
  BuildGripCurveTable(gGripCurveTables[2], s, p3, 0.0f, 0.95f, 2.0f * 1.2f, 0.95f);
  BuildGripCurveTable(gGripCurveTables[3], s, p4, 0.2f, 0.9f, 2.0f * 4.0f / 1.5f, 1.1f);
}
