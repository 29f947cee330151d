/*
 * Defines the empty world provider as one function-local static, built on first use.
 */
#include "services/world.h"


template <>
WorldProvider& Provider<WorldProvider>::Null() {
  static NullWorld null;
  return null;
}
