/*
 * Interprets a line of text and carries out what it asks. RunTextCommand sorts the line: without a
 * leading slash it is chat, with two it names a script, and with one it is split into a word and a
 * parameter that are offered to the command groups in turn. A group answers true once it has dealt
 * with the line, refusals included; a line no group takes may go to the host commands and finally
 * out as chat. Scripts feed their lines back into RunTextCommand, so calls nest, and two depth
 * counters limit the scripts and carry the outside mark.
 */
#include "app/textcmd.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/cmdline.h"
#include "app/messages.h"
#include "app/spine.h"
#include "base/config.h"
#include "base/containers.h"
#include "base/debuglog.h"
#include "base/keyedtext.h"
#include "net/packettype.h"
#include "base/smallfiles.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "base/textutil.h"
#include "gfx/colour.h"
#include "gfx/display.h"
#include "input/controls.h"
#include "input/kbsettings.h"
#include "input/profile.h"
#include "net/address.h"
#include "platform/files.h"
#include "race/racestate.h"
#include "race/sessionpackets.h"
#include "net/floodlimits.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/remote.h"
#include "services/screens.h"
#include "services/session.h"
#include "world/trackworld.h"
#include "ui/msglines.h"
#include "ui/screen.h"
#include "vehicle/catalogue.h"

// The environment of this process, handed on unchanged to the programs StartProgram starts.
extern char** environ;

// Holds the reply of the script line being run. RunScriptFile empties it before each line and
// treats any text found afterwards as that line's error.
char gCommandOutput[kCommandOutputSize] = "";
int32_t gScriptDepth = 0;

// The position in this table is the mode number that "view" passes to SetCameraView, so the order
// matters.
const char* const kViewNames[5] = {"fol", "heli", "cam", "driver", "custom"};

