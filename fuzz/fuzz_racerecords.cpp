// The race records' readers over arbitrary bytes: the first byte picks the
// reader (a received join record, participant records with and without a
// key, the multiplayer replay's race header, result records, a driver
// record). Whatever they read, the texts end inside their fields, skin names
// stay plain file names and the reader never reads outside the bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/datafile.h"
#include "base/textsafe.h"
#include "race/racestate.h"

namespace {

void CheckText(const char* text, size_t size) {
  if (!std::memchr(text, 0, size)) __builtin_trap();
}

void CheckSkin(const char* name) {
  CheckText(name, 16);
  if (name[0] && !IsPlainFileName(name, 15)) __builtin_trap();
}

void CheckSlot(const RaceSlot& slot) {
  CheckText(slot.info.name, sizeof slot.info.name);
  CheckSkin(slot.info.helmetSkin);
  CheckText(slot.body.carName, sizeof slot.body.carName);
  CheckSkin(slot.body.colours.name);
  if (slot.info.kind > 3) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0] % 5;
  const uint8_t* body = data + 1;
  const size_t length = size - 1;
  if (pick == 0) {
    RaceSlot slot{};
    if (slot.StoreJoinRecord(body, static_cast<int32_t>(length)) != (length >= kJoinRecordBytes ? 1 : 0))
      __builtin_trap();
    CheckSlot(slot);
    return 0;
  }
  if (pick == 4) {
    if (length < kPlayerInfoBytes) return 0;
    PlayerInfo info{};
    info.ReadBytes(body);
    CheckText(info.name, sizeof info.name);
    CheckSkin(info.helmetSkin);
    return 0;
  }
  std::vector<uint8_t> image = {'V', 'T', 'L', 'F', 'U', 'Z', 0, 1};
  image.insert(image.end(), body, body + length);
  DataFile f;
  int32_t version = 0;
  f.OpenMemory(image.data(), image.size(), version);
  if (pick == 1 || pick == 2) {
    const uint32_t key[4] = {1, 2, 3, 4};
    for (int32_t i = 0; i < kMaxRaceSlots; ++i) {
      RaceSlot slot{};
      if (!slot.ReadFileRecord(f, pick == 2 ? key : nullptr)) break;
      CheckSlot(slot);
    }
  } else {
    if (!f.Seek(8)) return 0;
    RaceState race{};
    ReplaySkinList skins;
    char map[sizeof race.trackCode] = {};
    if (race.ReadMprHeader(f, &skins)) {
      if (skins.count < 0 || skins.count > 64) __builtin_trap();
      for (const auto& name : skins.names) {
        CheckText(name, 20);
        if (name[0] && !IsPlainFileName(name, 19)) __builtin_trap();
      }
      std::memcpy(map, race.trackCode, sizeof map);
      CheckText(map, sizeof map);
    }
    f.Seek(8);
    while (f.HasBytes(kResultRecordFileBytes)) {
      ResultRecord r;
      ReadResultRecord(f, &r);
      CheckText(r.name, 24);
      CheckText(r.carCode, 4);
      CheckText(r.userName, 24);
    }
  }
  f.Close();
  return 0;
}
