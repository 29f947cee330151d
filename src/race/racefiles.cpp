// The race state's file forms: the participant record of grids and replays,
// the single-player replay's race block and slots block, the multiplayer
// replay's race header with its results, and the time field.
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/datafile.h"
#include "base/debuglog.h"
#include "base/frame.h"
#include "base/textsafe.h"
#include "base/textutil.h"
#include "race/racestate.h"
#include "net/network.h"
#include "net/transport.h"
#include "vehicle/car.h"
#include "vehicle/pitstop.h"
#include "world/sites.h"

namespace {

int32_t UsedSlots(int32_t count) { return count < 0 ? 0 : (count > kMaxRaceSlots ? kMaxRaceSlots : count); }

// The last slot of kind 0, or -1.
int32_t LastLocalDriver(const RaceState& race) {
  int32_t found = -1;
  const int32_t n = UsedSlots(race.slotCount);
  for (int32_t i = 0; i < n; ++i)
    if (race.slots[i].info.kind == 0) found = i;
  return found;
}

// A 20-byte skin entry kept only as a plain file name.
void KeepPlainSkinEntry(char name[20]) {
  // The terminator goes in first, so the check sees a bounded name; a name that is not plain is
  // wiped whole and then counts as empty.
  name[19] = 0;
  if (name[0] && !IsPlainFileName(name, 19)) std::memset(name, 0, 20);
}

// The time written for the local driver's best lap (0 when none).
uint32_t BestLapOf(const Car* car) {
  if (!car || car->race.bestLap <= 0) return 0;
  return static_cast<uint32_t>(car->race.bestLap);
}

// The first time of the race block: the first hot-lap split or the best lap.
uint32_t FirstBlockTime(const RaceState& race, const Car* ownCar) {
  // This time also goes into the setup key in WriteSlotsBlock, so it has to equal the first time
  // that WriteRaceInfo writes; both are 0 without an own car.
  if (race.hotLapMode) return race.hotLapSplitCount > 0 && ownCar ? race.hotLapSplits[0] : 0u;
  return BestLapOf(ownCar);
}

}  // namespace

// Splits hundredths of a second into minutes, seconds and hundredths: 8345 becomes 1, 23, 45 and a
// zero byte.
void WriteTime(DataFile& file, uint32_t time) {
  file.WriteU8(time / 6000);
  file.WriteU8((time % 6000) / 100);
  file.WriteU8(time % 100);
  file.WriteU8(0);
}

// ---------------------------------------------------------------------------
// Results

void WriteResultRecord(DataFile& file, const ResultRecord& r) {
  // The name array holds 24 bytes of name, then 8 of plate. Either may fill its part, so the
  // copies are one byte longer to end in a zero. A record takes 80 bytes, and the multiplayer
  // header reserves room for 32 of them.
  char name[25] = {};
  std::memcpy(name, r.name, 24);
  char plate[9] = {};
  std::memcpy(plate, r.name + 24, 8);
  WritePlainNameField(file, name, 24);
  WritePlainNameField(file, plate, 8);
  char code[5] = {};
  std::memcpy(code, r.carCode, 4);
  file.WriteBytes(code, 4);  // four letters, no terminator
  char user[25] = {};
  std::memcpy(user, r.userName, 24);
  file.WriteString(user, 24);
  file.WriteU16(r.laps);
  file.WriteU16(r.driverFlags);
  file.WriteU8(r.resultFlags);
  file.WriteU8(r.routeFlag);
  file.WriteU16(r.penaltySeconds);
  // The file holds times at ten times the memory unit: 8345 is stored as 83450. ReadResultRecord
  // divides again and drops the last digit.
  file.WriteU32(r.raceTime * 10u);
  file.WriteU32(r.bestLap * 10u);
  file.WriteU8(0);
  file.WriteU8(r.gridPlace);
  file.WriteU8(r.handicapMass);
  file.WriteU8(r.handicapRestriction);
}

