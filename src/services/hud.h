// The in-race displays as the rest of the program sees them. The null object
// has no displays: its in-race message line never takes a text, which is
// shown as a message line instead.
#pragma once

#include <cstdint>

#include "base/provider.h"

// Set while the in-race display takes messages (the message lines' in-race
// line); cleared by the main loop at the start of every frame.
extern int32_t gHudActive;

class HudProvider {
 public:
  virtual ~HudProvider() = default;
  // While the in-race display takes messages (gHudActive), the text goes
  // into the in-race message line for 4000 ms; otherwise it is shown as a
  // message line (the report provider's).
  virtual void SetMessageLine(const char* text, uint32_t colour) = 0;
};

// The null object, for providers and test fakes that build on it.
class NullHud : public HudProvider {
 public:
  void SetMessageLine(const char* text, uint32_t colour) override;
};

template <>
HudProvider& Provider<HudProvider>::Null();
inline HudProvider& Hud() { return Provider<HudProvider>::Get(); }
