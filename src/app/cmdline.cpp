/*
 * Turns an option list into settings, a start action and, on refusal, an error text.
 * ParseCommandLine walks the text from left to right: it cuts out a name and a value, looks the
 * name up with FindKeywordIndex, enforces the order of start and info options, and lets
 * ApplyOption check the value and store it in gConfig, gHostRace and other globals. The first
 * error ends the walk, and settings stored before it stay. IsOptionList looks at names only, so
 * that a caller can tell options from a file path beforehand. Smaller helpers test replay folders,
 * car lists and the program's own file names.
 */
#include "app/cmdline.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "base/config.h"
#include "base/containers.h"
#include "base/debuglog.h"
#include "base/keyedtext.h"
#include "base/textsafe.h"
#include "base/textutil.h"
#include "gfx/colour.h"
#include "gfx/frame.h"
#include "platform/files.h"
#include "race/racestate.h"
#include "mp/admission.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/remote.h"
#include "services/session.h"
#include "ui/msglines.h"
#include "vehicle/cargroups.h"
#include "vehicle/catalogue.h"
#include "world/sites.h"

StartAction gStartAction = StartAction::kNormal;
std::string gCommandLineError;
HandOffKind gHandOffKind = HandOffKind::kNone;
char gHandOffName[kHandOffNameSize] = "";
std::string gHostConfigText;
char gTracksFileName[32] = "";
std::string gExolinkPortText;
// Both patterns name the same folder, one to build a path and one to search, so "mprdir" replaces
// them together.
char gMprPattern[32] = "data\\mpr\\%s.mpr";
char gMprSearch[32] = "data\\mpr\\*.mpr";

const char* const kCommandLineOptions[kCommandLineOptionCount] = {
    "cfg",      "host",    "join",    "kill",      "usemaster", "pass",     "admin",    "ip",
    "port",     "track",   "weather", "cars",      "maxguests", "adminslots", "carsmax", "carshost",
    "carsguest", "pps",    "qual",    "laps",      "hours",     "wind",     "dedicated", "vote",
    "select",   "midrace", "mustpit", "canreset",  "fcv",       "cruise",   "rstmin",   "rstend",
    "autokick", "start",   "exolink", "player",    "windowed",  "welcome",  "tracks",   "log",
    "autosave", "mprdir",
};

namespace {

// The values are indexes into kCommandLineOptions, so both lists must keep the same order.
// OPT_VOTE to OPT_CRUISE must also stay consecutive, because their distance from OPT_VOTE selects
// the entry of kFlagBits.
enum Option {
  OPT_CFG, OPT_HOST, OPT_JOIN, OPT_KILL, OPT_USEMASTER, OPT_PASS, OPT_ADMIN, OPT_IP, OPT_PORT, OPT_TRACK,
  OPT_WEATHER, OPT_CARS, OPT_MAXGUESTS, OPT_ADMINSLOTS, OPT_CARSMAX, OPT_CARSHOST, OPT_CARSGUEST, OPT_PPS,
  OPT_QUAL, OPT_LAPS, OPT_HOURS, OPT_WIND, OPT_DEDICATED, OPT_VOTE, OPT_SELECT, OPT_MIDRACE, OPT_MUSTPIT,
  OPT_CANRESET, OPT_FCV, OPT_CRUISE, OPT_RSTMIN, OPT_RSTEND, OPT_AUTOKICK, OPT_START, OPT_EXOLINK, OPT_PLAYER,
  OPT_WINDOWED, OPT_WELCOME, OPT_TRACKS, OPT_LOG, OPT_AUTOSAVE, OPT_MPRDIR,
};

// In these keyword tables the position of a word is the value stored: "hidden" gives 2, "spec"
// gives 3. Reordering a table changes the meaning of the settings.
const char* const kNoYes[] = {"no", "yes"};
const char* const kRunModes[] = {"no", "yes", "nogfx", "invisible"};
const char* const kMasterModes[] = {"no", "yes", "hidden"};
const char* const kAutoKickModes[] = {"no", "kick", "ban", "spec"};
const char* const kRaceStartModes[] = {"fixed", "finish", "reverse", "random"};

constexpr size_t kMaxField = 95;  // names and values: at most 95 characters
// In bytes: a file of exactly 4096 is still taken, one of 4097 is refused.
constexpr int64_t kMaxConfigFile = 4096;

// The bits of "MP Flags " set by the options "vote" .. "cruise".
constexpr int32_t kFlagBits[] = {1, 2, 32, 64, 128, 256, 512};

// The state of one ParseCommandLine call. pos is the next unread character of text. param numbers
// the options for messages and runs on when a configuration file takes over: after "/cfg=name" as
// parameter 1, the file's first option is parameter 2.
struct Parser {
  std::string text;  // the line, or the host configuration text in its place
  size_t pos = 0;
  int param = 0;
  bool seenStart = false;
  bool inConfigFile = false;
  int32_t exolinkPort = 0;
  bool exolinkGiven = false;

