#include "core/spine.h"

#include "audio/standins.h"
#include "net/standins.h"
#include "remote/standins.h"

int32_t gDesktopWidth = 0;
int32_t gDesktopHeight = 0;
uint32_t gStartMinutes = 0;
QmeObject* gBodyObjects[13] = {};
bool gOtherInstance = false;
int32_t gExitState = 0;
int32_t gExitTarget = 0;

void RequestExit(int target) {
  if (gExitState != 0) return;
  if (IsActiveHost()) {
    RemoveAllGuests();
    gNetHoldWord = 1;
    gExitState = 2;
  } else {
    gExitState = 1;
  }
  if (target == 0) {
    ExolinkShutdown();
    ReleaseSoundDevice();
  } else {
    gExitTarget = target;
  }
}

int RunProgram(int, char**) { return 0; }
