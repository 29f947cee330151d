/*
 * Supplies one shared null object, constructed on the first Null() call.
 */
#include "services/ingamescreens.h"

template <>
InGameScreensProvider& Provider<InGameScreensProvider>::Null() {
  static NullInGameScreens null;
  return null;
}