  // Returns false so that a caller can report and leave in one statement. kRefused replaces a host
  // or join action set by an earlier option.
  bool Fail(const std::string& message) {
    gCommandLineError = message;
    gStartAction = StartAction::kRefused;
    gHostConfigText.clear();
    gHostConfigText.shrink_to_fit();
    return false;
  }
  bool FailParam(const char* format) {
    char buf[96];
    std::snprintf(buf, sizeof buf, format, param);
    return Fail(buf);
  }
  bool FailOption(const char* format, const char* option) {
    char buf[96];
    std::snprintf(buf, sizeof buf, format, option);
    return Fail(buf);
  }
};

// A whole decimal integer (blanks in front allowed); false for anything else.
bool ParseWholeNumber(const std::string& value, long* out) {
  const char* s = value.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would refuse
  // a good number.
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  // "12" ends at the terminator and passes; "12x" stops at the 'x', and an empty text moves
  // nothing, so both fail.
  if (end == s || *end != 0 || errno == ERANGE) return false;
  *out = v;
  return true;
}

// The options that may open a list. The last two, "exolink" and "player", may also follow another
// start option.
bool IsStartParameter(int option) {
  return option == OPT_CFG || option == OPT_HOST || option == OPT_JOIN || option == OPT_KILL ||
         option == OPT_EXOLINK || option == OPT_PLAYER;
}

void CopyValue(char* field, size_t size, const std::string& value) {
  CopyToField(field, value.c_str(), static_cast<int>(size));
}

// Takes two letters of a site, a configuration digit and an optional R: "AB2R" looks for the site
// "AB", configuration 2, reversed. gConfig is written only after all the checks, so a refused
// track leaves the old one in place.
bool ApplyTrack(Parser& p, const std::string& v) {
  if (v.size() != 3 && v.size() != 4) return p.Fail("Unknown track");
  const TrackSite* site = nullptr;
  for (int i = 0; i < kTrackSiteCount; ++i) {
    if (strncasecmp(gTrackSites[i].shortCode, v.c_str(), 2) == 0 && std::strlen(gTrackSites[i].shortCode) == 2) {
      site = &gTrackSites[i];
      break;
    }
  }
  if (!site) return p.Fail("Unknown track");
  const int config = v[2] - '0';
  if (config < 1 || config > site->configCount) return p.Fail("Unknown track config");
  bool reversed = false;
  if (v.size() == 4) {
    if (v[3] != 'R' && v[3] != 'r') return p.Fail("Unknown track");
    reversed = true;
  }
  CopyToField(gConfig.mapName, site->name, sizeof gConfig.mapName);
  gConfig.config = config;
  // A reversed request for a configuration without a map outline is accepted, but runs in the
  // normal direction.
  gConfig.flip = (reversed && site->mapOutline[config - 1]) ? 1 : 0;
  return true;
}

// The files of the program's folder that the command line had read.
std::vector<std::string>& ReadFiles() {
  // Emptied by ParseCommandLine, filled through RememberReadFile and searched by IsProgramFile.
  static std::vector<std::string> names;
  return names;
}

void RememberReadFile(const std::string& name) {
  for (const std::string& known : ReadFiles())
    if (strcasecmp(known.c_str(), name.c_str()) == 0) return;
  ReadFiles().push_back(name);
}

// A file name option: at most 31 characters, and a plain name of the
// program's folder.
bool FileNameValue(Parser& p, const std::string& v, const char* tooLong) {
  // 31 characters and the terminator fill the 32-byte name fields. The callers test for a plain
  // name themselves, each with its own message.
  if (v.size() > 31) return p.Fail(tooLong);
  return true;
}

// Applies one option with its value; false after an error.
bool ApplyOption(Parser& p, int option, const std::string& v) {
  const char* name = kCommandLineOptions[option];
  long n = 0;
  // Leaves the parsed number in n, which the cases below read after a true result. Both limits are
  // allowed values.
  const auto number = [&](long lo, long hi, const char* message = "Out of bounds : %s") {
    if (!ParseWholeNumber(v, &n) || n < lo || n > hi) return p.FailOption(message, name);
    return true;
  };
  // Stores the index of the matching word in the target, cast to the target's own type; an unknown
  // word leaves the target unchanged.
  const auto keyword = [&](const char* const* table, int count, auto* target) {
    const int k = FindKeywordIndex(v.c_str(), table, count);
    if (k < 0) return p.FailOption("Unknown %s option", name);
    *target = static_cast<std::remove_pointer_t<decltype(target)>>(k);
    return true;
  };
  ConfigBlock& c = gConfig;
  switch (option) {
    case OPT_CFG: {
      if (v.size() > 31) return p.Fail("Config name is too long");
      // A host configuration file does not name another one (it would run
      // for ever when it named itself).
      if (p.inConfigFile) return p.Fail("Config file is not valid");
      std::vector<uint8_t> data;
      if (!IsPlainFileName(v.c_str(), 31) || !plat::ReadWholeFile(v, data))
        return p.FailOption("Config file not found : %s", v.c_str());
      if (static_cast<int64_t>(data.size()) > kMaxConfigFile) return p.Fail("Config file is too long");
      if (data.empty()) return p.Fail("Config file is empty");
      if (data[0] != '/') return p.Fail("Config file is not valid");
      RememberReadFile(v);
      gHostConfigText.assign(data.begin(), data.end());
      // The file's options take the place of the rest of the line.
      p.text = gHostConfigText;
      // Position 1 is just past the leading slash checked above. With seenStart cleared, the file
      // must open with a start option of its own.
      p.pos = 1;
      p.seenStart = false;
      p.inConfigFile = true;
      return true;
    }
    case OPT_HOST: {
      std::string host = v;
      if (host.size() > 31) {
        host.resize(31);
        ShowMessage("Host name truncated to 31 chars", UiPaletteFailureColour());
      }
      CopyValue(c.gameName, sizeof c.gameName, host);
      // An old password does not carry over to the new host; a "pass" option further on sets one
      // again.
      std::memset(c.gamePass, 0, sizeof c.gamePass);
      // All 20 car bits are set, so every car is allowed unless a later "cars" option narrows the
      // mask.
      c.mpRules = 0xFFFFF;
      gRunMode = RunMode::kInteractive;
      gStartAction = StartAction::kHost;
      return true;
    }
    case OPT_JOIN:
      if (v.size() > 31) return p.Fail("Host name is too long");
      CopyValue(c.serverName, sizeof c.serverName, v);
      std::memset(c.serverPass, 0, sizeof c.serverPass);
      c.addressName = 1;
      gStartAction = StartAction::kJoin;
      return true;
    case OPT_USEMASTER: return keyword(kMasterModes, 3, &c.connToMaster);
    case OPT_PASS:
    case OPT_ADMIN: {
      if (v.size() > 15) return p.Fail(option == OPT_PASS ? "Password is too long" : "Admin password is too long");
      // For a guest, "pass" and "admin" both fill serverPass, so the later one wins. The choice
      // rests on gStartAction, which the start option has set by then.
      char* target = gStartAction == StartAction::kJoin ? c.serverPass : (option == OPT_PASS ? c.gamePass : c.gameAdmin);
      CopyValue(target, 16, v);
      return true;
    }
    case OPT_IP:
      if (v.size() > 15) return p.Fail("IP address is too long");
      CopyValue(c.gameIp, sizeof c.gameIp, v);
      return true;
    case OPT_PORT:
      if (v.size() > 5) return p.Fail("Port is too long");
      CopyValue(c.gamePort, sizeof c.gamePort, v);
      return true;
    case OPT_TRACK: return ApplyTrack(p, v);
    case OPT_WEATHER:
      if (!number(1, 15)) return false;
      // Counted from 1 on the command line and from 0 in the settings: 1 to 15 become 0 to 14.
      c.lighting = static_cast<int32_t>(n - 1);
      return true;
    case OPT_CARS: {
      int32_t mask = 0;
      if (!ParseCarList(v.c_str(), &mask)) return p.Fail("Invalid cars option");
      c.mpRules = mask;
      SetAllowedCars(mask);
      return true;
    }
    case OPT_MAXGUESTS:
      if (!number(1, 47)) return false;
      // maxConns is one more than the guests, and adminSlots stays at least one below the guests:
      // "maxguests=5" gives 6 connections and at most 4 admin slots.
      c.maxConns = static_cast<int32_t>(n + 1);
      if (c.adminSlots > n - 1) c.adminSlots = static_cast<int32_t>(n - 1);
      return true;
    case OPT_ADMINSLOTS:
      if (!number(0, 8)) return false;
      // The cut uses maxConns as it stands now, so a larger "maxguests" given afterwards does not
      // bring lost slots back.
      c.adminSlots = static_cast<int32_t>(n < c.maxConns - 2 ? n : c.maxConns - 2);
      return true;
    case OPT_CARSMAX:
      if (!number(1, 32)) return false;
      c.carsInRace = static_cast<int32_t>(n);
      return true;
    case OPT_CARSHOST:
      if (!number(0, 3)) return false;
      c.carsPerHost = static_cast<int32_t>(n);
      return true;
    case OPT_CARSGUEST:
      if (!number(0, 3)) return false;
      c.carsPerGuest = static_cast<int32_t>(n);
      return true;
    case OPT_PPS:
      if (!number(3, 12)) return false;
      c.packsPerSec = static_cast<int32_t>(n);
      return true;
    case OPT_QUAL:
      if (!number(0, 60)) return false;
      gHostRace.qualMinutes = static_cast<int32_t>(n);
      return true;
    case OPT_LAPS:
      if (!number(0, 1000)) return false;
      // raceLength holds laps and hours in one number. Up to 100 it is the laps; above that, steps
      // of ten laps: 250 becomes 115, 1000 becomes 190, and 255 is rounded down to 115.
      gHostRace.raceLength = static_cast<int32_t>(n <= 100 ? n : 100 + (n - 100) / 10);
      return true;
    case OPT_HOURS:
      if (!number(1, 48)) return false;
      // Hours follow directly after the highest lap value of 190: 1 hour is 191, 48 hours are 238.
      gHostRace.raceLength = static_cast<int32_t>(190 + n);
      return true;
    case OPT_WIND:
      if (!number(0, 2)) return false;
      gHostRace.wind = static_cast<int32_t>(n);
      return true;
    case OPT_DEDICATED: return keyword(kRunModes, 4, &gRunMode);
    case OPT_VOTE:
    case OPT_SELECT:
    case OPT_MIDRACE:
    case OPT_MUSTPIT:
    case OPT_CANRESET:
    case OPT_FCV:
    case OPT_CRUISE: {
      int32_t on = 0;
      if (!keyword(kNoYes, 2, &on)) return false;
      // "vote" takes entry 0 (bit 1), "midrace" entry 2 (bit 32). The other bits of mpFlags are
      // kept.
      const int32_t bit = kFlagBits[option - OPT_VOTE];
      c.mpFlags = on ? (c.mpFlags | bit) : (c.mpFlags & ~bit);
      return true;
    }
    case OPT_RSTMIN:
    case OPT_RSTEND:
      if (!number(0, 300)) return false;
      (option == OPT_RSTMIN ? gRestartMinDelay : gRestartEndDelay) = static_cast<int32_t>(n);
      return true;
    case OPT_AUTOKICK: return keyword(kAutoKickModes, 4, &c.autoKick);
    case OPT_START: return keyword(kRaceStartModes, 4, &c.raceStart);
    case OPT_EXOLINK:
      if (!number(0, 65535, "Exolink port out of bounds")) return false;
      // Only noted here; ParseCommandLine opens the port once the whole list has been accepted.
      p.exolinkPort = static_cast<int32_t>(n);
      p.exolinkGiven = true;
      return true;
    case OPT_PLAYER: {
      std::string player = v;
      if (player.size() > 23) {
        player.resize(23);
        ShowMessage("Player name truncated to 23 chars", UiPaletteFailureColour());
      }
      CopyValue(c.plyName, sizeof c.plyName, player);
      StripFileNameChars(c.plyName);  // the name also names the profile file
      return true;
    }
    case OPT_WINDOWED: return keyword(kNoYes, 2, &c.startWindowed);
    case OPT_WELCOME:
      if (!FileNameValue(p, v, "Welcome filename is too long")) return false;
      if (!IsPlainFileName(v.c_str(), 31) || !plat::FileExists(v)) return p.Fail("Welcome file not found");
      // Remembered so that a "log" option further on cannot name this file and empty it.
      RememberReadFile(v);
      LoadWelcomeFile(v.c_str());
      return true;
    case OPT_TRACKS:
      if (!FileNameValue(p, v, "Tracks filename is too long")) return false;
      if (!IsPlainFileName(v.c_str(), 31) || !plat::FileExists(v)) return p.Fail("Tracks file not found");
      RememberReadFile(v);
      CopyToField(gTracksFileName, v.c_str(), sizeof gTracksFileName);
      return true;
    case OPT_LOG:
      if (!FileNameValue(p, v, "Log filename is too long")) return false;
      // The append test comes before the removal below, so a name that cannot be written is
      // refused while the old file still exists.
      if (!IsPlainFileName(v.c_str(), 31) || IsProgramFile(v.c_str()) || !CanAppendToFile(v))
        return p.Fail("Log file error");
      CopyToField(gLogFileName, v.c_str(), sizeof gLogFileName);
      plat::RemoveFile(gLogFileName);
      LogVersionBanner();
      return true;
    case OPT_AUTOSAVE:
      if (!number(0, 2)) return false;
      c.mprAutoSave = static_cast<int32_t>(n);
      return true;
    case OPT_MPRDIR:
      if (v.size() > 15) return p.Fail("MPR folder name is too long");
      // The folder goes into a pattern whose one "%s" takes a file name: a
      // '%' of its own would be a conversion.
      if (v.find('%') != std::string::npos) return p.Fail("MPR folder name is not valid");
      // This also creates the folder when it is absent, and refuses a name that is not a plain
      // file name.
      if (TestDataFolderWritable(v.c_str()) != 0) return p.Fail("Could not create the MPR folder");
      // At 15 characters the longest folder gives 5 + 15 + 7 = 27 characters, which fits the 32
      // bytes with the terminator.
      CopyToField(gMprPattern, ("data\\" + v + "\\%s.mpr").c_str(), sizeof gMprPattern);
      CopyToField(gMprSearch, ("data\\" + v + "\\*.mpr").c_str(), sizeof gMprSearch);
      return true;
    // OPT_KILL has no case because ParseCommandLine stops before applying it.
    default: return p.FailParam("Parameter %d is invalid");
  }
}

}  // namespace

