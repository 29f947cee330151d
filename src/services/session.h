// The race and the in-game session as the rest of the program sees them: the
// session's state words, the host's race settings, and the operations that
// other layers call — frame pacing, the controls outside a session, the
// camera view, replay recording, the car view's field of view, and the race
// half of what the physics step asks (participant cars, hot-lap rules,
// lessons, the layout's object hits). The null object answers as a program
// with no session: no participants, nothing recorded.
#pragma once

#include <cstdint>

#include "base/fixedmath.h"
#include "base/provider.h"
#include "services/hud.h"

class RigidBody;

// The game mode: the front end before the first session, no race running
// (the screens after a session, or a session whose race has stopped), a live
// session (also a multiplayer replay), a single-player replay.
enum class GameMode : int32_t { kFrontEnd = 0, kRaceStopped = 1, kLive = 2, kReplay = 3 };
extern GameMode gGameMode;
extern int32_t gMprPlaying;     // a multiplayer replay plays
extern int32_t gMprRecording;   // a multiplayer replay is being recorded
extern int32_t gSprRecording;   // a single-player replay is being recorded
// The camera view mode: behind the viewed car, high above it, at a
// track-side camera, the driver's eye, the car's own custom view.
enum class ViewMode : int32_t { kFollow = 0, kHeli = 1, kTrackCamera = 2, kDriver = 3, kCustom = 4 };
extern ViewMode gViewMode;
extern int32_t gPaused;         // 1 while the game is paused
extern uint32_t gSessionFrame;  // the current simulation frame
extern int32_t gRaceSetupBusy;  // the race set-up is busy (no computer driver is added)
enum class SessionPhase : int32_t { kOutsideRace = 0, kRace = 1, kQualifying = 2 };
extern SessionPhase gSessionPhase;
extern int32_t gScriptedMode;        // a training lesson or intro sequence runs
extern int32_t gWrongWayRule;        // the race hands wrong-way driving to the car's wrong-way check
extern int32_t gLessonFinishOnStop;  // the finish line counts when the car stops

// The host's race: qualifying minutes, race length (laps up to 190, 191..238
// hours) and wind.
struct HostRaceSettings {
  int32_t qualMinutes;
  int32_t raceLength;
  int32_t wind;
};
extern HostRaceSettings gHostRace;

// The race values the start lights and the wind read: start time in
// seconds, wind setting (0 none, 1 light, 2 strong), race length (0
// practice), qualifying and multiplayer.
struct StartRace {
  int32_t startTime = 0;
  int32_t wind = 0;
  int32_t raceLength = 0;
  bool qualifying = false;
  bool multiplayer = false;
};

class SessionProvider {
 public:
  virtual ~SessionProvider() = default;

  // True while the frame is paced at the menu rate: the race is stopped
  // (GameMode::kRaceStopped) or the session has no car to view.
  virtual bool SessionWantsMenuPacing() = 0;
  // The assigned controls read once a frame while no session runs.
  virtual void PollControlsOutsideSession() = 0;
  // "Time x %.3f" after the speed safety reset the game speed.
  virtual void ShowSpeedNotice() = 0;
  // True while a track world is being loaded in stages.
  virtual bool TrackLoading() = 0;
  // The camera view mode by its number (ViewMode); other values are
  // ignored.
  virtual void SetCameraView(int32_t mode) = 0;
  // A game packet into the single-player replay being recorded.
  virtual void SprRecordPacket(const uint8_t* packet, int32_t length) = 0;
  // The race-length setting as laps (up to 190) and as hours (191..238).
  virtual int32_t SettingRaceLaps(int32_t raceLength) = 0;
  virtual int32_t SettingRaceHours(int32_t raceLength) = 0;
  // The track's race path is open (point to point): the race state's race
  // is one lap long. Null: no race state.
  virtual void SetOneLapRace() {}
  // The field of view of the viewed car's own view, when it has one.
  virtual bool CustomCarViewFov(int32_t tripleScreen, float* fov) = 0;