void ReadResultRecord(DataFile& file, ResultRecord* r) {
  *r = ResultRecord{};
  file.ReadBytes(r->name, 24);
  // The 24th byte is forced to zero, so the name ends before the plate that follows it in the
  // array.
  r->name[23] = 0;
  file.ReadBytes(r->name + 24, 8);
  file.ReadString(r->carCode, 4);
  file.ReadString(r->userName, 24);
  r->laps = static_cast<uint16_t>(file.ReadI16());
  r->driverFlags = static_cast<uint16_t>(file.ReadI16());
  r->resultFlags = static_cast<uint8_t>(file.ReadU8());
  r->routeFlag = static_cast<uint8_t>(file.ReadU8());
  r->penaltySeconds = static_cast<uint16_t>(file.ReadI16());
  r->raceTime = file.ReadU32() / 10u;
  r->bestLap = file.ReadU32() / 10u;
  file.ReadU8();
  r->gridPlace = static_cast<uint8_t>(file.ReadU8());
  r->handicapMass = static_cast<uint8_t>(file.ReadU8());
  r->handicapRestriction = static_cast<uint8_t>(file.ReadU8());
}

// ---------------------------------------------------------------------------
// Participant records

void RaceSlot::WriteFileRecord(DataFile& file, int32_t mode, const uint32_t* key) {
  // Mode 2 writes the record with an empty setup and keeps the real one in savedSetup; mode 1
  // later returns to the same record and fills in that saved setup, enciphered when a key is
  // given, and the colours. Other modes write the present setup plainly. Mode 1 without an earlier
  // mode 2 would write whatever savedSetup held.
  uint8_t setup[kSetupRecordBytes] = {};
  if (mode == 1) {
    const int64_t at = file.Position();
    // Skips what comes before the setup: 60 bytes of participant data (24 + 8 + 8 + 16 + 4) and 32
    // of car name. Changing those fields means changing this 92 and the offsets in ReadFileRecord.
    if (at >= 0) file.Seek(at + 92);
    WriteSetupRecord(savedSetup, setup);
    if (key) EncipherSetupBytes(setup, key);
    file.WriteBytes(setup, kSetupRecordBytes);
    CarColours::Write(body.colours, file);
    return;
  }
  file.WriteBytes(info.name, 24);
  file.WriteBytes(info.plate, 8);
  file.WriteU8(info.connectionIndex);
  file.WriteU8(info.kind);
  file.WriteU16(info.flags);
  file.WriteU8(info.figure);
  file.WriteU8(info.playerId);
  file.WriteU8(info.startPosition);
  file.WriteU8(info.noStartPosition);
  char helmet[17] = {};
  std::memcpy(helmet, info.helmetSkin, 16);
  file.WriteString(helmet, 16);
  file.WriteBytes(info.strategy, 4);
  char car[33] = {};
  std::memcpy(car, body.carName, 32);
  file.WriteString(car, 32);
  if (mode == 2)
    savedSetup = body.setup;
  else
    WriteSetupRecord(body.setup, setup);
  file.WriteBytes(setup, kSetupRecordBytes);
  CarColours::Write(body.colours, file);
}

int32_t RaceSlot::ReadFileRecord(DataFile& file, const uint32_t* key) {
  // The size is tested before anything is read, so a short file leaves the slot as it was.
  if (!file.HasBytes(212)) return 0;
  uint8_t head[60];
  file.ReadBytes(head, 60);
  PlayerInfo in = {};
  std::memcpy(in.name, head, 24);
  in.name[23] = 0;
  std::memcpy(in.plate, head + 24, 8);
  in.connectionIndex = head[32];
  in.kind = static_cast<uint8_t>(head[33] & 3);
  in.flags = static_cast<uint16_t>(head[34] | head[35] << 8);
  in.figure = head[36];
  in.playerId = head[37];
  in.startPosition = head[38];
  in.noStartPosition = head[39];
  std::memcpy(in.helmetSkin, head + 40, 16);
  KeepPlainSkinName(in.helmetSkin);
  std::memcpy(in.strategy, head + 56, 4);
  SlotBody b;
  file.ReadString(b.carName, 32);
  uint8_t setup[kSetupRecordBytes];
  file.ReadBytes(setup, kSetupRecordBytes);
  if (key) DecipherSetupBytes(setup, key);
  ReadSetupRecord(&b.setup, setup);
  CarColours::Read(&b.colours, file);
  KeepPlainSkinName(b.colours.name);
  // The file does not hold this time, so the slot's own value is carried over before info is
  // replaced.
  in.helmetSkinTime = info.helmetSkinTime;
  info = in;
  body = b;
  TakeBodyCarCode();
  return 1;
}