int FindKeywordIndex(const char* text, const char* const* table, int count) {
  if (!text || !table || count < 1) return -1;
  for (int i = 0; i < count; ++i)
    if (table[i] && strcasecmp(text, table[i]) == 0) return i;
  return -1;
}

std::string MprFilePath(const char* name) {
  // Holds the longest pattern with a name of up to 98 characters in place of the "%s".
  char path[sizeof gMprPattern + 96];
  FormatTranslated(path, sizeof path, gMprPattern, {name ? name : ""}, "s");
  return path;
}

bool IsProgramFile(const char* name) {
  if (!name) return false;
  static const char* const kOwnFiles[] = {
      kConfigFileName, kUpdateConfigFileName, kCardConfigFileName, "interface_cfg.txt", "guest.txt",
      "vantrel-instance.sock",
  };
  for (const char* own : kOwnFiles)
    if (strcasecmp(name, own) == 0) return true;
  // "host<port>.txt", whatever the port
  const size_t n = std::strlen(name);
  // More than 8 characters means at least one between "host" and ".txt": "host.txt" itself does
  // not count, "host1.txt" does.
  if (n > 8 && strncasecmp(name, "host", 4) == 0 && strcasecmp(name + n - 4, ".txt") == 0) {
    bool digits = true;
    for (size_t i = 4; i + 4 < n; ++i) digits = digits && name[i] >= '0' && name[i] <= '9';
    if (digits) return true;
  }
  for (const std::string& read : ReadFiles())
    if (strcasecmp(name, read.c_str()) == 0) return true;
  return false;
}

