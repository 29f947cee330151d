/*
 * Takes a TCP connection on the host from its first handshake to a place among the clients.
 * Joiners sit in gClients from kTopJoinerIndex downward, where HostPollJoiners reads them, times
 * them out and closes the gaps. A joiner's requestStep runs from 0 (new) over 1 (challenged) and 2
 * (accepted) to 3 (asking to be admitted); udpTestStep then covers the UDP probe and the car
 * checksums, and MoveJoinerToClients appends it to the clients. HostAdmitJoiner starts that last
 * stretch only while gJoinerState is JS_NONE, because the later steps all work on "the newest
 * client".
 */
#include "mp/admission.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/checksum.h"
#include "base/config.h"
#include "base/frame.h"
#include "base/report.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "mp/initialstate.h"
#include "net/catalogue.h"
#include "net/connections.h"
#include "net/network.h"
#include "net/address.h"
#include "net/bans.h"
#include "net/transport.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "services/session.h"
#include "vehicle/catalogue.h"
#include "world/trackworld.h"

AdmissionState gAdmission;

namespace {

constexpr uint32_t kNetTextColour = 0xFFC0C0C0u;
constexpr uint16_t kGameCode = 20022;
constexpr uint8_t kProtocolNumber = 29;
// The same four bytes are expected from the guest in HostTakeUdpProbe and sent back to it over
// UDP.
constexpr uint8_t kUdpProbe[4] = {'V', 'T', 'L', 0};

// The program's ban list ("data\\misc\\bans.ban"); tests set their own.
class ProgramBanList final : public JoinerBanList {
 public:
  bool AddressBanned(const char* addressText) override { return IsBannedAddressText(addressText); }
  bool UserBanned(const char* userName) override { return IsBannedUser(userName); }
};
ProgramBanList gProgramBanList;
// Borrowed, not owned: a list given to SetJoinerBanList must live as long as it is set. Passing
// null there brings back the program's list.
JoinerBanList* gBanList = &gProgramBanList;

void NetLine(const char* text) { Reports().ShowMessage(text, kNetTextColour); }
void NetLogLine(const char* text) {
  if (gNetLog) NetLine(text);
}
void NetLogPair(const char* first, const char* second) {
  if (gNetLog) Reports().ShowMessagePair(first, second, kNetTextColour);
}

// Unsigned milliseconds, so an age taken by subtraction stays right when the clock wraps: 5 -
// 0xFFFFFFFB is 10.
uint32_t Now() { return gGameClock.gameTimeMs; }

// With two joiners only the top index and the one below it pass; with none, no index does. The
// loops use this as their end test, so a RemoveJoiner inside a loop shortens it at once.
bool IsJoinerIndex(int32_t index) { return index > kTopJoinerIndex - gJoinerCount && index <= kTopJoinerIndex; }

// A joiner record's user name as a text ended inside its field.
void CopyUserName(char out[24], const uint8_t* from) {
  // The field in the message may lack its zero, so the last byte is overwritten and at most 23
  // characters remain.
  std::memcpy(out, from, 24);
  out[23] = 0;
}

// Sends n bytes to a joiner as one message; a failure shows `failure` when
// logging and closes the joiner. True when sent.
bool SendToJoinerRecord(int32_t joiner, const uint8_t* bytes, int32_t n, const char* failure) {
  NetClient& j = gClients[joiner];
  if (SendFramedTcp(j, bytes, n)) return true;
  NetLogLine(failure);
  // Only the socket is closed here; HostPollJoiners removes the slot later. Callers just return on
  // false and leave the joiner's steps as they were.
  CloseNetSocket(j);
  return false;
}

// Ends the connection without telling the guest why; the reason goes to the log alone.
// RejectJoinerText is the way that sends a text first.
void CloseJoiner(int32_t joiner, const char* why) {
  if (why) NetLogPair("Guest rejected -", why);
  CloseNetSocket(gClients[joiner]);
}

// A connection whose state is not 0 counts like one marked as leaving. While there is one,
// HostAdmitJoiner queues, the checksum step delays and NewUser rejects.
bool AnyConnectionLeaving() {
  for (int32_t i = 0; i < gConnectionCount && i < kMaxConnections; ++i)
    if (gConnections[i].leaving || gConnections[i].state != 0) return true;
  return false;
}

bool AnyClientFatal() {
  const int32_t clients = LockedClientCount();
  for (int32_t i = 0; i < clients; ++i)
    if (gClients[i].fatal) return true;
  return false;
}

bool HasGamePassword() { return gConfig.gamePass[0] != 0; }
bool HasAdminPassword() { return gConfig.gameAdmin[0] != 0; }

// The CRC of a password field (16 bytes, not always ended) from `seed`; the
// copy is wiped before returning.
uint32_t PasswordProof(uint32_t seed, const char (&field)[16]) {
  // One byte longer than the field, so that a password filling all 16 bytes is still ended for
  // CrcAddString.
  char password[17] = {};
  std::memcpy(password, field, sizeof field);
  const uint32_t proof = CrcAddString(seed, password);
  std::memset(password, 0, sizeof password);
  return proof;
}

// MoveJoinerToClients appends at the end, so the last index is the guest being brought in; -1
// without clients.
int32_t NewestClient() { return LockedClientCount() - 1; }

// The loaded track as the joiner's messages carry it: configuration,
// reversed flag and lighting at `choice`, the site name (32 bytes) at
// `name`; zeros without a track.
void PutTrackChoice(uint8_t* choice, uint8_t* name) {
  const TrackWorld* world = gTrackWorld;
  if (!world) return;
  choice[0] = static_cast<uint8_t>(world->currentConfig);
  choice[1] = static_cast<uint8_t>(world->reversed);
  choice[2] = static_cast<uint8_t>(world->currentEnvironment);
  // Writes 31 of the 32 bytes; the callers pass zeroed buffers, which keeps the name ended.
  std::memcpy(name, world->siteName, 31);
}

// True when a connection of the session already has this user name (from
// connection 1 on a dedicated host).
bool UserNamePresent(const char* name) {
  // An empty name matches nothing.
  for (int32_t i = HostIsDedicated() ? 1 : 0; i < gConnectionCount && i < kMaxConnections; ++i)
    if (name[0] && std::strncmp(ConnectionName(i), name, 24) == 0) return true;
  return false;
}

void HandleHandshake(int32_t joiner, int32_t n, const uint8_t* b);

}  // namespace

