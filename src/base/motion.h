// A smoothing profile: a value that glides to a planned target and speed
// over a planned time along a quartic in time (the cameras and the cars'
// smoothed positions and look angles).
#pragma once

struct MotionProfile {
  float position = 0, target = 0, velocity = 0, spare = 0;
  float t = 0, duration = 0;
  float p0 = 0, u0 = 0, a = 0, b = 0, c = 0;

  void Reset(float position, float velocity);
  void Plan(float target, float targetVelocity, float duration);
  void Step(float dt);
};
