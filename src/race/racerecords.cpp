// The race state's slots: adding, storing and removing participants, the
// finders, the driver records, the slot bodies and their join records, and
// the standings' resets at a start.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/checksum.h"
#include "base/config.h"
#include "net/packettype.h"
#include "base/report.h"
#include "base/smallfiles.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "gfx/skins.h"
#include "input/profile.h"
#include "platform/bytes.h"
#include "race/gamesession.h"
#include "race/racestate.h"
#include "services/computerdrivers.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/remote.h"
#include "services/session.h"
#include "ui/msglines.h"
#include "ui/textentry.h"
#include "vehicle/car.h"
#include "vehicle/carfiles.h"
#include "vehicle/catalogue.h"
#include "scene/humans.h"
#include "vehicle/pitstop.h"
#include "world/layoutdata.h"
#include "world/trackworld.h"

// Keeps the table of race participants packed from index 0 to slotCount and turns its entries into
// the byte records exchanged between machines. Player information arrives through SetPlayerInfo,
// which updates a known id or adds a slot. SendNextJoinRecord then has ChooseCar fill that slot's
// body and sends it, and StoreJoinRecord takes the record in again. A slot's car holds pointers
// into that slot's body, so moving slots means setting those pointers anew. Cars are released
// explicitly, never by assigning over a slot.
int32_t gMaxRaceCars = kMaxRaceSlots;
int32_t gDriverFigure = 0;
ReplaySkinList gReplaySkinList;

namespace {

// Brings the count into the array's range, so the loops below stay inside it even if slotCount
// holds a bad value.
int32_t UsedSlots(int32_t count) { return count < 0 ? 0 : (count > kMaxRaceSlots ? kMaxRaceSlots : count); }

// A text field of n bytes as a terminated text.
template <size_t N>
void CopyField(char (&out)[N + 1], const char (&field)[N]) {
  // A field may fill its N bytes without a terminator, so the output has one byte more and is
  // ended here.
  std::memcpy(out, field, N);
  out[N] = 0;
}

// The name with its colour and code-page escapes expanded, cut to 31
// characters (the comparable form).
void ComparableName(char out[32], const char* name) {
  char plain[256] = {};
  char coded[256] = {};
  std::snprintf(coded, sizeof coded, "%s", name ? name : "");
  const int32_t n = ExpandColourCodes(nullptr, plain, coded, 0);
  // The expansion's length is brought into 0 to 255 before it is used as an index, so a negative
  // result gives an empty text.
  plain[n < 0 ? 0 : (n > 255 ? 255 : n)] = 0;
  // The whole buffer is zeroed because names are compared over all 32 bytes; leftovers after the
  // terminator would make equal names differ.
  std::memset(out, 0, 32);
  std::snprintf(out, 32, "%s", plain);
}

bool SameExpandedName(const PlayerInfo& info, const char* name) {
  char n[25];
  CopyField<24>(n, info.name);
  char a[32], b[32];
  ComparableName(a, n);
  ComparableName(b, name);
  return std::memcmp(a, b, 32) == 0;
}

bool TrackHasPathInfo() { return gTrackWorld && gTrackWorld->aiPath; }

}  // namespace

const char* SkillName(int32_t level) {
  static constexpr TextId kNames[5] = {TX_3a_rsk_noob, TX_3a_rsk_lrnr, TX_3a_rsk_okok, TX_3a_rsk_quik,
                                       TX_3a_rsk_prof};
  return level >= 0 && level < 5 ? Tx(kNames[level]) : "";
}

// ---------------------------------------------------------------------------
// Creation and release

RaceState::RaceState() {
  // The configured level is limited to 0 to 4, the range SkillName has texts for.
  aiSkill = static_cast<uint8_t>(gConfig.skillLevel < 0 ? 0 : (gConfig.skillLevel > 4 ? 4 : gConfig.skillLevel));
  for (RaceSlot& slot : slots) slot.ResetControls();
}

void CreateRaceState() {
  // Cars are raw pointers, so they must be released before the fresh state is assigned over them;
  // afterwards nothing would point to them.
  gRaceState.ReleaseSlots();
  gRaceState = RaceState{};
  gRaceState.created = 1;
}

void DestroyRaceState() {
  gRaceState.ReleaseSlots();
  gRaceState = RaceState{};
}

void RaceSlot::ReleaseCar() {
  // The driver goes before the car it drives.
  if (ai) ComputerDrivers().FreeDriver(ai);
  ai = nullptr;
  // Both pointers are nulled after release, so calling this twice does no harm.
  delete car;
  car = nullptr;
}

