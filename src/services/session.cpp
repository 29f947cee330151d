#include "services/session.h"

int32_t gGameMode = 0;
int32_t gMprPlaying = 0;
int32_t gMprRecording = 0;
int32_t gSprRecording = 0;
int32_t gViewMode = 0;
uint32_t gSessionFrame = 0;
int32_t gRaceSetupBusy = 0;
int32_t gTrackLoaded = 0;
HostRaceSettings gHostRace = {0, 5, 0};

namespace {

class NullSession final : public SessionProvider {
 public:
  bool SessionWantsMenuPacing() override { return false; }
  void PollControlsOutsideSession() override {}
  void ShowSpeedNotice() override {}
  bool TrackLoading() override { return false; }
  void SetCameraView(int32_t mode) override {
    if (mode >= 0 && mode <= 4) gViewMode = mode;
  }
  void SprRecordPacket(const uint8_t*, int32_t) override {}
  int32_t SettingRaceLaps(int32_t raceLength) override { return raceLength; }
  int32_t SettingRaceHours(int32_t raceLength) override { return raceLength - 190; }
  bool CustomCarViewFov(int32_t, float*) override { return false; }

  int32_t ParticipantCount() override { return 0; }
  RigidBody* ParticipantCar(int32_t) override { return nullptr; }
  bool FrameCounter(int32_t*) override { return false; }
  bool HotLapCheckOn() override { return false; }
  void InvalidateHotLap(int32_t) override {}
  bool LayoutStartDefined() override { return false; }
  void ReportObjectHit(const FixedVec3&, float) override {}
  RigidBody* LessonCar() override { return nullptr; }
  void LessonFailOnContact() override {}
};

}  // namespace

template <>
SessionProvider& Provider<SessionProvider>::Null() {
  static NullSession null;
  return null;
}
