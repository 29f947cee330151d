/*
 * Joins a multiplayer host as a guest, one step per frame. GuestJoinFrame runs the current state
 * of the GuestJoin record; states that wait poll the stream, and the message handlers store what
 * the host sent and pick the next state. The path goes from the form through connecting, track
 * info, loading, skins, admission, the UDP test and the initial state to the first session frames.
 * Until state 27 messages are told apart by size, from there on by packet type. The handlers reach
 * the record through gGuestJoin, and client record 0 is the stream to the host.
 */
#include "mp/guestjoin.h"

#include <string.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/checksum.h"
#include "base/config.h"
#include "base/frame.h"
#include "base/report.h"
#include "base/runstate.h"
#include "base/textutil.h"
#include "gfx/device.h"
#include "mp/admission.h"
#include "mp/sessionnetwork.h"
#include "gfx/frame.h"
#include "gfx/meshbuild.h"
#include "gfx/skins.h"
#include "gfx/texture.h"
#include "net/address.h"
#include "net/catalogue.h"
#include "net/connections.h"
#include "net/transport.h"
#include "services/commands.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "race/slotpackets.h"
#include "services/session.h"
#include "ui/screen.h"
#include "vehicle/catalogue.h"
#include "world/layouttransfer.h"
#include "world/sites.h"
#include "world/trackworld.h"

JoinParameters gJoinParams;
int32_t gReconnectCounter = 0;
int32_t gReconnectRequested = 0;
int32_t gJoinGuestLimit = 16;
// The join in progress. The message handlers do nothing while it is null; it is set when a join is
// opened and cleared once the guest has entered the game.
GuestJoin* gGuestJoin = nullptr;

