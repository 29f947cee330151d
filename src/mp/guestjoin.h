// The guest's way into a host's session: the join record the join screen
// owns and the state machine its frame runs, from the typed address to the
// first frame blocks of every connection.
//
// Until the UDP test has passed, the host's stream carries bare messages
// told apart by their length (GuestHandleJoinPacket):
//   2   admission: u8 host listed; u8 queue position (0 = admitted now)
//   4   password challenge: u32 word, bit 0 set when a game password is asked
//   16  UDP test: u32 allowed cars, u32 host options, u32 0, u32 test word
//   32  a refusal text, NUL padded
//   44 or 244  track info: u8 flags (bit 0 a skin list follows, bit 1 skin
//       downloads allowed), u8 configuration, u8 reversed, u8 lighting,
//       u32 session word, u32 host options, 32-byte track name; 244 bytes
//       carry the host's 200-byte welcome text behind it
//   68  connection result: 32-byte host name, u8 guests, u8 configuration,
//       u8 reversed, u8 lighting, 32-byte track name
//   196 skin list chunk: u8 0, u8 last, u16 0, 8 entries {u32 minute stamp,
//       20-byte "<car code>_<skin>"}
// Then the initial state arrives as bare game packets (GuestHandlePacket),
// one pulled at a time with packet 22, until packet 19 makes this copy a
// connection of the session.
//
// Every length, count and index from the host is checked before use; what
// does not fit is refused with the join's text and ends the attempt. The
// typed password is wiped once the challenge is answered. Main thread only.
#pragma once

#include <cstdint>

#include "base/textutil.h"

struct ScreenBase;

inline constexpr int32_t kJoinSkinEntries = 64;
inline constexpr int32_t kJoinSkinNameBytes = 20;
inline constexpr int32_t kJoinWelcomeLines = 9;
inline constexpr int32_t kJoinWelcomeLineChars = 64;
inline constexpr int32_t kJoinWelcomeBytes = 200;
inline constexpr int32_t kJoinGuestsMax = 48;
inline constexpr uint32_t kJoinWaitMs = 8000;
inline constexpr uint32_t kJoinFirstBlocksMs = 20000;
inline constexpr uint32_t kJoinMasterReplyMs = 20000;
inline constexpr uint32_t kJoinAliveMs = 4000;
inline constexpr uint32_t kJoinRepeatMs = 3000;
inline constexpr uint32_t kJoinUdpRepeatMs = 250;
inline constexpr uint32_t kJoinWelcomePauseMs = 4000;
inline constexpr uint32_t kJoinReconnectDelayMs = 2000;
inline constexpr int32_t kJoinReconnectLimit = 2;
inline constexpr int32_t kNoSkinDownloaded = 255;

enum JoinMode : int32_t { kJoinChosen = 0, kJoinUserSearch = 1, kJoinReconnect = 2 };

// One entry of the host's skin list.
struct JoinSkinEntry {
  uint32_t stamp = 0;  // minutes
  char name[kJoinSkinNameBytes + 1] = {};  // "<car code>_<skin>" (or "HEL_<skin>")
};

// What the join asks for: the host (typed or chosen), its password.
struct JoinParameters {
  char address[16] = {};
  char port[8] = {};
  char hostName[32] = {};
  char password[17] = {};
  char typedAddress[16] = {};
  char typedPort[7] = {};
  char typedHostName[33] = {};
  int32_t joinByName = 1;  // the form's toggle: by name (1) or by address (0)
  int32_t fromList = 0;    // a host was chosen from the host list
  uint8_t masterHostFlags = 0;
  // A join given on the command line ("/mp <address> <port>"): connect at once.
  int32_t pendingDirectJoin = 0;
};
extern JoinParameters gJoinParams;
// Failed initial synchronisations that reopened the join (at most 2).
extern int32_t gReconnectCounter;
// The session's guest limit as the join sees it (16, 48 once the UDP test
// passed).
extern int32_t gJoinGuestLimit;