bool IsOptionList(const std::string& line) {
  if (line.empty() || line[0] != '/') return false;
  size_t i = 1;
  // Values are skipped unchecked, so a list that passes here may still be refused by
  // ParseCommandLine. In "/home/me/race.spr" the first name, "home", is no option and the answer
  // is false.
  while (i < line.size()) {
    // A comment ("//" after an option) ends what is checked.
    if (line[i] == '/') return i > 1;
    size_t end = i;
    while (end < line.size() && line[end] != '=' && line[end] != '/') ++end;
    const std::string name = line.substr(i, end - i);
    if (FindKeywordIndex(name.c_str(), kCommandLineOptions, kCommandLineOptionCount) < 0) return false;
    if (end < line.size() && line[end] == '=') {
      end = line.find('/', end + 1);
      if (end == std::string::npos) return true;
    }
    i = end + 1;
  }
  return true;
}

void ParseCommandLine(const std::string& line) {
  if (line.empty()) return;
  if (line[0] != '/') {
    gCommandLineError = "Invalid command line";
    gStartAction = StartAction::kRefused;
    return;
  }
  ReadFiles().clear();
  Parser p;
  p.text = line;
  p.pos = 1;
  while (p.pos < p.text.size()) {
    ++p.param;
    const std::string& t = p.text;
    // The option name, ended by '=' or '/'.
    std::string name;
    while (p.pos < t.size() && t[p.pos] != '=' && t[p.pos] != '/' && name.size() < kMaxField) name += t[p.pos++];
    // A name must be closed by '=' or '/'. One that reaches the end of the text, or is cut at 95
    // characters, is refused here.
    if (p.pos >= t.size() || (t[p.pos] != '=' && t[p.pos] != '/')) {
      p.FailParam("Parameter %d is invalid");
      return;
    }
    ++p.pos;
    const int option = FindKeywordIndex(name.c_str(), kCommandLineOptions, kCommandLineOptionCount);
    if (option < 0) {
      p.FailParam("Parameter %d is invalid");
      return;
    }
    // The start rule.
    if (IsStartParameter(option)) {
      // "/host=A/player=B" passes, but "/player=B/host=A" is refused: "cfg", "host", "join" and
      // "kill" must come before any other option.
      if (option != OPT_EXOLINK && option != OPT_PLAYER && p.seenStart) {
        p.Fail("Too many start parameters");
        return;
      }
      p.seenStart = true;
    } else if (!p.seenStart) {
      p.Fail("Info parameter before start parameter");
      return;
    }
    if (option == OPT_KILL) {
      gStartAction = StartAction::kKill;
      break;
    }
    // The value, up to the next '/', line ends dropped.
    std::string value;
    while (p.pos < t.size() && t[p.pos] != '/') {
      const char ch = t[p.pos++];
      // Dropping line ends lets a configuration file put each option on a line of its own.
      if (ch == '\r' || ch == '\n') continue;
      if (value.size() >= kMaxField) {
        p.FailParam("Parameter %d is too long");
        return;
      }
      value += ch;
    }
    while (!value.empty() && value.back() == ' ') value.pop_back();
    // An empty password is meaningful, as it clears the stored one; other options need a value.
    if (value.empty() && option != OPT_PASS && option != OPT_ADMIN) {
      p.FailParam("Parameter %d contains no info");
      return;
    }
    const bool switchesText = option == OPT_CFG;
    if (!ApplyOption(p, option, value)) return;
    if (switchesText) continue;  // parsing goes on in the file's text
    // The slash that ends the value; a slash right after it starts a comment
    // that runs to the end of its line and on to the next slash.
    const std::string& u = p.text;
    // In "/laps=5 // short", a line end and "/wind=1", the value stops at the first slash, the
    // second opens the comment, and reading resumes at "wind". Without a line end the comment
    // swallows the rest of the text.
    if (p.pos < u.size()) ++p.pos;
    while (p.pos < u.size() && u[p.pos] == '/') {
      while (p.pos < u.size() && u[p.pos] != '\r' && u[p.pos] != '\n') ++p.pos;
      while (p.pos < u.size() && u[p.pos] != '/') ++p.pos;
      if (p.pos < u.size()) ++p.pos;
    }
  }
  // Done after the loop because "pps" and "usemaster" may come in either order. With a master
  // connection, "hidden" included, "pps=12" ends as 6.
  gConfig.packsPerSec = gConfig.connToMaster != 0 ? (gConfig.packsPerSec > 6 ? 6 : gConfig.packsPerSec)
                                                  : (gConfig.packsPerSec > 12 ? 12 : gConfig.packsPerSec);
  gHostConfigText.clear();
  gHostConfigText.shrink_to_fit();
  // Port 0 is accepted as a value but opens nothing.
  if (p.exolinkGiven && p.exolinkPort != 0) {
    gExolinkPortText = std::to_string(p.exolinkPort);
    Remote().ExolinkOpen();
  }
}