void SetJoinerBanList(JoinerBanList* list) { gBanList = list ? list : &gProgramBanList; }

// Listed: set to be ("Conn To Master ") and logged in at the master server,
// which gave it its user id. A host that never reached the master runs
// local: it takes guests of the local network without master accounts.
bool HostIsListed() { return gConfig.connToMaster != 0 && gMasterUserId != 0; }
// A dedicated host has no player of its own, which is why CountPlayers and the maximum in
// SendNameReply take one off for it.
bool HostIsDedicated() { return gDedicatedHost != 0 || gRunMode != RunMode::kInteractive; }
int32_t MaximumGuests() { return gConfig.maxConns; }
bool HostTrackLoaded() {
  const TrackWorld* world = gTrackWorld;
  return world && !world->IsLoading() && !world->loadFailed;
}

HostAdmission& TheHostAdmission() {
  static HostAdmission admission;
  return admission;
}

bool HostAdmission::IsBannedAddress(const char* addressText) {
  // A null address text counts as not banned.
  return gBanList && addressText && gBanList->AddressBanned(addressText);
}

// ---- the frame ----

namespace {

void JoinerMessage(int32_t joiner, int32_t n, const uint8_t* bytes) { HostHandleJoinerPacket(joiner, n, bytes); }

void ApplyJoinerTimeout(int32_t joiner) {
  NetClient& j = gClients[joiner];
  if (j.socket == plat::kNoSocket) return;
  // The age runs from stateTime, which the handlers renew whenever the joiner makes progress.
  // State 1 is waiting for the next step, 2 has been sent its rejection text, and 3 has the track
  // information and may be queued.
  const uint32_t age = Now() - j.stateTime;
  if (j.joinerState == 1 && age > kJoinerTimeoutMs) {
    NetLine("New guest timed out");
    CloseNetSocket(j);
  } else if (j.joinerState == 2 && age > kRejectedCloseMs) {
    CloseNetSocket(j);
  } else if (j.joinerState == 3 && age > kJoinerRequestTimeoutMs) {
    CloseNetSocket(j);
  }
}

}  // namespace

void HostPollJoiners() {
  if (!gIsHost) return;
  // Reading can close a joiner or move it to the clients, both of which leave its slot without a
  // socket. Removal waits for the second loop, since it would shift slots under this walk.
  for (int32_t i = kTopJoinerIndex; IsJoinerIndex(i); --i) {
    if (gClients[i].socket != plat::kNoSocket) ReceiveOnClient(i, i, JoinerMessage);
    ApplyJoinerTimeout(i);
  }
  // The joiners stay together from the top: a closed one is removed and
  // those below it move up, so the same index is looked at again.
  for (int32_t i = kTopJoinerIndex; IsJoinerIndex(i);) {
    if (gClients[i].socket == plat::kNoSocket)
      RemoveJoiner(i);
    else
      --i;
  }
  // From the announcement until the new-user packet the guest is the newest client and no longer a
  // joiner, so ApplyJoinerTimeout does not reach it and its stages are timed here.
  // kJoinerProtected is not timed.
  if (gJoinerState == kJoinerAnnounced || gJoinerState == kJoinerListed) {
    const int32_t newest = NewestClient();
    if (newest >= 0 && Now() - gClients[newest].stateTime > kFinalStagesTimeoutMs) CancelJoin();
  }
}

// ---- the joiner's messages ----