namespace {

constexpr uint32_t kJoinTextColour = 0xFFC0C0C0u;
// The limits start low, at 16 guests and 12 cars, when a join is opened; the host's UDP test
// message raises them to 48 and 32.
constexpr int32_t kJoinGuestLimitAfterTest = 48;
constexpr int32_t kJoinParticipantLimit = 12;
constexpr int32_t kJoinParticipantLimitAfterTest = 32;
constexpr uint8_t kUdpProbe[4] = {'V', 'T', 'L', 0};
constexpr uint8_t kSkinListRequest[4] = {1, 0, 0, 0};
constexpr uint8_t kHostFlagSkinList = 1;
constexpr uint8_t kHostFlagDownloads = 2;

void Line(const char* text) { Reports().ShowMessage(text, kJoinTextColour); }
void LogLine(const char* text) {
  if (gNetLog) Line(text);
}

template <typename... A>
void SetText(GuestJoin& j, const char* format, A... args) {
  std::snprintf(j.text, sizeof j.text, format, args...);
}

// A text field of `size` bytes from the host, ended inside itself.
void TakeText(char* out, size_t outSize, const uint8_t* field, size_t size) {
  // The last byte of the field is never copied, so a 32-byte field gives at most 31 characters
  // even when the host filled it without a NUL.
  const size_t n = std::min(outSize - 1, size - 1);
  std::memcpy(out, field, n);
  out[n] = 0;
  out[strnlen(out, n)] = 0;
}

// Unsigned subtraction keeps this right when the millisecond clock wraps: since 0xFFFFFFF0 and now
// 0x10 give 32. The comparison is strict, so callers that want "at least ms" pass ms - 1.
bool Elapsed(const GuestJoin& j, uint32_t since, uint32_t ms) { return j.now - since > ms; }

// With a screen, its child decides and a closed box clears boxRaised here. Without one, boxRaised
// alone counts and stays set until ToForm clears it.
bool BoxOpen(GuestJoin& j) {
  if (j.screen) {
    if (!j.screen->child) j.boxRaised = false;
    return j.screen->child != nullptr;
  }
  return j.boxRaised;
}

void Box(GuestJoin& j, const char* text, const char* second = nullptr) {
  j.boxRaised = true;
  if (second) {
    std::snprintf(j.boxText, sizeof j.boxText, "%s %s", text, second);
    Reports().ShowMessageBoxJoined(j.screen, text, second);
  } else {
    std::snprintf(j.boxText, sizeof j.boxText, "%s", text);
    Reports().ShowMessageBox(j.screen, text);
  }
}

// Back to the form with the network shut down. Without a screen the box
// counts as answered.
void ToForm(GuestJoin& j) {
  j.state = 0;
  NetShutdown();
  if (!j.screen) j.boxRaised = false;
}

// Ends the join for good: GuestJoinFrame does nothing more once closeRequested is set. When a
// fatal box is already open its text stays, so the first cause is the one shown; a box that was
// not fatal is followed by this one.
void Fatal(GuestJoin& j, const char* text, const char* second = nullptr) {
  if (BoxOpen(j) && j.closeRequested) return;
  Box(j, text, second);
  j.closeRequested = true;
}

bool StreamClosed() {
  const NetClient& c = gClients[0];
  return c.socket == plat::kNoSocket || c.fatal;
}

// What waits on the connected UDP socket: the host's probe confirms the
// path.
void DrainJoinUdp() {
  if (gUdpSocket == plat::kNoSocket) return;
  uint8_t buffer[256];
  // At most 64 datagrams a frame, so a flood cannot hold up the frame; a negative result means
  // nothing is waiting or the socket failed, and ends the loop early.
  for (int32_t i = 0; i < 64; ++i) {
    plat::NetAddress from;
    const int32_t r = plat::ReceiveDatagram(gUdpSocket, buffer, sizeof buffer, &from);
    if (r < 0) return;
    if (r == 4 && std::memcmp(buffer, kUdpProbe, 4) == 0) gUdpConfirmed = 1;
  }
}

// The handlers called from here may change j.state, open a box or request the close, so every
// state that polls must look at those again before it goes on.
void PollHost(GuestJoin&) {
  ReceiveOnClient(0, 0, GuestHandleJoinPacket);
  DrainJoinUdp();
}

bool SendBare(const uint8_t* bytes, int32_t n) { return SendHandshakeBytes(bytes, n) != 0; }

// An immediate game packet on the stream to the host, the record active for
// the call.
bool SendImmediateToHost(const uint8_t* packet, int32_t n) {
  // The record becomes active for good only with the session settings; until then the flag is
  // raised around the send and put back. The send itself gives no result here, so failure is read
  // from the record afterwards.
  NetClient& c = gClients[0];
  if (c.socket == plat::kNoSocket) return false;
  const uint8_t wasActive = c.active;
  c.active = 1;
  SendImmediatePacket(0, packet, n);
  c.active = wasActive;
  return !StreamClosed();
}

bool SkinDownloadAvailable() { return SkinHolders().SkinDownloadPossible(); }

// A skin that cannot be loaded costs only a message and never stops the join. Without graphics or
// a device there is nothing to load. gTextureQuality has to be set before the material is fetched
// and keeps the value afterwards.
void PreloadSkin(const char* name, int32_t quality) {
  if (!RunModeHasGraphics() || !gD3DDevice) return;
  gTextureQuality = quality;
  if (!GetMeshMaterial(name, 2, false, 0, nullptr)) {
    char line[64];
    std::snprintf(line, sizeof line, "Could not load skin %s", name);
    Line(line);
  }
}

void NextSkin(GuestJoin& j) {
  ++j.skinIndex;
  j.state = j.skinIndex >= kJoinSkinEntries || j.skinIndex >= j.skinCount ? 19 : 17;
}

// Handles one skin of the host's list per frame: queue a download, or settle on a name that can be
// used now and preload it. State 19 follows the last entry.
void SkinCheckStep(GuestJoin& j) {
  if (j.skinIndex < 0 || j.skinIndex >= j.skinCount) {
    j.state = 19;
    return;
  }
  JoinSkinEntry& entry = j.skins[j.skinIndex];
  const bool downloads = (j.hostFlags & kHostFlagDownloads) && j.skinIndex != j.lastDownloadedSkin &&
                         SkinDownloadAvailable();
  JoinSkinChoice choice = CheckJoinSkin(entry, downloads, SkinHolders().StartMinutes());
  if (choice.download) {
    char prefix[kJoinSkinNameBytes + 1] = {};
    // CheckJoinSkin asks for a download only after it has found an underscore in the name, so
    // split is not null here.
    const char* split = std::strchr(entry.name, '_');
    std::memcpy(prefix, entry.name, static_cast<size_t>(split - entry.name));
    // A queued download finishes this entry: state 18 moves on to the next one in the following
    // frame, and the entry keeps the host's name.
    if (SkinHolders().QueueSkinDownload(prefix, split + 1, true, choice.quality == 3)) {
      j.lastDownloadedSkin = j.skinIndex;
      SendAlive(j, "get skin");
      j.state = 18;
      return;
    }
    // The download could not be queued, so the choice is made again with downloads off. That
    // yields the older file if there is one, else the default skin.
    choice = CheckJoinSkin(entry, false, SkinHolders().StartMinutes());
  }
  std::memcpy(entry.name, choice.name, sizeof entry.name);
  PreloadSkin(choice.name, choice.quality);
  NextSkin(j);
}

// The host's 200-byte welcome text as the join panel's lines: at most 9
// lines of 64 characters.
void ReadWelcome(GuestJoin& j, const uint8_t* bytes) {
  char text[kJoinWelcomeBytes] = {};
  // Only 199 of the 200 bytes are copied into the zeroed buffer, so the text ends in a NUL
  // whatever the host sent.
  std::memcpy(text, bytes, kJoinWelcomeBytes - 1);
  j.welcome.Clear();
  const size_t length = strnlen(text, sizeof text);
  if (length == 0) return;
  FILE* file = fmemopen(text, length, "r");
  if (!file) return;
  j.welcome.ReadFromFile(file, nullptr, kJoinWelcomeLineChars + 1);
  std::fclose(file);
  j.welcome.ClearFrom(kJoinWelcomeLines);
  j.hasWelcome = j.welcome.CountLines() > 0;
}

bool TrackLoadedNamed(const char* name) {
  return gTrackWorld && strcasecmp(gTrackWorld->siteName, name) == 0;
}

// An index beyond the loaded track's environments leaves the lighting as it is. The session's
// value is read back from the world, so it names what is really set.
void SelectHostLighting(GuestJoin& j) {
  if (!gTrackWorld) return;
  const int32_t environments = static_cast<int32_t>(gTrackWorld->environments.size());
  if (j.hostLighting < environments && gTrackWorld->currentEnvironment != j.hostLighting) {
    gTrackWorld->SetEnvironment(j.hostLighting);
    gSessionTrack.environment = gTrackWorld->currentEnvironment;
  }
}

// Decides what must be done before the guest can ask to join, in a fixed order: track, lighting,
// skin list. Loading and a lighting change both lead to state 15, which sends the handshake again
// and returns to state 11, so the next track info is checked afresh against what is then loaded.
void TrackInfo(GuestJoin& j, int32_t n, const uint8_t* b) {
  if (j.state != 11) return Line("Unexpected track packet");
  bool broughtWelcome = false;
  // A track info of 244 bytes is the 44-byte one followed by the 200-byte welcome text. The text
  // is taken once per attempt; StartJoin clears hasWelcome.
  if (n == 244 && !j.hasWelcome) {
    ReadWelcome(j, b + 44);
    broughtWelcome = j.hasWelcome;
  }
  TakeText(j.hostTrack, sizeof j.hostTrack, b + 12, 32);
  j.hostConfig = b[1];
  j.hostReversed = b[2] ? 1 : 0;
  j.hostFlags = b[0];
  j.lightingChanged = gTrackWorld && gTrackWorld->currentEnvironment != b[3];
  j.hostLighting = b[3];
  j.sessionWord = plat::LoadLe32(b + 4);
  if (!TrackLoadedNamed(j.hostTrack)) {
    j.state = 14;
    return;
  }
  if (j.lightingChanged) {
    j.state = 12;
    return;
  }
  // The pause is granted only if this very message brought the welcome text. After a track load
  // the repeated info finds hasWelcome set, so welcomeEnd is now and state 19 does not wait.
  j.welcomeEnd = j.now + (broughtWelcome ? kJoinWelcomePauseMs : 0);
  if (!(j.hostFlags & kHostFlagSkinList)) {
    j.state = 19;
    return;
  }
  j.skinIndex = 0;
  j.skinCount = 0;
  if (!SendBare(kSkinListRequest, 4)) return AbortJoin("Error replying to host");
  j.state = 16;
  j.stateTime = j.now;
}

void Challenge(GuestJoin& j, const uint8_t* b) {
  if (j.state != 11) return Line("Unexpected request");
  const uint32_t word = plat::LoadLe32(b);
  // Bit 0 says that the host has a password. Without one to offer nothing is sent; state 11 sees
  // the open box and goes back to the form.
  if ((word & 1) && !gJoinParams.password[0]) return Box(j, "Private host requires password");
  // The answer proves the password without carrying it; both are wiped here.
  volatile uint32_t answer = CrcAddString(word, gJoinParams.password);
  SendHandshake(kHandshakeJoinWithPassword, answer);
  // The volatile store and explicit_bzero are writes the compiler may not drop as dead, which it
  // could do with a plain assignment or memset.
  answer = 0;
  explicit_bzero(gJoinParams.password, sizeof gJoinParams.password);
  j.stateTime = j.now;
}

void UdpTest(GuestJoin& j, const uint8_t* b) {
  if (j.state != 23) return AbortJoin("Unexpected guest packet");
  j.stateTime = j.now;
  j.carSeed = plat::LoadLe32(b + 12);
  // Only the low 20 bits of the car word are used, the same range that OpenGuestJoin allows with
  // 0xFFFFF.
  SetAllowedCars(static_cast<int32_t>(plat::LoadLe32(b) & 0xFFFFF));
  gHostOptions = plat::LoadLe32(b + 4);
  // Stops state 23 from repeating the probe: this message shows that the host has received one.
  j.udpTestReceived = true;
  gJoinGuestLimit = kJoinGuestLimitAfterTest;
  gMaxRaceCars = kJoinParticipantLimitAfterTest;
  uint32_t sums[3];
  CarDataChecksums(j.carSeed, sums);  // the answer the host's admission checks
  // Three checksums fill bytes 0 to 11 and the last four stay zero; the host knows the reply by
  // its size of 16.
  uint8_t reply[16] = {};
  for (int32_t i = 0; i < 3; ++i) plat::StoreLe32(reply + 4 * i, sums[i]);
  if (!SendBare(reply, 16)) AbortJoin("Error replying to host");
}

// The 68-byte guest list: host name in bytes 0 to 31, guest count at 32, configuration at 33,
// reversed at 34, lighting at 35, track name from 36. Accepting it ends the UDP test and fixes
// this copy's place in the connection table.
void ConnectionResult(GuestJoin& j, const uint8_t* b) {
  if (j.state != 23) return Line("Unexpected guest packet");
  const int32_t guests = b[32];
  if (guests > kJoinGuestsMax) return AbortJoin("Number of guests out of bounds");
  char track[32];
  TakeText(track, sizeof track, b + 36, 32);
  if (!gTrackWorld) return AbortJoin("Unknown track error");
  if (!TrackLoadedNamed(track)) return AbortJoin("Unexpected track change");
  // The host has index 0 and the present guests follow, so this copy comes behind them: with 2
  // guests they are 1 and 2, and this copy is 3.
  j.ownConnectionIndex = guests + 1;
  if (j.ownConnectionIndex >= kMaxConnections) return AbortJoin("Number of guests out of bounds");
  j.hostConfig = b[33];
  j.hostReversed = b[34] ? 1 : 0;
  j.hostLighting = b[35];
  TakeText(j.hostName, sizeof j.hostName, b, 32);
  SetJoinedHostName(j.hostName);
  // The host's configuration of the loaded track; one the track does not
  // have leaves the loaded one.
  TrackWorld& world = *gTrackWorld;
  const int32_t configs = static_cast<int32_t>(world.configs.size());
  // Configurations count from 1. With 4 of them, 0 or 5 from the host changes neither
  // configuration nor direction, and the session then takes what the world has.
  if (j.hostConfig >= 1 && j.hostConfig <= configs &&
      (world.currentConfig != j.hostConfig || world.reversed != j.hostReversed))
    world.SelectConfig(j.hostConfig, j.hostReversed);
  gSessionTrack.config = world.currentConfig;
  gSessionTrack.reversed = world.reversed;
  j.state = gTrackWorld->currentEnvironment == j.hostLighting ? 25 : 24;
  j.stateTime = j.now;
}

// Collects the list over several messages. A chunk holds 8 entries of 24 bytes behind a 4-byte
// head, 196 in all. Chunks do not restart the timer, so the whole list has to arrive within the
// wait that began with the request.
void SkinListChunk(GuestJoin& j, const uint8_t* b) {
  if (j.state != 16 || b[0] != 0) return;
  for (int32_t i = 0; i < 8 && j.skinCount < kJoinSkinEntries; ++i) {
    const uint8_t* e = b + 4 + 24 * i;
    JoinSkinEntry& entry = j.skins[j.skinCount];
    entry.stamp = plat::LoadLe32(e);
    TakeText(entry.name, sizeof entry.name, e + 4, kJoinSkinNameBytes);
    // An empty name ends the entries of this chunk; it is not counted.
    if (!entry.name[0]) break;
    ++j.skinCount;
  }
  // Byte 1 marks the last chunk. Until it comes the state stays 16 and further chunks are
  // appended.
  if (!b[1]) return;
  if (j.skinCount == 0) {
    j.state = 19;
    return;
  }
  j.skinIndex = 0;
  j.lastDownloadedSkin = kNoSkinDownloaded;
  j.state = 17;
}

void HostFound(GuestJoin& j, const uint8_t* b) {
  if (j.state != 6) return Line("Unexpected server packet");
  gJoinParams.masterHostFlags = b[0];
  // Port and address lie at the unaligned offsets 1 and 3, hence the byte-wise loads.
  const plat::NetAddress address{plat::LoadLe32(b + 3), 0};
  plat::AddressText(address, gJoinParams.address);
  std::snprintf(gJoinParams.port, sizeof gJoinParams.port, "%u", plat::LoadLe16(b + 1));
  j.state = 9;
}

bool ConnectionIdTaken(int32_t id, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (gConnections[i].id == id) return true;
  return false;
}

void ConnectionPacketCase(GuestJoin& j, const uint8_t* b, int32_t n) {
  ConnectionPacket record;
  if (!ReadConnectionRecord(b, n, record)) return AbortJoin("Did not receive driver info");
  // The session's connections arrive in index order, the host's first; this
  // copy's own comes with packet 19.
  const int32_t c = gConnectionCount;
  const bool hostFirst = c > 0 || record.connectionId == 0;
  // Keeps the table in step with the host's. If this copy is to be index 3, exactly three records
  // are taken: the first must have id 0, the others must not, and no id may repeat. A further one
  // would take this copy's own place and ends the join.
  if (c >= j.ownConnectionIndex || !hostFirst || (c > 0 && record.connectionId == 0) ||
      ConnectionIdTaken(record.connectionId, c))
    return AbortJoin("Number of guests out of bounds");
  AppendConnectionRecord(record);
  char line[48];
  std::snprintf(line, sizeof line, "New connection %d", record.connectionId);
  LogLine(line);
  SetText(j, "connections : %d", gConnectionCount);
}

// Turns the guest into a connection of the session. It needs all the earlier connections in place,
// and the id given to this copy must be neither 0, which is the host's, nor in use.
void SessionSettingsCase(GuestJoin& j, const uint8_t* b, int32_t n) {
  SessionSettingsPacket s;
  if (!ReadSessionSettings(b, n, s)) return AbortJoin("Did not receive driver info");
  if (gConnectionCount != j.ownConnectionIndex || s.connectionId == 0 ||
      ConnectionIdTaken(s.connectionId, gConnectionCount))
    return AbortJoin("Number of guests out of bounds");
  // The frame counters start from zero together, before NetworkFrame first runs in state 28.
  gSessionStartMs = gGameClock.gameTimeMs;
  gFramesDone = 0;
  gSessionFrame = 0;
  gFlushedFrame = 0;
  gRaceState.delaySeconds = s.startDelay;
  // Values from the host are cut to the ranges used here, so 75 qualifying minutes become 60; this
  // also lets them fit the 8-bit fields they are cast to.
  gHostRace.qualMinutes = std::min<int32_t>(s.qualifyMinutes, 60);
  gRaceState.qualifyingMinutes = static_cast<uint8_t>(gHostRace.qualMinutes);
  gRaceState.SetRaceLength(std::min<int32_t>(s.raceLength, 238));
  gHostRace.raceLength = gRaceState.raceLength;
  gHostRace.wind = std::min<int32_t>(s.wind, 2);
  gRaceState.wind = static_cast<uint8_t>(gHostRace.wind);
  gSessionKind = std::min<int32_t>(s.sessionKind, 2);
  gFrameDelay = std::min<int32_t>(s.frameDelay, 100);
  std::memcpy(j.sessionHandicaps, s.handicaps, sizeof j.sessionHandicaps);
  // This copy's own record is built from local names, with only the id and the admin flag from the
  // host. Appended last, it lands at ownConnectionIndex.
  ConnectionPacket own{};
  own.connectionId = s.connectionId;
  own.admin = s.admin ? 1 : 0;
  std::snprintf(own.nickname, sizeof own.nickname, "%s", gConfig.plyName);
  std::memcpy(own.userName, gMasterUserName, sizeof own.userName);
  own.userName[sizeof own.userName - 1] = 0;
  AppendConnectionRecord(own);
  gOwnConnection = j.ownConnectionIndex;
  SetMultiplayerMode(1);
  // AllOthersAhead compares nextStep with gFramesDone, also zero now, so each other connection
  // must deliver something before the guest enters the game.
  for (int32_t c = 0; c < gConnectionCount; ++c) gConnections[c].nextStep = 0;
  {
    std::lock_guard<std::mutex> lock(gNetLock);
    for (int32_t i = 0; i < gClientCount; ++i) gClients[i].active = 1;
  }
  SendNewUserRequest(j, s.connectionId);
  gRaceStartFrame = s.resultsResendFrame;
  // Set inside the handler and not in the next frame, because session packets can follow in the
  // same read and GuestHandlePacket hands them on by this state.
  j.state = 28;
  j.stateTime = j.now;
}

// Packet 49: one result of the race into the results table.
void ResultCase(GuestJoin& j, const uint8_t* b, int32_t n) {
  ResultPacket p;
  if (!ReadResult(b, n, p)) return AbortJoin("Did not receive driver info");
  // Results beyond the limit are dropped, but the packet still counts for the flow: the last one
  // asks for the next part even if it was not stored.
  if (gRaceState.resultCount < kResultsHeldLimit) {
    ResultRecord& r = gRaceState.results[gRaceState.resultCount];
    r = ResultRecord{};
    std::memcpy(r.name, p.name, sizeof r.name);
    std::memcpy(r.carCode, p.carCode, sizeof r.carCode);
    r.carCode[sizeof r.carCode - 1] = 0;
    r.laps = p.laps;
    r.driverFlags = p.driverFlags;
    r.resultFlags = p.resultFlags;
    r.routeFlag = p.routeFlag;
    r.penaltySeconds = p.penaltySeconds;
    r.raceTime = p.raceTime;
    r.bestLap = p.bestLap;
    r.playerId = p.playerId;
    r.gridPlace = p.gridPlace;
    r.handicapMass = p.handicapMass;
    r.handicapRestriction = p.handicapRestriction;
    r.masterId = p.masterId;
    std::memcpy(r.userName, p.userName, sizeof r.userName);
    ++gRaceState.resultCount;
    char line[32];
    std::snprintf(line, sizeof line, "New result %d", gRaceState.resultCount);
    LogLine(line);
  }
  SetText(j, "results : %d", gRaceState.resultCount);
  if (p.last) RequestInitialState(j);
}

void PlayerInfoCase(GuestJoin& j, const uint8_t* b, int32_t n) {
  PlayerInfo info;
  if (!ReadPlayerInfoPacket(b, n, info)) return AbortJoin("Did not receive driver info");
  // The owner is an index of the host's table, which this copy joins behind
  // the others.
  if (info.connectionIndex >= j.ownConnectionIndex) {
    Line("Not found - Could not add player");
  } else {
    gRaceState.SetPlayerInfo(info);
  }
  // Asked for even when the player was skipped, since the guest pulls the initial state and the
  // host would otherwise wait for a request that never comes.
  if (!RequestInitialState(j)) return;
  SetText(j, "in race : %d", gRaceState.slotCount);
}

// Byte 1 of these packets is the id of a race slot. An unknown id drops the packet with a message
// and the join goes on.
RaceSlot* SlotOf(const uint8_t* b, const char* missing) {
  RaceSlot* slot = gRaceState.FindSlotById(b[1]);
  if (!slot) Line(missing);
  return slot;
}

}  // namespace