int TestDataFolderWritable(const char* folder) {
  if (!IsPlainFileName(folder, 63)) return 1;
  char path[96];
  std::snprintf(path, sizeof path, "data\\%s\\file.fl", folder);
  // Opening a probe file tests an existing folder; when that fails, the steps below tell a folder
  // that takes no files from an absent one.
  if (FILE* f = plat::OpenFile(path, "wb")) {
    std::fclose(f);
    plat::RemoveFile(path);
    return 0;
  }
  std::snprintf(path, sizeof path, "data\\%s", folder);
  // The folder is there but takes no file: that is a failure, not a success.
  if (plat::FolderExists(path)) return 1;
  return plat::MakeFolder(path) ? 0 : 1;
}

int ParseCarList(const char* text, int32_t* mask) {
  if (!text || !mask) return 0;
  int32_t m = 0;
  bool add = true;
  size_t i = 0;
  for (;;) {
    char token[8];
    size_t n = 0;
    while (text[i] && text[i] != '+' && text[i] != '-' && text[i] != ' ' && n < 7) token[n++] = text[i++];
    token[n] = 0;
    // Also refuses an empty text and a sign with nothing after it, as in "ARH+".
    if (n < 3) return 0;
    int32_t bits = 0;
    // Car codes are tried before group names, so a code wins where both match.
    const int car = CarIndexByCode(token);
    if (car >= 0) {
      bits = 1 << car;
    } else {
      int g = 0;
      for (; g < kCarGroupCount; ++g)
        if (strcasecmp(gCarGroups[g].name, token) == 0) break;
      if (g == kCarGroupCount) return 0;
      bits = gCarGroups[g].mask;
    }
    // Signs work from left to right: "ALL-RACE" sets the bits of the first group, then clears
    // those of the second. With cars at indexes 2 and 5, "ARH+BRC" gives 4 | 32 = 36.
    m = add ? (m | bits) : (m & ~bits);
    const char ch = text[i];
    if (ch == '+' || ch == '-') {
      add = ch == '+';
      ++i;
    } else if (ch == ' ' || ch == 0) {
      break;
    }
    // Otherwise the token ended after 7 characters: the next one follows at once.
  }
  // A list that cancels itself out is refused. The caller's mask is written only on success.
  if (m == 0) return 0;
  *mask = m;
  return 1;
}
