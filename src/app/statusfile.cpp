// The status files by which outside programs watch a host ("host%s.txt",
// named with the game port) or a guest ("guest.txt").
#include <cstdio>
#include <cstring>
#include <string>

#include "app/cmdline.h"
#include "base/config.h"
#include "base/debuglog.h"
#include "base/textsafe.h"
#include "platform/files.h"
#include "race/racestate.h"
#include "net/network.h"
#include "services/session.h"
#include "services/world.h"
#include "vehicle/catalogue.h"

namespace {

// Reads at most size bytes, so a full array without a terminator is fine, and strips line breaks
// that would split the entry.
std::string Field(const char* text, size_t size) {
  return WithoutLineBreaks(std::string(text, strnlen(text, size)).c_str());
}

// The host file's name, or "" when the game port is not a plain number (it
// becomes part of the file name).
std::string HostFileName() {
  const std::string port(gConfig.gamePort, strnlen(gConfig.gamePort, sizeof gConfig.gamePort));
  // "63392" gives "host63392.txt"; an empty port, six characters or a non-digit gives "".
  if (port.empty() || port.size() > 5) return "";
  for (char c : port)
    if (c < '0' || c > '9') return "";
  return "host" + port + ".txt";
}

void Line(std::string& out, const char* key, const std::string& value) {
  out += key;
  out += '=';
  out += value;
  out += '\n';
}

}  // namespace

// Writing and deleting both derive the name afresh, so they meet the same file only while gIsHost
// and the port stay unchanged.
std::string StatusFileName() { return gIsHost ? HostFileName() : std::string("guest.txt"); }

// Builds key=value lines. A guest's text ends after "joined", an offline host's after "status".
std::string StatusFileText() {
  std::string out;
  Line(out, "vtl", Field(gVersionText, sizeof gVersionText));
  if (!gIsHost) {
    Line(out, "status", gGameMode == GameMode::kLive ? "ingame" : "online");
    Line(out, "joined", WithoutLineBreaks(Network().JoinedHostName()));
    return out;
  }
  if (!gMultiplayerOn) {
    Line(out, "status", "offline");
    return out;
  }
  static const char* const kMaster[] = {"no", "yes", "hidden"};
  Line(out, "status", gGameMode == GameMode::kLive ? "ingame" : "online");
  // The count includes the host's own connection: 5 connections give "guests=4".
  Line(out, "guests", std::to_string(gConnectionCount - 1));
  Line(out, "maxguests", std::to_string(gConfig.maxConns - 1));
  Line(out, "host", Field(gConfig.gameName, sizeof gConfig.gameName));
  // Whether a password is set, never the password itself.
  Line(out, "pass", gConfig.gamePass[0] ? "yes" : "no");
  const int master = gConfig.connToMaster;
  // The range check guards the table index; values outside 0 to 2 read as "no".
  Line(out, "usemaster", master >= 0 && master <= 2 ? kMaster[master] : "no");
  char track[16] = "";
  World().TrackCode(track, sizeof track);
  Line(out, "trackcfg", WithoutLineBreaks(track));
  std::string cars;
  // Car i takes bit i, lowest first: rules of 5 give "101" followed by zeros.
  for (int i = 0; i < kCarCount; ++i) cars += (gConfig.mpRules >> i) & 1 ? '1' : '0';
  Line(out, "cars", cars);
  Line(out, "qual", std::to_string(gHostRace.qualMinutes));
  // Lengths below 191 are converted to laps, 191 and above to hours.
  if (gHostRace.raceLength < 191)
    Line(out, "laps", std::to_string(Session().SettingRaceLaps(gHostRace.raceLength)));
  else
    Line(out, "hours", std::to_string(Session().SettingRaceHours(gHostRace.raceLength)));
  // Starts at 0, so the list covers every connection counted, one more than "guests".
  for (int i = 0; i < gConnectionCount; ++i) Line(out, "conn", WithoutLineBreaks(ConnectionName(i)));
  return out;
}

// During replay of an mpr nothing is written, yet the answer is true; an unusable port gives
// false.
bool WriteStatusFile() {
  if (gMprPlaying) return true;
  const std::string name = StatusFileName();
  if (name.empty()) return false;
  const std::string text = StatusFileText();
  return plat::WriteWholeFile(name, text.data(), text.size());
}

// Leaves the file alone while an mpr plays, matching WriteStatusFile.
void DeleteStatusFile() {
  if (gMprPlaying) return;
  const std::string name = StatusFileName();
  if (!name.empty()) plat::RemoveFile(name);
}
