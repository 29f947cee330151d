/*
 * Connects services used across the program to its real functions and globals. Most overrides here
 * are thin forwards to free functions, the race state or the human system, and the classes declare
 * no data members. InstallProviders hands the addresses of these static objects, and of objects
 * fetched from other modules, to Provider<T>::Install. RunProgram does this before StartUp,
 * because the start-up steps already call through Scene(), Network() and World().
 */
#include "app/providers.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "app/cmdline.h"
#include "app/hoststart.h"
#include "app/messages.h"
#include "app/textcmd.h"
#include "app/spine.h"
#include "audio/provider.h"
#include "base/report.h"
#include "gfx/helmet.h"
#include "gfx/primitives.h"
#include "gfx/scene.h"
#include "gfx/skins.h"
#include "hud/overlay.h"
#include "hud/pitpages.h"
#include "race/aidriver.h"
#include "race/gamesession.h"
#include "race/racerules.h"
#include "race/racesession.h"
#include "race/racestate.h"
#include "input/devices.h"
#include "input/profile.h"
#include "mp/sessionnetwork.h"
#include "mp/admission.h"
#include "race/sessionpackets.h"
#include "net/transport.h"
#include "screens/inracemenu.h"
#include "screens/least_screens.h"
#include "services/commands.h"
#include "services/computerdrivers.h"
#include "services/screens.h"
#include "ui/plates.h"
#include "ui/reports.h"
#include "vehicle/car.h"
#include "vehicle/catalogue.h"
#include "scene/humans.h"
#include "vehicle/enginefile.h"
#include "vehicle/enginefiles.h"
#include "world/worldprovider.h"