void HostHandleJoinerPacket(int32_t joiner, int32_t n, const uint8_t* b) {
  if (!IsJoinerIndex(joiner) || !b || n < 1) return;
  NetClient& j = gClients[joiner];
  // A closed, moved or rejected joiner's further messages change nothing:
  // a rejected one is only waiting for its text to arrive before the close.
  if (j.socket == plat::kNoSocket || j.joinerState == 2) return;
  // The length alone tells the kind of message: 4 asks for the skin list, 12, 20 and 52 are
  // handshakes, 16 brings the car checksums. This also lets the handlers read fixed offsets
  // without further length tests.
  switch (n) {
    case 4:
      if (b[0] == 1) SendSkinList(joiner);
      return;
    case 12:
    case 20:
    case 52:
      HandleHandshake(joiner, n, b);
      return;
    case 16: {
      // Step 2 means that HostTakeUdpProbe has sent this joiner its seed word; before that there
      // is nothing to compare the sums with.
      if (j.udpTestStep != 2) {
        NetLogLine("Unexpected reply");
        CloseNetSocket(j);
        return;
      }
      uint32_t sums[3];
      // The sums are seeded with the word sent to this joiner, so the reply has to be worked out
      // anew for each test. They stand at bytes 0, 4 and 8; the last four bytes are not read.
      CarDataChecksums(j.udpTestWord, sums);
      for (int32_t k = 0; k < 3; ++k) {
        if (plat::LoadLe32(b + 4 * k) != sums[k]) {
          RejectJoiner(joiner, kReasonCarsMismatch);
          return;
        }
      }
      j.stateTime = Now();
      j.udpTestStep = 0;
      // These conditions held when HostAdmitJoiner let the guest through, but may have changed
      // during the UDP test, so they are tested again before it becomes a client.
      if (AnyConnectionLeaving() || AnyClientFatal() || !HostTrackLoaded()) {
        // Puts the joiner back in the queue: it keeps requestStep 3 and can repeat its join. The
        // UDP peer must be cleared, because HostTakeUdpProbe passes over a joiner that already has
        // one, and JS_NONE lets an admission start again.
        j.joinerState = 3;
        j.udpPeer = plat::NetAddress{};
        gJoinerState = JS_NONE;
        NetLogLine("Last second delay");
        const uint8_t delay[2] = {0, 1};
        SendToJoinerRecord(joiner, delay, 2, "Send delay failed");
        return;
      }
      SendUdpToClient(j, 0, kUdpProbe, 4);
      MoveJoinerToClients(joiner);
      return;
    }
    default:
      CloseJoiner(joiner, "unknown protocol");
      return;
  }
}

namespace {

// Bytes 0-1 are the host version, 2-3 the version code, 4 the protocol, 5 the kind, 6-7 the game
// code and 8-11 the password answer. From byte 12 a 52-byte message carries a 24-byte user name, a
// 20-byte one a master id and two session words. The version, game code and protocol tests come
// before the kind, so even a ping has to pass them.
void HandleHandshake(int32_t joiner, int32_t n, const uint8_t* b) {
  NetClient& j = gClients[joiner];
  if (n == 52) {
    // Byte 35 is the last of the name field (12..35) and must be its ending zero.
    if (b[35] != 0) {
      CloseJoiner(joiner, "unknown protocol");
      return;
    }
    char name[24];
    CopyUserName(name, b + 12);
    if (gBanList && gBanList->UserBanned(name)) {
      RejectJoiner(joiner, kReasonHostRefused);
      return;
    }
  }
  if (b[0] != 2 || b[1] != 5) {
    RejectJoiner(joiner, kReasonHostVersion);
    return;
  }
  // Low byte first: 0x34, 0x12 gives 0x1234.
  j.versionCode = static_cast<uint16_t>(b[3] * 256 + b[2]);
  // An empty list accepts every version code.
  if (gAdmission.acceptedVersionCount > 0) {
    bool known = false;
    for (int32_t k = 0; k < gAdmission.acceptedVersionCount && k < 16; ++k)
      known = known || gAdmission.acceptedVersions[k] == j.versionCode;
    if (!known) {
      RejectJoinerText(joiner, kHostVersionText);
      return;
    }
  }
  if (plat::LoadLe16(b + 6) != kGameCode) {
    CloseJoiner(joiner, "wrong game code");
    return;
  }
  if (b[4] != kProtocolNumber) {
    RejectJoinerText(joiner, kHostVersionText);
    return;
  }
  // The flag is 0 while no text is due, 1 when it is to be sent and 2 once HandleJoinRequest has
  // put it in a message, so repeated handshakes do not bring the text again.
  if (j.welcomeFlag == 0 && gAdmission.welcomeText[0]) j.welcomeFlag = 1;

  uint8_t kind = b[5];
  if (kind == kHandshakeLocalGuest) {
    if (!IsLanAddress(j.addressText)) {
      CloseNetSocket(j);
      return;
    }
    // A listed host does not decide by itself: it passes the name to the master server and ends
    // the handshake here, without an answer to the guest. The guest needs a user id from the
    // master before its join is accepted further down.
    if (HostIsListed()) {
      if (n != 52) {
        CloseJoiner(joiner, "unknown protocol");
        return;
      }
      char name[24];
      CopyUserName(name, b + 12);
      if (UserNamePresent(name)) {
        RejectJoiner(joiner, kReasonNoDoubleJoin);
        return;
      }
      if (gMasterLink.socket == plat::kNoSocket) {
        RejectJoiner(joiner, kReasonHostLostMaster);
        return;
      }
      std::memcpy(j.userName, name, sizeof j.userName);
      // A counter that wraps to 0 goes on at 1.
      if (++gAdmission.lastRequestNumber == 0) gAdmission.lastRequestNumber = 1;
      j.requestNumber = gAdmission.lastRequestNumber;
      uint8_t request[36] = {'J', 'R', 'A', 0};
      std::memcpy(request + 4, name, 24);
      request[28] = j.requestNumber;
      // Bytes 46..51 of the handshake go to the master unread, as bytes 30..35 of the request;
      // byte 29 stays zero.
      std::memcpy(request + 30, b + 46, 2);
      std::memcpy(request + 32, b + 48, 4);
      SendFramedTcp(gMasterLink, request, 36);
      std::memset(request, 0, sizeof request);
      return;
    }
    // An unlisted host needs no master account, so the local guest goes on as an ordinary request
    // with a password answer.
    kind = kHandshakeJoinWithPassword;
  }
  switch (kind) {
    case kHandshakeNameRequest: SendNameReply(joiner); return;
    case kHandshakePing: SendPingReply(joiner); return;
    case 4:
      NetLogLine("Connecting guest still alive");
      j.stateTime = Now();
      return;
    case kHandshakeJoin:
    case kHandshakeJoinWithPassword: break;
    default: return;
  }
  // The short form is enough for the name, ping and still-alive kinds, but it has no room for a
  // user name or master id, so it cannot join.
  if (n == 12) {
    RejectJoinerText(joiner, kHostVersionText);
    return;
  }
  // Identity is settled once: the first join on a listed host must be the 20-byte form and match
  // an authorised entry. Later handshakes of this joiner pass because masterUserId is then set.
  if (HostIsListed() && j.masterUserId == 0) {
    const int32_t entry = n == 20 ? FindAuthorisedJoiner(b) : -1;
    if (entry < 0) {
      RejectJoiner(joiner, kReasonUnauthorised);
      return;
    }
    // Id and user name are taken from the authorised entry, not from what the guest sent.
    j.masterUserId = gAdmission.authorised[entry].masterId;
    std::memcpy(j.userName, gAdmission.authorised[entry].userName, sizeof j.userName);
  } else if (!HostIsListed() && n == 52) {
    CopyUserName(j.userName, b + 12);
  }
  // A plain join asks to be let in and needs an accepted request before it; the password kind is
  // that request.
  if (kind == kHandshakeJoin)
    HostAdmitJoiner(joiner);
  else
    HandleJoinRequest(joiner, plat::LoadLe32(b + 8));
}

}  // namespace