// ---- skins and cars ----

JoinSkinChoice CheckJoinSkin(const JoinSkinEntry& entry, bool downloadsAllowed, uint32_t startMinutes) {
  JoinSkinChoice out;
  char prefix[kJoinSkinNameBytes + 1] = {};
  const char* skin = "";
  const char* split = std::strchr(entry.name, '_');
  if (split) {
    std::memcpy(prefix, entry.name, static_cast<size_t>(split - entry.name));
    skin = split + 1;
  }
  // A name that may not become part of a path is not looked for.
  if (!split || !IsUsableSkinName(prefix, skin)) {
    // A usable part before the underscore still gives that part's own default skin; if that is
    // unusable too, the name is plain DEFAULT.
    if (split && IsUsableSkinName(prefix, "DEFAULT"))
      FormatSkinName(out.name, prefix, "DEFAULT");
    else
      std::snprintf(out.name, sizeof out.name, "%s", "DEFAULT");
    return out;
  }
  std::snprintf(out.name, sizeof out.name, "%s", entry.name);
  if (SkinFileExists(entry.name)) return out;
  const bool helmet = strncasecmp(entry.name, "HEL", 3) == 0;
  int32_t setting = helmet ? gConfig.helmetSkins : gConfig.autoGetSkins;
  // A negative helmet setting means that helmets follow the general skin setting.
  if (setting < 0) setting = gConfig.autoGetSkins;
  // Setting 2 selects quality 3 and the skins_y folder, anything else quality 2 and skins_x.
  out.quality = setting == 2 ? 3 : 2;
  char path[64];
  std::snprintf(path, sizeof path, out.quality == 3 ? "data\\skins_y\\%s.dds" : "data\\skins_x\\%s.dds", entry.name);
  const bool missing = !plat::FileExists(path);
  // A file written after startMinutes is never outdated, however new the host's stamp. With stamp
  // 1000 and start 900 the limit is 900: a file from 950 is kept, one from 880 is fetched again.
  const uint32_t limit = std::min(entry.stamp, startMinutes);
  const bool outdated = !missing && plat::FileTimeMinutes(path) < limit;
  if ((missing || outdated) && downloadsAllowed) {
    out.download = true;
    return out;
  }
  // Reached without a download: an outdated file is still used, and only a missing one falls back
  // to the default skin at quality 1.
  if (missing) {
    FormatSkinName(out.name, prefix, "DEFAULT");
    out.quality = 1;
  }
  return out;
}

