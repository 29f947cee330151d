// What the race-rule tests share: the program's race rules and race slots
// installed, the packets the rules send read from the transport, reports
// and sounds that record what the rules show, and a race state put back
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/report.h"
#include "base/texts.h"
#include "race/racerules.h"
#include "race/racesession.h"
#include "race/racestate.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/session.h"
#include "services/sound.h"
#include "support/installed.h"
#include "support/queued_packets.h"
#include "vehicle/bodyworld.h"
#include "vehicle/car.h"
#include "vehicle/racerules.h"
#include "world/layoutdata.h"

namespace rulesfix {

using testsupport::Sent;

// This copy's immediate processor: every player is this copy's own, and
// what reaches it is noted ('H') as sent to the host.
class HostArrivals final : public testsupport::Installed<PacketProcessorProvider, NullPacketProcessors> {
 public:
  explicit HostArrivals(testsupport::TransportLog& log) : log_(log) {}
  int32_t ProcessGamePacket(const uint8_t* p, int32_t n, int32_t) override {
    log_.Note('H', {p, p + n});
    return 1;
  }
  int32_t PlayerConnection(int32_t) override { return 0; }

 private:
  testsupport::TransportLog& log_;
};

// What the rules sent: the packets through the transport ('Q' queued, 'R'
// queued and recorded, 'F' a flush) and those that reached this copy's
// immediate processor as the host ('H').
class SentPackets {
 public:
  const std::vector<Sent>& sent() { return log.All(); }
  // The packets (not the flushes) of one type.
  std::vector<std::vector<uint8_t>> OfType(uint8_t type) {
    std::vector<std::vector<uint8_t>> out;
    for (const Sent& s : log.All())
      if (!s.bytes.empty() && s.bytes[0] == type) out.push_back(s.bytes);
    return out;
  }
  void Clear() { log.Clear(); }
  testsupport::TransportLog log;
  HostArrivals arrivals{log};
};

class RecordingMessages final : public testsupport::Installed<ReportProvider, NullReports> {
 public:
  void ShowMessage(const char* text, uint32_t colour) override {
    lines.emplace_back(text);
    colours.push_back(colour);
  }
  void ShowMessageSystem(const char* text) override { system.emplace_back(text); }
  std::vector<std::string> lines, system;
  std::vector<uint32_t> colours;
};

class RecordingSound final : public testsupport::Installed<SoundProvider, NullSound> {
 public:
  void PlayUiSound(UiSound n) override { played.push_back(static_cast<int32_t>(n)); }
  void QueueSoftwareUiSound(UiSound n) override { played.push_back(static_cast<int32_t>(n)); }
  std::vector<int32_t> played;
};

// The program's rules and race slots installed; the race state, the session
// words, the layout's course and the body world put back afterwards.
class RulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexts();
    Provider<RaceRuleProvider>::Install(&ProgramRaceRules());
    Provider<SessionProvider>::Install(&session_);
    savedBodyWorld_ = gBodyWorld;
    gBodyWorld = &bodyWorld_;  // the slot lookup needs a world
    ResetGlobals();
    gSprRecording = 1;  // so a packet queued and recorded shows as 'R'
  }
  void TearDown() override {
    for (RaceSlot& s : gRaceState.slots) s.car = nullptr;
    ResetGlobals();
    gBodyWorld = savedBodyWorld_;
    Provider<SessionProvider>::Install(nullptr);
    Provider<RaceRuleProvider>::Install(nullptr);
  }
  static void ResetGlobals() {
    gRaceState = RaceState{};
    ClearLayoutCourse();
    gSessionPhase = SessionPhase::kOutsideRace;
    gWrongWayRule = 0;
    gLessonFinishOnStop = 0;
    gMultiplayerOn = 0;
    gHostOptions = 0;
    gMprPlaying = 0;
    gSprRecording = 0;
  }
  // Slot `slot` of a created race holds `car` with this player id.
  static void Seat(Car& car, int32_t slot, uint8_t playerId) {
    gRaceState.created = 1;
    gRaceState.slots[slot].car = &car;
    gRaceState.slots[slot].info.playerId = playerId;
    if (gRaceState.slotCount <= slot) gRaceState.slotCount = slot + 1;
  }

  SentPackets net_;
  testsupport::ReplayNotingSession<RaceSlotSession> session_{&net_.log};
  RecordingMessages messages_;
  RecordingSound sound_;
  BodyWorld bodyWorld_;
  BodyWorld* savedBodyWorld_ = nullptr;
};

}  // namespace rulesfix
