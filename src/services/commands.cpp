/*
 * Supplies the do-nothing command provider as one shared static object.
 */
#include "services/commands.h"


template <>
CommandProvider& Provider<CommandProvider>::Null() {
  static NullCommands null;
  return null;
}
