/*
 * Puts each write left of &&, so an earlier failure cannot skip a later file.
 */
#include "app/settings.h"

#include "base/config.h"
#include "gfx/frame.h"
#include "input/profile.h"
#include "ui/look.h"

bool SaveConfig() {
  bool ok = WriteConfig();
  ok = WriteCardConfig() && ok;
  ok = WriteInterfaceConfig() && ok;
  if (gConfig.plyName[0]) ok = PlayerProfile::Save() && ok;
  return ok;
}