namespace {

constexpr uint32_t kDefaultColour = MakeColourWord(200, 200, 200);
constexpr uint32_t kEchoColour = MakeColourWord(148, 148, 148);
// Keeps the packet size within its one-byte field: 4 + 127 + 1 rounded up to a multiple of four is
// 132.
constexpr int kMaxChatText = 127;

// Depth of the lines from outside being run: everything they set off is
// treated as from outside too.
int gOutsideDepth = 0;

// Raises the outside depth for the life of one RunTextCommand call, so every return path there
// lowers it again. A count is used, not a flag, because lines nest: an inner line that ends must
// not clear the mark of the outer one.
struct OutsideMark {
  bool on;
  explicit OutsideMark(bool outside) : on(outside) {
    if (on) ++gOutsideDepth;
  }
  ~OutsideMark() {
    if (on) --gOutsideDepth;
  }
  // A copy would lower the depth a second time when it is destroyed.
  OutsideMark(const OutsideMark&) = delete;
  OutsideMark& operator=(const OutsideMark&) = delete;
};

uint32_t Failure() { return UiPaletteFailureColour(); }

void Reason(int index, int fromScript) { CommandOutput(ReasonText(index), fromScript); }
void Text(TextId id, int fromScript) { CommandOutput(Tx(id), fromScript); }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Skips spaces but not tabs, and stops at the closing zero, so an empty text gives back a pointer
// to its end.
const char* SkipBlanks(const char* p) {
  while (*p == ' ') ++p;
  return p;
}

// The first word (up to a blank) and the rest after the blanks that follow it.
void SplitWord(const char* p, std::string* word, const char** rest) {
  // The word is copied, but the rest points into the caller's text and is valid only as long as
  // that text is. For "12 horn" the word is "12" and the rest "horn"; with no second word the rest
  // is empty, not null.
  const char* e = p;
  while (*e && *e != ' ') ++e;
  word->assign(p, static_cast<size_t>(e - p));
  *rest = SkipBlanks(e);
}

// The index is written even on failure, when it is negative, so callers test the answer before
// using it.
bool SelectedCarIndex(int* index) {
  *index = CarIndexByName(gConfig.selectedCar);
  return *index >= 0;
}

bool LocalDriverInRace() { return gRaceState.FindLocalDriverSlot() != nullptr; }

// Chat packet (game packet type 1), sent, recorded and shown as the local
// player's message.
void SendChatLine(const char* line) {
  // Longer lines are cut here without a message.
  std::string text(line, strnlen(line, kMaxChatText));
  // Four header bytes, the text and its closing zero, rounded up to a multiple of four. Five
  // characters need 10 bytes and give 12.
  const int size = (4 + static_cast<int>(text.size()) + 1 + 3) & ~3;
  // The zero fill supplies the closing zero, the padding and the header bytes that are not set
  // below.
  std::vector<uint8_t> packet(static_cast<size_t>(size), 0);
  packet[0] = TypeByte(PacketType::kChatLine);
  packet[1] = static_cast<uint8_t>(size);
  std::memcpy(packet.data() + 4, text.data(), text.size());
  // A first character that is an Exolink id marks the line as meant for a program. An empty text
  // is harmless here, since text[0] is then the zero character.
  const bool forProgram = Remote().IsExolinkId(static_cast<unsigned char>(text[0])) != 0;
  // A guest sends to connection 0, the host, and leaves the rest to it, program lines included.
  // The host sends to connections 1 up to the settled count, but keeps program lines to itself.
  if (!gIsHost) {
    if (gConnectedToHost) SendImmediateOnConnection(0, packet.data(), size);
  } else if (!forProgram) {
    const int settled = SettledConnectionCount();
    for (int i = 1; i <= settled; ++i) SendImmediateOnConnection(i, packet.data(), size);
  }
  // Program lines are left out of both kinds of recording, though they are still passed to the
  // message display below.
  if (!forProgram) {
    if (gMprRecording) Network().MprStashCommandPacket(gSessionFrame, Network().LocalPlayerId(), size, packet.data());
    if (gSprRecording) Session().SprRecordPacket(packet.data(), size);
  }
  ShowMessageFromPlayer(packet.data(), 0);
}

// The reserved keys: their translated texts.
TextId ReservedKeyText(int code, bool* reserved) {
  // Letters stand here in upper case because ParseCharAndName turns the typed character into upper
  // case before the lookup.
  static const struct {
    int code;
    TextId text;
  } kReserved[] = {
      {'1', TX_3a_rswtch_r}, {'2', TX_3a_rssave_r}, {'4', TX_3h_showline}, {',', TX_3a_rsless_f},
      {'.', TX_3a_rsmore_f}, {9, TX_3a_rstab_ne},   {27, TX_3a_rshome_o},  {'T', TX_3a_rstalk_t},
      {'P', TX_3a_rspausep}, {'H', TX_3a_rshistor}, {'V', TX_3a_rsview_v}, {'F', TX_3a_rsforces},
      {'N', TX_3a_rsnamesn},
  };
  for (const auto& r : kReserved) {
    if (r.code == code) {
      *reserved = true;
      return r.text;
    }
  }
  *reserved = false;
  // Only a filler: the caller must look at the reserved flag before it uses the text.
  return TX_3a_rswtch_r;
}

// The reply to a file that cannot be opened: the command output of a script,
// or the load-error message line of a typed command.
void CannotOpen(const char* path, int fromScript) {
  if (fromScript) {
    char text[kCommandOutputSize];
    FormatTranslated(text, sizeof text, Tx(TX_3g_cantopen), {path});
    CommandOutput(text, 1);
  } else {
    ShowMessageLoadError(path);
  }
}

void RunScriptCommand(const char* name, int fromScript, LineOrigin origin) {
  if (!RequireParameter(name, fromScript)) return;
  // Tested ahead of the general name check so that a name that is too long gets its own message
  // rather than reason 45.
  if (std::strlen(name) > 31) return Text(TX_3a_namelong, fromScript);
  if (!IsPlainFileName(name, 31)) return Reason(45, fromScript);
  // The longest path is 12 + 31 + 4 characters and a zero, 48 bytes, so it is not cut.
  char path[64];
  std::snprintf(path, sizeof path, "data\\script\\%s.vtl", name);
  // RunScriptFile returns silently when the file is missing, so the missing file is reported here
  // first.
  if (!plat::FileExists(path)) return CannotOpen(path, fromScript);
  RunScriptFile(name, origin);
}

// The commands that act on the race and the session. Answers false when the
// command does not apply here and the line goes on to the host commands.
bool RaceCommand(const std::string& word, const char* p, int fromScript) {
  // Without any slot in the race, "spec", "join" and "leave" answer false, and the line goes on to
  // the later handlers.
  const bool haveRace = gRaceState.slotCount > 0;
  const char* w = word.c_str();
  if (strcasecmp(w, "spec") == 0) {
    if (!haveRace) return false;
    // The comma form gives the reply and then answers true: a refusal also counts as handled, or
    // the line would go on and could end up as chat. The other commands use the same form.
    if (gDedicatedHost) return Text(TX_3g_comnoded, fromScript), true;
    RaceSlot* slot = nullptr;
    if (!p[0]) {
      slot = gRaceState.FindLocalDriverSlot();
      if (!slot) return Text(TX_3g_drv_noin, fromScript), true;
    } else {
      slot = gRaceState.FindSlotByName(p);
      // An unknown name is not refused here; the host commands may still make something of the
      // line.
      if (!slot) return false;
    }
    Network().SendSpectateRequest(slot->info.playerId);
    return true;
  }
  if (strcasecmp(w, "join") == 0) {
    if (!haveRace) return false;
    if (gDedicatedHost) return Text(TX_3g_comnoded, fromScript), true;
    int car = -1;
    if (!SelectedCarIndex(&car)) return Text(TX_3a_nocarsel, fromScript), true;
    if (LocalDriverInRace()) return Text(TX_3g_drv_alrd, fromScript), true;
    // With the setup screen idle the join goes through that screen, otherwise straight to the
    // network code.
    if (Screens().IsSetupScreenIdle())
      Screens().SetupScreenJoinRace();
    else
      Network().TryJoinRace();
    return true;
  }
  if (strcasecmp(w, "leave") == 0) {
    if (!haveRace) return false;
    if (gDedicatedHost) return Text(TX_3g_comnoded, fromScript), true;
    // Leaving is for guests; a host gets a message instead.
    if (gIsHost) return Text(TX_3g_comguest, fromScript), true;
    Network().GuestLeave();
    return true;
  }
  if (strcasecmp(w, "ai") == 0) {
    if (gDedicatedHost) return Text(TX_3g_comnoded, fromScript), true;
    int car = -1;
    if (!SelectedCarIndex(&car)) return Text(TX_3a_nocarsel, fromScript), true;
    // The answer is a null pointer when nothing stands in the way, otherwise the text to show.
    if (const char* blocked = Network().CheckActionBlocked("ai")) return CommandOutput(blocked, fromScript), true;
    if (gRaceSetupBusy || !gTrackWorld || gTrackWorld->IsLoading()) return true;  // no track loaded
    if (const char* refused = Screens().AiRefusalText(gHostRace.raceLength, gHostRace.wind))
      return CommandOutput(refused, fromScript), true;
    // Without a name a free one is picked. When none is free the index is negative and the command
    // ends without a message.
    if (!p[0]) {
      const int index = Screens().PickFreeAiName();
      if (index >= 0) SendAiJoinRequest(index);
      return true;
    }
    int index = -1;
    for (int i = 0; i < kAiDriverCount; ++i) {
      // One byte longer than the name field and zeroed, so that a name filling the whole field
      // still ends with a zero for the comparison.
      char n[sizeof gAiDrivers[i].name + 1] = {};
      std::memcpy(n, gAiDrivers[i].name, sizeof gAiDrivers[i].name);
      if (strcasecmp(n, p) == 0) index = i;  // the last one that matches
    }
    if (index < 0) return Text(TX_3g_unknwnai, fromScript), true;
    // A driver of that name already in the race is refused before any request is sent.
    if (gRaceState.FindSlotByName(p)) return Text(TX_3g_drv_alrd, fromScript), true;
    SendAiJoinRequest(index);
    return true;
  }
  // Both words need the setup screen to be idle, and that is tested before the dedicated-host
  // refusal.
  if (strcasecmp(w, "ready") == 0 || strcasecmp(w, "cancel") == 0) {
    if (!Screens().IsSetupScreenIdle()) return Text(TX_3g_comsetup, fromScript), true;
    if (gDedicatedHost) return Text(TX_3g_comnoded, fromScript), true;
    if (strcasecmp(w, "ready") == 0)
      Screens().SetupScreenSetReady();
    else
      Screens().SetupScreenCancelReady();
    return true;
  }
  if (strcasecmp(w, "clear") == 0) {
    if (!Screens().IsSetupScreenIdle()) return Text(TX_3g_comsetup, fromScript), true;
    const uint8_t packet[4] = {TypeByte(PacketType::kRaceSetupChange), 2, 0, 0};
    QueueGamePacket(packet, 4);
    return true;
  }
  return false;
}

// The car, setup, colour and player selections.
bool SelectionCommand(const std::string& word, const char* p, int fromScript) {
  const char* w = word.c_str();
  ConfigBlock& c = gConfig;
  if (strcasecmp(w, "car") == 0) {
    if (!RequireParameter(p, fromScript)) return true;
    // Car, setup and colours are fixed once the local driver has a slot in the race.
    if (LocalDriverInRace()) return Text(TX_3g_drv_alrd, fromScript), true;
    // The player gives the car's code, while the settings store its full name from gCarNames.
    const int car = CarIndexByCode(p);
    if (car < 0) return Reason(41, fromScript), true;
    // Bit n of the mask belongs to car n: car 3 is allowed when the mask shifted right by 3 is
    // odd.
    if (!((gAllowedCarMask >> car) & 1)) {
      char text[128];
      if (fromScript) {
        FormatTranslated(text, sizeof text, Tx(TX_3g_notallow), {gCarNames[car]});
        CommandOutput(text, 1);
      } else {
        std::snprintf(text, sizeof text, "This host does not allow you to drive the %s", gCarNames[car]);
        ShowMessage(text, Failure());
      }
      return true;
    }
    // Choosing the car already selected ends here, so its setup and colours are not cleared below.
    if (strcasecmp(c.selectedCar, gCarNames[car]) == 0) return true;
    CopyToField(c.selectedCar, gCarNames[car], sizeof c.selectedCar);
    // Setup and colour files carry the car's code in their names, so the old car's choices do not
    // fit the new one.
    std::memset(c.setupName, 0, sizeof c.setupName);
    std::memset(c.coloursName, 0, sizeof c.coloursName);
    c.setupIndex = 0;
    c.coloursIndex = 0;
    Screens().SetupScreenMarkCarChanged();
    return true;
  }
  if (strcasecmp(w, "setup") == 0 || strcasecmp(w, "colour") == 0) {
    const bool setup = strcasecmp(w, "setup") == 0;
    if (!RequireParameter(p, fromScript)) return true;
    if (LocalDriverInRace()) return Text(TX_3g_drv_alrd, fromScript), true;
    if (std::strlen(p) > 15) return Text(TX_3a_namelong, fromScript), true;
    const char* code = CarCodeByName(c.selectedCar);
    if (!code) return Reason(41, fromScript), true;
    if (!IsPlainFileName(p, 15)) return Reason(45, fromScript), true;
    char path[64];
    // The file name joins car code and parameter, so the same setup name refers to a different
    // file for each car.
    std::snprintf(path, sizeof path, setup ? "data\\setups\\%s_%s.set" : "data\\colours\\%s_%s.col", code, p);
    if (!plat::FileExists(path)) return Text(setup ? TX_3g_setup_nf : TX_3g_colournf, fromScript), true;
    // A setup is only noted in the settings. Colours are offered to the garage first; only if it
    // does not take them are they written to the settings and to the stored choice for this car.
    if (setup) {
      CopyToField(c.setupName, p, sizeof c.setupName);
    } else if (!Screens().GarageSelectColours(p)) {
      CopyToField(c.coloursName, p, sizeof c.coloursName);
      if (CarChoice* choice = FindSelectedCarChoice()) CopyToField(choice->coloursName, p, sizeof choice->coloursName);
    }
    return true;
  }
  if (strcasecmp(w, "player") == 0) {
    if (!RequireParameter(p, fromScript)) return true;
    if (gGuestConnecting) return Text(TX_3g_waitplyc, fromScript), true;
    char path[64];
    if (std::strlen(p) >= sizeof gDriverName || !IsPlainFileName(p, sizeof gDriverName - 1))
      return Text(TX_3a_plynotfd, fromScript), true;
    std::snprintf(path, sizeof path, "data\\misc\\%s.ply", p);
    if (!plat::FileExists(path)) return Text(TX_3a_plynotfd, fromScript), true;
    // The current profile is saved while gDriverName still holds its name; after the change below
    // a save would no longer refer to the same player.
    PlayerProfile::Save();
    // Kept so that a failed load can put the old name back.
    char previous[sizeof gDriverName];
    std::memcpy(previous, gDriverName, sizeof previous);
    CopyToField(gDriverName, p, sizeof gDriverName);
    // Load takes no name, so gDriverName has to be set before the call. Others are told of the
    // change only after the load has worked.
    if (PlayerProfile::Load(0)) {
      Network().SendPlayerUpdate();
      return true;
    }
    std::memcpy(gDriverName, previous, sizeof previous);
    CannotOpen(path, fromScript);
    return true;
  }
  return false;
}

// The controls: axes, buttons, keys and the driving options.
bool ControlsCommand(const std::string& word, const char* p, int fromScript) {
  const char* w = word.c_str();
  ConfigBlock& c = gConfig;
  if (strcasecmp(w, "axis") == 0 || strcasecmp(w, "invert") == 0) {
    // Both commands take the number first and the function name after it. An unknown function name
    // is refused before anything is changed.
    int32_t number = 0;
    char name[16];
    if (!ParseNumberAndName(p, &number, name, sizeof name, fromScript)) return true;
    const int f = FindKeywordIndex(name, kAxisFunctionNames, kAxisFunctionCount);
    if (f < 0) return Text(TX_3g_un_axs_f, fromScript), true;
    if (strcasecmp(w, "axis") == 0)
      AssignAxis(f, ClampInt(number, -1, kAxisCodeMax));
    else
      gAxisAssignments[f].invert = static_cast<uint16_t>(ClampInt(number, 0, 1));
    // For "invert" any number of 1 or more means 1, and zero or less means 0.
    return true;
  }
  if (strcasecmp(w, "button") == 0) {
    int32_t number = 0;
    char name[16];
    if (!ParseNumberAndName(p, &number, name, sizeof name, fromScript)) return true;
    const int a = FindKeywordIndex(name, kActionNames, kActionCount);
    if (a < 0) return Text(TX_3g_un_btn_f, fromScript), true;
    AssignButton(a, ClampInt(number, -1, kButtonCodeMax));
    return true;
  }
  if (strcasecmp(w, "key") == 0) {
    int32_t code = 0;
    char name[16];
    if (!ParseCharAndName(p, &code, name, fromScript)) return true;
    // The search stops before ACT_CTRL_F1, so the actions from there on can be given to a button
    // but not to a key.
    const int a = FindKeywordIndex(name, kActionNames, ACT_CTRL_F1);
    if (a < 0) return Text(TX_3g_un_key_f, fromScript), true;
    bool reserved = false;
    const TextId text = ReservedKeyText(code, &reserved);
    // A reserved key is answered with its own text and the assignment is left as it was.
    if (reserved) return Text(text, fromScript), true;
    AssignKey(a, ClampInt(code, -1, kButtonCodeMax));
    return true;
  }
  if (strcasecmp(w, "shifter") == 0) {
    if (!RequireParameter(p, fromScript)) return true;
    static const char* const kModes[] = {"auto", "sequential", "shifter"};
    // The index is used as the shift mode itself, so the order of the keywords must follow
    // GearShiftMode.
    const int mode = FindKeywordIndex(p, kModes, 3);
    if (mode < 0) return Reason(45, fromScript), true;
    // Only control type 1 keeps all three modes. The other types know just automatic on or off, so
    // "sequential" and "shifter" both store 0 there.
    if (c.controlType == 1)
      gPlayerProfile.gearShiftMode = static_cast<GearShiftMode>(mode);  // the keywords in enum order
    else
      gPlayerProfile.autoGearShift = mode == 0 ? 1 : 0;
    // The flags are sent only when the local driver has a slot; otherwise the choice just stays in
    // the profile.
    if (RaceSlot* slot = gRaceState.FindLocalDriverSlot()) Network().SendPlayerFlags(slot);
    return true;
  }
  if (strcasecmp(w, "autoclutch") == 0) {
    if (!RequireParameter(p, fromScript)) return true;
    RaceSlot* slot = nullptr;
    // The call gives the option to change, or null when there is none, and can fill in the slot
    // whose flags must then be sent. Any number other than zero switches the option on.
    if (uint8_t* option = Screens().AutoClutchOptionFor(&slot)) *option = ParseInt(p) != 0 ? 1 : 0;
    if (slot) Network().SendPlayerFlags(slot);
    return true;
  }
  if (strcasecmp(w, "speedreduce") == 0 || strcasecmp(w, "reducehalf") == 0) {
    const bool reduce = strcasecmp(w, "speedreduce") == 0;
    // Control type 0 counts as a wheel too when steerKb is 0. This picks which of the two stored
    // values is read and changed.
    const bool wheel = c.controlType == 1 || (c.controlType == 0 && c.steerKb == 0);
    float* value = reduce ? (wheel ? &c.speedSteerReductionWm : &c.speedSteerReductionKb)
                          : (wheel ? &c.halfReduceSpeedWm : &c.halfReduceSpeedKb);
    // Without a parameter the value stays and is only shown. "/speedreduce=1.5" stores and shows
    // 1.00, and "/reducehalf=5" gives 10.00.
    if (p[0]) *value = reduce ? Clamp(ParseFloat(p), 0.0f, 1.0f) : Clamp(ParseFloat(p), 10.0f, 200.0f);
    char text[48];
    std::snprintf(text, sizeof text, reduce ? "speedreduce=%.2f" : "reducehalf=%.2f", static_cast<double>(*value));
    ShowMessage(text, kDefaultColour);
    return true;
  }
  if (strcasecmp(w, "loadkb") == 0 || strcasecmp(w, "savekb") == 0) {
    if (!RequireParameter(p, fromScript)) return true;
    if (strcasecmp(w, "loadkb") == 0) {
      if (!ReadKeyboardSettings(p)) Reason(51, fromScript);
    } else if (!WriteKeyboardSettings(p)) {
      Reason(52, fromScript);
    }
    return true;
  }
  return false;
}

// The view, force-feedback and head settings.
bool SettingCommand(const std::string& word, const char* p, int fromScript) {
  const char* w = word.c_str();
  ConfigBlock& c = gConfig;
  struct Ranged {
    const char* word;
    float* value;
    float lo, hi;
  };
  // Each row ties a command word to the live setting it changes and the range allowed. "/ff=250"
  // stores 200 and "/wheel_turn 45" stores 90. A new simple number setting needs only a row here.
  const Ranged ranged[] = {
      {"ff", &c.ffStrength, 0.0f, 200.0f},        {"head_tilt", &c.tiltDpg, 0.0f, 2.0f},
      {"lateral_shift", &c.lspg, 0.0f, 0.1f},     {"forward_shift", &c.fspg, 0.0f, 0.1f},
      {"vertical_shift", &c.vspg, 0.0f, 0.1f},    {"wheel_turn", &gControls.wheelTurn, 90.0f, 900.0f},
  };
  for (const Ranged& r : ranged) {
    if (strcasecmp(w, r.word) != 0) continue;
    if (RequireParameter(p, fromScript)) *r.value = Clamp(ParseFloat(p), r.lo, r.hi);
    // Also reached when the parameter was missing: the word was recognised, so the line must not
    // go on to other handlers.
    return true;
  }
  if (strcasecmp(w, "view") == 0) {
    if (!RequireParameter(p, fromScript)) return true;
    const int mode = FindKeywordIndex(p, kViewNames, 5);
    // An unknown view name changes nothing and gives no message.
    if (mode >= 0) Session().SetCameraView(mode);
    return true;
  }
  if (strcasecmp(w, "fov") == 0) {
    if (!RequireParameter(p, fromScript)) return true;
    const float fov = Clamp(ParseFloat(p), 30.0f, 160.0f);
    // In the custom view of a car that has one, the angle belongs to that car view and is saved at
    // once. Otherwise it goes into the general settings. Triple-screen use has a separate value in
    // both places.
    if (gViewMode == ViewMode::kCustom && HasCustomCarView()) {
      (gTripleScreen ? gCarView.customWideFov : gCarView.customFov) = fov;
      UpdateFieldOfView();
      SaveCarView();
    } else {
      (gTripleScreen ? c.wideFov : c.userFov) = fov;
      UpdateFieldOfView();
    }
    return true;
  }
  if (strcasecmp(w, "hidetext") == 0) {
    if (!RequireParameter(p, fromScript)) return true;
    // The index is the value stored, so "no" must stay first.
    static const char* const kNoYes[] = {"no", "yes"};
    const int yes = FindKeywordIndex(p, kNoYes, 2);
    if (yes < 0) return Reason(45, fromScript), true;
    gHideRaceTexts = yes;
    // Hiding the texts also closes the message history; showing them again does not reopen it.
    if (yes) gShowMessageHistory = 0;
    return true;
  }
  return false;
}

// The entry screen and the remote-control link.
bool FrontCommand(const std::string& word, const char* p, int fromScript) {
  const char* w = word.c_str();
  if (strcasecmp(w, "exolink") == 0) {
    if (p[0]) {
      const int port = ParseInt(p);
      // The link is closed before the port is looked at, so a number outside 1 to 65535, such as
      // 0, serves to switch it off.
      Remote().ExolinkShutdown();
      if (port >= 1 && port <= 65535) {
        gExolinkPortText = std::to_string(port);
        Remote().ExolinkOpen();
      }
      // Giving any parameter also closes the other two links and clears their modes, even when no
      // new port is opened.
      Remote().KinecastClose();
      Remote().DialcastClose();
      gConfig.kinecastMode = 0;
      gConfig.dialcastMode = 0;
    }
    Remote().ExolinkShowStatus();
    return true;
  }
  if (strcasecmp(w, "o") == 0) {
    if (!RequireParameter(p, fromScript)) return true;
    if (!gExolinkActive) return CommandOutput("Exolink is not open", fromScript), true;
    Remote().ExolinkSendMessageOut(0, 0, 3, 0, p);
    return true;
  }
  if (strcasecmp(w, "sp") == 0) {
    if (!Screens().IsEntryScreenIdle()) return Text(TX_3g_comentry, fromScript), true;
    Screens().OpenSetupFromEntry();
    return true;
  }
  if (strcasecmp(w, "mp") == 0) {
    if (!RequireParameter(p, fromScript)) return true;
    if (!Screens().IsEntryScreenIdle()) return Text(TX_3g_comentry, fromScript), true;
    std::string address;
    const char* rest = nullptr;
    // The parameter must be exactly an address and a port: a missing port gives reason 39, and a
    // third word ends up in the tail and gives reason 45.
    SplitWord(p, &address, &rest);
    if (!rest[0]) return Reason(39, fromScript), true;
    std::string port;
    const char* tail = nullptr;
    SplitWord(rest, &port, &tail);
    // The port is checked as text, one to five digits, so signs and letters are refused before it
    // is stored.
    bool digits = !port.empty() && port.size() <= 5;
    for (char ch : port) digits = digits && ch >= '0' && ch <= '9';
    if (address.size() < 7 || address.size() > 15 || !IsLanAddress(address.c_str()) || !digits || tail[0])
      return Reason(45, fromScript), true;
    // Nothing is connected here; the address, the port and the start mode are stored only after
    // every check has passed.
    CopyToField(gDirectJoinAddress, address.c_str(), sizeof gDirectJoinAddress);
    CopyToField(gDirectJoinPort, port.c_str(), sizeof gDirectJoinPort);
    gConfig.addressName = 0;
    gConfig.windowedLink = 0;
    gStartModeWord = StartModeWord::kDirectJoin;
    return true;
  }
  if (strcasecmp(w, "spr") == 0 || strcasecmp(w, "mpr") == 0) {
    if (!RequireParameter(p, fromScript)) return true;
    if (!Screens().IsEntryScreenIdle()) return Text(TX_3g_comentry, fromScript), true;
    if (!IsPlainFileName(p, kHandOffNameSize - 1)) return Reason(45, fromScript), true;
    Screens().RequestMenuReplay(p, strcasecmp(w, "mpr") == 0 ? 1 : 0);
    return true;
  }
  return false;
}

// The program commands: scripts, log, programs, key presses, messages.
bool ProgramCommand(const std::string& word, const char* p, int fromScript, bool outside) {
  const char* w = word.c_str();
  if (strcasecmp(w, "run") == 0) {
    // The origin is passed down, so the lines of a script started from outside are held to the
    // same limits.
    RunScriptCommand(p, fromScript, outside ? LineOrigin::kOutside : LineOrigin::kOwn);
    return true;
  }
  if (strcasecmp(w, "log") == 0) {
    // Answers true without acting, because false would send the line on to the host commands and
    // perhaps out as chat.
    if (outside) return true;
    if (!p[0]) {
      // An empty name is stored when no file is given.
      gLogFileName[0] = 0;
      return true;
    }
    if (std::strlen(p) > 31) return Reason(46, fromScript), true;
    if (!IsPlainFileName(p, 31) || IsProgramFile(p)) return Reason(45, fromScript), true;
    // Checked before the name is stored, so a file that cannot be written leaves the present log
    // name in place.
    if (!CanAppendToFile(p)) return Reason(13, fromScript), true;
    CopyToField(gLogFileName, p, sizeof gLogFileName);
    // An earlier file of that name is removed so the log starts afresh with the version banner.
    plat::RemoveFile(gLogFileName);
    LogVersionBanner();
    return true;
  }
  if (strcasecmp(w, "exec") == 0 || strcasecmp(w, "wait") == 0) {
    if (outside) return true;
    if (!RequireParameter(p, fromScript)) return true;
    if (std::strlen(p) > 79) return Reason(46, fromScript), true;
    std::string program;
    const char* argument = nullptr;
    // The first word is the program; all the rest, blanks included, is passed as one single
    // argument.
    SplitWord(p, &program, &argument);
    const StartedProgram started = StartProgram(program, argument, strcasecmp(w, "wait") == 0);
    if (started.result == ProgramStart::kNotStarted) return Reason(45, fromScript), true;
    // The program was started, so this is a notice rather than a failure, and it is left running.
    if (started.result == ProgramStart::kStillRunning)
      CommandOutput(("Not waiting any longer, still running : " + program).c_str(), fromScript);
    return true;
  }
  if (strcasecmp(w, "say") == 0) {
    // Runs the parameter as a line of its own: "/say hello" sends "hello" as chat. The 1 keeps it
    // from being echoed and directs replies to gCommandOutput.
    if (RequireParameter(p, fromScript)) RunTextCommand(p, 1, outside ? LineOrigin::kOutside : LineOrigin::kOwn);
    return true;
  }
  if (strcasecmp(w, "echo") == 0) {
    // Shown locally only; nothing is sent to others.
    if (RequireParameter(p, fromScript)) ShowMessage(p, kDefaultColour);
    return true;
  }
  if (strcasecmp(w, "exit") == 0 || strcasecmp(w, "entry") == 0) {
    RequestExit(strcasecmp(w, "exit") == 0 ? ExitTarget::kLeaveProgram : ExitTarget::kEntryScreen);
    return true;
  }
  if (strcasecmp(w, "press") == 0 || strcasecmp(w, "ctrl") == 0 || strcasecmp(w, "shift") == 0 ||
      strcasecmp(w, "alt") == 0) {
    if (!RequireParameter(p, fromScript)) return true;
    // A single character is its own key code in upper case, so "a" gives 'A'; anything longer is
    // looked up as a key name, where 0 means unknown.
    const int code = p[1] == 0 ? std::toupper(static_cast<unsigned char>(p[0])) : KeyCodeByName(p);
    if (code == 0) return Reason(45, fromScript), true;
    // For "press" all three flags are false.
    SimulateKeyPress(strcasecmp(w, "ctrl") == 0, strcasecmp(w, "shift") == 0, strcasecmp(w, "alt") == 0, code);
    return true;
  }
  if (strcasecmp(w, "ctrlf") == 0 || strcasecmp(w, "altf") == 0) {
    int32_t number = 0;
    char text[kFunctionKeyMessageSize];
    if (!ParseNumberAndName(p, &number, text, sizeof text, fromScript)) return true;
    if (number < 1 || number > 12) return Reason(45, fromScript), true;
    // A line from outside may not leave a command behind for the player's
    // next key press to run without its mark.
    if (outside && text[0] == '/') return Reason(45, fromScript), true;
    // The Ctrl messages fill places 8 to 19 and the Alt messages 20 to 31: "ctrlf 1" goes to 8 and
    // "altf 12" to 31.
    const int m = (strcasecmp(w, "ctrlf") == 0 ? 8 : 20) + number - 1;
    CopyToField(gFunctionKeyMessages[m], text, kFunctionKeyMessageSize);
    return true;
  }
  // Accepted and ignored, which keeps the line from going on to the host commands or out as chat.
  if (strcasecmp(w, "out") == 0) return true;
  return false;
}

}  // namespace

