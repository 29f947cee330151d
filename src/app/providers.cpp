#include "app/providers.h"

#include "app/messages.h"
#include "app/textcmd.h"
#include "audio/provider.h"
#include "base/report.h"
#include "input/devices.h"
#include "input/profile.h"
#include "screens/least_screens.h"
#include "services/commands.h"
#include "services/screens.h"
#include "ui/plates.h"
#include "ui/reports.h"
#include "vehicle/car.h"
#include "vehicle/enginefile.h"
#include "vehicle/enginefiles.h"
#include "world/worldprovider.h"

namespace {

// The text commands and the window's key handling, for the layers below.
class ProgramCommands final : public CommandProvider {
 public:
  void RunTypedLine(const char* line) override { ::RunTypedLine(line); }
  void SimulateKeyPress(int ctrl, int shift, int alt, int virtualKey) override {
    ::SimulateKeyPress(ctrl, shift, alt, virtualKey);
  }
};

// The engine files and the player's engine-sound choices, for the
// engine-sound editor.
class ProgramEngineFiles final : public EngineFileProvider {
 public:
  bool LoadEngineFile(Engine& scratch, const char* name, ScreenBase* screen, Engine& carEngine) override {
    return ::LoadEngineFile(scratch, name, screen, &carEngine) != 0;
  }
  bool SaveEngineFile(Engine& engine, const char* name, int32_t, ScreenBase* screen) override {
    return ::SaveEngineFile(engine, name, screen) != 0;
  }
  void LoadEngineSound(Car& car) override { car.LoadEngineSound(car.code, EngineSoundChoice(car.code)); }
  void SetDefaults(EngineSoundParams& params) override { params.SetDefaults(); }
  char* EngineSoundChoice(const char* carCode) override {
    CarChoice* choice = FindCarChoice(carCode);
    return choice ? choice->engineSoundName : nullptr;
  }
};

ProgramCommands gProgramCommands;
ProgramEngineFiles gProgramEngineFiles;
LeastScreens gLeastScreens;

}  // namespace

void InstallProviders() {
  Provider<ReportProvider>::Install(&InterfaceReports());
  Provider<CommandProvider>::Install(&gProgramCommands);
  Provider<ScreensProvider>::Install(&gLeastScreens);
  Provider<InputDeviceProvider>::Install(&ProgramInputDevices());
  Provider<SoundProvider>::Install(&ProgramSound());
  Provider<EngineFileProvider>::Install(&gProgramEngineFiles);
  Provider<PlateTextProvider>::Install(&ProgramPlateText());
  Provider<WorldProvider>::Install(&ProgramWorld());
}