void RaceSlot::ResetControls() {
  std::memset(recordedControls, 0, sizeof recordedControls);
  // Two controls do not rest at zero: entry 0 starts at 32768 and entry 14 at 255. A car state
  // still waiting is dropped too.
  recordedControls[0] = 32768;
  recordedControls[14] = 255;
  carStatePending = 0;
  carStateFrame = 0;
}

void RaceState::ReleaseSlots() {
  // Goes over the whole array, not just the used slots, and clears the 0x0100 flag before the car
  // is removed. The slot count stays as it was.
  for (RaceSlot& slot : slots) {
    slot.info.flags = static_cast<uint16_t>(slot.info.flags & ~0x0100u);
    RemoveSlotCar(slot);
  }
}

// ---------------------------------------------------------------------------
// Adding, storing and removing

RaceSlot* RaceState::AddSlot(const PlayerInfo& info) {
  const int32_t n = UsedSlots(slotCount);
  if (n >= kMaxRaceSlots) return nullptr;
  const int32_t own = OwnConnectionId();
  // Online a connection may hold three slots, and a fourth is refused with a null result. The
  // message appears only on the machine that asked.
  if (gMultiplayerOn) {
    int32_t same = 0;
    for (int32_t i = 0; i < n; ++i)
      if (slots[i].info.connectionIndex == info.connectionIndex) ++same;
    if (same >= 3) {
      if (info.connectionIndex == own) Reports().ShowMessage(Tx(TX_3a_max3locl), kColourDefault);
      return nullptr;
    }
  }
  RaceSlot& slot = slots[n];
  // Assigned without releasing anything, which relies on slots past the count holding no car;
  // RemoveSlot and ReleaseSlots keep it so.
  slot = RaceSlot{};
  slot.info = info;
  if (info.connectionIndex == own) {
    // Kinds 0 and 2 are a driver and a computer driver of this machine. The same record from
    // another connection becomes 1 or 3, so even kinds are local and odd ones remote.
    selectedSlot = n;
  } else if (slot.info.kind == 0 || slot.info.kind == 2) {
    ++slot.info.kind;
  }
  slot.aiNameIndex = -1;
  slot.ResetControls();
  slotCount = n + 1;
  // The pointer names a place in the array, not a player: a later RemoveSlot of a lower slot moves
  // another participant into it.
  return &slot;
}

void RaceState::SetPlayerInfo(const PlayerInfo& info) {
  const int32_t n = UsedSlots(slotCount);
  const int32_t own = OwnConnectionId();
  // A known id is updated in place and keeps its car and body. The limits below apply to newcomers
  // only.
  if (RaceSlot* same = FindSlotById(info.playerId)) {
    same->info = info;
    if (info.connectionIndex == own) {
      selectedSlot = static_cast<int32_t>(same - slots);
    } else if (same->info.kind == 0 || same->info.kind == 2) {
      ++same->info.kind;
    }
    return;
  }
  // A newcomer needs a start position, and without a track there is room for just one. The
  // configured maximum can lower this further: 20 positions and a maximum of 12 allow 12.
  int32_t limit = gTrackWorld ? gTrackWorld->StartPositionCount() : 1;
  if (gMaxRaceCars < limit) limit = gMaxRaceCars;
  if (n >= limit) return;
  const bool ai = info.kind >= 2 || (info.flags & 0x0200) != 0;
  for (int32_t i = 0; i < n; ++i) {
    const PlayerInfo& other = slots[i].info;
    if (other.connectionIndex != info.connectionIndex) continue;
    // A connection gets one human driver. Computer drivers may be several, as long as their names
    // differ.
    if (!ai && other.kind <= 1) return;
    if (ai && other.kind >= 2 && std::strncmp(other.name, info.name, sizeof other.name) == 0) return;
  }
  if (AddSlot(info)) listChangeTimer = 4000;
}

void RaceState::RemoveSlot(int32_t n) {
  const int32_t count = UsedSlots(slotCount);
  if (n < 0 || n >= count) return;
  // The id is read and announced while the slot is still filled; after the shift below the same
  // index holds somebody else.
  const int32_t id = slots[n].info.playerId;
  if (gExolinkActive) Remote().ExolinkPlayerLeft(id);
  if (gIsHost) Network().AnnouncePlayerLeft(id);
  RemoveSlotCar(slots[n]);
  for (int32_t i = n; i + 1 < count; ++i) {
    slots[i] = slots[i + 1];
    // The car moved with its slot but still points into the old slot's body, which is about to be
    // overwritten. Both pointers must follow it.
    if (Car* car = slots[i].car) {
      car->setup = &slots[i].body.setup;
      car->colours = &slots[i].body.colours;
    }
  }
  // After the shift the last slot is a duplicate of the one before it, so it is cleared without
  // releasing its car, which now belongs to the lower slot.
  slots[count - 1] = RaceSlot{};
  slots[count - 1].ResetControls();
  slotCount = count - 1;
  // The selection follows its participant: with slot 5 selected, removing slot 2 makes it 4.
  // Removing the selected slot itself leaves -1.
  if (selectedSlot > n) --selectedSlot;
  else if (selectedSlot == n) selectedSlot = -1;
  if (slotCount == 0) {
    Network().NoLocalDriverLeft();
    selectedSlot = 0;
    return;
  }
  if (selectedSlot >= 0 && selectedSlot < slotCount && slots[selectedSlot].info.kind != 0) listChangeTimer = 4000;
}

