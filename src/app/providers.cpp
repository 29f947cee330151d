#include "app/providers.h"

#include "app/messages.h"
#include "app/textcmd.h"
#include "audio/provider.h"
#include "base/report.h"
#include "input/devices.h"
#include "screens/least_screens.h"
#include "services/commands.h"
#include "services/screens.h"
#include "ui/reports.h"

namespace {

// The text commands and the window's key handling, for the layers below.
class ProgramCommands final : public CommandProvider {
 public:
  void RunTypedLine(const char* line) override { ::RunTypedLine(line); }
  void SimulateKeyPress(int ctrl, int shift, int alt, int virtualKey) override {
    ::SimulateKeyPress(ctrl, shift, alt, virtualKey);
  }
};

ProgramCommands gProgramCommands;
LeastScreens gLeastScreens;

}  // namespace

void InstallProviders() {
  Provider<ReportProvider>::Install(&InterfaceReports());
  Provider<CommandProvider>::Install(&gProgramCommands);
  Provider<ScreensProvider>::Install(&gLeastScreens);
  Provider<InputDeviceProvider>::Install(&ProgramInputDevices());
  Provider<SoundProvider>::Install(&ProgramSound());
}