// ---------------------------------------------------------------------------
// The single-player replay's race block

void RaceState::WriteSlotsBlock(DataFile& file, bool final, const ReplaySkinList& skins) {
  // The block's position is one of the key's inputs, so it is taken before the first write.
  const int64_t blockAt = file.Position();
  const int32_t local = LastLocalDriver(*this);
  const RaceSlot* own = local >= 0 ? &slots[local] : nullptr;
  uint32_t key[4] = {};
  if (final) {
    const uint32_t seed = StepRandom() & 0xFFFFu;
    const uint32_t best = FirstBlockTime(*this, own ? own->car : nullptr);
    ReplaySetupKey(seed, own ? own->info.flags : 0u, best, static_cast<uint32_t>(blockAt), key);
    file.WriteU32(seed);
    file.WriteU32(ReplayKeyCheck(key));
  } else {
    // The layout is the same in both cases, so a final call at the same position replaces these
    // zeros with the seed and the key check.
    file.WriteU32(0);
    file.WriteU32(0);
  }
  const int32_t skinCount = skins.count < 0 ? 0 : (skins.count > 48 ? 48 : skins.count);
  // All 48 entries go out whatever the count, 960 bytes, so what follows stays at a fixed offset.
  for (int32_t i = 0; i < 48; ++i) {
    char name[20] = {};
    if (i < skinCount) std::memcpy(name, skins.names[i], 20);
    file.WriteBytes(name, 20);
  }
  file.WriteU32(0);
  file.WriteU32(worldClockAtStart);
  const int32_t n = UsedSlots(slotCount);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t k = 0; k < 3; ++k) file.WriteU32(static_cast<uint32_t>(startPositions[i][k]));
  for (int32_t i = 0; i < n; ++i) slots[i].WriteFileRecord(file, final ? 1 : 2, final ? key : nullptr);
}

// The position is restored at the end, so the caller can go on writing where it was; if the first
// seek fails, nothing is written.
void RaceState::WriteRaceInfo(DataFile& file, const ReplaySkinList& skins) {
  const int64_t at = file.Position();
  if (!file.Seek(kRaceInfoOffset)) return;
  const int32_t local = LastLocalDriver(*this);
  const RaceSlot* own = local >= 0 ? &slots[local] : nullptr;
  char name[25] = {};
  char car[33] = {};
  if (own) {
    std::memcpy(name, own->info.name, 24);
    std::memcpy(car, own->body.carName, 32);
  }
  WritePlainNameField(file, name, 32);
  file.WriteString(car, 32);
  file.WriteU8(config);
  file.WriteU8(reversed);
  file.WriteU8(lighting);
  file.WriteU8(static_cast<uint32_t>(UsedSlots(slotCount)));
  file.WriteU16(own ? own->info.flags : 0u);
  const Car* ownCar = own ? own->car : nullptr;
  // Both branches write 18 bytes, two single ones and 16 of times. WriteZeroWords takes a count of
  // bytes, so 12 fills the places of the other three times.
  if (hotLapMode) {
    file.WriteU8(hotLapSplitIndex);
    file.WriteU8(hotLapSplitCount);
    for (int32_t i = 0; i < 4; ++i) WriteTime(file, i < hotLapSplitCount && ownCar ? hotLapSplits[i] : 0u);
  } else {
    const uint32_t best = BestLapOf(ownCar);
    file.WriteU8(0);
    file.WriteU8(best ? 1 : 0);
    WriteTime(file, best);
    file.WriteZeroWords(12);
  }
  file.WriteU32(gHostOptions);
  file.WriteU32(0);
  file.WriteString(ConnectionName(OwnConnectionId()), 32);
  WriteSlotsBlock(file, true, skins);
  if (at >= 0) file.Seek(at);
}