int TextCommandFromOutside() { return gOutsideDepth > 0 ? 1 : 0; }

StartedProgram StartProgram(const std::string& program, const std::string& argument, bool wait,
                            std::chrono::milliseconds bound) {
  // The argument list needs writable characters, hence the local copies below. They must not
  // change once their pointers are in the list, which ends with a null pointer.
  std::vector<char*> argv;
  std::string prog = program, arg = argument;
  argv.push_back(prog.data());
  if (!arg.empty()) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Started directly, never through a shell: the texts are the program's
  // name and its argument, nothing else. It keeps the standard input,
  // output and error and none of this program's other files and sockets
  // (the log's folder lock, the instance socket, the network), which would
  // otherwise stay held for as long as it runs.
  posix_spawn_file_actions_t files;
  // An empty result means kNotStarted with pid 0.
  if (posix_spawn_file_actions_init(&files) != 0) return {};
  // Closes descriptors 3 and above in the new process. If that action cannot be added, the program
  // is not started at all.
  const bool started = posix_spawn_file_actions_addclosefrom_np(&files, 3) == 0 &&
                       posix_spawnp(&pid, prog.c_str(), &files, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&files);
  if (!started) return {};
  // A thread of its own collects the program's end, so that a program still
  // running holds up neither the loop nor the shut-down.
  auto ended = std::make_shared<std::promise<void>>();
  // Taken before the thread starts. A future from a promise does not block when destroyed, so
  // returning before the program ends is possible.
  std::future<void> done = ended->get_future();
  // The thread holds its own share of the promise, which therefore outlives this function when the
  // wait runs out first.
  std::thread([pid, ended] {
    int status = 0;
    // A signal can interrupt the wait, which is then repeated; any other error ends the loop so
    // that the promise is still kept.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ended->set_value();
  }).detach();
  if (!wait) return {ProgramStart::kStarted, pid};
  // The caller is held up for at most the bound; after that the thread goes on waiting alone.
  if (done.wait_for(bound) == std::future_status::ready) return {ProgramStart::kEnded, pid};
  return {ProgramStart::kStillRunning, pid};
}