  // The race as the physics step sees it.
  // The race state's participant slots and the car of a slot (null: none).
  virtual int32_t ParticipantCount() = 0;
  virtual RigidBody* ParticipantCar(int32_t slot) = 0;
  // The slot's player kind (0 the local human driver); -1 for no player.
  virtual int32_t ParticipantPlayerKind(int32_t slot) = 0;
  // The slot's player id and game connection (the car packets); -1 for no
  // player.
  virtual int32_t ParticipantPlayerId(int32_t slot) = 0;
  virtual int32_t ParticipantConnection(int32_t slot) = 0;
  // A multiplayer replay is playing.
  virtual bool MprPlaying() = 0;
  // The race state's frame counter; false without a race state.
  virtual bool FrameCounter(int32_t* counter) = 0;
  // The race state's hot-lap check word is on; and its invalidation.
  virtual bool HotLapCheckOn() = 0;
  virtual void InvalidateHotLap(int32_t reason) = 0;
  // The defined flag of the layout start (an autocross layout is loaded),
  // and a hit of a layout object (16.16 point, radius in metres).
  virtual bool LayoutStartDefined() = 0;
  virtual void ReportObjectHit(const FixedVec3& point, float radius) = 0;
  // A layout control object was added with checks: the race state's
  // qualifying is switched off. A layout was cleared: the race results are
  // cleared. Null: no race state.
  virtual void LayoutQualifyingOff() {}
  virtual void ClearRaceResults() {}
  // The lesson car (null outside a lesson frame) and the lesson's failure
  // on contact.
  virtual RigidBody* LessonCar() = 0;
  // Resets every participant's path follower and each local computer
  // driver's driving state (before the track world's object list changes).
  virtual void ResetPathFollowers() = 0;
  virtual void LessonFailOnContact() = 0;

  // What the local driver controls and the head tracker read of the session
  // (input/drivercontrols.cpp, input/headtracker.cpp).
  // A child screen is open over the game screen.
  virtual bool ChildScreenOpen() = 0;
  // The viewed car is the session's local car.
  virtual bool ViewedCarIsLocal() = 0;
  // The look angle and the smoothed look angle (radians), mouse look.
  virtual float LookAngle() = 0;
  virtual float SmoothedLookAngle() = 0;
  virtual bool MouseLookActive() = 0;
  // The viewed car's own view (ViewMode::kCustom): its look mode and heading
  // offset (radians).
  virtual int32_t CarViewLookMode() = 0;
  virtual float CarViewHeadingOffset() = 0;
  // The head-tracker block: its stale counter (0..30) and the last yaw.
  virtual int32_t HeadTrackerStaleCount() = 0;
  virtual float HeadTrackerYaw() = 0;
  // The tracker came up: a session that exists starts its data.
  virtual void StartHeadTracking() = 0;

  // What the sound reads of the session.
  virtual bool GamePaused() = 0;
  virtual bool FreeViewActive() = 0;
  // What the remote cars' detail choice reads: the viewed car (null: none)
  // and whether a car is in the session's near-car list (the up to four
  // drawn cars nearest the camera).
  virtual RigidBody* ViewedCar() { return nullptr; }
  virtual bool InNearCarList(const RigidBody* /*car*/) { return false; }
  // A pending session change and its countdown (signed, in 0.01 s steps).
  virtual bool PendingSessionAction(int32_t* countdown) = 0;
  // The in-race panel mode.
  virtual InRacePanel PanelMode() = 0;
  virtual void SetPanelMode(InRacePanel mode) = 0;

  // The single-player replay inside the physics frame: one slot's control
  // changes as {word index, new value} pairs, the position checksum every
  // 256 frames, and the stored packets of a frame played back. Nothing is
  // recorded or played.
  virtual void SprWriteInputs(int32_t /*slot*/, const uint16_t* /*pairs*/, int32_t /*count*/) {}
  virtual void SprWriteChecksum(uint32_t /*frame*/, uint32_t /*checksum*/) {}
  virtual void SprPlayPackets(uint32_t /*frame*/) {}

  // Replays as the session's name-entry boxes ask for them (in-game
  // camera). Stop, then save under a name (false when it failed).
  virtual void MprStop() = 0;
  virtual bool MprSaveAs(const char* name, int32_t overwrite) = 0;
  virtual void SprStop() = 0;
  virtual bool SprSaveAs(const char* name, int32_t overwrite) = 0;
  // The stopped recording (1 multiplayer, 0 single-player) is kept under
  // its automatic name at the end of a race. Null: no replays.
  virtual void KeepAutoReplay(int32_t /*multiplayer*/) {}
  // The end of the race asked for (menus, commands): offline the session
  // stops; online it goes to the votes. Null: nothing.
  virtual void RequestEndRace() {}

