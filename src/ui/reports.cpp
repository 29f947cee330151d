/*
 * Passes reports on to the message lines, the sounds and the modal boxes through one shared
 * provider object.
 */
#include "ui/reports.h"

#include "gfx/colour.h"
#include "services/sound.h"
#include "ui/modal.h"
#include "ui/msglines.h"

namespace {

class InterfaceReportProvider final : public ReportProvider {
 public:
  // The leading :: picks the free function; without it the method would call itself without end.
  void ShowMessage(const char* text, uint32_t colour) override { ::ShowMessage(text, colour); }
  // Takes its colour from the interface palette, unlike ShowMessageError, which uses the fixed
  // kColourFailure.
  void ShowFailure(const char* text) override {
    ::ShowMessage(text, UiPaletteFailureColour());
    Sound().PlayUiSound(UiSound::kError);
  }
  void ShowMessagePair(const char* first, const char* second, uint32_t colour) override {
    ::ShowMessagePair(first, second, colour);
  }
  void ShowMessageSystem(const char* text) override { ::ShowMessageSystem(text); }
  void ShowMessageBox(ScreenBase* screen, const char* text) override { ::ShowMessageBox(screen, text); }
  void ShowMessageBoxJoined(ScreenBase* screen, const char* first, const char* second) override {
    ::ShowMessageBoxJoined(screen, first, second);
  }
};

}  // namespace

ReportProvider& InterfaceReports() {
  static InterfaceReportProvider provider;
  return provider;
}
