/*
 * Defines the silent sound provider as one function-local static, built on first use.
 */
#include "services/sound.h"


template <>
SoundProvider& Provider<SoundProvider>::Null() {
  static NullSound null;
  return null;
}
