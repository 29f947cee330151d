// The in-race clock texts from the wall clocks that the main loop keeps and
// the 12-hour flag of the settings.
#include "core/config.h"
#include "core/mainloop.h"
#include "core/textutil.h"

void FormatClockTime(char* out) {
  FormatClockTime(out, gLocalHour, gLocalMinute, gUtcHour, gUtcMinute,
                  (gConfig.editorOptions & 0x80) != 0 ? 1 : 0);
}
