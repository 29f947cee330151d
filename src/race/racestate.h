// The race state: the participants of the race in their slots, and the
// local driver's slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/colour.h"
#include "net/catalogue.h"
#include "vehicle/setup.h"

class Car;
struct DataFile;
struct DriverNameRecord;

class AiDriver;

// --- Race records (race/racerecords.cpp, racefiles.cpp, setupcipher.cpp) ---
inline constexpr int32_t kMaxRaceSlots = 32;
inline constexpr int32_t kSlotBodyBytes = 204;
inline constexpr int32_t kResultRecordFileBytes = 80;
inline constexpr int32_t kMprHeaderEnd = 3920;
inline constexpr int32_t kRaceInfoOffset = 64;
// The race's car limit (the host's "Cars In Race ", 32 offline).
extern int32_t gMaxRaceCars;
// The local driver's figure choice (the driver screen writes it).
extern int32_t gDriverFigure;
// The name of computer-driver skill level 0..4 ("NEWBIE" .. "PRO", in the
// current language); "" outside.
const char* SkillName(int32_t level);

// A driver's information record: 64 bytes, little-endian, the same bytes in
// game packets and files (written and read field by field).
struct PlayerInfo {
  char name[24];           // driver name with colour codes, zero-terminated
  char plate[8];           // number plate text
  // The owning connection's index in the session's table (0 the host),
  // never its id: ids name connections in packets.
  uint8_t connectionIndex;
  uint8_t kind;            // 0 local human, 1 remote human, 2 local computer driver, 3 remote computer driver
  uint16_t flags;          // driver flags (0x0200 computer driver, ...)
  uint8_t figure;          // driver figure index
  uint8_t playerId;        // unique within the race
  uint8_t startPosition;   // slot index at the last start
  uint8_t noStartPosition; // 1: joined late
  // Strategy bytes: fuel at start, fuel at the pit stop (percent), tyre wear
  // limit (percent), strategy; bit 0 of the strategy byte asks for repairs.
  uint8_t strategy[4];
  uint32_t helmetSkinTime; // file time (minutes) of the helmet skin
  char helmetSkin[16];

  // --- Race records (race/racerecords.cpp) --------------------------------
  // The local driver's record for `car` (null: the selected car's gearbox).
  void FillLocal(const Car* car);
  // The 64-byte form; the reader ends the name and helmet skin name inside
  // their fields.
  void WriteBytes(uint8_t out[kPlayerInfoBytes]) const;
  void ReadBytes(const uint8_t in[kPlayerInfoBytes]);
};

// A slot's join-record body: skin reference, car name, colours and setup
// (204 bytes in its byte form).
struct SlotBody {
  uint32_t skinRef = 0;
  char carName[32] = {};
  CarColours colours;
  CarSetup setup = {};
};

// One result (in memory); its 80-byte file form is written by
// WriteResultRecord.
struct ResultRecord {
  char name[32];
  char carCode[4];
  uint16_t laps;
  uint16_t driverFlags;
  uint8_t resultFlags;  // 1 shown, 2 announced, 4/8 disqualified (penalty), 16 +30 s, 32 +45 s, 64 disqualified (course)
  uint8_t routeFlag;
  uint16_t penaltySeconds;
  uint32_t raceTime;  // hundredths, penalty included
  uint32_t bestLap;   // hundredths
  uint8_t playerId;
  uint8_t gridPlace;  // start position + 1, 0 none
  uint8_t handicapMass, handicapRestriction;
  uint32_t masterId;
  char userName[24];
};
void WriteResultRecord(DataFile& file, const ResultRecord& r);
void ReadResultRecord(DataFile& file, ResultRecord* r);

// The skins of a replay: at most 64 plain file names of 20 bytes.
struct ReplaySkinList {
  int32_t count = 0;
  char names[64][20] = {};
};
extern ReplaySkinList gReplaySkinList;
// One entry of RaceState::BuildSkinList.
struct SkinListEntry {
  uint32_t time;
  char name[20];
};

// The setup cipher: TEA, 32 rounds, on 8-byte blocks (two little-endian
// words).
void TeaEncipher(uint32_t v[2], const uint32_t key[4]);
void TeaDecipher(uint32_t v[2], const uint32_t key[4]);
// The 120-byte setup form in 15 blocks.
void EncipherSetupBytes(uint8_t bytes[120], const uint32_t key[4]);
void DecipherSetupBytes(uint8_t bytes[120], const uint32_t key[4]);
// The key of a slot's setup in a join record (sender and reader alike).
void SlotSetupKey(const PlayerInfo& info, uint32_t carCheck, uint32_t key[4]);
// The key of the setups of a single-player replay's final slots block.
void ReplaySetupKey(uint32_t seed, uint32_t driverFlags, uint32_t bestTime, uint32_t position, uint32_t key[4]);
// The check word a reader confirms that key with.
uint32_t ReplayKeyCheck(const uint32_t key[4]);
// A time in hundredths as minutes, seconds, hundredths, 0.
void WriteTime(DataFile& file, uint32_t time);