// ---- opening, the buttons ----

void OpenGuestJoin(GuestJoin& j, ScreenBase* screen, const char* address, const char* name, const char* port,
                   int32_t mode, uint32_t now) {
  // Resets every field, so nothing of an earlier join, such as closeRequested or the skin list,
  // carries over. gJoinParams is kept, which is what lets a reconnect use the same host.
  j = GuestJoin{};
  j.screen = screen;
  j.now = j.openedAt = j.stateTime = now;
  j.mode = mode;
  gJoinGuestLimit = 16;
  gMaxRaceCars = kJoinParticipantLimit;
  SetAllowedCars(0xFFFFF);
  gHostOptions = 0;
  if (mode == kJoinUserSearch) j.state = 1;
  if (mode == kJoinChosen) {
    if (address) {
      std::snprintf(gJoinParams.address, sizeof gJoinParams.address, "%s", address);
      std::snprintf(gJoinParams.hostName, sizeof gJoinParams.hostName, "%s", name ? name : "");
      std::snprintf(gJoinParams.port, sizeof gJoinParams.port, "%s", port ? port : "");
      gJoinParams.fromList = 1;
    } else {
      char plain[sizeof gJoinParams.hostName];
      CopyWithoutColourCodes(plain, gJoinParams.typedHostName, static_cast<int>(sizeof plain));
      plain[sizeof plain - 1] = 0;
      std::memcpy(gJoinParams.hostName, plain, sizeof plain);
    }
  }
  // Only the address is kept, so the record must stay where it is for as long as messages can
  // arrive.
  gGuestJoin = &j;
  if (gJoinParams.pendingDirectJoin) {
    // Cleared before the start, so that opening the join again does not repeat the direct join.
    gJoinParams.pendingDirectJoin = 0;
    StartJoin(j);
  }
}

