// Hands what the physics step produced to the sound, the network and the
// message lines.
#pragma once

#include <cstdint>

#include "services/sound.h"
#include "vehicle/stepoutputs.h"

class Car;

// After the step: the sounds each car of the race started, the step's
// messages in the order it wrote them, then its car-sound block; the outputs
// and the cars' cues are cleared.
void DeliverStepOutputs(StepOutputs& outputs);

// One car's started sounds: they wait for the mixer only while a sound
// device exists (a gear shift adds a pending shift sound; the starter's
// answer sets the starter sound, off without a device); the cues are cleared.
void DeliverCarSoundCues(Car& car, bool soundDevice);

// What a race rule sends and plays. While the physics step runs it waits in
// gStepOutputs behind what the step wrote before it; outside the step (a key,
// a packet's processor) it leaves at once, the way the delivery sends it.
void RuleSend(StepSend how, const uint8_t* packet, int32_t length);
void RuleFlushQueue();
void RulePlayUiSound(UiSound sound);