struct RaceSlot {
  PlayerInfo info;
  int32_t aiNameIndex;  // -1 for a human driver

  // The car and its skins, read by the skin budget's holder check and the
  // car drawing.
  char carCode[4];         // catalogue code, "" while no car is chosen
  char skinName[16];       // the body skin ("DEFAULT" or a plain file name)

  // The slot's car (null: none) and its computer driver (null for a human).
  Car* car;
  AiDriver* ai;

  // The last received position packet of a remote car and the frame it is
  // due at; applied before the next physics step (race/carstates.cpp).
  uint32_t carStateFrame;
  uint8_t carStatePending;
  uint8_t carStatePacket[68];

  // --- Race records: the join record, replays, the start of a race joined
  // while running, the state checks (race/racerecords.cpp, racefiles.cpp;
  // read by the session start, the packet processors and the replays).
  uint8_t joinRecordSent;
  uint8_t joinFlags;  // bit 0 cleared when a join record was stored
  uint8_t placed;     // scratch of the race order
  SlotBody body;
  CarSetup savedSetup;
  uint16_t recordedControls[18];
  uint8_t joinDamageState[56];
  uint8_t joinImpactsPresent;
  uint8_t joinImpacts[16][4];
  uint8_t joinPitState[16];

  // Frees car and computer driver (RemoveSlotCar takes it out of the
  // session first).
  void ReleaseCar();
  // Recorded controls reset (steering centred, channel 14 255), no pending
  // car state.
  void ResetControls();
  // The body's car, colours and setup: aiNumber -1 for a human driver.
  void ChooseCar(int32_t aiNumber, const char* carName);
  // Fills the body, enciphers the setup and queues the join record.
  void SendJoinRecord(int32_t aiNumber, const char* carName);
  // The body into a relayed join record, its setup enciphered.
  void CopyJoinRecord(uint8_t packet[kJoinRecordBytes]) const;
  // A received join record into the body; 0 (nothing changed) when shorter
  // than 212 bytes.
  int32_t StoreJoinRecord(const uint8_t* packet, int32_t length);
  // Clears the body except the car name.
  void ClearBody();
  // The car code and skin name from the body's car name and colour set
  // ("" for a car the catalogue does not hold); every change of the body's
  // car ends with it.
  void TakeBodyCarCode();
  void Checksums(uint32_t* a, uint32_t* b, uint32_t* c) const;
  // The participant record; mode 0 plain, 2 zero setup (kept in savedSetup),
  // 1 after the first 92 bytes the savedSetup enciphered under key.
  void WriteFileRecord(DataFile& file, int32_t mode, const uint32_t* key);
  // 1 read; 0 refused (too few bytes left: the slot unchanged). Skin names
  // that are not plain file names become "DEFAULT". The setup is
  // deciphered when a key is given.
  int32_t ReadFileRecord(DataFile& file, const uint32_t* key);
};
// A skin name field of 16 bytes from outside: ended inside the field, and
// "DEFAULT" unless it is a plain file name (or empty).
void KeepPlainSkinName(char name[16]);
// The 204-byte body form (setup plain).
void WriteSlotBody(const SlotBody& body, uint8_t out[kSlotBodyBytes]);
void ReadSlotBody(SlotBody* body, const uint8_t in[kSlotBodyBytes]);

// Every slot with a pending position packet and a remote car takes it
// (Car::ApplyNetworkState); the pending marks are cleared. Runs before the
// physics step.
void ApplyStoredCarStates();
// Each slot of connection `ownConnection` whose car is driven here sends its
// position packet when it is due (race frame `frame`, the host's packets a
// second); the number of packets sent.
int32_t SendCarPositionPackets(int32_t ownConnection, uint32_t frame, int32_t packetsPerSecond);