// ---------------------------------------------------------------------------
// Finders

RaceSlot* RaceState::FindLocalDriverSlot(int32_t* index) {
  const int32_t n = UsedSlots(slotCount);
  for (int32_t i = 0; i < n; ++i)
    if (slots[i].info.kind == 0) {
      if (index) *index = i;
      return &slots[i];
    }
  // On failure the index is the slot count, not -1 as in the other finders, so callers must go by
  // the null result.
  if (index) *index = slotCount;
  return nullptr;
}

int32_t RaceState::FirstLocalDriverIndex() const {
  const int32_t n = UsedSlots(slotCount);
  for (int32_t i = 0; i < n; ++i)
    if (slots[i].info.kind == 0) return i;
  return -1;
}

bool RaceState::HasLocalDriver() const { return FirstLocalDriverIndex() >= 0; }

// Unlike HasLocalDriver this goes by connection, so a computer driver of this machine counts too.
bool RaceState::HasLocalPlayer() const {
  const int32_t n = UsedSlots(slotCount);
  const int32_t own = OwnConnectionId();
  for (int32_t i = 0; i < n; ++i)
    if (slots[i].info.connectionIndex == own) return true;
  return false;
}

RaceSlot* RaceState::FindSlotById(int32_t id, int32_t* index) {
  const int32_t i = IndexOfPlayerId(id);
  if (index) *index = i;
  return i >= 0 ? &slots[i] : nullptr;
}

int32_t RaceState::IndexOfPlayerId(int32_t id) const {
  const int32_t n = UsedSlots(slotCount);
  for (int32_t i = 0; i < n; ++i)
    if (slots[i].info.playerId == id) return i;
  return -1;
}

RaceSlot* RaceState::FindSlotOfCar(const Car* car, int32_t* index) {
  const int32_t n = UsedSlots(slotCount);
  // Set before the null test, so the index is -1 on every failing way out.
  if (index) *index = -1;
  if (!car) return nullptr;
  for (int32_t i = 0; i < n; ++i)
    if (slots[i].car == car) {
      if (index) *index = i;
      return &slots[i];
    }
  return nullptr;
}

RaceSlot* RaceState::FindSlotByExactName(const char* name) {
  if (!name) return nullptr;
  const int32_t n = UsedSlots(slotCount);
  for (int32_t i = 0; i < n; ++i) {
    char own[25];
    CopyField<24>(own, slots[i].info.name);
    if (std::strcmp(own, name) == 0) return &slots[i];
  }
  return nullptr;
}

RaceSlot* RaceState::FindSlotByName(const char* name, bool anyKind) {
  if (!name) return nullptr;
  const int32_t n = UsedSlots(slotCount);
  RaceSlot* found = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t kind = slots[i].info.kind;
    // Without anyKind only this machine's own drivers, human or computer, are considered.
    if (!anyKind && kind != 0 && kind != 2) continue;
    if (!SameExpandedName(slots[i].info, name)) continue;
    // Two slots with the same comparable name are ambiguous, and the result is null, the same as
    // for no match.
    if (found) return nullptr;
    found = &slots[i];
  }
  return found;
}

RaceSlot* RaceState::FindSlotOfConnection(int32_t connection) {
  if (connection < 0 || connection >= gConnectionCount || connection >= kMaxConnections) return nullptr;
  const char* user = ConnectionName(connection);
  const int32_t n = UsedSlots(slotCount);
  for (int32_t i = 0; i < n; ++i) {
    if (slots[i].info.connectionIndex != connection) continue;
    char own[25];
    CopyField<24>(own, slots[i].info.name);
    // Finds the person behind a connection: a computer driver shares the connection number but
    // normally not its user name.
    if (std::strcmp(own, user) == 0) return &slots[i];
  }
  return nullptr;
}

bool RaceState::NameUsedByOtherConnection(const char* name, int32_t connection) const {
  const int32_t n = UsedSlots(slotCount);
  for (int32_t i = 0; i < n; ++i)
    if (slots[i].info.connectionIndex != connection && SameExpandedName(slots[i].info, name)) return true;
  return false;
}

