/*
 * Starts with the race texts shown and supplies the null object.
 */
#include "services/screens.h"

int32_t gHideRaceTexts = 0;

template <>
ScreensProvider& Provider<ScreensProvider>::Null() {
  static NullScreens null;
  return null;
}
