/*
 * Supplies the driverless provider as one shared static object.
 */
#include "services/computerdrivers.h"

template <>
ComputerDriverProvider& Provider<ComputerDriverProvider>::Null() {
  static NullComputerDrivers null;
  return null;
}
