// The in-race clock texts from the wall clocks (base/frame.h) and
// the 12-hour flag of the settings.
#include "base/config.h"
#include "base/frame.h"
#include "base/textutil.h"

void FormatClockTime(char* out) {
  FormatClockTime(out, gWallClocks.localHour, gWallClocks.localMinute, gWallClocks.utcHour, gWallClocks.utcMinute,
                  (gConfig.editorOptions & 0x80) != 0 ? 1 : 0);
}
