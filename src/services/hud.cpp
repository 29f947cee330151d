/*
 * Without displays, a message goes straight to the report provider, whatever gHudActive says.
 */
#include "services/hud.h"

#include "base/report.h"

int32_t gHudActive = 0;


void NullHud::SetMessageLine(const char* text, uint32_t colour) { Reports().ShowMessage(text, colour); }

template <>
HudProvider& Provider<HudProvider>::Null() {
  static NullHud null;
  return null;
}