bool RaceState::ConnectionHasDriverNamed(const char* name, int32_t connection) const {
  const int32_t n = UsedSlots(slotCount);
  const char* user = connection >= 0 && connection < kMaxConnections ? ConnectionName(connection) : "";
  for (int32_t i = 0; i < n && name; ++i) {
    if (slots[i].info.connectionIndex != connection) continue;
    char own[25];
    CopyField<24>(own, slots[i].info.name);
    // A driver carrying the connection's own user name is passed over, so the person does not
    // clash with himself. Names within the connection are compared exactly, those of other
    // connections in expanded form.
    if (std::strcmp(own, user) != 0 && std::strcmp(own, name) == 0) return true;
  }
  return NameUsedByOtherConnection(name, connection);
}

void RaceState::ResetSelection() {
  listChangeTimer = 0;
  selectedSlot = -1;
  const int32_t n = UsedSlots(slotCount);
  // There is no early exit, so with several local drivers the last one is selected.
  for (int32_t i = 0; i < n; ++i)
    if (slots[i].info.kind == 0) selectedSlot = i;
}

// Needed after slots have been copied as a whole, since the copied cars still point to the bodies
// of their former slots.
void RaceState::FixCarPointers() {
  for (RaceSlot& slot : slots) {
    if (!slot.car) continue;
    slot.car->setup = &slot.body.setup;
    slot.car->colours = &slot.body.colours;
  }
}

uint32_t RaceState::PositionChecksum() const {
  // Starts from the frame number and adds positions in slot order as little-endian bytes. Machines
  // agree only if frame, slot order and positions all match.
  uint32_t reg = raceFrame;
  const int32_t n = UsedSlots(slotCount);
  for (int32_t i = 0; i < n; ++i) {
    const Car* car = slots[i].car;
    if (!car) continue;
    uint8_t bytes[12];
    plat::StoreLe32(bytes, static_cast<uint32_t>(car->position.x));
    plat::StoreLe32(bytes + 4, static_cast<uint32_t>(car->position.y));
    plat::StoreLe32(bytes + 8, static_cast<uint32_t>(car->position.z));
    reg = CrcAddBytes(reg, bytes, 12);
  }
  return reg;
}

int32_t RaceState::BuildSkinList(SkinListEntry list[64]) const {
  int32_t count = 0;
  std::memset(list, 0, sizeof(SkinListEntry) * 64);
  // Names are cut and padded with zeros to 20 bytes, so the whole field can be compared. A
  // repeated name keeps its first time, and entries beyond 64 are dropped.
  auto add = [&](const char* name, uint32_t time) {
    if (!name || !name[0] || count >= 64) return;
    char field[20] = {};
    std::snprintf(field, sizeof field, "%s", name);
    for (int32_t k = 0; k < count; ++k)
      if (std::memcmp(list[k].name, field, sizeof field) == 0) return;
    list[count].time = time;
    std::memcpy(list[count].name, field, sizeof field);
    ++count;
  };
  const int32_t n = UsedSlots(slotCount);
  for (int32_t i = 0; i < n; ++i) {
    const RaceSlot& slot = slots[i];
    if (slot.car) {
      char colours[17];
      CopyField<16>(colours, slot.body.colours.name);
      // Default skins are left out, so the list holds just the skins that need a file of their
      // own.
      if (colours[0] && !IsDefaultSkin(colours)) {
        char skin[kSkinFileNameSize];
        FormatSkinName(skin, slot.car->code, colours);
        add(skin, SkinFileMinutes(slot.car->code, colours));
      }
    }
    char helmet[17];
    CopyField<16>(helmet, slot.info.helmetSkin);
    if (helmet[0] && !IsDefaultSkin(helmet) && IsPlainFileName(helmet, 15)) {
      char skin[kSkinFileNameSize];
      FormatSkinName(skin, "HEL", helmet);
      add(skin, slot.info.helmetSkinTime);
    }
  }
  return count;
}

// ---------------------------------------------------------------------------
// Driver records

