/*
 * Carries out what the physics step and the race rules want sent, played or reported. Both routes
 * end in DeliverMessage: DeliverStepOutputs runs it over the messages collected during a step, and
 * the Rule functions pass it to gStepOutputs.Emit along with a new message. A message therefore
 * has the same effect whether it waited or left at once.
 */
#include "race/stepdelivery.h"

#include "race/racestate.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/sound.h"
#include "vehicle/car.h"
#include "vehicle/stepoutputs.h"

namespace {

void DeliverMessage(const StepMessage& m) {
  NetworkProvider& net = Network();
  switch (m.how) {
    case StepSend::kQueue:
      QueueGamePacket(m.bytes, m.length);
      return;
    case StepSend::kQueueIfVoteAllows:
      // The vote is asked at delivery, so a message that waited is judged by the vote's state
      // then, not when it was written.
      if (net.VoteAllowsAction()) QueueGamePacket(m.bytes, m.length);
      return;
    case StepSend::kQueueAndRecord:
      QueueAndRecordGamePacket(m.bytes, m.length);
      return;
    case StepSend::kFlushQueue:
      FlushGamePackets(0);
      return;
    case StepSend::kToHost:
      SendToHost(m.bytes, m.length);
      return;
    case StepSend::kToConnection:
      // The connection must still match the tag stored with the message; otherwise the packet is
      // dropped.
      if (FindClientState(m.connection, m.tag) >= 0) SendImmediateOnConnection(m.connection, m.bytes, m.length);
      return;
    case StepSend::kWrongWayAction: {
      // A client already marked (state 3) or banned (4) is left alone.
      const int32_t state = FindClientState(m.connection, m.tag);
      if (state < 0 || state == 3 || state == 4) return;
      // Value 1 sets state 3, value 2 sets state 4 and bans the client, and other values change
      // nothing.
      if (m.value == 1) {
        net.SetClientState(m.connection, 3);
      } else if (m.value == 2) {
        net.SetClientState(m.connection, 4);
        net.BanClient(m.connection, m.tag);
      }
      return;
    }
    case StepSend::kUiSound:
      Sound().PlayUiSound(static_cast<UiSound>(m.value));
      return;
    case StepSend::kReport:
      DeliverReport(m);
      return;
  }
}

StepMessage Made(StepSend how, int32_t value) {
  StepMessage m;
  m.how = how;
  m.value = value;
  return m;
}

}  // namespace

void DeliverCarSoundCues(Car& car, bool soundDevice) {
  Car::SoundCues& cues = car.soundCues;
  if (soundDevice) car.gearShiftSounds = static_cast<uint8_t>(car.gearShiftSounds + cues.gearShifts);
  // The separate cued mark tells a starter that answered 0 from a step in which it was not used;
  // without a cue the running sound is left alone.
  if (cues.starterCued) car.starterRunning = soundDevice ? cues.starter : 0;
  cues = {};
}

void DeliverStepOutputs(StepOutputs& outputs) {
  const bool soundDevice = Sound().SoundDeviceExists();
  const int32_t count = gRaceState.slotCount;
  const int32_t slots = count < 0 ? 0 : (count > kMaxRaceSlots ? kMaxRaceSlots : count);
  for (int32_t i = 0; i < slots; ++i) {
    if (Car* car = gRaceState.slots[i].car) DeliverCarSoundCues(*car, soundDevice);
  }
  // Messages go out in the order written, so a flush sends the packets queued before it and not
  // those after.
  for (int32_t i = 0; i < outputs.messageCount; ++i) DeliverMessage(outputs.messages[i]);
  if (outputs.soundBlock != StepOutputs::kNoSoundBlock) Sound().SoundStreamWrite(outputs.soundBlock);
  outputs.Clear();
}

void RuleSend(StepSend how, const uint8_t* packet, int32_t length) {
  StepMessage m;
  // A packet that Hold does not accept is not emitted at all.
  if (m.Hold(how, packet, length)) gStepOutputs.Emit(m, DeliverMessage);
}

void RuleFlushQueue() { gStepOutputs.Emit(Made(StepSend::kFlushQueue, 0), DeliverMessage); }

void RulePlayUiSound(UiSound sound) {
  gStepOutputs.Emit(Made(StepSend::kUiSound, static_cast<int32_t>(sound)), DeliverMessage);
}