struct RaceState {
  RaceState();
  // The race state is created by the race setup (or a replay) and dropped at
  // the session's end; while it is 0 the race rules see no race.
  uint8_t created = 0;
  uint32_t raceFrame = 0;         // 10 ms frames since the race (or session) started
  uint8_t qualifyingMinutes = 0;  // 0: no qualifying
  uint8_t delaySeconds = 0;       // start countdown; the green light comes at this second of the world clock
  // 0 practice; 1..100 laps; 101..190 (code - 90) x 10 laps; 191..238 hours.
  uint8_t raceLength = 5;
  uint8_t wind = 1;               // 0 none, 1 light, 2 strong
  uint8_t hotLapMode = 0;         // a hot-lapping session
  uint8_t finishAll = 0;          // every car finishes at its next line crossing
  uint8_t timingKept = 0;         // the cars' race timing is left alone at a start
  uint32_t randomSeed = 0;
  int32_t slotCount = 0;          // slots in use (0..32)
  int32_t selectedSlot = -1;      // the local driver's slot, -1 when not in the race
  // Hot laps: whether the physics judges them at all, the validity of the
  // lap being timed and of the next one (0 not judged, 1 valid, 2 invalid).
  uint32_t hotLapActive = 0;
  uint32_t lapValidity = 0;
  uint32_t nextLapValidity = 0;
  // The best hot lap: its lap-time slot + 1 (0 none), lap number and split times.
  uint8_t hotLapSplitIndex = 0;
  uint8_t hotLapSplitCount = 0;
  int32_t hotLapNumber = 0;
  uint32_t hotLapSplits[4] = {};
  // --- The physics frame's race work (race/physicsframe.cpp).
  // Every computer driver of a slot with a car runs once (viewedCar: the car
  // the racing-line display follows, or null).
  void UpdateAi(Car* viewedCar);
  // The race order along the race path; empty outside a race session or
  // without a race path.
  void ComputeOrder();

  uint8_t orderCount = 0;         // entries of `order` in use
  uint8_t order[32] = {};         // slot indices in race order
  RaceSlot slots[32] = {};

  // --- Race records (race/racerecords.cpp, racefiles.cpp; read by the
  // session, the replays, the packet processors, the HUD and the results).
  char trackCode[32] = {};
  uint32_t config = 0;
  uint32_t reversed = 0;
  uint32_t lighting = 0;
  uint32_t worldClockAtStart = 0;
  uint8_t carsPending = 0;
  uint8_t aiSkill = 0;
  uint32_t listChangeTimer = 4000;
  uint32_t resultsResendFrame = 0;
  uint8_t resultCount = 0;
  uint8_t resultsFirstRow = 0;
  uint8_t waitingForFinishers = 0;
  int32_t startPositions[32][3] = {};
  ResultRecord results[32] = {};
  uint32_t recordingTime = 0;  // calendar time of a multiplayer replay read back

  // Laps of the race length: 1..100 that many, 101..190 (v - 90) x 10, a
  // timed race 1, practice 0.
  int32_t LapCount() const;

  // Clears driver flag 0x0100 of every slot and frees cars and computer
  // drivers.
  void ReleaseSlots();
  // Appends a slot for the record; null when refused.
  RaceSlot* AddSlot(const PlayerInfo& info);
  // A received record: updates its player's slot or adds one.
  void SetPlayerInfo(const PlayerInfo& info);
  // Removes slot n (nothing for an index not in use).
  void RemoveSlot(int32_t n);
  // The finders; `index` (when given) gets the slot's index, slotCount
  // (FindLocalDriverSlot) or -1 when none.
  RaceSlot* FindLocalDriverSlot(int32_t* index = nullptr);
  int32_t FirstLocalDriverIndex() const;
  bool HasLocalDriver() const;
  bool HasLocalPlayer() const;
  RaceSlot* FindSlotById(int32_t id, int32_t* index = nullptr);
  int32_t IndexOfPlayerId(int32_t id) const;
  RaceSlot* FindSlotOfCar(const Car* car, int32_t* index = nullptr);
  RaceSlot* FindSlotByExactName(const char* name);
  // Names compared with their colour codes expanded; kinds 0 and 2 only
  // unless anyKind; null when none or two match.
  RaceSlot* FindSlotByName(const char* name, bool anyKind = true);
  RaceSlot* FindSlotOfConnection(int32_t connection);
  bool NameUsedByOtherConnection(const char* name, int32_t connection) const;
  bool ConnectionHasDriverNamed(const char* name, int32_t connection) const;
  void ResetSelection();
  void FixCarPointers();
  uint32_t PositionChecksum() const;
  // The distinct skins in use (car skins, helmet skins) with their times;
  // the count (at most 64).
  int32_t BuildSkinList(SkinListEntry list[64]) const;
  // A computer driver's record from its name record (name, plate,
  // gender); 0 when its knowledge cannot be loaded (the record still
  // filled).
  int32_t FillAiPlayerInfo(PlayerInfo* info, const DriverNameRecord& driver, const char* pathName);
  // Sends the join record of the first local slot that has none yet.
  void SendNextJoinRecord();
  // The single-player replay's race block at byte 64 of the file (the file
  // is left where it was).
  void WriteRaceInfo(DataFile& file, const ReplaySkinList& skins);
  void WriteSlotsBlock(DataFile& file, bool final, const ReplaySkinList& skins);
  // The multiplayer replay's race header (bytes 20..3919), its results, and
  // the reader (file positioned at byte 20); 0 when refused.
  void WriteMprHeader(DataFile& file, uint32_t calendarTime);
  void WriteMprResults(DataFile& file, const ReplaySkinList& skins);
  int32_t ReadMprHeader(DataFile& file, ReplaySkinList* skins);