void RejectJoiner(int32_t joiner, int32_t reason) { RejectJoinerText(joiner, ReasonEnglish(reason)); }

void RejectJoinerText(int32_t joiner, const char* text) {
  if (!IsJoinerIndex(joiner)) return;
  uint8_t message[32] = {};
  std::snprintf(reinterpret_cast<char*>(message), sizeof message, "%s", text ? text : "");
  // The text is cut to 31 characters. The socket stays open after the send so that the text can
  // arrive; state 2 makes HostHandleJoinerPacket ignore the joiner until ApplyJoinerTimeout closes
  // it after kRejectedCloseMs.
  if (!SendToJoinerRecord(joiner, message, 32, "Send rejection packet failed")) return;
  NetClient& j = gClients[joiner];
  j.joinerState = 2;
  j.stateTime = Now();
  NetLogPair("Can't add guest -", text ? text : "");
}

int32_t CountPlayers() {
  // Starts with the host itself and adds joiners from requestStep 2 on, since they already hold a
  // place. Three clients and one such joiner give 5, or 4 on a dedicated host.
  int32_t players = 1 + LockedClientCount();
  for (int32_t i = kTopJoinerIndex; IsJoinerIndex(i); --i)
    if (gClients[i].socket != plat::kNoSocket && gClients[i].requestStep >= 2) ++players;
  return HostIsDedicated() ? players - 1 : players;
}

void SendNameReply(int32_t joiner) {
  uint8_t reply[36] = {};
  reply[0] = static_cast<uint8_t>(CountPlayers());
  // The configured maximum includes the host's own place: 16 is shown as 15 on a dedicated host.
  reply[1] = static_cast<uint8_t>(HostIsDedicated() ? MaximumGuests() - 1 : MaximumGuests());
  // The low 16 bits of the settings, with bit 4 added for qualifying and bit 8 for a game
  // password.
  uint32_t flags = static_cast<uint32_t>(gConfig.mpFlags) & 0xFFFFu;
  if (IsQualifyingEnabled()) flags |= 4;
  if (HasGamePassword()) flags |= 8;
  plat::StoreLe16(reply + 2, flags);
  std::memcpy(reply + 4, gConfig.gameName, sizeof gConfig.gameName);
  reply[35] = 0;
  SendToJoinerRecord(joiner, reply, 36, "Send name failed");
}

void SendPingReply(int32_t joiner) {
  uint8_t reply[12] = {};
  char code[16] = {};
  if (gTrackWorld) gTrackWorld->TrackCode(code, sizeof code);
  std::memcpy(reply, code, 4);
  reply[4] = 88;
  reply[5] = 36;
  int32_t admins = 0;
  const int32_t clients = LockedClientCount();
  for (int32_t i = 0; i < clients; ++i) admins += gClients[i].passwordAccepted ? 1 : 0;
  // Can fall below zero when more admins are in than slots are reserved (2 - 3 = -1); it is then
  // sent as 0.
  const int32_t free = gConfig.adminSlots - admins;
  reply[6] = static_cast<uint8_t>(free > 0 ? free : 0);
  plat::StoreLe32(reply + 8, static_cast<uint32_t>(gAllowedCarMask));
  SendToJoinerRecord(joiner, reply, 12, "Send ping failed");
}

