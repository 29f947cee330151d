// The race and session provider: what the rest of the program asks of the
// race state and the in-game session — the participants and their cars, the
// race values of the world step and the start places, the hot-lap rules,
// the sound's and the local driver controls' view of the session, the frame
// pacing, the controls outside a session, the speed notice, the camera
// view, the in-race panel mode and the knowledge display. The rest keeps the
// null object's answers: no staged track load, no replay recorded or played
// back, no lesson car, no pending session change, no
// field of view or heading offset of a car's own view, no fuel estimate from
// a knowledge file, and the race length read as laps up to 190 and as hours
// above.
#pragma once

#include "services/session.h"
#include "world/knowledge.h"

class RaceSlotSession : public NullSession {
 public:
  bool SessionWantsMenuPacing() override;
  void PollControlsOutsideSession() override;
  void ShowSpeedNotice() override;
  void SetCameraView(int32_t mode) override;

  int32_t ParticipantCount() override;
  RigidBody* ParticipantCar(int32_t slot) override;
  int32_t ParticipantPlayerKind(int32_t slot) override;
  RigidBody* ViewedCar() override;
  // The session's near-car list (the frame fills it).
  bool InNearCarList(const RigidBody* car) override;
  int32_t ParticipantPlayerId(int32_t slot) override;
  int32_t ParticipantConnection(int32_t slot) override;
  bool MprPlaying() override;
  bool FrameCounter(int32_t* counter) override;
  // The race state's hot-lap words and the layout's start.
  bool HotLapCheckOn() override;
  void InvalidateHotLap(int32_t reason) override;
  bool LayoutStartDefined() override;
  // A knocked layout object: the nearest participant car within reach of
  // the point; the local driver's gets the invalid-key sound when viewed
  // and packet 50 {id, 2, 0} unless a multiplayer replay plays.
  void ReportObjectHit(const FixedVec3& point, float radius) override;
  void LayoutQualifyingOff() override;
  void ClearRaceResults() override;
  void SetOneLapRace() override;
  void ResetPathFollowers() override;

  bool ChildScreenOpen() override;
  bool ViewedCarIsLocal() override;
  float LookAngle() override;
  float SmoothedLookAngle() override;
  bool MouseLookActive() override;
  int32_t CarViewLookMode() override;
  int32_t HeadTrackerStaleCount() override;
  float HeadTrackerYaw() override;
  void StartHeadTracking() override;

  bool GamePaused() override;
  bool FreeViewActive() override;
  // The HUD's panel mode.
  InRacePanel PanelMode() override;
  void SetPanelMode(InRacePanel mode) override;

  bool CurrentRace(StartRace* out) override;
  void StartParticipantsRaceTiming() override;
  bool StartPlacing() override;
  bool LayoutStartPlace(int32_t position[3], float* heading) override;

  void RequestEndRace() override;

  // The knowledge display of the viewed car (race/knowledgedisplay.cpp):
  // its file loaded for the computer drivers' path, the line built with the
  // given half width and the display profile computed for the viewed car.
  void ClearKnowledge() override;
  int32_t LoadKnowledge(const char* path, float halfWidth) override;
  const void* KnowledgeHolder() override;

 private:
  AiKnowledge knowledge_;  // the display's holder (read by the track draw)
};

RaceSlotSession& ProgramRaceSession();
