/*
 * Plan turns the present position and velocity into the coefficients of a quartic; Step evaluates
 * it at the summed time and, once the duration is over, sets position to target.
 */
#include "base/motion.h"

void MotionProfile::Reset(float pos, float vel) {
  position = target = p0 = pos;
  velocity = vel;
  t = duration = 0;
  spare = 0;
  u0 = a = b = c = 0;
}

void MotionProfile::Plan(float tgt, float u1, float T) {
  p0 = position;
  u0 = velocity;
  t = 0;
  target = tgt;
  duration = T;
  if (!(T > 0.0f)) {
    a = b = c = 0;
    return;
  }
  const float D = tgt - p0 - u0 * T, E = u1 - u0;
  const float T2 = T * T, T3 = T2 * T, T4 = T3 * T;
  // Solved for position tgt, velocity u1 and acceleration 0 at T: rest to rest with D = 1, T = 1
  // gives 12, -48, 72.
  a = 12.0f * D / T2 - 6.0f * E / T;
  b = 30.0f * E / T2 - 48.0f * D / T3;
  c = 72.0f * D / T4 - 48.0f * E / T3;
}

void MotionProfile::Step(float dt) {
  t += dt;
  if (t < duration) {
    const float t2 = t * t, t3 = t2 * t, t4 = t3 * t;
    velocity = u0 + a * t + b * t2 / 2.0f + c * t3 / 6.0f;
    position = p0 + u0 * t + a * t2 / 2.0f + b * t3 / 6.0f + c * t4 / 24.0f;
  } else {
    position = target;
    velocity = 0;
    spare = 0;
    t = duration;
  }
}