void SendSkinList(int32_t joiner) {
  SkinListEntry list[64];
  const int32_t count = gRaceState.BuildSkinList(list);
  int32_t at = 0;
  // Each message has a 4-byte head and eight entries of 24 bytes, 196 in all, and byte 1 marks the
  // last one. 19 skins go out as 8, 8 and 3. The test stands at the end so that an empty list
  // still sends one message with the mark.
  do {
    uint8_t chunk[196] = {};
    const int32_t n = count - at < 8 ? count - at : 8;
    chunk[1] = at + n >= count ? 1 : 0;
    for (int32_t k = 0; k < n; ++k) {
      uint8_t* e = chunk + 4 + 24 * k;
      plat::StoreLe32(e, list[at + k].time);
      std::memcpy(e + 4, list[at + k].name, 20);
      e[23] = 0;
    }
    if (!SendToJoinerRecord(joiner, chunk, 196, "Send skin info failed")) return;
    at += n;
  } while (at < count);
}

// ---- the request and the join ----

void HandleJoinRequest(int32_t joiner, uint32_t answer) {
  if (!IsJoinerIndex(joiner)) return;
  NetClient& j = gClients[joiner];
  j.stateTime = Now();
  // A joiner at step 2 or above is already counted as a player. It skips the full-host and
  // password tests and just gets the track information again.
  if (j.requestStep < 2) {
    if (CountPlayers() >= MaximumGuests()) {
      RejectJoiner(joiner, kReasonHostFull);
      return;
    }
    if (HasGamePassword() || HasAdminPassword()) {
      // An answer counts only for the challenge this joiner was sent; any
      // request before it gets the challenge, a second request after it
      // closes.
      if (j.requestStep == 0) {
        // The lowest bit tells whether a game password is set; the rest is random number and time.
        // Random 0x1234 at time 0x15679 with a password gives 0x12345679.
        const uint32_t word = (StepRandom() << 16) + (Now() & 0xFFFEu) + (HasGamePassword() ? 1u : 0u);
        uint8_t challenge[4];
        plat::StoreLe32(challenge, word);
        if (!SendToJoinerRecord(joiner, challenge, 4, "Send request failed")) return;
        j.challengeWord = word;
        j.requestStep = 1;
        return;
      }
      // Zero stands for a request without an answer; after the challenge this closes the
      // connection without a text.
      if (answer == 0) {
        CloseNetSocket(j);
        return;
      }
      const uint32_t challenge = j.challengeWord;
      // Cleared before the answer is judged, so one challenge serves one answer.
      j.challengeWord = 0;
      // The admin password is tried first, because an admin skips both the reserved-slot limit and
      // the game password.
      const bool admin = HasAdminPassword() && answer == PasswordProof(challenge, gConfig.gameAdmin);
      if (!admin) {
        const int32_t reserved = gConfig.adminSlots;
        if (reserved > 0) {
          int32_t others = 0;
          const int32_t clients = LockedClientCount();
          for (int32_t i = 0; i < clients; ++i) others += gClients[i].passwordAccepted ? 0 : 1;
          for (int32_t i = kTopJoinerIndex; IsJoinerIndex(i); --i)
            if (i != joiner && gClients[i].requestStep >= 2 && !gClients[i].passwordAccepted) ++others;
          // The 1 is the host's place. With a maximum of 16 and 2 reserved slots the limit is 13:
          // a guest who finds 12 others without admin rights gets in, the next one is told that
          // the host is full.
          if (others >= MaximumGuests() - reserved - 1) {
            RejectJoiner(joiner, kReasonHostFull);
            return;
          }
        }
        // When only an admin password is set, a wrong answer is not refused: the guest goes on
        // without admin rights.
        if (HasGamePassword() && answer != PasswordProof(challenge, gConfig.gamePass)) {
          RejectJoiner(joiner, kReasonWrongPassword);
          return;
        }
      }
      j.passwordAccepted = admin ? 1 : 0;
    }
  }
  // Bytes 1-3 hold the track choice, 8-11 the game flags, 12-43 the site name, and the welcome
  // text follows from 44 when it is due.
  uint8_t info[44 + kWelcomeTextBytes] = {};
  info[0] = HostIsListed() ? 3 : 1;
  PutTrackChoice(info + 1, info + 12);
  plat::StoreLe32(info + 8, static_cast<uint32_t>(gConfig.mpFlags));
  int32_t n = 44;
  if (j.welcomeFlag == 1) {
    std::memcpy(info + 44, gAdmission.welcomeText, kWelcomeTextBytes - 1);
    j.welcomeFlag = 2;
    n = 44 + kWelcomeTextBytes;
  }
  if (!SendToJoinerRecord(joiner, info, n, "Send track failed")) return;
  // Set only after the message went out. From step 2 the joiner holds a place in CountPlayers and
  // HostAdmitJoiner will take its join.
  j.joinerState = 3;
  j.requestStep = 2;
}

