// The host's admission of joiners: a TCP stream accepted by the host's door
// (net/connections.h) waits in the top of the client table while it sends
// its handshake, answers the password challenge, asks for the skin list and
// joins; the one guest in the final stages runs the UDP test and the
// car-data check, moves into the client table, pulls the initial state of
// the session (mp/initialstate.h) and asks for its connection (packet 24).
//
// A joiner's messages are [u8 n][n bytes] without a kind byte, told apart by
// n: 4 skin-list request, 12/20/52 handshake, 16 car-data reply. What the
// host sends back:
//   2    admission: u8 listed, u8 queue position (0 admitted now)
//   4    password challenge: u32, bit 0 set when a game password is set
//   12   ping reply: track code (4), 88, 36, free admin places, 0, u32 cars
//   16   UDP test: u32 cars, u32 host options, u32 0, u32 UDP test word
//   32   rejection: the reason text, NUL padded
//   36   name reply: u8 players, u8 maximum, u16 flags, 32-byte host name
//   44   track info: u8 flags, config, reversed, lighting, u32 session word,
//        u32 host options, 32-byte track name; 244 with the welcome text
//   196  skin list chunk: 0, last flag, 0, 0, 8 entries {u32 time, 20 name}
// The UDP probe is the datagram "VTL" and a NUL, both ways.
//
// Passwords and the answers to the challenge are compared here and never
// shown, logged or kept: the challenge word is cleared once answered.
// Main thread only.
#pragma once

#include <cstdint>

#include "net/admission.h"
#include "net/rejectreasons.h"
#include "platform/sockets.h"

inline constexpr int32_t kWelcomeTextBytes = 200;
inline constexpr uint32_t kJoinerTimeoutMs = 6000;      // joiner state 1
inline constexpr uint32_t kRejectedCloseMs = 2000;      // joiner state 2
inline constexpr uint32_t kJoinerRequestTimeoutMs = 12000;  // joiner state 3
inline constexpr uint32_t kAdmissionSpacingMs = 2000;
inline constexpr uint32_t kFinalStagesTimeoutMs = 12000;
inline constexpr int32_t kAuthorisedJoinerCount = 8;

// The host's JoinerState values beyond JS_NONE (net/connections.h).
enum HostJoinerState : int32_t {
  kJoinerUdpTest = 1,    // OK sent, UDP test running
  kJoinerAnnounced = 2,  // moved into the client table, packet 32 queued
  kJoinerListed = 3,     // guest list sent
  kJoinerProtected = 4,  // packet 20 queued for the guest
  kJoinerError = 5,      // a fatal error while protected
};

// The text for a guest whose version or protocol the host does not take.
inline constexpr const char* kHostVersionText = "Host is VTL E2 0.5X36";

// The ban list's answers for the admission: an address at accept, a user
// name from a handshake. The program's list answers unless another is set
// (setting none puts it back).
class JoinerBanList {
 public:
  virtual ~JoinerBanList() = default;
  virtual bool AddressBanned(const char* addressText) = 0;
  virtual bool UserBanned(const char* userName) = 0;
};
void SetJoinerBanList(JoinerBanList* list);

// What the admission keeps besides the client records.
struct AdmissionState {
  char welcomeText[kWelcomeTextBytes] = {};
  // The version codes the host takes (0 codes: any).
  int32_t acceptedVersionCount = 0;
  uint16_t acceptedVersions[16] = {};
  uint32_t lastAdmissionMs = 0;
  bool admittedBefore = false;
  // Filled by the master server's authorisation messages.
  struct AuthorisedJoiner {
    char userName[24];
    uint32_t masterId;
    uint16_t session[2];
  } authorised[kAuthorisedJoinerCount] = {};
  int32_t authorisedCount = 0;
  uint8_t lastRequestNumber = 0;
};
extern AdmissionState gAdmission;

// The host's settings as the admission reads them.
bool HostIsListed();
bool HostIsDedicated();
int32_t MaximumGuests();
// The track is loaded completely (no loader stage runs).
bool HostTrackLoaded();