void CommandOutput(const char* text, int fromScript) {
  // Null is treated as empty. For a script line that clears the buffer and so reports nothing.
  if (!text) text = "";
  if (fromScript) {
    CopyToField(gCommandOutput, text, sizeof gCommandOutput);
  } else {
    ShowMessage(text, Failure());
  }
}

int RequireParameter(const char* parameter, int fromScript) {
  if (parameter && parameter[0]) return 1;
  Reason(37, fromScript);
  return 0;
}

int ParseNumberAndName(const char* parameter, int32_t* number, char* name, int nameSize, int fromScript) {
  std::string word;
  const char* rest = nullptr;
  SplitWord(SkipBlanks(parameter ? parameter : ""), &word, &rest);
  // A longer first word is cut, not refused.
  if (word.size() > 15) word.resize(15);
  // The outputs are written only on success, so callers must not use them after a 0. The rest may
  // hold blanks: "3 good race" gives 3 and "good race".
  if (!rest[0]) {
    Reason(38, fromScript);
    return 0;
  }
  *number = ParseInt(word.c_str());
  CopyToField(name, rest, nameSize);
  return 1;
}

int ParseCharAndName(const char* parameter, int32_t* code, char* name, int fromScript) {
  std::string word;
  const char* rest = nullptr;
  SplitWord(SkipBlanks(parameter ? parameter : ""), &word, &rest);
  // An empty parameter also ends here, with reason 45 rather than 38.
  if (word.size() != 1) {
    Reason(45, fromScript);
    return 0;
  }
  if (!rest[0]) {
    Reason(38, fromScript);
    return 0;
  }
  *code = std::toupper(static_cast<unsigned char>(word[0]));
  CopyToField(name, rest, 16);
  return 1;
}

