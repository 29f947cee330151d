/*
 * Turns the chosen site, configuration, direction and environment into a loaded track world, and
 * readies the race state for a start. ApplyTrackChoice reloads through LoadSelectedTrack when the
 * site differs, and otherwise switches the loaded world in place. gTrackWorld may belong to
 * another owner, so only a world held by gOwnWorld is destroyed here. PrepareAiSetups needs a
 * loaded track, and CopyRaceSettings moves the host's settings into gRaceState.
 */
#include "race/racestart.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "audio/music.h"
#include "base/config.h"
#include "base/debuglog.h"
#include "base/report.h"
#include "base/runstate.h"
#include "base/textutil.h"
#include "gfx/display.h"
#include "race/aipitstop.h"
#include "race/gamesession.h"
#include "race/racestate.h"
#include "net/transport.h"
#include "services/screens.h"
#include "services/session.h"
#include "services/world.h"
#include "world/knowledge.h"
#include "world/layoutdata.h"
#include "world/sites.h"
#include "world/trackworld.h"

SessionTrack gSessionTrack;
int32_t gFixedRaceSettings = 0;
int32_t gSessionKind = 0;
int32_t gStartParameter = 0;
int32_t gSessionStarted = 0;
uint8_t gReadyMarks[48] = {};
ScreenBase* gSetupScreen = nullptr;
uint8_t gFastestLapPlayer = 0;
int32_t gFastestLapNotice = 0;

namespace {

constexpr uint32_t kLineColour = 0xFFFFFFFFu;

// The world this code opened (another owner's world is left to it).
std::unique_ptr<TrackWorld> gOwnWorld;

// The chosen site: the session track, else the settings' map.
const char* ChosenSite() { return gSessionTrack.site[0] ? gSessionTrack.site : gConfig.mapName; }

// The second letter is read only when the first is not the terminator, so an empty name is not
// read past its end. The casts matter because toupper is undefined for negative char values.
void SiteLetters(const char* site, char letters[3]) {
  letters[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(site[0])));
  letters[1] = letters[0] ? static_cast<char>(std::toupper(static_cast<unsigned char>(site[1]))) : 0;
  letters[2] = 0;
}

}  // namespace

// Letters "BL", configuration 2 and a set reversed flag give "BL2R"; a result too long for `size`
// is cut but still terminated.
void FormatTrackCode(char* out, int32_t size, const char* siteLetters, int32_t config, int32_t reversed) {
  std::snprintf(out, static_cast<size_t>(size), "%s%d%s", siteLetters, config, reversed ? "R" : "");
}

void TrackCode(char* out, int32_t size) {
  char letters[3];
  SiteLetters(ChosenSite(), letters);
  FormatTrackCode(out, size, letters, gSessionTrack.config, gSessionTrack.reversed);
}

// Only the site is compared; a different configuration, direction or environment is left for
// ApplyTrackChoice to handle in place.
bool IsTrackChangeNeeded() {
  return !gTrackWorld || strcasecmp(gTrackWorld->siteName, ChosenSite()) != 0;
}

// An autocross layout has no qualifying.
bool TrackAllowsQualifying() { return gTrackWorld && !gLayoutStart.defined; }

bool IsQualifyingEnabled() {
  return gHostRace.qualMinutes != 0 && gHostRace.raceLength != 0 && TrackAllowsQualifying();
}

void LoadSelectedTrack() {
  if (gGameSession) return;
  const bool paused = gTrackWorld ? MusicPause() : false;
  const char* site = ChosenSite();
  if (gRaceState.created) std::snprintf(gRaceState.trackCode, sizeof gRaceState.trackCode, "%s", site);
  // The old world goes before the new one is opened, so a failed load does not bring it back.
  // `site` stays valid because it points into the session track or the settings, not into the
  // world.
  FreeTrackWorld();
  // A name that is no site of the table opens nothing.
  if (TrackSite::FindByName(site) >= 0) {
    char letters[3];
    SiteLetters(site, letters);
    auto world = std::make_unique<TrackWorld>();
    if (world->Open(site, letters, 1, 1, gSessionTrack.config, gSessionTrack.reversed, gSessionTrack.environment))
      gOwnWorld = std::move(world);
  }
  if (paused) MusicResume();
}

void ApplyTrackChoice() {
  if (IsTrackChangeNeeded()) {
    const bool paused = MusicPause();
    LoadSelectedTrack();
    if (paused) MusicResume();
    Screens().RefreshTrackSelect();
    return;
  }
  TrackWorld* world = gTrackWorld;
  // A world still loading is left alone and the choice stays unclamped, so a later call has to
  // apply it.
  if (world->IsLoading()) return;
  // An empty list counts as one entry, which keeps the ranges below valid. Configurations count
  // from 1 and environments from 0: with three of each, a choice of 5 becomes configuration 3 and
  // environment 2.
  const int32_t configs = std::max<int32_t>(1, static_cast<int32_t>(world->configs.size()));
  const int32_t environments = std::max<int32_t>(1, static_cast<int32_t>(world->environments.size()));
  gSessionTrack.config = std::min(std::max(gSessionTrack.config, 1), configs);
  gSessionTrack.reversed = gSessionTrack.reversed ? 1 : 0;
  gSessionTrack.environment = std::min(std::max(gSessionTrack.environment, 0), environments - 1);
  if (gSessionTrack.config == world->currentConfig && gSessionTrack.reversed == world->reversed &&
      gSessionTrack.environment == world->currentEnvironment)
    return;
  world->SelectConfig(gSessionTrack.config, gSessionTrack.reversed);
  world->SetEnvironment(gSessionTrack.environment);
  // The world's own values are read back, so that the choice shows what was really selected.
  gSessionTrack.config = world->currentConfig;
  gSessionTrack.reversed = world->reversed;
  gSessionTrack.environment = world->currentEnvironment;
  Screens().RefreshTrackSelect();
}

