// Multiplayer as the layers above the transport reach it: the operations of
// hosting, joining, sending, host commands, the host list, downloads
// and the dedicated host's console (the network's state is the record of
// net/netstate.h). The null object is a copy that plays alone as its own
// host: no connections, nothing sent, no bans, no downloads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/provider.h"
#include "net/netstate.h"
#include "services/commands.h"

struct RaceSlot;
struct ScreenBase;

class NetworkProvider {
 public:
  virtual ~NetworkProvider() = default;

  virtual int32_t LocalPlayerId() = 0;
  virtual void RemoveAllGuests() = 0;
  virtual void LoadWelcomeText(const char* fileName) = 0;
  virtual const char* JoinedHostName() = 0;

  // 0 not a host command, 2 failed (HostCommandReplyText holds why), other
  // values handled. A line from outside never starts a program or touches a
  // file through it.
  virtual int32_t ExecuteHostCommand(const char* line, int32_t flags, LineOrigin origin) = 0;
  virtual const char* HostCommandReplyText() = 0;

  // A 68-byte position packet of a car driven here, to the host or, on the
  // host, to every guest.
  virtual void SendPositionPacket(const uint8_t* /*packet*/, int32_t /*length*/) {}
  virtual void SendPlayerFlags(RaceSlot* slot) = 0;
  virtual void SendPlayerUpdate() = 0;
  virtual void TryJoinRace() = 0;
  virtual void GuestLeave() = 0;
  virtual void SendSpectateRequest(int32_t playerId) = 0;
  // The refusal text of an action while a guest connects or the track
  // changes; null when the action may go ahead.
  virtual const char* CheckActionBlocked(const char* action) = 0;
  // A command packet kept for the multiplayer replay being recorded.
  virtual void MprStashCommandPacket(uint32_t frame, int32_t playerId, int32_t length, const uint8_t* packet) = 0;
  // Ctrl+T: as a guest, ask the host for position updates over TCP; true
  // when asked (this copy is a guest).
  virtual bool RequestTcpPositionUpdates() = 0;
  // Shift+F8: network debug messages on or off; the new state.
  virtual int32_t ToggleNetLog() = 0;

  // Start-up and shut-down: the downloader's locks, the host list.
  virtual void InitDownloadLocks() = 0;
  virtual void FreeHostList() = 0;
  // The main thread takes a finished skin download.
  virtual void TakeDownloadedSkin() = 0;

  // The dedicated host's console (run modes without graphics): its start,
  // a key or character typed into it, and, in run mode "nogfx", the status
  // window refreshed once a frame and painted.
  virtual void DedicatedConsoleInit() = 0;
  virtual void DedicatedConsoleInput(int32_t code) = 0;
  virtual void RefreshStatusWindow() = 0;
  virtual void DedicatedHostPaint() = 0;

  // Read by the per-view drawing (race/scenedraw.cpp): network debug
  // messages are on; no vote in progress blocks actions.
  virtual bool NetLogOn() = 0;
  virtual bool VoteAllowsAction() = 0;

  // The guests' connections as the host's wrong-way action reaches them:
  // the state of the client on a game connection (3 kicked, 4 banned), -1
  // when no client has that connection; setting it; and banning the guest
  // (ban list loaded, the guest banned by user name when known, else by
  // address, with `tag` in a lookup's failure message, the list saved).
  virtual int32_t ClientState(int32_t connection) = 0;
  virtual void SetClientState(int32_t connection, int32_t state) = 0;
  virtual void BanClient(int32_t connection, const char* tag) = 0;

  // What the race records ask of multiplayer (race/racerecords.cpp): the
  // check word of the session (0 offline); a participant left (the host
  // announces it); no local driver remains in the race.
  virtual uint32_t SessionCheckWord() { return 0; }
  virtual void AnnouncePlayerLeft(int32_t /*playerId*/) {}
  virtual void NoLocalDriverLeft() {}


  // The race setup screen's multiplayer half and its connection list
  // (screens/setupscreen.cpp, screens/connectionlist.cpp). Null: a session
  // of one connection that has nothing to tell.
  // Agrees to the running vote.
  virtual void SupportVote() {}
  // The host's track change: 0 none, 1 waiting for the guests' tracks, 2 the
  // layout being sent.
  virtual int32_t TrackChangeState() { return 0; }
  virtual void SetTrackChangeState(int32_t /*state*/) {}
  // The session's network indicator (lag bars) over the current screen.
  virtual void DrawLagBars() {}
  // The host panel screen as a child of `parent`.
  virtual void OpenHostPanel(ScreenBase* /*parent*/) {}
  // A driver's setup received from connection `id` was saved.
  virtual void ClearReceivedSetupMark(int32_t /*id*/) {}
  // The race requests of the in-game keys and the in-race menu
  // (race/ingamekeys.cpp, screens/inracemenu.cpp): 1 when the request went
  // out, 0 when refused. The null answer sends nothing: pits, spectate,
  // restart and qualify answer 0.
  virtual int32_t RequestEnterPits() { return 0; }
  virtual int32_t RequestSpectate() { return 0; }
  virtual int32_t RequestRestart() { return 0; }
  virtual int32_t RequestQualify() { return 0; }
  // --- Read by the in-race overlay (hud/overlay.cpp): the game vote that
  // passed and counts down (its kind into *kind: 1 end race, 2 restart, 3
  // qualify; the countdown in hundredths), 0 and kind 0 without one.
  virtual int32_t GameVoteCountdown(int32_t* kind) {
    if (kind) *kind = 0;
    return 0;
  }
  // A raw message to the master server when the link is usable (the host is
  // listed); false when nothing was sent. Null: a host that is not listed.
  virtual bool SendRawToMaster(const uint8_t* /*bytes*/, int32_t /*n*/) { return false; }
};

// The client state of a connection; -1 (and the debug-log line
// "<tag> : Could not find client for connection <n>") when there is none.
int32_t FindClientState(int32_t connection, const char* tag);

// The null object, for providers and test fakes that build on it.
class NullNetwork : public NetworkProvider {
 public:
  int32_t LocalPlayerId() override { return 0; }
  void RemoveAllGuests() override {}
  void LoadWelcomeText(const char*) override {}
  const char* JoinedHostName() override { return ""; }
  int32_t ExecuteHostCommand(const char*, int32_t, LineOrigin) override { return 0; }
  const char* HostCommandReplyText() override { return ""; }
  void SendPlayerFlags(RaceSlot*) override {}
  void SendPlayerUpdate() override {}
  void TryJoinRace() override {}
  void GuestLeave() override {}
  void SendSpectateRequest(int32_t) override {}
  const char* CheckActionBlocked(const char*) override { return nullptr; }
  void MprStashCommandPacket(uint32_t, int32_t, int32_t, const uint8_t*) override {}
  bool RequestTcpPositionUpdates() override { return false; }
  int32_t ToggleNetLog() override { return 0; }
  void InitDownloadLocks() override {}
  void FreeHostList() override {}
  void TakeDownloadedSkin() override { gDownloadedSkinWaiting = false; }
  void DedicatedConsoleInit() override {}
  void DedicatedConsoleInput(int32_t) override {}
  void RefreshStatusWindow() override {}
  void DedicatedHostPaint() override {}
  bool NetLogOn() override { return false; }
  bool VoteAllowsAction() override { return true; }
  int32_t ClientState(int32_t) override { return -1; }
  void SetClientState(int32_t, int32_t) override {}
  void BanClient(int32_t, const char*) override {}
};

template <>
NetworkProvider& Provider<NetworkProvider>::Null();
inline NetworkProvider& Network() { return Provider<NetworkProvider>::Get(); }
