/*
 * Starts with the link marked closed and supplies the null object.
 */
#include "services/remote.h"

int32_t gExolinkActive = 0;


template <>
RemoteProvider& Provider<RemoteProvider>::Null() {
  static NullRemote null;
  return null;
}