void FreeTrackWorld() {
  if (!gTrackWorld) return;
  if (gTrackWorld != gOwnWorld.get()) {
    // The intro's world stays with the intro, which frees it.
    DebugLog("FreeTrackWorld : the current world is not the setup's own");
    return;
  }
  const bool paused = MusicPause();
  gOwnWorld.reset();
  gTrackWorld = nullptr;
  if (RunModeHasGraphics()) {
    World().ReleaseEnvironmentTexture();
    ReloadGraphicsResources();
  }
  if (paused) MusicResume();
}

// Null means accepted. A path needs at least two nodes to have a stretch between them, and a
// missing world is refused like a missing path.
const char* AiRefusalText(const TrackWorld* world, int32_t checkSettings) {
  static const char* const kNoDrive = "AI can't drive on this configuration";
  // The path information is the AI path; it is usable for every session
  // when it has nodes.
  const TrackPath* path = world ? world->aiPath : nullptr;
  if (!path || path->nodes.size() < 2) return kNoDrive;
  if (!checkSettings) return nullptr;
  if (gHostRace.wind != 0) return "E2 ALPHA : AI drivers can't yet drive in windy conditions";
  return nullptr;
}

// For example, 0 gives 0.5, 32767 gives 4.0 and 65534 gives 7.5.
float FinalDriveRatio(uint16_t value) { return 0.5f + 7.0f * static_cast<float>(value) / 65534.0f; }

// Stops at the first driver refused; messages shown and fuel plans queued for earlier slots stand.
// Without a track the answer is 0, with no slots it is 1.
int32_t PrepareAiSetups() {
  if (!gTrackWorld) return 0;
  const int32_t n = std::min<int32_t>(std::max(gRaceState.slotCount, 0), kMaxRaceSlots);
  if (n == 0) return 1;
  const bool qualifying = IsQualifyingEnabled();
  for (int32_t i = 0; i < n; ++i) {
    RaceSlot& slot = gRaceState.slots[i];
    if (slot.info.kind != 2) continue;
    // Asked only once a local computer driver is found, so wind does not stop a race without one.
    // Passing it also guarantees a non-null aiPath for the node count below.
    if (const char* refused = AiRefusalText(gTrackWorld, 1)) {
      Reports().ShowMessage(refused, kLineColour);
      return 0;
    }
    char name[160];
    char carName[33];
    // The copy has one byte more than the field, so a name filling all 32 bytes is still
    // terminated.
    std::memcpy(carName, slot.body.carName, 32);
    carName[32] = 0;
    if (!MakeKnowledgeFileNameByName(name, sizeof name, carName)) return 0;
    AiKnowledge knowledge;
    const int32_t nodes = static_cast<int32_t>(gTrackWorld->aiPath->nodes.size());
    if (!knowledge.Load(name, nodes)) {
      Reports().ShowMessagePair("Could not open file :", name, kLineColour);
      return 0;
    }
    char line[200];
    if (!gConfig.aiUsePlySetup) {
      if (!knowledge.MatchesSetup(&slot.body.setup)) {
        char driver[25];
        std::memcpy(driver, slot.info.name, 24);
        driver[24] = 0;
        Reports().ShowMessagePair("ERROR : AI driver settings do not match -", driver, kLineColour);
        return 0;
      }
      char lap[32];
      FormatRaceTime(lap, "", 0, static_cast<int32_t>(std::lround(knowledge.lapTime * 100.0f)), 0);
      std::snprintf(line, sizeof line, "%s : R %d\xB0 - F %d\xB0 - fdr %.3f - max %.1f m/s - lap %s", carName,
                    knowledge.rearWing, knowledge.frontWing, static_cast<double>(FinalDriveRatio(knowledge.finalDrive)),
                    static_cast<double>(knowledge.topSpeed), lap);
      Reports().ShowMessage(line, kLineColour);
    }
    int32_t stints = 1;
    const int32_t fuel = FuelStrategy(knowledge, qualifying ? 1 : 0, &stints);
    uint8_t plan[8];
    MakeFuelPacket(plan, slot.info.playerId, fuel);
    // Bytes 4 to 7 of the packet line up with the slot's four strategy bytes; a plan equal to the
    // slot's is not sent.
    if (std::memcmp(plan + 4, slot.info.strategy, 4) != 0) {
      QueueGamePacket(plan, sizeof plan);
      FlushGamePackets(0);
    }
    std::snprintf(line, sizeof line, "%s : %.2f l/lap - fuel %d%% (%d stint%s)", carName,
                  static_cast<double>(knowledge.fuelPerLap), fuel, stints, PluralSuffix(stints));
    Reports().ShowMessage(line, kLineColour);
  }
  return 1;
}

// Race length codes up to 238 fit the byte field. The full track code replaces the bare site name
// that LoadSelectedTrack may have left in the same field.
void CopyRaceSettings() {
  gRaceState.aiSkill = static_cast<uint8_t>(gConfig.skillLevel);
  gRaceState.startParameter = gStartParameter;
  gRaceState.qualifyingMinutes = static_cast<uint8_t>(gHostRace.qualMinutes);
  gRaceState.raceLength = static_cast<uint8_t>(gHostRace.raceLength);
  gRaceState.wind = static_cast<uint8_t>(gHostRace.wind);
  TrackCode(gRaceState.trackCode, sizeof gRaceState.trackCode);
}