// Starts an attempt from the form. A host from the list or one joined by name goes to state 3, a
// typed address to state 7, and that address must be a LAN address. If it is not, a box opens and
// the state stays as it was.
void StartJoin(GuestJoin& j) {
  j.queuePosition = 0;
  j.welcome.Clear();
  j.hasWelcome = false;
  if (!gJoinParams.fromList) {
    if (gJoinParams.joinByName) {
      j.state = 3;
      return;
    }
    if (!IsLanAddress(gJoinParams.typedAddress)) {
      Box(j, "You must enter a valid local network IP address");
      return;
    }
    std::snprintf(gJoinParams.address, sizeof gJoinParams.address, "%s", gJoinParams.typedAddress);
    std::snprintf(gJoinParams.port, sizeof gJoinParams.port, "%s", gJoinParams.typedPort);
    j.state = 7;
    return;
  }
  std::snprintf(gJoinParams.typedHostName, sizeof gJoinParams.typedHostName, "%s", gJoinParams.hostName);
  j.state = 3;
}

void CancelJoinAttempt(GuestJoin& j) { ToForm(j); }

const char* JoinTitle(const GuestJoin& j) {
  if (j.mode == kJoinUserSearch) return "User Search";
  if (j.mode == kJoinReconnect) return "Reconnecting...";
  return "Join Specific Host";
}