// ---------------------------------------------------------------------------
// The multiplayer replay's race header

void RaceState::WriteMprHeader(DataFile& file, uint32_t calendarTime) {
  file.WriteU8(raceLength);
  file.WriteU8(aiSkill);
  file.WriteU8(wind);
  file.WriteU8(static_cast<uint32_t>(UsedSlots(slotCount)));
  file.WriteString(gVersionText, 8);
  char code[8] = {};
  char site[33] = {};
  std::memcpy(site, trackCode, 32);
  const int32_t row = TrackSite::FindByName(site);
  // A short code AB with configuration 1, reversed, gives AB1R; an unknown track leaves four zero
  // bytes.
  if (row >= 0) std::snprintf(code, sizeof code, "%s%u%s", gTrackSites[row].shortCode, config, reversed ? "R" : "");
  file.WriteBytes(code, 4);  // four letters, no terminator
  file.WriteU32(calendarTime);
  file.WriteString(site, 32);
  file.WriteZeroWords(8);      // configuration, reversed, lighting, result count; a zero word
  file.WriteZeroWords(2560);   // the results
  file.WriteZeroWords(1280);   // the skin list
}

void RaceState::WriteMprResults(DataFile& file, const ReplaySkinList& skins) {
  // The header starts at byte 20, and 4 + 8 + 4 + 4 + 32 bytes come before this place, hence 72.
  // WriteMprHeader left zeros here to be filled.
  if (!file.Seek(72)) return;
  const int32_t count = resultCount > kMaxRaceSlots ? kMaxRaceSlots : resultCount;
  file.WriteU8(config);
  file.WriteU8(reversed);
  file.WriteU8(lighting);
  file.WriteU8(static_cast<uint32_t>(count));
  file.WriteU32(0);
  for (int32_t i = 0; i < count; ++i) WriteResultRecord(file, results[i]);
  // 72 + 8 + 32 * 80 = 2640: the skin list follows the full results area, so with fewer results
  // the rest of that area stays zero.
  if (!file.Seek(2640)) return;
  const int32_t skinCount = skins.count < 0 ? 0 : (skins.count > 64 ? 64 : skins.count);
  for (int32_t i = 0; i < skinCount; ++i) file.WriteBytes(skins.names[i], 20);
}

int32_t RaceState::ReadMprHeader(DataFile& file, ReplaySkinList* skins) {
  // One size test covers the reads below; a short file or too high a slot count returns 0 before
  // skins is touched.
  if (!file.HasBytes(kMprHeaderEnd - 20)) return 0;
  uint8_t race[4];  // race length, skill, wind: the replay player reads them itself
  file.ReadBytes(race, 4);
  const int32_t count = race[3];
  if (count > kMaxRaceSlots) return 0;
  uint8_t skip[12];
  file.ReadBytes(skip, 12);  // version text, short track code
  recordingTime = file.ReadU32();
  char site[32];
  file.ReadString(site, 32);
  // With an unknown track the map name and trackCode stay as they were, but configuration, flip
  // and lighting are still taken from the file.
  if (TrackSite::FindByName(site) >= 0) {
    std::snprintf(gConfig.mapName, sizeof gConfig.mapName, "%s", site);
    std::memcpy(trackCode, site, 32);
  }
  gConfig.config = file.ReadU8();
  gConfig.flip = file.ReadU8();
  gConfig.lighting = file.ReadU8();
  file.ReadU8();
  file.ReadU32();
  for (int32_t i = 0; i < 2560 / 4; ++i) file.ReadU32();
  *skins = ReplaySkinList{};
  for (int32_t i = 0; i < 64; ++i) {
    file.ReadBytes(skins->names[i], 20);
    KeepPlainSkinEntry(skins->names[i]);
    // Empty entries keep their index and the count ends after the last filled one: names in 0 and
    // 3 give 4.
    if (skins->names[i][0]) skins->count = i + 1;
  }
  return 1;
}
