// Interface services the spine calls before the interface framework, the
// fonts and the message lines exist. Stand-ins with the least behaviour; the
// interface issues move each one to its real home.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/colour.h"  // UiPaletteFailureColour
#include "ui/font.h"     // LoadFontFile, FreeFont, the code-page selections

#include "ui/buttons.h"   // ClearButtons
#include "ui/look.h"      // ReadInterfaceConfig, WriteInterfaceConfig
#include "ui/msglines.h"  // ShowMessage, ShownMessages, DrawMessagesAndInterface