void PlayerInfo::FillLocal(const Car* car) {
  *this = PlayerInfo{};
  kind = 0;
  std::snprintf(name, sizeof name, "%s", gDriverName);
  // Without a plate of his own the driver gets the first eight characters of his name in capitals:
  // Speedy1234 becomes SPEEDY12. Eight characters fill the field, leaving no terminator.
  if (gPlayerProfile.numberPlate[0])
    std::memcpy(plate, gPlayerProfile.numberPlate, sizeof plate);
  else
    for (int32_t i = 0; i < 8 && name[i]; ++i) plate[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
  // The real car's gearbox is used if there is one, otherwise that of the selected car, because
  // the flags depend on it.
  const int32_t gearbox = car ? car->gearboxKind : CarGearboxTypeByName(gConfig.selectedCar);
  flags = GetLocalControlFlags(gearbox);
  if (gPlayerProfile.driverPosition) flags |= 0x0001;
  // The keyboard steering choice 0, 1 or 2 sets bit 0x0400, 0x0800 or 0x1000; values outside that
  // range set none.
  if (gConfig.controlType == 0 && gConfig.steerKb >= 0 && gConfig.steerKb <= 2)
    flags |= static_cast<uint16_t>(0x0400u << gConfig.steerKb);
  connectionIndex = static_cast<uint8_t>(OwnConnectionId());
  figure = static_cast<uint8_t>(gDriverFigure);
  std::snprintf(helmetSkin, sizeof helmetSkin, "%s", gPlayerProfile.helmetSkin);
  helmetSkinTime = GetHelmetSkinTime(helmetSkin);
  strategy[0] = gConfig.pit.fuelStart;
  strategy[1] = gConfig.pit.fuelPit;
  strategy[2] = gConfig.pit.tyreLimit;
  strategy[3] = gConfig.pit.strategy;
}

int32_t RaceState::FillAiPlayerInfo(PlayerInfo* info, const DriverNameRecord& driver, const char* pathName) {
  *info = PlayerInfo{};
  info->kind = 2;
  info->flags = static_cast<uint16_t>(gPlayerProfile.driverPosition ? 0x0201 : 0x0200);
  info->connectionIndex = static_cast<uint8_t>(OwnConnectionId());
  std::memcpy(info->name, driver.name, sizeof info->name);
  info->name[sizeof info->name - 1] = 0;
  std::memcpy(info->plate, driver.plate, sizeof info->plate);
  const int32_t fig = gHumanSystem.FindLastFigureOfGender(driver.gender);
  // A negative result, when no figure of that gender is found, falls back to figure 0.
  info->figure = static_cast<uint8_t>(fig < 0 ? 0 : fig);
  std::snprintf(info->helmetSkin, sizeof info->helmetSkin, "%s", gPlayerProfile.helmetSkin);
  info->helmetSkinTime = GetHelmetSkinTime(info->helmetSkin);
  info->strategy[0] = gConfig.pit.fuelStart;
  info->strategy[1] = gConfig.pit.fuelPit;
  info->strategy[2] = gConfig.pit.tyreLimit;
  info->strategy[3] = gConfig.pit.strategy;
  // Live online races on a track with path information take the computer driver's fuel from an
  // estimate instead of the player's settings.
  if (gGameMode == GameMode::kLive && gMultiplayerOn && TrackHasPathInfo()) {
    const char* code = CarCodeByName(gConfig.selectedCar);
    const int32_t fuel = pathName && IsPlainFileName(pathName, 63)
                             ? Session().KnowledgeFuelEstimate(pathName, code ? code : "")
                             : -1;
    // A refused path name and a failed estimate both arrive here as a negative value. The record
    // is already partly filled by then, so callers must heed the 0 result.
    if (fuel < 0) {
      Reports().ShowMessagePair("Could not load AI path info :", pathName ? pathName : "", kColourFailure);
      return 0;
    }
    const uint8_t f = static_cast<uint8_t>(fuel > 100 ? 100 : fuel);
    info->strategy[0] = f;
    info->strategy[1] = f;
    info->strategy[2] = 30;
    info->strategy[3] = 1;
  }
  return 1;
}

void PlayerInfo::WriteBytes(uint8_t out[kPlayerInfoBytes]) const {
  // The record has fixed offsets and is 64 bytes long, ending with the helmet skin at 48 to 63.
  // ReadBytes uses the same offsets, so both must change together.
  std::memcpy(out, name, 24);
  std::memcpy(out + 24, plate, 8);
  out[32] = connectionIndex;
  out[33] = kind;
  plat::StoreLe16(out + 34, flags);
  out[36] = figure;
  out[37] = playerId;
  out[38] = startPosition;
  out[39] = noStartPosition;
  std::memcpy(out + 40, strategy, 4);
  plat::StoreLe32(out + 44, helmetSkinTime);
  std::memcpy(out + 48, helmetSkin, 16);
}

void PlayerInfo::ReadBytes(const uint8_t in[kPlayerInfoBytes]) {
  std::memcpy(name, in, 24);
  // Reading is stricter than writing: the name is ended at 23 characters, the kind is cut to 0 to
  // 3, and a helmet name that is not a plain file name is replaced.
  name[23] = 0;
  std::memcpy(plate, in + 24, 8);
  connectionIndex = in[32];
  kind = static_cast<uint8_t>(in[33] & 3);
  flags = static_cast<uint16_t>(plat::LoadLe16(in + 34));
  figure = in[36];
  playerId = in[37];
  startPosition = in[38];
  noStartPosition = in[39];
  std::memcpy(strategy, in + 40, 4);
  helmetSkinTime = plat::LoadLe32(in + 44);
  std::memcpy(helmetSkin, in + 48, 16);
  KeepPlainSkinName(helmetSkin);
}

// ---------------------------------------------------------------------------
// Slot bodies and join records

void RaceSlot::ClearBody() {
  char name[32];
  // The car name is carried across the reset, so the slot still knows which car it was given.
  std::memcpy(name, body.carName, sizeof name);
  body = SlotBody{};
  std::memcpy(body.carName, name, sizeof name);
}

void RaceSlot::TakeBodyCarCode() {
  std::memset(carCode, 0, sizeof carCode);
  std::memset(skinName, 0, sizeof skinName);
  const char* code = CarCodeByName(body.carName);
  // An unknown car leaves the code and the skin name empty, since both were cleared first.
  if (!code) return;
  std::snprintf(carCode, sizeof carCode, "%s", code);
  std::memcpy(skinName, body.colours.name, sizeof skinName - 1);
}

void RaceSlot::ChooseCar(int32_t aiNumber, const char* carName) {
  ClearBody();
  // The field is wiped before carName is read, so the argument must not point into this slot's own
  // body.
  std::memset(body.carName, 0, sizeof body.carName);
  std::snprintf(body.carName, sizeof body.carName, "%s", carName ? carName : "");
  const char* code = CarCodeByName(body.carName);
  TakeBodyCarCode();
  if (!code) return;  // not a catalogue car: nothing is loaded
  // A temporary car, loaded for its built-in setups and colours and deleted below. It may be null,
  // so its lists are tested before use.
  Car* builtIn = CreateCarFromFile(code);
  const bool playersCar = CarIndexByName(gConfig.selectedCar) == CarIndexByName(body.carName);
  if (aiNumber < 0) {
    LoadColoursForCar(&body.colours, code);
    LoadSetupForCar(&body.setup, code);
    if (builtIn && gConfig.setupIndex != -1 && !builtIn->namedSetups.empty()) {
      // An index past the end selects the first setup, while colours below wrap around. With three
      // of each and an index of 5, that is setup 0 and colours 2.
      size_t k = static_cast<size_t>(gConfig.setupIndex);
      if (gConfig.setupIndex < 0 || k >= builtIn->namedSetups.size()) k = 0;
      body.setup = builtIn->namedSetups[k].setup;
    }
    if (builtIn && gConfig.coloursIndex != -1 && !builtIn->colourSets.empty()) {
      const size_t k = static_cast<size_t>(gConfig.coloursIndex < 0 ? 0 : gConfig.coloursIndex) %
                       builtIn->colourSets.size();
      body.colours = builtIn->colourSets[k];
    }
  } else {
    char savedSetup[16], savedColours[16];
    // The player's selected names are set aside and put back at the end, so that loading files for
    // a computer driver does not change them.
    std::memcpy(savedSetup, gSelectedSetupName, 16);
    std::memcpy(savedColours, gSelectedColoursName, 16);
    const bool usePlayerSetup = playersCar && gConfig.aiUsePlySetup;
    if (usePlayerSetup) {
      LoadSetupForCar(&body.setup, code);
    } else if (builtIn && !builtIn->namedSetups.empty()) {
      // On a rallycross track the second built-in setup is taken if there is one, otherwise the
      // first.
      const size_t k = OnRallycrossTrack() && builtIn->namedSetups.size() > 1 ? 1 : 0;
      body.setup = builtIn->namedSetups[k].setup;
    }
    char driver[25];
    CopyField<24>(driver, info.name);
    char path[96] = {};
    const size_t len = std::strlen(driver);
    bool coloured = false;
    // The driver's name becomes part of a file path, so only a plain name of 1 to 16 characters is
    // used.
    if (len >= 1 && len <= 16 && IsPlainFileName(driver, 16)) {
      std::snprintf(path, sizeof path, "data\\colours\\%s_%s.col", code, driver);
      coloured = CarColours::Load(&body.colours, path) != 0;
    }
    // Colours are tried in order: the driver's own file, the player's colours if allowed for this
    // car, then a built-in set by driver number. With four sets, driver 6 gets set 2.
    if (!coloured && playersCar && gConfig.aiUsePlyColours) {
      LoadColoursForCar(&body.colours, code);
      coloured = true;
    }
    if (!coloured && builtIn && !builtIn->colourSets.empty())
      body.colours = builtIn->colourSets[static_cast<size_t>(aiNumber) % builtIn->colourSets.size()];
    if (!usePlayerSetup && TrackHasPathInfo()) {
      if (!ComputerDrivers().CopySetupIdentity(code, &body.setup))
        Reports().ShowMessagePair("Could not load AI path info :", driver, kColourFailure);
    }
    std::memcpy(gSelectedSetupName, savedSetup, 16);
    std::memcpy(gSelectedColoursName, savedColours, 16);
  }
  delete builtIn;
  char colours[17];
  CopyField<16>(colours, body.colours.name);
  // The default skin and an unnamed one both count as 0, others as the checksum of their name.
  body.skinRef = std::strcmp(colours, "DEFAULT") == 0 || !colours[0] ? 0u : Crc32OfString(colours);
  // Taken a second time because the first call ran on a cleared body; only now does the colours
  // record hold the skin name.
  TakeBodyCarCode();
}

void KeepPlainSkinName(char name[16]) {
  // Skin names read from records later become file names, so anything that is not a plain one
  // turns into DEFAULT. An empty name stays empty.
  name[15] = 0;
  if (name[0] && !IsPlainFileName(name, 15)) {
    std::memset(name, 0, 16);
    std::memcpy(name, "DEFAULT", 7);
  }
}

void WriteSlotBody(const SlotBody& body, uint8_t out[kSlotBodyBytes]) {
  // Offsets are fixed: reference at 0, car name at 4, colours from 36 to 83 and the setup from 84.
  // Checksums and the join record's enciphering count on these positions.
  plat::StoreLe32(out, body.skinRef);
  std::memcpy(out + 4, body.carName, 32);
  std::memcpy(out + 36, body.colours.name, 16);
  std::memcpy(out + 52, body.colours.body, 16);
  std::memcpy(out + 68, body.colours.wheel, 16);
  WriteSetupRecord(body.setup, out + 84);
}

void ReadSlotBody(SlotBody* body, const uint8_t in[kSlotBodyBytes]) {
  body->skinRef = plat::LoadLe32(in);
  std::memcpy(body->carName, in + 4, 32);
  body->carName[31] = 0;
  std::memcpy(body->colours.name, in + 36, 16);
  // Texts are ended and checked while reading, so a body read back may differ from the bytes it
  // came from.
  KeepPlainSkinName(body->colours.name);
  std::memcpy(body->colours.body, in + 52, 16);
  std::memcpy(body->colours.wheel, in + 68, 16);
  ReadSetupRecord(&body->setup, in + 84);
}

bool CarDataCheck(const char* carName, uint32_t word, uint32_t* value) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  GetCarDataBlob(CarIndexByName(carName), &data, &size);
  if (!data || size < 4) {
    *value = word;
    return false;
  }
  // Works on a copy, since replacing the first word in place would alter the catalogue's own
  // block.
  std::vector<uint8_t> copy(data, data + size);
  plat::StoreLe32(copy.data(), word);
  *value = CrcOfBuffer(copy.data(), static_cast<int64_t>(copy.size()));
  return true;
}