// Counts the attempts and refuses once kJoinReconnectLimit is reached, so a host that keeps
// failing is not tried forever.
bool RequestJoinReconnect() {
  if (gReconnectCounter >= kJoinReconnectLimit) return false;
  ++gReconnectCounter;
  gReconnectRequested = 1;
  return true;
}

// For handlers and other code without the record at hand. An open box wins, so a rejection text
// from the host is not replaced by the error that follows it.
void AbortJoin(const char* text) {
  if (!gGuestJoin || BoxOpen(*gGuestJoin)) return;
  Fatal(*gGuestJoin, text);
}

// Undoes what a join may have built, the loaded track and race state included; ToForm only shuts
// down the network and keeps the track for the next attempt.
void TearDownJoin(GuestJoin&) {
  SetMultiplayerMode(0);
  FreeTrackWorld();
  DestroyRaceState();
  NetShutdown();
  ResetMultiplayerSession(1, 0);
  gGuestConnecting = 0;
  gConnectedToHost = 0;
}

// ---- senders ----

void SendAlive(GuestJoin& j, const char* tag) {
  // At most one message per kJoinAliveMs, however often a loading step calls this. A lastAlive of
  // 0 means none was sent yet, so a send at time 0 is noted as 1.
  if (j.lastAlive != 0 && j.now - j.lastAlive < kJoinAliveMs) return;
  j.lastAlive = j.now == 0 ? 1 : j.now;
  if (gNetLog) {
    char line[64];
    std::snprintf(line, sizeof line, "Sent alive packet - %s", tag);
    Line(line);
  }
  SendHandshake(4, 0);
}

void SendNewUserRequest(GuestJoin&, int32_t id) {
  uint8_t packet[36] = {TypeByte(PacketType::kNewUserRequest), static_cast<uint8_t>(id), 0, 0};
  // The name has 24 bytes from offset 4, thus 23 characters and a NUL; the last 8 bytes of the
  // packet stay zero.
  std::snprintf(reinterpret_cast<char*>(packet + 4), 24, "%s", gConfig.plyName);
  SendImmediateToHost(packet, sizeof packet);
  // Without the host's probe received over UDP, the guest asks for positions over the TCP stream
  // instead. A failed send is not checked here; state 28 notices the closed stream.
  if (!gUdpConfirmed) {
    const uint8_t tcp[4] = {TypeByte(PacketType::kUseTcpPositions), 0, 0, 0};
    SendImmediateToHost(tcp, sizeof tcp);
  }
}

// Asks the host for the next part of the initial state. The first request goes out in states 24
// and 25, later ones after a player, a layout block or the last result. On failure the join is
// ended here, so callers need only return.
bool RequestInitialState(GuestJoin& j) {
  const uint8_t packet[4] = {TypeByte(PacketType::kInitialStateRequest), 0, 0, 0};
  if (SendImmediateToHost(packet, 4)) return true;
  Fatal(j, "Error sending connection result");
  return false;
}

// ---- the host's messages ----

void GuestHandleJoinPacket(int32_t, int32_t n, const uint8_t* b) {
  if (!gGuestJoin || !b) return;
  GuestJoin& j = *gGuestJoin;
  switch (n) {
    case 2:
      if (j.state == 20) {
        // Position 0 means admitted now; any other keeps state 20, which shows it and repeats the
        // join.
        j.hostListed = b[0];
        j.queuePosition = b[1];
        if (j.queuePosition == 0) j.state = 21;
      } else if (j.state == 23) {
        // The same message during the UDP test puts the guest back into the queue. Position 1 is
        // set so that state 20 repeats the join request after kJoinRepeatMs, instead of waiting
        // for an answer to one.
        j.state = 20;
        j.queuePosition = 1;
        j.stateTime = j.lastJoinSend = j.now;
      } else {
        Line("Unexpected OK packet");
      }
      return;
    case 4: return Challenge(j, b);
    case 16: return UdpTest(j, b);
    case 20: return HostFound(j, b);
    case 32: {
      char reason[33];
      TakeText(reason, sizeof reason, b, 32);
      // A box and not a fatal error: the waiting states see it and return to the form, from where
      // another host or password can be tried.
      Box(j, reason);
      return;
    }
    case 40: return Line("Unexpected size packet");
    case 44:
    case 244: return TrackInfo(j, n, b);
    case 68: return ConnectionResult(j, b);
    case 196: return SkinListChunk(j, b);
    default: return AbortJoin("Unexpected size packet");
  }
}

void GuestHandlePacket(int32_t connection, int32_t n, const uint8_t* b) {
  if (!gGuestJoin || !b || n < 1) return;
  GuestJoin& j = *gGuestJoin;
  // Packet 19 made this copy a connection: what follows in the same read is
  // the session's own traffic.
  if (j.state == 28) return HostReceiveTcp(connection, n, b);
  if (j.state != 27 || j.closeRequested) return;
  // Each packet restarts the wait, so the time-out of state 27 measures silence from the host and
  // not the length of the whole transfer.
  j.stateTime = j.now;
  const int32_t type = b[0];
  // Comes before the cases because they read fixed offsets of the packet without checking n
  // themselves.
  if (!InitialPacketWellFormed(b, n)) {
    char line[48];
    std::snprintf(line, sizeof line, "UNEXPECTED PACKET (%d)", type);
    return AbortJoin(line);
  }
  switch (static_cast<PacketType>(type)) {
    case PacketType::kDamageState:
      if (RaceSlot* slot = SlotOf(b, "Not found - Could not add wear"))
        std::memcpy(slot->joinDamageState, b, sizeof slot->joinDamageState);
      return;
    case PacketType::kPlayerInfo: return PlayerInfoCase(j, b, n);
    case PacketType::kJoinRecord:
      if (RaceSlot* slot = SlotOf(b, "Not found - Could not add car info")) slot->StoreJoinRecord(b, n);
      return;
    case PacketType::kConnectionRecord: return ConnectionPacketCase(j, b, n);
    case PacketType::kSessionSettings: return SessionSettingsCase(j, b, n);
    case PacketType::kLayoutBlock:
      ReceiveLayoutPacket(b, n, 0);
      SetText(j, "objects : %d", LayoutRecordCount());
      RequestInitialState(j);
      return;
    case PacketType::kResult: return ResultCase(j, b, n);
    case PacketType::kImpactRecords:
      if (RaceSlot* slot = SlotOf(b, "Not found - Could not add damage")) {
        std::memcpy(slot->joinImpacts, b + 4, sizeof slot->joinImpacts);
        slot->joinImpactsPresent = 1;
      }
      return;
    case PacketType::kRaceStateResync: {
      const int32_t first = b[1];
      // One packet carries 8 blocks of 16 bytes from offset 4, so first = 8 covers slots 8 to 15.
      // The whole range has to fit the slot array; blocks for slots not yet in use are passed
      // over.
      if (first + 8 > kMaxRaceSlots) return Line("Race state block out of range");
      for (int32_t i = 0; i < 8; ++i) {
        const int32_t index = first + i;
        if (index < gRaceState.slotCount)
          std::memcpy(gRaceState.slots[index].joinPitState, b + 4 + 16 * i, 16);
      }
      return;
    }
    default: break;
  }
  char line[48];
  std::snprintf(line, sizeof line, "UNEXPECTED PACKET (%d)", type);
  AbortJoin(line);
}

