// The wrong-way detector and the host's wrong-way action.
#include "net/packettype.h"
#include "net/netstate.h"
#include "services/session.h"
#include "vehicle/car.h"
#include "vehicle/carstate.h"
#include "vehicle/racerules.h"
#include "vehicle/stepoutputs.h"

namespace {

bool ComputerDriver(int32_t kind) { return kind == 2 || kind == 3; }

int32_t HostAction(int32_t kind) { return ComputerDriver(kind) ? 3 : gHostWrongWayAction; }

}  // namespace

// Each call adds to race.wrongWaySteps, and something is sent only on the call that carries it
// across 15, 45 or 60. The first two send notices; the last hands over to ApplyWrongWayAction.
void Car::CheckWrongWay() {
  if (gHostOptions & 0x200u) return;
  const int32_t before = race.wrongWaySteps;
  int32_t add = 1;
  if (gearIndex != 1) {
    const uint16_t throttle = controls[ControlWord::kThrottle];
    // With gearIndex at 1 the throttle is ignored and the count grows by 1. Otherwise throttle
    // above 16384 adds 6, so from zero the count runs 6, 12, 18 and passes 15 on the third call.
    add = throttle > 16384 ? 6 : (throttle > 2048 ? 3 : 1);
  }
  const int32_t after = before + add;
  race.wrongWaySteps = after;
  // Equality would miss a threshold when the step is larger than 1: going from 42 to 48 passes 45
  // without landing on it.
  const auto crossed = [&](int32_t value) { return before < value && after >= value; };
  int32_t level = 0;
  if (crossed(60)) {
    level = 3;
  } else if (crossed(45)) {
    level = 2;
  } else if (crossed(15)) {
    level = 1;
  }
  if (level == 0) return;
  if (level == 3) {
    ApplyWrongWayAction();
    return;
  }
  const int32_t row = PlayerRow();
  if (row < 0) return;
  const int32_t kind = Session().ParticipantPlayerKind(row);
  const int32_t id = Session().ParticipantPlayerId(row);
  if (kind < 0 || id < 0) return;
  // Level 1 carries action 0; level 2 already names the action that level 3 would apply.
  const uint8_t packet[kWrongWayPacketBytes] = {TypeByte(PacketType::kActionNotice), static_cast<uint8_t>(id),
                                                static_cast<uint8_t>(level == 1 ? 0 : HostAction(kind)), 2};
  if (kind == 1) {
    gStepOutputs.SendToConnection(Session().ParticipantConnection(row), packet, kWrongWayPacketBytes, "WARN");
  } else {
    gStepOutputs.Send(StepSend::kToHost, packet, kWrongWayPacketBytes);
  }
}

void Car::ApplyWrongWayAction() {
  const int32_t row = PlayerRow();
  if (row < 0) return;
  const int32_t kind = Session().ParticipantPlayerKind(row);
  const int32_t id = Session().ParticipantPlayerId(row);
  if (kind < 0 || id < 0) return;
  // Kinds 2 and 3 get action 3 whatever gHostWrongWayAction holds.
  const int32_t action = HostAction(kind);
  const uint8_t packet[kWrongWayPacketBytes] = {TypeByte(PacketType::kActionNotice), static_cast<uint8_t>(id),
                                                static_cast<uint8_t>(action), 2};
  // An immediate packet: the host applies it at once and its transport
  // passes it on to every guest.
  gStepOutputs.Send(StepSend::kToHost, packet, kWrongWayPacketBytes);
  // Action 3 (computer drivers) ends with the player event 0.
  if (action == 3) {
    RaceRules().SendPlayerEvent(*this, 0);
    return;
  }
  // Past this point only kind 1 with action 1 or 2 remains; for the rest the packet was the whole
  // effect.
  if (kind != 1 || (action != 1 && action != 2)) return;
  gStepOutputs.WrongWayAction(Session().ParticipantConnection(row), action, "WRONG WAY");
}