namespace {

// The car check value of a join record: a guest's checksum of the car's data
// block (its first word replaced by the session's check word), or the check
// word itself when the car has no data block; 0 from a host or offline.
uint32_t CarCheckValue(const char* carName) {
  if (gIsHost || !gMultiplayerOn) return 0;
  uint32_t value = 0;
  CarDataCheck(carName, Network().SessionCheckWord(), &value);
  return value;
}

}  // namespace

void RaceSlot::SendJoinRecord(int32_t aiNumber, const char* carName) {
  // Must come first: it fills the body that the check value and the record below are made from.
  ChooseCar(aiNumber, carName);
  uint8_t packet[kJoinRecordBytes] = {};
  packet[0] = TypeByte(PacketType::kJoinRecord);
  packet[1] = info.playerId;
  const uint32_t check = CarCheckValue(body.carName);
  plat::StoreLe32(packet + 4, check);
  WriteSlotBody(body, packet + 8);
  uint32_t key[4];
  // The key depends on the player's information and the check value, which is why the latter
  // travels readable at offset 4. The setup starts at 92, the 8 bytes of header plus 84 within the
  // body.
  SlotSetupKey(info, check, key);
  EncipherSetupBytes(packet + 92, key);
  joinRecordSent = 1;
  joinFlags |= 1;  // waits until the record comes back and is stored
  QueueGamePacket(packet, kJoinRecordBytes);
  FlushGamePackets(0);
}