void HostAdmitJoiner(int32_t joiner) {
  if (!IsJoinerIndex(joiner)) return;
  NetClient& j = gClients[joiner];
  if (j.requestStep < 2) {
    NetLogLine("Rejected unverified guest");
    CloseNetSocket(j);
    return;
  }
  if (Network().TrackChangeState() != 0) {
    RejectJoiner(joiner, kReasonHostLoading);
    return;
  }
  // Step 3 marks a joiner that has asked to come in; those in lower slots see it and wait behind
  // it.
  j.requestStep = 3;
  int32_t position = 1;
  bool earlierAdmitting = false;
  // Higher slots are ahead in the queue. Two accepted joiners above this one make it position 3; a
  // slot without a socket is passed over.
  for (int32_t i = kTopJoinerIndex; i > joiner; --i) {
    if (gClients[i].socket == plat::kNoSocket) continue;
    if (gClients[i].requestStep >= 2) ++position;
    if (gClients[i].requestStep == 3) earlierAdmitting = true;
  }
  // admittedBefore lets the first admission through at once, when lastAdmissionMs holds no real
  // time yet.
  const bool spaced = !gAdmission.admittedBefore || Now() - gAdmission.lastAdmissionMs > kAdmissionSpacingMs;
  const bool now = !earlierAdmitting && gJoinerState == JS_NONE && !gGuestConnecting && spaced &&
                   !AnyConnectionLeaving() && !AnyClientFatal() && HostTrackLoaded();
  // Position 0 is the go-ahead; any other number tells the guest its place in the queue.
  if (now) position = 0;
  const uint8_t admission[2] = {static_cast<uint8_t>(HostIsListed() ? 1 : 0), static_cast<uint8_t>(position)};
  if (!SendToJoinerRecord(joiner, admission, 2, "Send OK failed")) return;
  if (!now) {
    // The repeated join of a queued guest is its sign of life: the queue
    // may hold it longer than the request's time-out.
    j.stateTime = Now();
    if (gNetLog) {
      char line[32];
      std::snprintf(line, sizeof line, "Queue position %d", position);
      NetLine(line);
    }
    return;
  }
  NetLogLine("Sent OK to new guest");
  // The UDP test is opened only after the go-ahead was sent. A failed send thus leaves
  // gJoinerState at JS_NONE and the way free for the next joiner.
  j.joinerState = 1;
  j.stateTime = Now();
  j.udpTestStep = 1;
  gJoinerState = kJoinerUdpTest;
  gAdmission.lastAdmissionMs = Now();
  gAdmission.admittedBefore = true;
}

// ---- the UDP test and the car-data check ----

bool HostTakeUdpProbe(const uint8_t* bytes, int32_t n, const plat::NetAddress& from) {
  // True means that the datagram was used here; false leaves it to the caller. Outside the UDP
  // test nothing is taken.
  if (gJoinerState != kJoinerUdpTest || n != 4 || !bytes || std::memcmp(bytes, kUdpProbe, 4) != 0) return false;
  for (int32_t i = kTopJoinerIndex; IsJoinerIndex(i); --i) {
    NetClient& j = gClients[i];
    if (j.socket == plat::kNoSocket || j.udpTestStep != 1 || j.udpPeer.ip != 0 || j.udpPeer.port != 0) continue;
    // Only the address is compared: the guest's UDP port differs from its TCP port and is learned
    // from this very datagram.
    if (from.ip != j.tcpPeer.ip) continue;
    j.udpPeer = from;
    j.udpTestWord = (StepRandom() << 16) + (Now() & 0xFFFFu);
    // Car mask at 0, game flags at 4, zero at 8 and the seed for the car checksums at 12.
    uint8_t test[16] = {};
    plat::StoreLe32(test, static_cast<uint32_t>(gAllowedCarMask));
    plat::StoreLe32(test + 4, static_cast<uint32_t>(gConfig.mpFlags));
    plat::StoreLe32(test + 12, j.udpTestWord);
    if (!SendToJoinerRecord(i, test, 16, "Send scrutineering packet failed")) return true;
    NetLogLine("Sent scrutineering packet");
    j.stateTime = Now();
    // Step 2 lets the 16-byte reply in, and makes a repeated probe find no joiner to serve.
    j.udpTestStep = 2;
    SendUdpToClient(j, 0, kUdpProbe, 4);
    return true;
  }
  return false;
}

void CarDataChecksums(uint32_t seed, uint32_t out[3]) {
  for (int32_t car = 0; car < 3; ++car) CarDataCheck(gCarNames[car], seed, &out[car]);
}

void MoveJoinerToClients(int32_t joiner) {
  if (!IsJoinerIndex(joiner)) return;
  NetClient& j = gClients[joiner];
  j.joinerState = 1;
  j.stateTime = Now();
  {
    // The handover is one step under the lock, so that other holders of gNetLock never see the
    // guest half moved or a count that includes an unfilled slot.
    std::lock_guard<std::mutex> lock(gNetLock);
    // Connection 0 is the host's, so client 0 gets connection 1. HostConnectionAdded later
    // replaces this by the real index.
    j.connectionIndex = static_cast<uint8_t>(gClientCount + 1);
    NetClient& moved = gClients[gClientCount];
    moved = std::move(j);
    // The unread bytes stay with the old slot, so the client must start with an empty count.
    moved.received = 0;
    // The slot may still be parsed: it keeps its buffer and count, and with
    // no socket its further messages are dropped and it is removed.
    j.socket = plat::kNoSocket;
    j.udpTestStep = 0;
    j.active = 0;
    ++gClientCount;
  }
  gJoinerState = kJoinerAnnounced;
  ResetInitialState();
  const uint8_t announce[4] = {TypeByte(PacketType::kNewGuestAnnounced), 0, 0, 0};
  QueueGamePacket(announce, 4);
  NetLogLine("Told guests about new guest");
}

// ---- the newest client ----