void RunTextCommand(const char* line, int fromScript, LineOrigin origin) {
  // A lone slash is dropped, like an empty line.
  if (!line || !line[0] || (line[0] == '/' && line[1] == 0)) return;
  // Once any line being run came from outside, the lines it sets off count as outside too,
  // whatever origin they are given.
  const bool outside = origin == LineOrigin::kOutside || gOutsideDepth > 0;
  OutsideMark mark(outside);

  if (line[0] != '/') {
    if (!GuestLineFloodCheck()) return;
    // Lines meant for a program leave the message block as it is.
    if (!Remote().IsExolinkId(static_cast<unsigned char>(line[0]))) gMessageBlock = MessageBlock::kNone;
    SendChatLine(line);
    return;
  }
  // "//name" is a short form of "/run name". Inside a script file such a line never gets here,
  // because RunScriptFile skips it as a comment.
  if (line[1] == '/') {
    RunScriptCommand(SkipBlanks(line + 2), fromScript, outside ? LineOrigin::kOutside : LineOrigin::kOwn);
    return;
  }

  // The command word and its parameter.
  const char* s = line + 1;
  const char* e = s;
  while (*e && *e != '=' && *e != ' ') ++e;
  // The word ends at the first '=' or blank, so "/ff=100" and "/ff 100" mean the same.
  const std::string word(s, static_cast<size_t>(e - s));
  // A copy of its own without trailing blanks, so the parameter stays valid if the caller's buffer
  // is overwritten while the command runs.
  std::string param = *e ? SkipBlanks(e + 1) : "";
  while (!param.empty() && param.back() == ' ') param.pop_back();
  const char* p = param.c_str();

  // No group knows "me"; it is tested here because it counts as talk: it passes the flood check
  // and is not echoed.
  if (strcasecmp(word.c_str(), "me") == 0) {
    if (!GuestLineFloodCheck()) return;
    gMessageBlock = MessageBlock::kNone;
  } else if (!fromScript) {
    ShowMessageEcho(line, kEchoColour);
  }

  // The groups are asked from left to right and the first to answer true ends the line. A word of
  // more than 15 characters skips them all.
  if (word.size() <= 15 &&
      (ProgramCommand(word, p, fromScript, outside) || SettingCommand(word, p, fromScript) ||
       ControlsCommand(word, p, fromScript) || SelectionCommand(word, p, fromScript) ||
       RaceCommand(word, p, fromScript) || FrontCommand(word, p, fromScript)))
    return;

  // Not one of ours: the host commands, then a chat line.
  if (!gMultiplayerOn || gMprPlaying || gIsHost) {
    // The handler gets the whole line, slash included. An answer of 0 lets it go on as chat, 2
    // means there is a reply to show, and any other value ends it silently.
    const int32_t r = Network().ExecuteHostCommand(line, 0, outside ? LineOrigin::kOutside : LineOrigin::kOwn);
    if (r == 2) {
      CommandOutput(Network().HostCommandReplyText(), fromScript);
      return;
    }
    if (r != 0) return;
  }
  // Reached directly by a guest in a live session, who does not try the host commands first.
  SendChatLine(line);
}

