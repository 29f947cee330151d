// The driver's switches: starter, pit limiter, traction control, lights and
// indicators. Each switch word that is set is handled and cleared; any
// driver action restarts the car's stop step and clears its rest counter.
#include "base/texts.h"
#include "gfx/colour.h"
#include "race/racerules.h"
#include "race/stepdelivery.h"
#include "net/network.h"
#include "services/sound.h"
#include "vehicle/car.h"
#include "world/trackworld.h"
#include "vehicle/stepoutputs.h"

namespace {

constexpr uint32_t kAidTractionControl = 1u;
constexpr uint8_t kClassNoStarter = 10;

// Shows the reason and plays the invalid-key sound; the callers leave the switch's state as it
// was.
void Refuse(TextId text) {
  ReportMessage(Tx(text), gUiPalette.lightYellow);
  RulePlayUiSound(UiSound::kInvalidKey);
}

void Ignition(Car& car) {
  if (car.engine.running) {
    car.engine.Stop();
  } else if (car.vehicleClass == kClassNoStarter) {
    Refuse(TX_3h_thisnost);
  } else {
    // The starter's answer is only noted here, and DeliverCarSoundCues turns it into sound later.
    // The cued mark is needed because the answer may be 0.
    car.soundCues.starter = static_cast<uint8_t>(car.engine.Start());
    car.soundCues.starterCued = 1;
  }
}

void PitLimiter(Car& car) {
  // Switching off comes first, so an active limiter can be released without passing the equipment
  // and speed zone tests.
  if (car.race.speedLimiter != 0) {
    car.race.speedLimiter = 0;
  } else if (!(car.definitionFlags & kDefTrackSpeedLimit)) {
    Refuse(TX_3g_notequip);
  } else if (gTrackWorld && gTrackWorld->speedZoneCount != 0) {
    // The limiter field holds the track's limit itself, with 0 meaning off.
    car.race.speedLimiter = gTrackWorld->SpeedLimit();
  } else {
    Refuse(TX_3g_nospdlim);
  }
}

void TractionControl(Car& car) {
  // The field is inverted: 1 means the aid is switched off. Only switching it off needs the
  // equipment bit.
  if (car.race.tractionControlOff) {
    car.race.tractionControlOff = 0;
  } else if (car.driverAidEquipment & kAidTractionControl) {
    car.race.tractionControlOff = 1;
  } else {
    Refuse(TX_3h_thisnotc);
  }
}

void Lights(Car& car) {
  car.headlightState = car.headlightState ? 0 : 1;
  car.SetLightGroup(1, static_cast<uint8_t>(car.headlightState));
  car.SetLightGroup(2, static_cast<uint8_t>(car.headlightState));
}

void Indicators(Car& car, uint16_t word) {
  if (word < 1 || word > 4) return;
  // Words 1 to 4 become flags 0 to 3. Word 3 gives 2, which turns group 3 off and group 4 on; word
  // 1 turns both off and word 4 both on.
  const uint8_t flags = static_cast<uint8_t>(word - 1);  // bit 0 left, bit 1 right
  car.indicatorState = flags;
  car.SetLightGroup(3, flags & 1);
  car.SetLightGroup(4, (flags >> 1) & 1);
  // The timer restarts only when at least one side is lit, so word 1 leaves it as it was.
  if (word >= 2) car.signalTimer = 0;
}

}  // namespace

void ApplyDriverSwitches(Car& car, int32_t /*slot*/) {
  // Waiting packets are sent before the switches change the car, except while this guest is still
  // connecting.
  if (!gGuestConnecting) SendDelayedPackets(car);
  CarControls& w = car.controls;
  // Reads a switch word and clears it, so one press acts once. The stop step and rest counter are
  // reset before the handler runs, so even a refused action counts as driver activity.
  const auto take = [&](ControlWord index) {
    const uint16_t value = w[index];
    if (value == 0) return value;
    w[index] = 0;
    car.race.stopStep = car.stepCounter;
    car.race.restCounter = 0;
    return value;
  };
  if (take(ControlWord::kIgnition)) Ignition(car);
  if (take(ControlWord::kSpeedLimiter)) PitLimiter(car);
  if (take(ControlWord::kTractionControl)) TractionControl(car);
  if (take(ControlWord::kHeadlights)) Lights(car);
  if (const uint16_t v = take(ControlWord::kIndicators)) Indicators(car, v);
}