namespace {

void SendNewConnection(NetClient& client, const uint8_t* request) {
  ConnectionPacket record = {};
  record.type = TypeByte(PacketType::kNewConnection);
  record.connectionId = request[1];
  record.admin = client.passwordAccepted;
  std::memcpy(record.nickname, request + 4, sizeof record.nickname);
  record.nickname[23] = 0;
  // The nickname comes from the guest's request, but the user name from what the admission stored.
  std::memcpy(record.userName, client.userName, sizeof record.userName);
  record.userName[23] = 0;
  uint8_t packet[60];
  if (BuildConnectionRecord(TypeByte(PacketType::kNewConnection), record, packet) != 60) return;
  QueueGamePacket(packet, 60);
  NetLogLine("Sent new user packet");
  // Reached only when the packet was built and queued. From here on further new-user requests are
  // ignored and HostPollJoiners no longer cancels the join.
  gJoinerState = kJoinerProtected;
}

void NewUser(int32_t newest, const uint8_t* p) {
  NetClient& client = gClients[newest];
  char name[33] = {};
  std::memcpy(name, p + 4, 32);
  name[23] = 0;
  client.joinerState = 0;
  // Time has passed since the admission, so loading, leaving connections and the track are tested
  // once more before the session hears of the guest.
  if (Network().TrackChangeState() != 0) return RejectNewGuest(kReasonHostLoading);
  if (AnyConnectionLeaving() || AnyClientFatal()) return RejectNewGuest(kReasonGuestDisconnecting);
  if (!HostTrackLoaded()) return RejectNewGuest(kReasonRaceStarting);
  const int32_t id = p[1];
  // Names must be unique only on an unlisted host, where no master id tells guests apart; the
  // connection id must be unused on both.
  bool used = !HostIsListed() && gRaceState.NameUsedByOtherConnection(name, -1);
  for (int32_t i = 0; i < gConnectionCount && i < kMaxConnections; ++i) {
    used = used || (!HostIsListed() && std::strncmp(gConnections[i].name, name, 24) == 0);
    used = used || gConnections[i].id == id;
  }
  // The id must be the one the session settings gave this guest.
  if (id == 0 || id != client.givenId || used) return RejectNewGuest(kReasonNameUsed);
  SendNewConnection(client, p);
}

}  // namespace

void HostNewUserRequest(int32_t n, const uint8_t* body) {
  if (!gIsHost || !body || n < 2) return;
  const int32_t newest = NewestClient();
  // Relies on the order of the joiner states: anything before kJoinerAnnounced means that the
  // newest client is not a guest being brought in.
  if (newest < 0 || gJoinerState < kJoinerAnnounced) return;
  if ((body[0] & 0x7F) != kMsgImmediate) {
    NetLogLine("Unexpected message from new guest");
    return;
  }
  const uint8_t* p = body + 1;
  const int32_t length = n - 1;
  // Must come before the packet is read: NewUser, for one, copies 32 bytes from p + 4 without a
  // length test.
  if (!ImmediatePacketWellFormed(p, length)) {
    NetLogLine("Bad packet from new guest");
    return;
  }
  NetClient& client = gClients[newest];
  switch (PacketTypeOf(p)) {
    case PacketType::kInitialStateRequest: {
      if (!HostTrackLoaded()) return;
      // Each request for initial state renews the time, so a long transfer does not run into
      // kFinalStagesTimeoutMs.
      client.stateTime = Now();
      SkipEmptyInitialPhases();
      SendInitialState(newest);
      return;
    }
    case PacketType::kNewUserRequest:
      if (gJoinerState >= kJoinerProtected) return;
      NewUser(newest, p);
      return;
    case PacketType::kUseTcpPositions: {
      client.positionsOverTcp = 1;
      if (gNetLog) {
        char line[64];
        std::snprintf(line, sizeof line, "Using TCP packets to %s", client.userName);
        NetLine(line);
      }
      return;
    }
    default:
      NetLogLine("Unexpected packet from new guest");
      return;
  }
}

void RejectNewGuest(int32_t reason) {
  const int32_t newest = NewestClient();
  if (newest < 0) return;
  uint8_t packet[68] = {TypeByte(PacketType::kTextMessage), 0, 1, 0};
  std::snprintf(reinterpret_cast<char*>(packet + 4), 64, "%s", ReasonEnglish(reason));
  NetClient& client = gClients[newest];
  const uint8_t was = client.active;
  // A new guest is not active until HostConnectionAdded, so the flag is raised for this one
  // message and then put back.
  client.active = 1;
  SendImmediatePacket(newest, packet, 68);
  client.active = was;
  NetLine(ReasonEnglish(reason));
  // Marks the client for leaving; while it is present, AnyClientFatal holds back further
  // admissions.
  client.fatal = 1;
}

void CancelJoin() {
  if (!gIsHost || gMprPlaying) return;
  const uint8_t failed[4] = {TypeByte(PacketType::kNewGuestFailed), 0, 0, 0};
  // The other guests were told of the newcomer, so they are told of the failure before the client
  // is removed and the state is freed for the next joiner.
  QueueGamePacket(failed, 4);
  NetLogLine("Cancelled join");
  const int32_t newest = NewestClient();
  if (newest >= 0) RemoveClient(newest);
  gJoinerState = JS_NONE;
}

// ---- the session packets of the admission ----