// ---- the frame ----

namespace {

// Starts the connect on a thread so that the frame is not held up; state 22 then watches the slot.
// The kind is the handshake sent once connected.
void ConnectToHost(GuestJoin& j, uint32_t kind) {
  if (!NetInit(false, j.screen)) return ToForm(j);
  const int32_t slot = FindFreeConnectSlot();
  if (slot < 0) {
    Box(j, "No connection slots available");
    return ToForm(j);
  }
  if (!StartConnectThread(slot, gJoinParams.address, gJoinParams.port, 0, true, kind, 0)) {
    ShowConnectError(j.screen, slot);
    return ToForm(j);
  }
  j.connectSlot = slot;
  j.state = 22;
  j.stateTime = j.now;
}

void MasterUnavailable(GuestJoin& j) {
  SetText(j, "%s", "Connecting to master server");
  Box(j, "Could not create master thread");
  ToForm(j);
}

// True when each other connection has blocks beyond the frames already done. With gFramesDone 0, a
// nextStep of 1 counts as ahead and 0 does not. The own connection is left out.
bool AllOthersAhead() {
  for (int32_t c = 0; c < gConnectionCount; ++c) {
    if (c == gOwnConnection) continue;
    if (gConnections[c].nextStep <= gFramesDone) return false;
  }
  return true;
}

void SendUdpProbe(GuestJoin& j, const char* logText) {
  const int32_t r = SendUdpToHost(kUdpProbe, 4);
  j.lastUdpSend = j.now;
  LogLine(logText);
  if (r < 0) {
    Box(j, "Could not send UDP packet");
    ToForm(j);
  }
}

// One step per call. Several steps come in pairs, 7 and 8, 12 and 13, 14 and 15: the first only
// sets the text, so that it can be drawn before the slower work of the second.
void RunState(GuestJoin& j) {
  switch (j.state) {
    case 0: return;
    case 1: case 2: case 3: case 4: case 5: case 6: case 9:
      // The host search and the user search go through the master server,
      // which this build does not reach.
      NetInit(false, j.screen);
      return MasterUnavailable(j);
    case 7:
      SetText(j, "%s", "Connecting to host");
      j.state = 8;
      return;
    case 8: return ConnectToHost(j, kHandshakeLocalGuest);
    case 10: return ConnectToHost(j, kHandshakeJoinWithPassword);
    case 11:
      PollHost(j);
      if (j.state == 11) {
        if (StreamClosed() || Elapsed(j, j.stateTime, kJoinWaitMs))
          Box(j, "Did not receive track info");
        else
          SetText(j, "%s", "Waiting for track info");
      }
      // Catches the time-out above as well as boxes opened by the handlers, such as a rejection or
      // a missing password.
      if (BoxOpen(j)) ToForm(j);
      return;
    case 12:
      SetText(j, "%s", "Changing lighting");
      j.state = 13;
      return;
    case 13:
      j.state = 15;
      SelectHostLighting(j);
      return;
    case 14:
      SetText(j, "%s", "Loading track");
      j.state = 15;
      return;
    case 15: {
      // The stream is read during the load too, so a lost join is noticed between steps.
      // LoadSelectedTrack runs once, as the name matches in the frames after it.
      PollHost(j);
      if (j.state != 15 || j.closeRequested) return;
      if (!TrackLoadedNamed(j.hostTrack)) {
        // The host's name chooses one of the program's own sites, nothing else.
        if (TrackSite::IndexOf(j.hostTrack) < 0) return Fatal(j, "Could not load track");
        std::snprintf(gSessionTrack.site, sizeof gSessionTrack.site, "%s", j.hostTrack);
        gSessionTrack.config = std::max<int32_t>(j.hostConfig, 1);
        gSessionTrack.reversed = j.hostReversed;
        gSessionTrack.environment = j.hostLighting;
        LoadSelectedTrack();
        if (!TrackLoadedNamed(j.hostTrack)) return Fatal(j, "Could not load track");
      }
      if (gTrackWorld->IsLoading()) gTrackWorld->LoadStep();
      if (!gTrackWorld->IsLoading()) {
        // Asks for the track info again; state 11 then compares it with the track and lighting
        // that are now in place.
        SendHandshake(kHandshakeJoinWithPassword, 0);
        j.state = 11;
        j.stateTime = j.now;
        return;
      }
      SendAlive(j, "loading track");
      SetText(j, "%s", gTrackWorld->progressText);
      return;
    }
    case 16:
      PollHost(j);
      if (j.state == 16 && !j.closeRequested) {
        if (Elapsed(j, j.stateTime, kJoinWaitMs))
          Fatal(j, "Did not receive skin info");
        else
          SetText(j, "%s", "Waiting for skin info");
      }
      return;
    case 17:
      SetText(j, "Skin : %d", j.skinIndex + 1);
      return SkinCheckStep(j);
    case 18:
      return NextSkin(j);
    case 19:
      // The signed difference keeps the comparison right across a clock wrap: now 900 and end 1000
      // give -100, so it waits.
      if (static_cast<int32_t>(j.now - j.welcomeEnd) < 0) return SendAlive(j, "welcome pause");
      SendHandshake(kHandshakeJoin, 0);
      j.state = 20;
      j.stateTime = j.lastJoinSend = j.now;
      return;
    case 20:
      PollHost(j);
      if (j.state == 21) {
        SetText(j, "%s", "Making UDP connection");
      } else if (StreamClosed() || Elapsed(j, j.stateTime, kJoinWaitMs)) {
        Box(j, "Did not receive OK");
      } else if (j.queuePosition == 0) {
        SetText(j, "%s", "Waiting for OK");
      } else {
        SetText(j, "Queue position : %d", j.queuePosition);
        // Repeats the join request while queued. Restarting stateTime with it lets a guest stay in
        // the queue longer than kJoinWaitMs.
        if (Elapsed(j, j.lastJoinSend, kJoinRepeatMs - 1)) {
          SendHandshake(kHandshakeJoin, 0);
          j.stateTime = j.lastJoinSend = j.now;
        }
      }
      if (BoxOpen(j)) ToForm(j);
      return;
    case 21:
      if (!UDPConnect(gJoinParams.address, gJoinParams.port)) {
        Box(j, "Could not create UDP connection");
        return ToForm(j);
      }
      // State and flags are set before the probe goes out: a failed send calls ToForm, whose state
      // 0 would otherwise be overwritten.
      j.state = 23;
      j.stateTime = j.now;
      j.udpTestReceived = false;
      gUdpConfirmed = 0;
      return SendUdpProbe(j, "UDP : Send");
    case 22: {
      const ConnectSlot slot = ReadConnectSlot(j.connectSlot);
      // The slot is free again once the connect has ended either way; progress tells success from
      // failure.
      if (slot.use == kSlotFree) {
        if (slot.progress == kConnectFinished) {
          SetText(j, "%s", "Waiting for track info");
          j.state = 11;
          j.stateTime = j.now;
          return;
        }
        ShowConnectError(j.screen, j.connectSlot);
        return ToForm(j);
      }
      if (Elapsed(j, j.stateTime, kJoinWaitMs)) {
        CancelConnectSlot(j.connectSlot);
        LogLine("Connect timed out");
        ToForm(j);
      }
      return;
    }
    case 23:
      PollHost(j);
      if (j.closeRequested) return;
      if (j.state == 23) {
        if (StreamClosed()) return Fatal(j, "Did not receive guest info", "Lost connection to host");
        if (Elapsed(j, j.stateTime, kJoinWaitMs)) return Fatal(j, "Did not receive guest info");
        if (BoxOpen(j)) return ToForm(j);
        SetText(j, "%s", "Waiting for guest info");
        // UDP may lose the probe, so it is sent again until the host's test message has come.
        if (!j.udpTestReceived && Elapsed(j, j.lastUdpSend, kJoinUdpRepeatMs - 1))
          SendUdpProbe(j, "UDP : Send Again");
        return;
      }
      if (BoxOpen(j)) return ToForm(j);
      if (j.state == 24 || j.state == 25) SetText(j, "%s", "Changing lighting");
      return;
    case 24:
    case 25:
      SelectHostLighting(j);
      // The request may precede the reset below because the stream is not read again until state
      // 27, so no answer can reach a half-built session.
      if (!RequestInitialState(j)) return;
      DestroyRaceState();
      CreateRaceState();
      ResetMultiplayerSession(j.ownConnectionIndex + 1, j.ownConnectionIndex);
      // The connections arrive with the initial state, from index 0 up.
      gConnectionCount = 0;
      gIsHost = 0;
      gPacketLead = 50;
      gGuestConnecting = 1;
      j.state = 26;
      return;
    case 26:
      SetText(j, "%s", "Waiting for driver info");
      j.state = 27;
      j.stateTime = j.now;
      return;
    case 27:
      ReceiveOnClient(0, 0, GuestHandlePacket);
      if (j.state != 27 || j.closeRequested) return;
      if (StreamClosed()) return Fatal(j, "Did not receive driver info", "Lost connection to host");
      if (Elapsed(j, j.stateTime, kJoinWaitMs)) Fatal(j, "Did not receive driver info");
      return;
    case 28:
      // From here the guest runs the session's frames like the game does, while the join only
      // waits for the others' first blocks.
      if (gTrackWorld && gTrackWorld->IsLoading()) gTrackWorld->LoadStep();
      UpdateSessionFrame();
      NetworkFrame(0);
      SetText(j, "%s", "Waiting for first messages");
      if (StreamClosed()) return Fatal(j, "Did not receive messages from all guests", "Lost connection to host");
      if (AllOthersAhead()) {
        LogLine("Ready...");
        gGuestConnecting = 0;
        gConnectedToHost = 1;
        j.enteredGame = true;
        // The record is given up here: late calls to the join handlers and AbortJoin now do
        // nothing.
        gGuestJoin = nullptr;
        Commands().WriteStatusFile();
        return;
      }
      if (Elapsed(j, j.stateTime, kJoinFirstBlocksMs)) Fatal(j, "Did not receive messages from all guests");
      return;
    default:
      j.state = 0;
      return;
  }
}

}  // namespace

void GuestJoinFrame(GuestJoin& j, uint32_t now) {
  j.now = now;
  if (j.enteredGame || j.closeRequested || j.closeScreen) return;
  // A user search that has returned to state 0 has no form to show, so its screen closes once the
  // box has been answered.
  if (gExitState != ExitState::kRunning || (j.mode == kJoinUserSearch && j.state == 0 && !BoxOpen(j))) {
    j.closeScreen = true;
    return;
  }
  if (BoxOpen(j) || gDeviceLost) {
    // An open box turns a reconnect into an ordinary join, so that closing the box does not start
    // the next attempt by itself. The waits keep running meanwhile, and one may time out in the
    // first frame afterwards.
    if (j.mode == kJoinReconnect) j.mode = kJoinChosen;
    return;
  }
  if (j.mode == kJoinReconnect && j.state == 0 && now - j.openedAt >= kJoinReconnectDelayMs) StartJoin(j);
  RunState(j);
}