void RunScriptFile(const char* name, LineOrigin origin) {
  // A script can run itself through "run", so the depth limit is what ends such a loop.
  if (gScriptDepth >= kMaxScriptDepth) {
    ShowMessage(Tx(TX_3g_scrtooma), Failure());
    return;
  }
  // The name goes into a path, and not every caller has to come through RunScriptCommand, so it is
  // checked again.
  if (!IsPlainFileName(name, 31)) return;
  char path[64];
  std::snprintf(path, sizeof path, "data\\script\\%s.vtl", name);
  const int64_t size = plat::FileSize(path);
  if (size < 0) return;
  if (size > kMaxScriptBytes) {
    ShowMessage(Tx(TX_3g_scrtoolo), Failure());
    return;
  }
  if (size == 0) {
    ShowMessage(Tx(TX_3g_scrempty), Failure());
    return;
  }
  std::vector<uint8_t> data;
  if (!plat::ReadWholeFile(path, data)) return;
  // The file may have grown between the size check and the read.
  if (data.size() > static_cast<size_t>(kMaxScriptBytes)) data.resize(kMaxScriptBytes);
  // Raised after the last early return and lowered at the end. A return added in between would
  // leave the depth too high and use up the limit.
  ++gScriptDepth;
  const std::string scriptName = name;  // the caller's text may be the output buffer
  int lineNumber = 1;
  size_t i = 0;
  const size_t n = data.size();
  while (i < n) {
    size_t start = i;
    while (i < n && data[i] != '\r' && data[i] != '\n') ++i;
    const size_t end = i;
    // Taken before the line end is passed, so messages name the line itself and not the next one.
    const int number = lineNumber;
    if (i < n) {
      // Only '\n' counts. In a file with "\r\n" ends the '\r' closes the line and the '\n' then
      // closes an empty piece, so each line is counted once.
      if (data[i] == '\n') ++lineNumber;
      ++i;
    }
    while (start < end && (data[start] == ' ' || data[start] == '\t')) ++start;
    if (start == end) continue;
    std::string text;
    // The slash is optional in scripts: "ff 100" runs as "/ff 100". Plain chat therefore needs
    // "say".
    if (data[start] != '/') text += '/';
    text.append(reinterpret_cast<const char*>(data.data() + start), end - start);
    // The limit includes the slash, and a line of 96 characters or more stops the whole script,
    // not just that line. The test comes before the comment test, so a long comment stops it too.
    if (text.size() >= static_cast<size_t>(kCommandOutputSize)) {
      char message[128];
      const std::string num = std::to_string(number);
      FormatTranslated(message, sizeof message, Tx(TX_3g_xlnxtool), {scriptName.c_str(), num.c_str()});
      ShowMessage(message, Failure());
      break;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.size() <= 1) continue;
    if (text[1] == '/') continue;  // a comment
    // Cleared so that an earlier line's error is not reported again for this one.
    gCommandOutput[0] = 0;
    RunTextCommand(text.c_str(), 1, origin);
    if (gCommandOutput[0]) {
      char message[128];
      const std::string num = std::to_string(number);
      const std::string output = gCommandOutput;
      FormatTranslated(message, sizeof message, Tx(TX_3g_x_ln_x_x), {scriptName.c_str(), num.c_str(), output.c_str()});
      ShowMessage(message, Failure());
    }
  }
  // Leaves the buffer empty for a script that ran this one, so its "run" line does not report an
  // inner error a second time.
  gCommandOutput[0] = 0;  // every line's error was shown here
  --gScriptDepth;
}
