// The words of the engine-sound parameter block by their meaning (word k of
// EngineSoundParams::words; the name lies under words 0 to 7).
#pragma once

#include <cstdint>

enum EngineSoundWord : int32_t {
  kSndExhaustPipeTone = 8,
  kSndToneVariation,
  kSndSilencers,
  kSndUnevenness,
  kSndExhaustPulseTone,
  kSndOffPowerTone,
  kSndOffPowerVolume,
  kSndIdleVolumeBoost,
  kSndTurboRecordedRpm,
  kSndTurboVolume,
  kSndTurboMuffler,
  kSndDumpValveVolume,
  kSndDumpValveMuffler,
  kSndGearWhineRecordedRpm,
  kSndGearWhineVolume,
  kSndGearWhineMuffler,
  kSndAirIntakeVolume,
  kSndAirIntakeMuffler,
  kSndGearShiftVolume,
  kSndGearShiftMuffler,
  kSndStarterVolume,
  kSndStarterMuffler,
  kSndExhaustVolume,
  kSndCockpitMuffling,
  kSndWindVolume,
  kSndSkidVolume,
  kSndHeaderMix,
  kSndCollectorMix,
  kSndTailMix,
};

// Bits of the engine's sound enable mask.
enum SoundSourceBit : uint32_t {
  kSourceExhaust = 0,
  kSourceTurbo = 1,
  kSourceGearWhine = 3,
  kSourceAirIntake = 4,
  kSourceDumpValve = 5,
  kSourceGearShift = 6,
  kSourceStarter = 7,
  kSourceWind = 8,
  kSourceSkid = 9,
};