void RaceState::SendNextJoinRecord() {
  const int32_t n = UsedSlots(slotCount);
  for (int32_t i = 0; i < n; ++i) {
    const RaceSlot& s = slots[i];
    // One record is under way at a time: while a sent one has not come back and been stored, no
    // further local slot is started.
    if ((s.info.kind == 0 || s.info.kind == 2) && s.joinRecordSent && (s.joinFlags & 1)) return;
  }
  // Tried before a slot is touched, so with a full backlog nothing is marked as sent and a later
  // call tries again.
  if (SendBacklogFull(kJoinRecordBytes)) return;
  for (int32_t i = 0; i < n; ++i) {
    RaceSlot& s = slots[i];
    if ((s.info.kind != 0 && s.info.kind != 2) || s.joinRecordSent) continue;
    char car[33] = {};
    // Copied out because ChooseCar wipes body.carName before it reads its argument.
    std::memcpy(car, s.body.carName, 32);
    // A computer driver passes its name index, with -1 raised to 0, as a negative number would
    // make ChooseCar treat it as the player.
    s.SendJoinRecord(s.info.kind == 2 ? (s.aiNameIndex < 0 ? 0 : s.aiNameIndex) : -1,
                     car[0] ? car : gConfig.selectedCar);
    return;
  }
}

