/*
 * Holds the storage of the sample bank, its name table and the stream flag, and links a car's
 * sample voices to the bank. The links are addresses of fixed bank slots, so Init works before a
 * slot has its data and a later load shows through the same pointer. The name table follows
 * SoundBankIndex entry for entry. A null engine-file provider, built on first use, is supplied as
 * well.
 */
#include "vehicle/carsound.h"

#include <cstring>

SoundSample gSoundBank[kSoundBankSize];
int32_t gCarSoundStreamOn = 0;

const char* const kSoundBankNames[kSoundBankSize] = {
    "ButtonClick",   "Message",          "SysMessage",         "InvalidKey",         "Error",
    "WinRace",       "FinishRace",       "Road",               "SkidRoadLight",      "SkidRoadHeavyPre",
    "SkidRoadHeavyMinor", "SkidRoadHeavyMajor", "SkidGrass",   "SkidDirt",           "SkidSand",
    "ScrapeHard",    "ScrapeSoft",       "WindExternal",       "Horn1",              "Horn2",
    "Horn3",         "Horn4",            "Horn5",
};

void CarSoundState::Init() {
  // The clearing comes first because it also wipes the sample pointers set below.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  // Tyre pair k plays the samples from the heaviest skid (0) to the road (7).
  static const int32_t kTyreSample[8] = {kSampleSkidRoadHeavyMajor, kSampleSkidRoadHeavyMinor,
                                         kSampleSkidRoadHeavyPre,   kSampleSkidRoadLight,
                                         kSampleSkidGrass,          kSampleSkidDirt,
                                         kSampleSkidSand,           kSampleRoad};
  for (int k = 0; k < 8; ++k) tyres[k][0].sample = tyres[k][1].sample = &gSoundBank[kTyreSample[k]];
  softScrape[0].sample = softScrape[1].sample = &gSoundBank[kSampleScrapeSoft];
  hardScrape[0].sample = hardScrape[1].sample = &gSoundBank[kSampleScrapeHard];
  wind.sample = &gSoundBank[kSampleWindExternal];
  // The horn slots must stay consecutive: h = 4 gives the bank's last slot.
  for (int h = 0; h < 5; ++h) horns[h].sample = &gSoundBank[kSampleHorn1 + h];
}

#include "vehicle/enginefiles.h"

template <>
EngineFileProvider& Provider<EngineFileProvider>::Null() {
  static NullEngineFiles null;
  return null;
}