  // The computer drivers' knowledge display (race/scenedraw.cpp): empties
  // the holder; loads a knowledge file into it (0 when the file is missing
  // or does not match the path, -1 when it loaded but could not be fitted to
  // the track's path with the car's half width, which leaves the holder
  // empty; 1 loaded, fitted and prepared for drawing); the holder for the
  // track draw (null: empty).
  virtual void ClearKnowledge() = 0;
  virtual int32_t LoadKnowledge(const char* path, float halfWidth) = 0;
  virtual const void* KnowledgeHolder() = 0;

  // What the track world's start lights, wind and start places read of the
  // race (world/worldstep.cpp, world/startplaces.cpp). The race state's
  // values; false without a race state.
  virtual bool CurrentRace(StartRace* out) = 0;
  // Every participant slot with a car starts its race timing.
  virtual void StartParticipantsRaceTiming() = 0;
  // A car is being placed for a start.
  virtual bool StartPlacing() = 0;
  // The layout's start point (16.16) and heading; false when the layout
  // defines none.
  virtual bool LayoutStartPlace(int32_t position[3], float* heading) = 0;

  // The computer drivers' fuel as the race records reach it
  // (race/racerecords.cpp): from the knowledge file of `path` (a plain file
  // name) for a car code, the fuel estimate in per cent (-1 when it cannot
  // be loaded). Null: no knowledge files.
  virtual int32_t KnowledgeFuelEstimate(const char* /*path*/, const char* /*carCode*/) { return -1; }
};

// The null object, for providers and test fakes that build on it.
class NullSession : public SessionProvider {
 public:
  bool SessionWantsMenuPacing() override { return false; }
  void PollControlsOutsideSession() override {}
  void ShowSpeedNotice() override {}
  bool TrackLoading() override { return false; }
  void SetCameraView(int32_t mode) override {
    if (mode >= 0 && mode <= 4) gViewMode = static_cast<ViewMode>(mode);
  }
  void SprRecordPacket(const uint8_t*, int32_t) override {}
  int32_t SettingRaceLaps(int32_t raceLength) override { return raceLength; }
  int32_t SettingRaceHours(int32_t raceLength) override { return raceLength - 190; }
  bool CustomCarViewFov(int32_t, float*) override { return false; }

  int32_t ParticipantCount() override { return 0; }
  RigidBody* ParticipantCar(int32_t) override { return nullptr; }
  int32_t ParticipantPlayerKind(int32_t) override { return -1; }
  int32_t ParticipantPlayerId(int32_t) override { return -1; }
  int32_t ParticipantConnection(int32_t) override { return -1; }
  bool MprPlaying() override { return false; }
  bool FrameCounter(int32_t*) override { return false; }
  bool HotLapCheckOn() override { return false; }
  void InvalidateHotLap(int32_t) override {}
  bool LayoutStartDefined() override { return false; }
  void ReportObjectHit(const FixedVec3&, float) override {}
  RigidBody* LessonCar() override { return nullptr; }
  void ResetPathFollowers() override {}
  void LessonFailOnContact() override {}

  bool ChildScreenOpen() override { return false; }
  bool ViewedCarIsLocal() override { return false; }
  float LookAngle() override { return 0.0f; }
  float SmoothedLookAngle() override { return 0.0f; }
  bool MouseLookActive() override { return false; }
  int32_t CarViewLookMode() override { return 0; }
  float CarViewHeadingOffset() override { return 0.0f; }
  int32_t HeadTrackerStaleCount() override { return 30; }
  float HeadTrackerYaw() override { return 0.0f; }
  void StartHeadTracking() override {}

  bool GamePaused() override { return false; }
  bool FreeViewActive() override { return false; }
  bool PendingSessionAction(int32_t*) override { return false; }
  InRacePanel PanelMode() override { return InRacePanel::kNone; }
  void SetPanelMode(InRacePanel) override {}

  void MprStop() override { gMprRecording = 0; }
  bool MprSaveAs(const char*, int32_t) override { return false; }
  void SprStop() override { gSprRecording = 0; }
  bool SprSaveAs(const char*, int32_t) override { return false; }

  void ClearKnowledge() override {}
  int32_t LoadKnowledge(const char*, float) override { return 0; }
  const void* KnowledgeHolder() override { return nullptr; }

  bool CurrentRace(StartRace*) override { return false; }
  void StartParticipantsRaceTiming() override {}
  bool StartPlacing() override { return false; }
  bool LayoutStartPlace(int32_t*, float*) override { return false; }
};

template <>
SessionProvider& Provider<SessionProvider>::Null();
inline SessionProvider& Session() { return Provider<SessionProvider>::Get(); }