void RaceSlot::CopyJoinRecord(uint8_t packet[kJoinRecordBytes]) const {
  // The packet must already hold its check value at offset 4. The rest of the record is written
  // anew from the slot as it stands.
  const uint32_t check = plat::LoadLe32(packet + 4);
  WriteSlotBody(body, packet + 8);
  uint32_t key[4];
  SlotSetupKey(info, check, key);
  EncipherSetupBytes(packet + 92, key);
}

int32_t RaceSlot::StoreJoinRecord(const uint8_t* packet, int32_t length) {
  if (!packet || length < kJoinRecordBytes) return 0;
  uint8_t bytes[kSlotBodyBytes];
  // Deciphered in a copy, so the caller's packet stays enciphered. The slot's info must match what
  // the sender used, or the key comes out different.
  std::memcpy(bytes, packet + 8, kSlotBodyBytes);
  uint32_t key[4];
  SlotSetupKey(info, plat::LoadLe32(packet + 4), key);
  DecipherSetupBytes(bytes + 84, key);
  ReadSlotBody(&body, bytes);
  TakeBodyCarCode();
  // Clears the waiting bit, which lets SendNextJoinRecord go on to the next slot.
  joinFlags = static_cast<uint8_t>(joinFlags & ~1u);
  return 1;
}

void RaceSlot::Checksums(uint32_t* a, uint32_t* b, uint32_t* c) const {
  // Three running sums are continued from the values passed in: a covers identity and car, b the
  // 48 colour bytes, c the 120 setup bytes. A mismatch thus shows which part differs.
  char name[25];
  CopyField<24>(name, info.name);
  *a = CrcAddString(*a, name);
  *a = CrcAddU8(*a, info.connectionIndex);
  *a = CrcAddU16(*a, info.flags);
  *a = CrcAddU8(*a, info.figure);
  *a = CrcAddU8(*a, info.playerId);
  *a = CrcAddU8(*a, info.startPosition);
  *a = CrcAddBytes(*a, body.carName, 32);
  uint8_t bytes[kSlotBodyBytes];
  WriteSlotBody(body, bytes);
  *b = CrcAddBytes(*b, bytes + 36, 48);
  *c = CrcAddBytes(*c, bytes + 84, 120);
}

// ---------------------------------------------------------------------------
// Standings at a start

void RaceState::ResetForStart(int32_t joinInProgress) {
  for (RaceSlot& slot : slots) slot.ResetControls();
  hotLapActive = 0;
  lapValidity = 0;
  nextLapValidity = 0;
  hotLapNumber = 0;
  ClearHotLapSplits();
  orderCount = 0;
  waitingForFinishers = 0;
  // A hot lap session needs a single participant, offline, who is this machine's driver. The first
  // lap is then announced as valid.
  if (hotLapMode && !gMultiplayerOn && UsedSlots(slotCount) == 1 && slots[0].info.kind == 0) {
    hotLapActive = 1;
    StartHotLap(1);
  }
  // Results survive when joining a race under way and when the layout defines its own start.
  if (!joinInProgress && !gLayoutStart.defined) ClearResults();
}

void RaceState::ClearResults() {
  resultsResendFrame = 0;
  resultCount = 0;
  resultsFirstRow = 0;
  for (ResultRecord& r : results) r = ResultRecord{};
}

void RaceState::ClearHotLapSplits() {
  // Index and count return to zero along with the times, so no split of the former lap is left.
  hotLapSplitIndex = 0;
  hotLapSplitCount = 0;
  for (uint32_t& t : hotLapSplits) t = 0;
}

// Holds 1 for a valid lap and 2 for an invalid one, which leaves 0, set by ResetForStart, for no
// lap announced.
void RaceState::StartHotLap(int32_t valid) { nextLapValidity = static_cast<uint32_t>(2 - (valid ? 1 : 0)); }