// Once a frame on the host: receives on every joiner, applies the joiner
// time-outs, removes the joiners whose socket is closed (the joiners below
// them move up), and cancels the final stages 12000 ms after the newest
// client's last progress.
void HostPollJoiners();
// A message of joiner gClients[joiner] (n 1..255).
void HostHandleJoinerPacket(int32_t joiner, int32_t n, const uint8_t* bytes);
// The request of a joiner at `joiner`: the password check and the track
// info; answer 0 asks for the challenge.
void HandleJoinRequest(int32_t joiner, uint32_t answer);
// The join of a verified joiner: admitted now or its queue position.
void HostAdmitJoiner(int32_t joiner);
// The rejection of a joiner with a reason or a text: sent, then closed
// 2000 ms later (at once when the send fails).
void RejectJoiner(int32_t joiner, int32_t reason);
void RejectJoinerText(int32_t joiner, const char* text);
// Players counted for the host's limits: the host, the clients and the
// verified joiners, less one on a dedicated host.
int32_t CountPlayers();
void SendNameReply(int32_t joiner);
void SendPingReply(int32_t joiner);
void SendSkinList(int32_t joiner);
// The host's UDP socket got `n` bytes from `from`: true when it was the UDP
// probe of the joiner in the UDP test (its UDP peer learnt, the UDP test
// message sent).
bool HostTakeUdpProbe(const uint8_t* bytes, int32_t n, const plat::NetAddress& from);
// The checksums of the data of the first three cars of the catalogue, each
// with `seed` in its first four bytes (a car without data gives the seed).
void CarDataChecksums(uint32_t seed, uint32_t out[3]);
// The joiner that passed the car-data check becomes the newest client:
// JoinerState 2, packet 32 queued, the initial state reset.
void MoveJoinerToClients(int32_t joiner);
// A message on the stream of the newest client (the guest being admitted):
// the immediate packets 22, 24 and 44.
void HostNewUserRequest(int32_t n, const uint8_t* body);
// Packet 43 with the reason to the newest client, which is marked fatal.
void RejectNewGuest(int32_t reason);
// Packet 33 queued, the newest client closed and cleared, JoinerState 0.
void CancelJoin();
// Session packet 32 on the host: the 68-byte guest list to the newest
// client (JoinerState 3), or "Removed joiner -" and packet 33 queued when
// it is gone or the send fails.
void HostSendGuestList();
// Session packet 20 on the host, connection `index` just added: the newest
// client is sent to and carries it, and gets the start info (34) and an
// empty frame block unless it had a fatal error.
void HostConnectionAdded(int32_t index);
// The welcome text from a plain file of the data folder: its first 199
// bytes (up to a NUL). False, with the text empty and a line naming the
// file, when it cannot be read.
bool LoadWelcomeFile(const char* fileName);
// The master server's authorisation of a joiner: 1 banned, 2 the host is
// full, 0 appended (the oldest of 8 dropped).
int32_t AddAuthorisedJoiner(const char* userName, uint32_t masterId, uint16_t session0, uint16_t session1);
// The entry a 20-byte handshake names (master id and session words); -1
// when none.
int32_t FindAuthorisedJoiner(const uint8_t* handshake);

// The admission as the transport reaches it.
class HostAdmission final : public AdmissionProvider {
 public:
  bool IsBannedAddress(const char* addressText) override;
  bool RefusesNewGuests() override { return false; }
  void JoinerAccepted(int32_t) override {}
  void GuestMessage(int32_t n, const uint8_t* body) override { HostNewUserRequest(n, body); }
  void PollJoiners() override { HostPollJoiners(); }
  bool TakeUdpProbe(const uint8_t* bytes, int32_t n, const plat::NetAddress& from) override {
    return HostTakeUdpProbe(bytes, n, from);
  }
  void SendGuestList() override { HostSendGuestList(); }
  void ConnectionAdded(int32_t index) override { HostConnectionAdded(index); }
};
HostAdmission& TheHostAdmission();