namespace {

// The text commands and the window's key handling, for the layers below.
class ProgramCommands final : public CommandProvider {
 public:
  void RunLine(const char* line, LineOrigin origin) override { RunTextCommand(line, 0, origin); }
  // The leading :: reaches the global function; without it the call would find this member again
  // and recurse without end. WriteStatusFile and the octagon and helmet forwards below need it for
  // the same reason.
  void SimulateKeyPress(int ctrl, int shift, int alt, int virtualKey) override {
    ::SimulateKeyPress(ctrl, shift, alt, virtualKey);
  }
  void RunScript(const char* name, LineOrigin origin) override { RunScriptFile(name, origin); }
  bool StartHost(ScreenBase* screen) override { return StartLeastHost(screen); }
  void HostFrame() override { LeastHostFrame(); }
  void StopHost() override { StopLeastHost(); }
  void WriteStatusFile() override { ::WriteStatusFile(); }
};

// The engine files and the player's engine-sound choices, for the
// engine-sound editor.
class ProgramEngineFiles final : public EngineFileProvider {
 public:
  // A non-zero result counts as loaded. The member hides the global name, so :: is needed to reach
  // the function that takes the car's engine by pointer.
  bool LoadEngineFile(Engine& scratch, const char* name, ScreenBase* screen, Engine& carEngine) override {
    return ::LoadEngineFile(scratch, name, screen, &carEngine) != 0;
  }
  bool SaveEngineFile(Engine& engine, const char* name, int32_t, ScreenBase* screen) override {
    return ::SaveEngineFile(engine, name, screen) != 0;
  }
  void LoadEngineSound(Car& car) override { car.LoadEngineSound(car.code, EngineSoundChoice(car.code)); }
  void SetDefaults(EngineSoundParams& params) override { params.SetDefaults(); }
  // Hands out the name held by the car's CarChoice, not a copy made here, and null when the code
  // has no entry; LoadEngineSound passes that null on.
  char* EngineSoundChoice(const char* carCode) override {
    CarChoice* choice = FindCarChoice(carCode);
    return choice ? choice->engineSoundName : nullptr;
  }
};

// Who holds skins: the race's participant slots. No skin download is
// possible.
class ProgramSkinHolders final : public NullSkinHolders {
 public:
  int32_t RaceCarCount() override { return gRaceState.slotCount; }
  // The helmet prefix compares helmet skins alone; any other prefix needs skin name and car code
  // to match in the same slot. Those comparisons ignore case, while the test for the helmet prefix
  // does not.
  bool HoldsSkin(const char* prefix, const char* skin) override {
    const bool helmet = std::strcmp(prefix, kHelmetPrefix) == 0;
    // At most 32 slots are scanned: a slotCount of 40 gives 32, and 0 skips the loop and answers
    // false.
    const int32_t n = std::min<int32_t>(gRaceState.slotCount, 32);
    for (int32_t i = 0; i < n; ++i) {
      const RaceSlot& slot = gRaceState.slots[i];
      if (helmet ? strcasecmp(slot.info.helmetSkin, skin) == 0
                 : strcasecmp(slot.skinName, skin) == 0 && strcasecmp(slot.carCode, prefix) == 0)
        return true;
    }
    return false;
  }
  // Case counts here, unlike the car code comparison in HoldsSkin.
  bool IsCarCode(const char* prefix) override {
    for (const char* code : gCarCodes)
      if (std::strcmp(code, prefix) == 0) return true;
    return false;
  }
  // Stays 0 until CheckDataFolder has read the time of its test file.
  uint32_t StartMinutes() override { return gStartMinutes; }
};

// The scene's octagon tables, driver figures and helmet; the software canvas reset keeps its
// null answer.
class ProgramScene final : public NullScene {
 public:
  void InitOctagonTables() override { ::InitOctagonTables(); }
  bool LoadHumans() override { return gHumanSystem.Load(nullptr) != 0; }
  // ShutDown calls this in modes without graphics too, where start-up skips LoadHumans.
  void FreeHumans() override { gHumanSystem.Free(); }
  void LoadHelmetMesh() override { ::LoadHelmetMesh(); }
  void FreeHelmetMesh() override { ::FreeHelmetMesh(); }
  // During a session the object instances are made again from the race
  // seed.
  void RebuildSceneGraphics() override {
    gHumanSystem.RebuildFigures();
    if (gGameSession) World().RecreateObjectInstances(gRaceState.randomSeed);
  }
};

// Static storage keeps the addresses given to Install valid until after ShutDown has made its last
// calls.
ProgramSkinHolders gProgramSkinHolders;
ProgramScene gProgramScene;
ProgramCommands gProgramCommands;
ProgramEngineFiles gProgramEngineFiles;
LeastScreens gLeastScreens;

// The in-game screens the in-game keys open: the screens' in-race menu and
// layout editor, and the displays' pit and live-settings pages behind the
// arrow keys and Enter.
class ProgramInGameScreensWithPages final : public ProgramInGameScreens {
 public:
  void OpenPitPages(ScreenBase* /*parent*/, int32_t code) override { PitPagesKey(code); }
};
ProgramInGameScreensWithPages gProgramInGameScreens;

}  // namespace

void InstallProviders() {
  Provider<ReportProvider>::Install(&InterfaceReports());
  Provider<CommandProvider>::Install(&gProgramCommands);
  Provider<SkinHolderProvider>::Install(&gProgramSkinHolders);
  Provider<SceneProvider>::Install(&gProgramScene);
  // StartUp takes the first screen from here; a null one ends the program before the main loop.
  Provider<ScreensProvider>::Install(&gLeastScreens);
  Provider<InputDeviceProvider>::Install(&ProgramInputDevices());
  Provider<SoundProvider>::Install(&ProgramSound());
  Provider<EngineFileProvider>::Install(&gProgramEngineFiles);
  Provider<PlateTextProvider>::Install(&ProgramPlateText());
  Provider<WorldProvider>::Install(&ProgramWorld());
  Provider<PacketProcessorProvider>::Install(&ProgramPacketProcessors());
  Provider<NetworkProvider>::Install(&ProgramSessionNetwork());
  Provider<ForceVectorProvider>::Install(&ProgramForceVectors());
  Provider<CarStepProvider>::Install(&CarOwnSteps());
  Provider<RaceRuleProvider>::Install(&ProgramRaceRules());
  Provider<SessionProvider>::Install(&ProgramRaceSession());
  Provider<ComputerDriverProvider>::Install(&ProgramComputerDrivers());
  Provider<HudProvider>::Install(&ProgramHud());
  Provider<InGameScreensProvider>::Install(&gProgramInGameScreens);
  Provider<AdmissionProvider>::Install(&TheHostAdmission());
}