// The join screen record's protocol half.
struct GuestJoin {
  ScreenBase* screen = nullptr;  // boxes open over it; null: through the reports
  int32_t state = 0;
  int32_t ownConnectionIndex = 0;
  bool closeRequested = false;
  bool closeScreen = false;  // the screen closes (back, the user search ended, the program's exit)
  bool enteredGame = false;  // closed into the session from state 28
  uint32_t now = 0;
  uint32_t stateTime = 0;
  uint32_t openedAt = 0;
  int32_t mode = kJoinChosen;
  bool udpTestReceived = false;
  uint8_t hostFlags = 0;
  int32_t skinIndex = 0;
  int32_t lastDownloadedSkin = kNoSkinDownloaded;
  int32_t queuePosition = 0;
  uint32_t lastUdpSend = 0;
  uint32_t lastJoinSend = 0;
  uint32_t lastAlive = 0;
  uint32_t welcomeEnd = 0;
  int32_t connectSlot = -1;
  char text[64] = {};
  bool hasWelcome = false;
  TextBlock welcome = {};
  int32_t skinCount = 0;
  JoinSkinEntry skins[kJoinSkinEntries];
  // What the host told.
  char hostTrack[32] = {};
  uint8_t hostConfig = 0, hostReversed = 0, hostLighting = 0;
  bool lightingChanged = false;
  uint32_t sessionWord = 0;
  uint32_t carSeed = 0;
  uint8_t hostListed = 0;
  char hostName[32] = {};
  uint8_t sessionHandicaps[56] = {};
  // The last box raised by the join (read by tests and the screen).
  bool boxRaised = false;
  char boxText[128] = {};
};

// The join screen's record while it exists (its packet handlers reach it).
extern GuestJoin* gGuestJoin;

// The protocol half of opening the join screen: the clock, the limits of
// guests and participants (16 and 12), every car allowed, the mode's start
// and the host's parameters. `address` null: the typed host name (colour
// codes removed) becomes the host name.
void OpenGuestJoin(GuestJoin& join, ScreenBase* screen, const char* address, const char* name, const char* port,
                   int32_t mode, uint32_t now);
// The connect button (clears the reconnect counter when pressed by hand).
void StartJoin(GuestJoin& join);
// The cancel button: back to the form, the network shut down.
void CancelJoinAttempt(GuestJoin& join);
// One frame of the state machine at `now`.
void GuestJoinFrame(GuestJoin& join, uint32_t now);
// The multiplayer state torn down after a fatal error (the screen then
// closes).
void TearDownJoin(GuestJoin& join);
// A box over the join and close requested (nothing while a box is open or
// without a join).
void AbortJoin(const char* text);
// The title of the screen for the mode.
const char* JoinTitle(const GuestJoin& join);
// A failed initial synchronisation asks for the join again (mode 2) while
// the counter allows; true when a reconnect was requested.
bool RequestJoinReconnect();
extern int32_t gReconnectRequested;

// The stream handlers: the bare join messages (states 11 to 23) and the
// initial state (state 27). `connection` is the client's connection index.
void GuestHandleJoinPacket(int32_t connection, int32_t n, const uint8_t* bytes);
void GuestHandlePacket(int32_t connection, int32_t n, const uint8_t* bytes);

// The keep-alive handshake (kind 4) at most every 4000 ms.
void SendAlive(GuestJoin& join, const char* tag);
// Packet 24 with the requested id and the driver name; and 44 when no UDP
// datagram came from the host yet.
void SendNewUserRequest(GuestJoin& join, int32_t id);
// Packet 22; false (and close requested) when it could not be sent.
bool RequestInitialState(GuestJoin& join);

// The skin check of one entry: the name and quality to preload (1 local, 2
// "data\skins_x", 3 "data\skins_y") and whether a download is wanted.
struct JoinSkinChoice {
  char name[kJoinSkinNameBytes + 1] = {};
  int32_t quality = 1;
  bool download = false;
};
// `startMinutes`: the minute the program started (stamps are limited to it);
// `downloadsAllowed`: host flags bit 1 and this entry not the one fetched last.
JoinSkinChoice CheckJoinSkin(const JoinSkinEntry& entry, bool downloadsAllowed, uint32_t startMinutes);