  // Standings (race/racerecords.cpp).
  void ResetForStart(int32_t joinInProgress);
  void ClearResults();
  void ClearHotLapSplits();
  // The next lap: 1 valid, 2 invalid.
  void StartHotLap(int32_t valid);

  // The hot-lap words as the car's race rules judge them (read by the
  // contacts through the session provider, the race progress and the split
  // and lap crossing, race/raceprogress.cpp and race/splits.cpp).
  // Reason 0 ground, 1 wall, 2 object, 3 wrong way: each valid word (the
  // hot-lap word, then the split word; wrong way only the hot-lap word)
  // becomes invalid, with "Hot lap invalid (%s)" when one changed.
  void InvalidateHotLap(int32_t reason);
  // The hot-lap word takes the split word; the split word becomes 0.
  void ShiftLapValidity();
  // The split word: 1 valid when k is 1, 2 invalid when k is 0.
  void SetLapGround(uint32_t k);
  // The qualifying time has run out.
  bool QualifyingTimeUp() const;
  // A car with `laps` laps and `totalTime` (hundredths) has finished the
  // race: in a lap race at the race's laps; in a timed race once the hours
  // are reached and no other unrecorded car has as many laps.
  bool CarHasFinished(int32_t laps, int32_t totalTime, const Car& car) const;

  // --- Standings: results, announcements and the start check
  // (race/standings.cpp; read by the packet processors, the HUD, the setup
  // screen and the multiplayer step). Times are hundredths.
  // The lap line: the hot-lap word takes the next lap's word.
  void HotLapLineCrossed() { ShiftLapValidity(); }
  // A finisher of slot `slotIndex` with its race time and laps; ignored
  // when the table is full or the slot has no car.
  void AddResult(int32_t slotIndex, int32_t raceTime, int32_t laps);
  // A qualifying or hot-lap result; compared on totalTime when it is not 0,
  // else on bestLap.
  void AddTimedResult(int32_t slotIndex, int32_t bestLap, int32_t totalTime, int32_t penaltySeconds);
  // The results are sent again in 100 frames while one is not announced.
  void ResultsChanged();
  void AnnounceResults();
  // The finish message of results row `place` (0 the winner); `firstTime`
  // while its message was not yet shown.
  void AnnounceFinish(int32_t slotIndex, int32_t place, bool firstTime);
  // Ends one car stuck short of the line (the active host, while results
  // wait).
  void PitFinishCheck();
  void SetRaceLength(int32_t code);
  void CheckStart();

  // --- The race start (race/racestart.cpp CopyRaceSettings; read by the
  // session start): the start value copied with the race settings.
  int32_t startParameter = 0;
};

// The check value of a join record for `carName` with the session's check
// word: the checksum of the car's data block with its first word replaced
// by `word` (true), or `word` itself when the car has no data block (false).
// The sender (a guest) and the active host (packet 5) both use it.
bool CarDataCheck(const char* carName, uint32_t word, uint32_t* value);

// The multiplayer step's result work, after the session clock (`clock`)
// moved on: results pending since more than `delay` steps are announced;
// every 256 steps while results wait, the host (or an offline race) ends a
// car stuck short of the line.
void SettleRaceResults(uint32_t clock, int32_t delay, bool host);
// The ordinal text of a finishing place 1..gMaxRaceCars ("1st" ...),
// "unclassified" outside.
void OrdinalText(char* buffer, size_t size, int32_t place);
// The loaded track is a rallycross track (TrackWorld::IsRallycross).
bool OnRallycrossTrack();
// The tyre warning for a local driver's setup on the loaded track (none
// without a track).
void ShowTyreWarning(const CarSetup& setup);
extern RaceState gRaceState;

// gRaceState made afresh with `created` set; and freed (slots released, a
// fresh record with `created` 0).
void CreateRaceState();
void DestroyRaceState();

// A race state exists, the session is not qualifying and the race has a length.
bool IsRaceSession();
// How the computer drivers start (ComputerDriverProvider::ResetDriver): a
// race from the grid (0); practice and qualifying after a random delay (1).
int32_t ComputerDriverStartMode();
// The race's laps (0 for a timed race or without a race state) and hours of a
// timed race (0 otherwise).
int32_t SessionRaceLaps();
int32_t SessionRaceHours();

// The race's setting texts: its length ("practice", "race 3 laps", "race 2
// hours") from its length code and its qualifying ("no qualify", "qual 5
// mins") from its minutes.
void RaceLengthText(int32_t code, char* out, int32_t size);
void QualifyingText(int32_t minutes, char* out, int32_t size);