void HostSendGuestList() {
  if (!gIsHost || gMprPlaying) return;
  if (gJoinerState != kJoinerAnnounced) {
    NetLine("New guest but wrong state");
    return;
  }
  const int32_t newest = NewestClient();
  const char* failure = nullptr;
  if (newest < 0 || gClients[newest].socket == plat::kNoSocket) {
    failure = "player disconnecting";
  } else {
    NetClient& client = gClients[newest];
    uint8_t list[68] = {};
    std::memcpy(list, gConfig.gameName, 31);
    list[32] = static_cast<uint8_t>(client.connectionIndex - 1);  // the guests before it
    PutTrackChoice(list + 33, list + 36);
    if (SendFramedTcp(client, list, 68)) {
      // The state moves on only when the list was sent, and the renewed time gives the guest a
      // full time-out for the next stage.
      gJoinerState = kJoinerListed;
      client.stateTime = Now();
      NetLogLine("Sent guest list to new guest");
      return;
    }
    failure = "error sending guest list";
  }
  Reports().ShowMessagePair("Removed joiner -", failure, kNetTextColour);
  if (newest >= 0) RemoveClient(newest);
  const uint8_t failed[4] = {TypeByte(PacketType::kNewGuestFailed), 0, 0, 0};
  QueueGamePacket(failed, 4);
}

void HostConnectionAdded(int32_t index) {
  if (!gIsHost || gJoinerState == JS_NONE) return;
  const int32_t newest = NewestClient();
  if (newest < 0 || index < 1 || index >= kMaxConnections) return;
  NetClient& client = gClients[newest];
  client.active = 1;
  client.connectionIndex = static_cast<uint8_t>(index);
  gConnections[index].masterId = client.masterUserId;
  // 240000 ms puts the time four minutes ahead.
  gConnections[index].masterKeepAlive = Now() + 240000;
  // The connection's index and master id are filled in above even when no start info follows.
  if (gJoinerState == kJoinerError) {
    NetLogLine("JS_P_ERROR - won't try to send start info");
    return;
  }
  if (client.fatal) {
    NetLogLine("Won't send start info to guest with fatal error");
    return;
  }
  // The start info: the guest's session clock starts at the next step.
  uint8_t start[12] = {TypeByte(PacketType::kStartInfo), 0, 0, 0};
  plat::StoreLe32(start + 4, gFramesDone + 1);
  plat::StoreLe32(start + 8, gRaceStartFrame);
  SendImmediatePacket(newest, start, 12);
  // The host's own first block on the guest's ring.
  const uint8_t block[5] = {kMsgFrameBlock, static_cast<uint8_t>(gLastStamp), static_cast<uint8_t>(gLastStamp >> 8), 0,
                            0};
  SendFramedTcp(client, block, 5);
  // The spacing counts anew from here, so the next guest waits kAdmissionSpacingMs after this one
  // is in, not just after it was let through.
  gAdmission.lastAdmissionMs = Now();
}

// ---- the welcome text and the authorised joiners ----

bool LoadWelcomeFile(const char* fileName) {
  // Cleared first, so a failed load leaves no welcome text rather than the former one.
  std::memset(gAdmission.welcomeText, 0, sizeof gAdmission.welcomeText);
  std::vector<uint8_t> bytes;
  if (!fileName || !IsPlainFileName(fileName, 31) || !plat::ReadWholeFile(fileName, bytes)) {
    Reports().ShowMessagePair("Could not read welcome file", fileName && IsPlainFileName(fileName, 31) ? fileName : "?",
                              kNetTextColour);
    return false;
  }
  // Stops at the first zero byte or one short of the field, whose last byte thus stays zero.
  for (size_t i = 0; i < bytes.size() && i < kWelcomeTextBytes - 1 && bytes[i]; ++i)
    gAdmission.welcomeText[i] = static_cast<char>(bytes[i]);
  return true;
}

// Returns 0 when entered, 1 for a banned user name and 2 when the host is full.
int32_t AddAuthorisedJoiner(const char* userName, uint32_t masterId, uint16_t session0, uint16_t session1) {
  char name[24] = {};
  if (userName) std::snprintf(name, sizeof name, "%s", userName);
  if (gBanList && gBanList->UserBanned(name)) return 1;
  if (CountPlayers() >= MaximumGuests()) return 2;
  AdmissionState& a = gAdmission;
  // A full list loses its oldest entry: the others move down one and the new one goes to the end.
  if (a.authorisedCount == kAuthorisedJoinerCount) {
    std::memmove(&a.authorised[0], &a.authorised[1], sizeof a.authorised[0] * (kAuthorisedJoinerCount - 1));
    --a.authorisedCount;
  }
  AdmissionState::AuthorisedJoiner& e = a.authorised[a.authorisedCount++];
  std::memcpy(e.userName, name, sizeof e.userName);
  e.masterId = masterId;
  e.session[0] = session0;
  e.session[1] = session1;
  return 0;
}

int32_t FindAuthorisedJoiner(const uint8_t* handshake) {
  if (!handshake) return -1;
  // Reads bytes 12..19, so the handshake must have at least 20 bytes; HandleHandshake calls this
  // for that length only. An id of 0 matches no entry.
  const uint32_t id = plat::LoadLe32(handshake + 12);
  for (int32_t i = 0; i < gAdmission.authorisedCount; ++i) {
    const AdmissionState::AuthorisedJoiner& e = gAdmission.authorised[i];
    if (id != 0 && e.masterId == id && e.session[0] == plat::LoadLe16(handshake + 16) &&
        e.session[1] == plat::LoadLe16(handshake + 18))
      return i;
  }
  return -1;
}
