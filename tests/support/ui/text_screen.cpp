/*
 * Brings the font and the GL screen up in order and takes them down in reverse.
 */
#include "support/ui/text_screen.h"

#include "kit/font.h"
#include "support/test_support.h"
#include "ui/font.h"

namespace testsupport {

std::string OpenTextScreen(int width, int height) {
  static const TempDir dir;
  static std::string err;
  // The static result is kept, so a failed write is reported again by each later call without
  // another try.
  static const bool written = kit::WriteFontFile(dir / "vtl.abc", &err);
  if (!written) return "font not written: " + err;
  if (LoadFontFile((dir / "vtl.abc").c_str()) != 1) return "font not loaded";
  const std::string failed = OpenGlScreen(width, height);
  if (!failed.empty()) return failed;
  BuildFontTextures();
  return "";
}

void CloseTextScreen() {
  ClearFontTextures();
  CloseGlScreen();
  FreeFont();
}

}  // namespace testsupport
