// The race state's slots, finders, driver records, join records, setup
// cipher and file forms.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/datafile.h"
#include "base/provider.h"
#include "base/report.h"
#include "base/smallfiles.h"
#include "base/texts.h"
#include "input/profile.h"
#include "services/session.h"
#include "race/racestate.h"
#include "net/connections.h"
#include "net/network.h"
#include "support/queued_packets.h"
#include "support/test_support.h"
#include "vehicle/car.h"
#include "vehicle/carphys.h"
#include "vehicle/catalogue.h"
#include "vehicle/pitstop.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace {

// Records what the race records ask of multiplayer; what they send is read
// from the transport.
class RecordingNetwork : public NullNetwork {
 public:
  testsupport::TransportLog log;
  int32_t noLocalDriver = 0;
  // Ids in the order they were announced. RemoveSlot calls that are ignored must add nothing here,
  // so a test checks the length as well as the id.
  std::vector<int32_t> left;
  void AnnouncePlayerLeft(int32_t id) override { left.push_back(id); }
  void NoLocalDriverLeft() override { ++noLocalDriver; }
};

class RecordingReports : public NullReports {
 public:
  std::vector<std::string> lines;
  void ShowMessage(const char* text, uint32_t) override { lines.emplace_back(text); }
  // The two parts are joined with one space, so a test compares the whole line whichever of the
  // two calls produced it.
  void ShowMessagePair(const char* a, const char* b, uint32_t) override { lines.push_back(std::string(a) + " " + b); }
};

// Builds a driver record as it would arrive from a connection. The kinds used in these tests are 0
// for a human and 2 for a computer driver; AddSlot raises them to 1 and 3 when the connection is
// not the own one. Fields not given here stay zero because of the value initialisation.
PlayerInfo Info(const char* name, uint8_t id, uint8_t connection, uint8_t kind) {
  PlayerInfo p{};
  std::snprintf(p.name, sizeof p.name, "%s", name);
  p.playerId = id;
  p.connectionIndex = connection;
  p.kind = kind;
  // Computer drivers carry this bit, the same one FillAiPlayerInfo is expected to set.
  if (kind >= 2) p.flags = 0x0200;
  return p;
}

// Gives each test an empty global race state and recorders in place of the network and the
// reports. The globals saved in SetUp are the ones put back in TearDown; a test that changes
// others, such as gTrackWorld or gGameMode, has to restore them itself.
class RaceRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexts();
    gRaceState = RaceState{};
    Provider<NetworkProvider>::Install(&net_);
    Provider<ReportProvider>::Install(&reports_);
    savedMulti_ = gMultiplayerOn;
    savedHost_ = gIsHost;
    savedMax_ = gMaxRaceCars;
    // The length is bounded by the array, so a map name that fills it without a terminator is
    // still copied without reading past the end.
    savedMap_ = std::string(gConfig.mapName, strnlen(gConfig.mapName, sizeof gConfig.mapName));
    // Tests start offline and as host. Those about online rules set gMultiplayerOn themselves and
    // rely on TearDown to put it back.
    gMultiplayerOn = 0;
    gIsHost = 1;
  }
  void TearDown() override {
    // The race state goes while the recorders are still installed, so calls it makes on its way
    // out still find living objects. The recorders are members of the fixture and must be
    // uninstalled before it is destroyed.
    DestroyRaceState();
    gOwnConnection = 0;
    Provider<NetworkProvider>::Install(nullptr);
    Provider<ReportProvider>::Install(nullptr);
    gMultiplayerOn = savedMulti_;
    gIsHost = savedHost_;
    gMaxRaceCars = savedMax_;
    std::snprintf(gConfig.mapName, sizeof gConfig.mapName, "%s", savedMap_.c_str());
  }
  RecordingNetwork net_;
  RecordingReports reports_;
  int32_t savedMulti_ = 0, savedHost_ = 1, savedMax_ = 32;
  std::string savedMap_;
};

// A setup whose bytes are all distinct enough to show any mix-up.
CarSetup SampleSetup() {
  CarSetup s{};
  s.flags = 3;
  s.brakeTorque = 1234.5f;
  s.steeringLock = 31;
  // The seven gears become 1007, 2007 and so on up to 7007: all different, within 16 bits, and
  // with both bytes in use, so a swapped index or byte shows.
  for (int i = 0; i < 7; ++i) s.gears[i] = static_cast<uint16_t>(1000 * (i + 1) + 7);
  s.finalDrive = 4321;
  s.axles[0].springStiffness = 55000.0f;
  s.axles[1].tyreType = 2;
  s.axles[1].pressureRight = 190;
  return s;
}

// Setups are compared in their written form, 120 bytes, rather than as structs. Padding inside
// CarSetup therefore cannot make two equal setups look different.
std::vector<uint8_t> SetupBytes(const CarSetup& s) {
  std::vector<uint8_t> b(kSetupRecordBytes);
  WriteSetupRecord(s, b.data());
  return b;
}

// ---------------------------------------------------------------------------
// The cipher

TEST(SetupCipher, TeaKnownVectorAndInverse) {
  const uint32_t zero[4] = {0, 0, 0, 0};
  uint32_t v[2] = {0, 0};
  // Both functions work in place: the decipher call below starts from the block this one leaves in
  // v.
  TeaEncipher(v, zero);
  EXPECT_EQ(v[0], 0x41EA3A0Au);
  EXPECT_EQ(v[1], 0x94BAA940u);
  TeaDecipher(v, zero);
  EXPECT_EQ(v[0], 0u);
  EXPECT_EQ(v[1], 0u);

  const uint32_t key[4] = {1, 2, 3, 4};
  std::vector<uint8_t> bytes = SetupBytes(SampleSetup()), plain = bytes;
  // The record is enciphered in place as 15 blocks of 8 bytes, 120 in all, with nothing left over,
  // so its length does not change.
  EncipherSetupBytes(bytes.data(), key);
  EXPECT_NE(bytes, plain);
  // Every one of the 15 blocks is changed, not only the first.
  EXPECT_NE(std::vector<uint8_t>(bytes.end() - 8, bytes.end()), std::vector<uint8_t>(plain.end() - 8, plain.end()));
  DecipherSetupBytes(bytes.data(), key);
  EXPECT_EQ(bytes, plain);
}

// The setup's key depends on the slot's identity and on a byte of the packet. The test stores one
// packet in a slot with the same identity, then in slots that differ in a single field, then with
// the check byte changed; only the first may give the sender's setup back.
TEST_F(RaceRecordsTest, JoinRecordSetupReadsBackOnlyWithThatSlotsKey) {
  RaceSlot sender{};
  sender.info = Info("Alice", 7, 1, 0);
  sender.info.figure = 2;
  std::snprintf(sender.body.carName, sizeof sender.body.carName, "%s", "Some Car");
  std::snprintf(sender.body.colours.name, sizeof sender.body.colours.name, "%s", "RED");
  sender.body.colours.body[1][2] = 99;
  sender.body.skinRef = 0xABCD;
  sender.body.setup = SampleSetup();

  uint8_t packet[kJoinRecordBytes] = {5, 7};
  // This must be set before CopyJoinRecord, which enciphers the setup with a key that includes it.
  // Set afterwards, it would spoil the record for the receiver, as the 0x12 case below shows.
  packet[4] = 0x11;  // a car check value goes into the key
  sender.CopyJoinRecord(packet);
  // The setup travels enciphered; the rest of the body plain.
  EXPECT_NE(std::vector<uint8_t>(packet + 92, packet + 212), SetupBytes(sender.body.setup));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(packet + 12)), "Some Car");

  // The receiver starts with the sender's info and nothing else. The body has to come wholly from
  // the packet, while the info supplies its part of the key.
  RaceSlot same{};
  same.info = sender.info;
  same.joinFlags = 3;
  ASSERT_EQ(same.StoreJoinRecord(packet, kJoinRecordBytes), 1);
  EXPECT_EQ(SetupBytes(same.body.setup), SetupBytes(sender.body.setup));
  EXPECT_EQ(same.body.skinRef, 0xABCDu);
  EXPECT_EQ(same.body.colours.body[1][2], 99);
  EXPECT_EQ(same.joinFlags, 2) << "bit 0 cleared, bit 1 kept";

  // The unary plus turns each lambda into a plain function pointer, which gives the list one
  // element type. Each function changes one field that feeds the key: id, name, flags or figure.
  for (auto change : {+[](PlayerInfo& p) { p.playerId = 8; }, +[](PlayerInfo& p) { p.name[0] = 'B'; },
                      +[](PlayerInfo& p) { p.flags ^= 0x10; }, +[](PlayerInfo& p) { p.figure = 3; }}) {
    RaceSlot other{};
    other.info = sender.info;
    change(other.info);
    // A wrong key is not detected: the record is still accepted with 1, and what differs is the
    // setup that comes out.
    ASSERT_EQ(other.StoreJoinRecord(packet, kJoinRecordBytes), 1);
    EXPECT_NE(SetupBytes(other.body.setup), SetupBytes(sender.body.setup));
  }
  uint8_t otherCheck[kJoinRecordBytes];
  std::memcpy(otherCheck, packet, sizeof otherCheck);
  otherCheck[4] = 0x12;
  RaceSlot wrongCheck{};
  wrongCheck.info = sender.info;
  wrongCheck.StoreJoinRecord(otherCheck, kJoinRecordBytes);
  EXPECT_NE(SetupBytes(wrongCheck.body.setup), SetupBytes(sender.body.setup));

  // A record one byte short is refused as a whole. The join flags must stay as they were,
  // otherwise the slot would look as if its record had arrived.
  RaceSlot untouched{};
  untouched.joinFlags = 1;
  EXPECT_EQ(untouched.StoreJoinRecord(packet, kJoinRecordBytes - 1), 0);
  EXPECT_EQ(untouched.joinFlags, 1);
}

TEST_F(RaceRecordsTest, StoredJoinRecordNamesTheCarByItsCodeAndSkin) {
  RaceSlot sender{};
  sender.info = Info("Alice", 7, 1, 0);
  std::snprintf(sender.body.carName, sizeof sender.body.carName, "%s", gCarNames[4]);
  std::snprintf(sender.body.colours.name, sizeof sender.body.colours.name, "%s", "RED");
  uint8_t packet[kJoinRecordBytes] = {5, 7};
  sender.CopyJoinRecord(packet);
  RaceSlot got{};
  got.info = sender.info;
  // The packet carries the car's full name, not its code. Storing it finds the name in the
  // catalogue and takes the code at the same index, here 4; the skin name comes from the colour
  // set's name.
  ASSERT_EQ(got.StoreJoinRecord(packet, kJoinRecordBytes), 1);
  EXPECT_STREQ(got.carCode, gCarCodes[4]);
  EXPECT_STREQ(got.skinName, "RED");
}

TEST_F(RaceRecordsTest, StoredJoinRecordEndsItsTextsAndKeepsSkinNamesPlain) {
  uint8_t packet[kJoinRecordBytes] = {5, 1};
  // The 32 letters fill bytes 12 to 43, the whole name field. The stored name must give up its
  // last character for the terminator, hence the length 31 below.
  std::memset(packet + 12, 'A', 32);          // car name without terminator
  // Seven characters and the terminator. A name with path separators is not trimmed or repaired
  // but replaced as a whole by DEFAULT.
  std::memcpy(packet + 44, "..\\..\\x", 8);   // colour set name
  RaceSlot slot{};
  ASSERT_EQ(slot.StoreJoinRecord(packet, kJoinRecordBytes), 1);
  EXPECT_EQ(std::strlen(slot.body.carName), 31u);
  EXPECT_STREQ(slot.body.colours.name, "DEFAULT");
}

// Join records go out one at a time. The test follows the three states of the sender: a record is
// waiting for its answer, the send backlog is full, and the way is free again.
TEST_F(RaceRecordsTest, SendJoinRecordQueuesOneRecordAndTheNextWaitsForTheAnswer) {
  gRaceState.AddSlot(Info("Me", 1, 0, 0));
  gRaceState.AddSlot(Info("Bot", 2, 0, 2));
  for (int i = 0; i < 2; ++i) std::snprintf(gRaceState.slots[i].body.carName, 32, "%s", "No Such Car");

  gRaceState.SendNextJoinRecord();
  ASSERT_EQ(net_.log.Packets().size(), 1u);
  EXPECT_EQ(net_.log.Packets()[0].size(), static_cast<size_t>(kJoinRecordBytes));
  EXPECT_EQ(net_.log.Packets()[0][0], 5);
  EXPECT_EQ(net_.log.Packets()[0][1], 1);
  EXPECT_EQ(net_.log.Flushes(), 1);
  EXPECT_EQ(gRaceState.slots[0].joinRecordSent, 1);

  gRaceState.SendNextJoinRecord();  // the first is still unanswered
  EXPECT_EQ(net_.log.Packets().size(), 1u);
  // Handing slot 0 its own record back stands for the answer. Without it the next call would still
  // be held back by slot 0 and the backlog case below would prove nothing.
  ASSERT_EQ(gRaceState.slots[0].StoreJoinRecord(net_.log.Packets()[0].data(), kJoinRecordBytes), 1);  // answered
  testsupport::FillSendBacklog(kJoinRecordBytes);
  // The filler is passed over in the log, so the packet count stays at 1 and a record sent in
  // spite of the backlog would show.
  net_.log.Skip();
  gRaceState.SendNextJoinRecord();
  EXPECT_EQ(net_.log.Packets().size(), 1u);
  testsupport::EmptyOwnRing();
  // The refused attempt did not use up the second driver's turn: once the ring is empty the same
  // call sends the record of player 2.
  gRaceState.SendNextJoinRecord();
  ASSERT_EQ(net_.log.Packets().size(), 2u);
  EXPECT_EQ(net_.log.Packets()[1][1], 2);
}

// ---------------------------------------------------------------------------
// Slots

TEST_F(RaceRecordsTest, AddSlotRemapsOtherConnectionsKindsAndSelectsOwn) {
  gOwnConnection = 1;
  struct Case {
    uint8_t connection, kind, stored;
  };
  // Connection 1 is the own one and keeps the kinds 0 and 2. From another connection 0 becomes 1
  // and 2 becomes 3, while a kind that is already 1 stays 1 and is not raised again.
  for (const Case& c : {Case{1, 0, 0}, Case{1, 2, 2}, Case{2, 0, 1}, Case{2, 2, 3}, Case{3, 1, 1}}) {
    // Starting from an empty state puts each driver in slot 0, so the selection can be compared
    // with 0 for the own connection and -1 for the others.
    gRaceState = RaceState{};
    RaceSlot* slot = gRaceState.AddSlot(Info("X", 5, c.connection, c.kind));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->info.kind, c.stored) << int(c.connection) << "/" << int(c.kind);
    EXPECT_EQ(gRaceState.selectedSlot, c.connection == 1 ? 0 : -1);
  }
}

TEST_F(RaceRecordsTest, AFourthDriverOfOneConnectionIsRefusedInMultiplayer) {
  gMultiplayerOn = 1;
  // Connection 0 is the own one here. Computer drivers count towards the limit like humans: these
  // three fill it, and the human added further down is refused with a message.
  for (uint8_t i = 0; i < 3; ++i) ASSERT_NE(gRaceState.AddSlot(Info("L", i, 0, 2)), nullptr);
  for (uint8_t i = 3; i < 6; ++i) ASSERT_NE(gRaceState.AddSlot(Info("R", i, 4, 1)), nullptr);
  EXPECT_EQ(gRaceState.AddSlot(Info("R", 9, 4, 1)), nullptr);
  EXPECT_TRUE(reports_.lines.empty()) << "no line for another connection";
  EXPECT_EQ(gRaceState.AddSlot(Info("L", 8, 0, 0)), nullptr);
  ASSERT_EQ(reports_.lines.size(), 1u);
  EXPECT_EQ(reports_.lines[0], "Maximum 3 local drivers");
  EXPECT_EQ(gRaceState.slotCount, 6);

  gMultiplayerOn = 0;  // offline there is no per-connection limit
  EXPECT_NE(gRaceState.AddSlot(Info("L", 8, 0, 2)), nullptr);
  // Seven slots are in use, so 25 more drivers with ids 100 to 124 fill the list. The loop ends on
  // the slot count and not on i, so a limit below 32 in AddSlot would keep it running forever.
  for (uint8_t i = 0; gRaceState.slotCount < 32; ++i) gRaceState.AddSlot(Info("F", 100 + i, 0, 2));
  EXPECT_EQ(gRaceState.AddSlot(Info("F", 200, 0, 2)), nullptr) << "32 slots at most";
}

TEST_F(RaceRecordsTest, SetPlayerInfoUpdatesByIdAndKeepsTheLimits) {
  gOwnConnection = 0;
  gRaceState.SetPlayerInfo(Info("Guest", 3, 2, 0));
  ASSERT_EQ(gRaceState.slotCount, 1);
  EXPECT_EQ(gRaceState.slots[0].info.kind, 1);
  EXPECT_EQ(gRaceState.listChangeTimer, 4000u);

  // The update arrives with kind 0 again, as the sender sees itself. It must be turned into 1 on
  // this path too, not only when the slot is first added.
  PlayerInfo renamed = Info("Guest2", 3, 2, 0);
  gRaceState.SetPlayerInfo(renamed);
  EXPECT_EQ(gRaceState.slotCount, 1);
  EXPECT_STREQ(gRaceState.slots[0].info.name, "Guest2");
  EXPECT_EQ(gRaceState.slots[0].info.kind, 1);

  // No track: one start position, so a second driver is dropped.
  gRaceState.SetPlayerInfo(Info("Other", 4, 3, 0));
  EXPECT_EQ(gRaceState.slotCount, 1);

  // gMaxRaceCars lowers the limit below the slots in use: still dropped.
  gMaxRaceCars = 0;
  gRaceState.SetPlayerInfo(Info("Other", 4, 3, 0));
  EXPECT_EQ(gRaceState.slotCount, 1);
}

TEST_F(RaceRecordsTest, SetPlayerInfoRefusesASecondHumanOrTheSameComputerDriverOfAConnection) {
  TrackWorld world;  // eight start places: the connection rules decide
  world.startPlaceCount = 8;
  gTrackWorld = &world;
  // The cases build on each other. On connection 2 a second human is refused even under another
  // name, and a computer driver is refused when its name is already there. A differently named
  // one, or the same name from connection 5, is let in.
  struct {
    PlayerInfo info;
    int32_t added;
  } cases[] = {{Info("Guest", 3, 2, 0), 1},  {Info("Bot", 4, 2, 2), 1},   {Info("Guest b", 5, 2, 0), 0},
               {Info("Bot", 6, 2, 2), 0},    {Info("Bot 2", 7, 2, 2), 1}, {Info("Bot", 8, 5, 2), 1}};
  for (auto& c : cases) {
    // The count is taken before each case, so one wrong result does not make the cases after it
    // fail as well.
    const int32_t before = gRaceState.slotCount;
    gRaceState.SetPlayerInfo(c.info);
    EXPECT_EQ(gRaceState.slotCount, before + c.added) << c.info.name << " " << int(c.info.playerId);
  }
  // The world is a local of this test and TearDown does not clear the pointer, which would
  // otherwise dangle into later tests.
  gTrackWorld = nullptr;
}

TEST_F(RaceRecordsTest, RemoveSlotMovesSelectionAndCarPointers) {
  gOwnConnection = 0;
  gRaceState.AddSlot(Info("A", 1, 2, 1));
  gRaceState.AddSlot(Info("B", 2, 3, 1));
  gRaceState.AddSlot(Info("Me", 3, 0, 0));
  ASSERT_EQ(gRaceState.selectedSlot, 2);
  for (int i = 0; i < 3; ++i) gRaceState.slots[i].car = new Car();
  // A car points at the setup and colours inside its slot, so these pointers depend on the slot's
  // place in the array and must be set again whenever slots move.
  gRaceState.FixCarPointers();
  Car* moved = gRaceState.slots[2].car;

  // The slots behind move down by one: the third becomes the second, and the selection follows
  // from 2 to 1. The same car object must move along, with its setup and colours pointing into the
  // new slot.
  gRaceState.RemoveSlot(0);
  EXPECT_EQ(gRaceState.slotCount, 2);
  EXPECT_EQ(gRaceState.selectedSlot, 1);
  EXPECT_EQ(gRaceState.slots[1].car, moved);
  EXPECT_EQ(moved->setup, &gRaceState.slots[1].body.setup);
  EXPECT_EQ(moved->colours, &gRaceState.slots[1].body.colours);
  // The freed place at the end must not keep the moved car's pointer, or two slots would refer to
  // one car.
  EXPECT_EQ(gRaceState.slots[2].car, nullptr);
  ASSERT_EQ(net_.left.size(), 1u);
  EXPECT_EQ(net_.left[0], 1);

  gRaceState.RemoveSlot(5);  // not in use: nothing
  gRaceState.RemoveSlot(-1);
  EXPECT_EQ(gRaceState.slotCount, 2);

  gRaceState.RemoveSlot(1);
  EXPECT_EQ(gRaceState.selectedSlot, -1) << "the selected slot went";
  gRaceState.RemoveSlot(0);
  EXPECT_EQ(gRaceState.slotCount, 0);
  // An empty list sets the selection back to 0, unlike the -1 left when the selected slot goes
  // while others remain.
  EXPECT_EQ(gRaceState.selectedSlot, 0);
  EXPECT_EQ(net_.noLocalDriver, 1);
}

TEST_F(RaceRecordsTest, Finders) {
  gOwnConnection = 0;
  // Connection 0 is the own one, so the stored kinds are 1, 0, 2 and 0. Slots 1 and 3 are local
  // humans, slot 2 a local computer driver and slot 0 a remote human.
  gRaceState.AddSlot(Info("^1Bob", 10, 2, 1));
  gRaceState.AddSlot(Info("Ann", 11, 0, 0));
  gRaceState.AddSlot(Info("Cat", 12, 0, 2));
  gRaceState.AddSlot(Info("Ann2", 13, 0, 0));
  gRaceState.slots[2].car = new Car();

  // The value -2 is none of the results expected below, so a finder that leaves the index
  // untouched is noticed.
  int32_t index = -2;
  EXPECT_EQ(gRaceState.FindLocalDriverSlot(&index), &gRaceState.slots[1]);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(gRaceState.FirstLocalDriverIndex(), 1);
  EXPECT_TRUE(gRaceState.HasLocalDriver());
  EXPECT_TRUE(gRaceState.HasLocalPlayer());
  EXPECT_EQ(gRaceState.FindSlotById(12, &index), &gRaceState.slots[2]);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(gRaceState.IndexOfPlayerId(99), -1);
  EXPECT_EQ(gRaceState.FindSlotOfCar(gRaceState.slots[2].car), &gRaceState.slots[2]);
  // Slots 0, 1 and 3 have no car. A null argument must not match one of their null pointers.
  EXPECT_EQ(gRaceState.FindSlotOfCar(nullptr), nullptr);
  EXPECT_EQ(gRaceState.FindSlotByExactName("^1Bob"), &gRaceState.slots[0]);
  EXPECT_EQ(gRaceState.FindSlotByExactName("Bob"), nullptr);
  EXPECT_EQ(gRaceState.FindSlotByName("Bob", true), &gRaceState.slots[0]) << "colour codes expanded";
  EXPECT_EQ(gRaceState.FindSlotByName("Bob", false), nullptr) << "a remote driver";
  EXPECT_EQ(gRaceState.FindSlotByName("Cat", false), &gRaceState.slots[2]);
  // Without its colour code this name equals that of slot 2. An ambiguous name gives null rather
  // than the first match.
  std::snprintf(gRaceState.slots[3].info.name, 24, "%s", "^2Cat");
  EXPECT_EQ(gRaceState.FindSlotByName("Cat", true), nullptr) << "two slots match";
  // Bob belongs to connection 2. Asked for connection 0 the name is taken by someone else; asked
  // for connection 2 it is the connection's own.
  EXPECT_TRUE(gRaceState.NameUsedByOtherConnection("Bob", 0));
  EXPECT_FALSE(gRaceState.NameUsedByOtherConnection("Bob", 2));

  gRaceState.ResetSelection();
  EXPECT_EQ(gRaceState.selectedSlot, 3) << "the last slot of kind 0";
  EXPECT_EQ(gRaceState.listChangeTimer, 0u);

  for (int i = 0; i < 4; ++i) gRaceState.slots[i].info.kind = 1;
  EXPECT_EQ(gRaceState.FindLocalDriverSlot(&index), nullptr);
  // A failed search reports in two ways: FindLocalDriverSlot leaves the slot count in the index,
  // here 4, whereas FirstLocalDriverIndex returns -1. A caller that uses the index has to check
  // the returned pointer first.
  EXPECT_EQ(index, gRaceState.slotCount);
  EXPECT_EQ(gRaceState.FirstLocalDriverIndex(), -1);
}

TEST_F(RaceRecordsTest, PositionChecksumFollowsFrameAndEveryCarPosition) {
  gRaceState.AddSlot(Info("A", 1, 0, 0));
  gRaceState.AddSlot(Info("B", 2, 0, 2));
  gRaceState.AddSlot(Info("C", 3, 0, 2));
  // Slot 1 stays without a car, so the checksum has to pass over a null car between two real ones.
  gRaceState.slots[0].car = new Car();
  gRaceState.slots[2].car = new Car();
  gRaceState.slots[0].car->position = FixedVec3{65536, 2, 3};
  const uint32_t base = gRaceState.PositionChecksum();
  gRaceState.raceFrame = 1;
  EXPECT_NE(gRaceState.PositionChecksum(), base);
  gRaceState.raceFrame = 0;
  gRaceState.slots[2].car->position.z = 1;
  EXPECT_NE(gRaceState.PositionChecksum(), base);
  // With frame and position back at their old values the sum must be the old one too: it depends
  // on the present values alone and keeps nothing from earlier calls.
  gRaceState.slots[2].car->position.z = 0;
  EXPECT_EQ(gRaceState.PositionChecksum(), base);
}

TEST_F(RaceRecordsTest, ReleaseAndResetsAtAStart) {
  gRaceState.hotLapMode = 1;
  gRaceState.AddSlot(Info("Me", 1, 0, 0));
  gRaceState.slots[0].info.flags = 0x0103;
  gRaceState.slots[0].car = new Car();
  gRaceState.slots[0].recordedControls[3] = 9;
  gRaceState.slots[0].carStatePending = 1;
  gRaceState.resultCount = 2;
  gRaceState.results[1].laps = 4;
  gRaceState.hotLapSplitCount = 3;
  gRaceState.hotLapSplits[2] = 77;

  gRaceState.ResetForStart(1);  // join in progress: results kept
  EXPECT_EQ(gRaceState.hotLapActive, 1u);
  EXPECT_EQ(gRaceState.nextLapValidity, 1u);
  EXPECT_EQ(gRaceState.hotLapSplitCount, 0);
  EXPECT_EQ(gRaceState.hotLapSplits[2], 0u);
  // The neutral controls are not all zero: entry 0 rests at 32768 and entry 14 at 255. Clearing
  // the array with zeros would not do.
  EXPECT_EQ(gRaceState.slots[0].recordedControls[0], 32768);
  EXPECT_EQ(gRaceState.slots[0].recordedControls[3], 0);
  EXPECT_EQ(gRaceState.slots[0].recordedControls[14], 255);
  EXPECT_EQ(gRaceState.slots[0].carStatePending, 0);
  EXPECT_EQ(gRaceState.resultCount, 2);

  gMultiplayerOn = 1;  // online: no hot lap
  gRaceState.ResetForStart(0);
  EXPECT_EQ(gRaceState.hotLapActive, 0u);
  EXPECT_EQ(gRaceState.resultCount, 0);
  EXPECT_EQ(gRaceState.results[1].laps, 0);

  gRaceState.StartHotLap(0);
  // Starting a hot lap by itself leaves the next lap's validity at 2, while the offline reset for
  // a start above gave 1.
  EXPECT_EQ(gRaceState.nextLapValidity, 2u);

  gRaceState.ReleaseSlots();
  EXPECT_EQ(gRaceState.slots[0].car, nullptr);
  // Releasing the slots clears bit 0x0100 and keeps the low bits: 0x0103 becomes 0x0003. The slot
  // itself stays in the list without its car.
  EXPECT_EQ(gRaceState.slots[0].info.flags, 0x0003);
}

TEST_F(RaceRecordsTest, SlotChecksumsSeparateIdentityColoursAndSetup) {
  RaceSlot slot{};
  slot.info = Info("Ann", 3, 1, 0);
  // Returns the three sums in the order identity, colours, setup. Each change below is checked
  // against base to see which of them moves.
  auto sums = [&] {
    std::vector<uint32_t> r = {0, 0, 0};
    slot.Checksums(&r[0], &r[1], &r[2]);
    return r;
  };
  const std::vector<uint32_t> base = sums();
  slot.body.colours.wheel[0][0] = 1;
  std::vector<uint32_t> now = sums();
  EXPECT_EQ(now[0], base[0]);
  EXPECT_NE(now[1], base[1]);
  EXPECT_EQ(now[2], base[2]);
  slot.body.setup.addedMass = 5;
  EXPECT_NE(sums()[2], base[2]);
  slot.info.startPosition = 4;
  EXPECT_NE(sums()[0], base[0]);
}

TEST_F(RaceRecordsTest, BuildSkinListKeepsDistinctNamesWithTheirTimes) {
  for (uint8_t i = 0; i < 3; ++i) gRaceState.AddSlot(Info("D", i, 0, 2));
  for (int i = 0; i < 3; ++i) {
    gRaceState.slots[i].car = new Car();
    std::memcpy(gRaceState.slots[i].car->code, "XRT", 4);
    std::snprintf(gRaceState.slots[i].info.helmetSkin, 16, "%s", i == 2 ? "DEFAULT" : "STAR");
    gRaceState.slots[i].info.helmetSkinTime = 500;
  }
  std::snprintf(gRaceState.slots[0].body.colours.name, 16, "%s", "RED");
  std::snprintf(gRaceState.slots[1].body.colours.name, 16, "%s", "RED");
  std::snprintf(gRaceState.slots[2].body.colours.name, 16, "%s", "BLUE");
  // At most 32 slots with one car skin and one helmet skin each make 64 entries, so the array
  // holds the longest possible list.
  SkinListEntry list[64];
  // Slot 0 adds XRT_RED and HEL_STAR, slot 1 repeats both and adds nothing, and slot 2 adds
  // XRT_BLUE but no entry for its DEFAULT helmet: three in all.
  ASSERT_EQ(gRaceState.BuildSkinList(list), 3);
  EXPECT_STREQ(list[0].name, "XRT_RED");
  EXPECT_STREQ(list[1].name, "HEL_STAR");
  EXPECT_EQ(list[1].time, 500u);
  EXPECT_STREQ(list[2].name, "XRT_BLUE");
}

// ---------------------------------------------------------------------------
// Driver records

TEST_F(RaceRecordsTest, PlayerInfoBytesRoundTripAndEndTheirTexts) {
  PlayerInfo p = Info("Driver", 9, 4, 3);
  std::memcpy(p.plate, "PLATE123", 8);
  p.flags = 0x1201;
  p.figure = 5;
  p.startPosition = 6;
  p.noStartPosition = 1;
  const uint8_t strategy[4] = {50, 30, 20, 1};
  std::memcpy(p.strategy, strategy, 4);
  p.helmetSkinTime = 0x01020304;
  std::snprintf(p.helmetSkin, 16, "%s", "HAT");
  uint8_t b[kPlayerInfoBytes];
  p.WriteBytes(b);
  EXPECT_EQ(b[33], 3);
  // The flags 0x1201 are stored low byte first, as 0x01 and 0x12; the skin time at byte 44
  // likewise starts with its lowest byte, 0x04.
  EXPECT_EQ(b[34], 0x01);
  EXPECT_EQ(b[35], 0x12);
  EXPECT_EQ(b[44], 0x04);
  PlayerInfo q{};
  q.ReadBytes(b);
  // The whole structs are compared, so a field added to PlayerInfo but left out of WriteBytes or
  // ReadBytes fails here once the test gives it a value.
  EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);

  // All 24 bytes of the name are filled with no terminator; reading must cut it to 23 characters.
  // The helmet skin with a slash becomes DEFAULT.
  std::memset(b, 'x', 24);
  std::memcpy(b + 48, "a/b", 4);
  q.ReadBytes(b);
  EXPECT_EQ(std::strlen(q.name), 23u);
  EXPECT_STREQ(q.helmetSkin, "DEFAULT");
}

TEST_F(RaceRecordsTest, ComputerDriverRecord) {
  DriverNameRecord driver{};
  std::snprintf(driver.name, sizeof driver.name, "%s", "Robo");
  std::memcpy(driver.plate, "ROBO0001", 8);
  PlayerInfo p{};
  EXPECT_EQ(gRaceState.FillAiPlayerInfo(&p, driver, "knw"), 1);
  EXPECT_EQ(p.kind, 2);
  EXPECT_EQ(p.flags & 0x0200, 0x0200);
  EXPECT_STREQ(p.name, "Robo");
  EXPECT_EQ(std::memcmp(p.plate, "ROBO0001", 8), 0);
  EXPECT_EQ(p.strategy[0], gConfig.pit.fuelStart);

  // Live multiplayer on a track with path information: the knowledge gives
  // the fuel; the null computer drivers have none, so the line and 0, the
  // record still filled.
  const GameMode mode = gGameMode;
  TrackWorld world;
  TrackPath path;
  world.aiPath = &path;
  gTrackWorld = &world;
  gGameMode = GameMode::kLive;
  gMultiplayerOn = 1;
  // The 0 reports the missing knowledge and does not mean that the record is unusable: the name is
  // filled in as before.
  EXPECT_EQ(gRaceState.FillAiPlayerInfo(&p, driver, "BL1_XRT"), 0);
  EXPECT_STREQ(p.name, "Robo");
  ASSERT_EQ(reports_.lines.size(), 1u);
  EXPECT_EQ(reports_.lines[0], "Could not load AI path info : BL1_XRT");
  // The world and the path are locals, and TearDown restores neither this pointer nor the game
  // mode, so both are put back here.
  gTrackWorld = nullptr;
  gGameMode = mode;
}

TEST_F(RaceRecordsTest, LocalDriverRecord) {
  const ConfigBlock saved = gConfig;
  const uint8_t side = gPlayerProfile.driverPosition;
  std::snprintf(gConfig.plyName, sizeof gConfig.plyName, "%s", "^2Speedy Driver");
  gConfig.controlType = 0;
  gConfig.steerKb = 2;
  gConfig.pit.fuelStart = 41;
  gConfig.pit.strategy = 0;
  gPlayerProfile.driverPosition = 1;
  gOwnConnection = 3;
  PlayerInfo p{};
  p.playerId = 9;  // zeroed first
  p.FillLocal(nullptr);
  EXPECT_STREQ(p.name, "^2Speedy Driver");
  EXPECT_EQ(p.kind, 0);
  EXPECT_EQ(p.playerId, 0);
  EXPECT_EQ(p.connectionIndex, 3);
  // The mask keeps bit 0 and bits 10 to 12. Bit 0 stands for the driver position 1 and bit 12 for
  // keyboard mode 2; bits 10 and 11 must be clear.
  EXPECT_EQ(p.flags & 0x1C01, 0x1001) << "other side, keyboard steering mode 2";
  EXPECT_EQ(p.strategy[0], 41);
  EXPECT_EQ(p.strategy[3], 0);
  gConfig.controlType = 1;  // a controller: no keyboard steering bit
  p.FillLocal(nullptr);
  EXPECT_EQ(p.flags & 0x1C00, 0);
  gPlayerProfile.driverPosition = side;
  gConfig = saved;
}

// ---------------------------------------------------------------------------
// File forms

class RaceFilesTest : public RaceRecordsTest {
 protected:
  // The order of these two members matters. The directory is made before it is entered, and since
  // members are destroyed in reverse, the old working directory is back before the temporary one
  // goes.
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
};

TEST_F(RaceFilesTest, ParticipantRecordModes) {
  RaceSlot slot{};
  slot.info = Info("^3Ann", 4, 1, 2);
  slot.info.startPosition = 2;
  std::snprintf(slot.info.helmetSkin, 16, "%s", "HAT");
  std::snprintf(slot.body.carName, 32, "%s", "Some Car");
  std::snprintf(slot.body.colours.name, 16, "%s", "RED");
  slot.body.colours.body[3][3] = 7;
  slot.body.setup = SampleSetup();
  const uint32_t key[4] = {9, 8, 7, 6};
  {
    DataFile f;
    f.OpenWrite(nullptr, "p.rac", "VTLTST", 1);
    slot.WriteFileRecord(f, 0, nullptr);  // plain
    const int64_t second = f.Position();
    slot.WriteFileRecord(f, 2, nullptr);  // zero setup, kept aside
    slot.body.setup = CarSetup{};         // the saved copy is what mode 1 writes
    // Going back to the second record makes mode 1 overwrite it. The file then holds exactly two
    // records, which the size calculation below depends on.
    ASSERT_TRUE(f.Seek(second));
    slot.WriteFileRecord(f, 1, key);      // over the record just written
    ASSERT_TRUE(f.Close());
  }
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes("p.rac");
  // After the 8-byte file header the rest is two records of equal length, so half of it is the
  // size of one.
  const size_t record = (bytes.size() - 8) / 2;
  ASSERT_GT(record, 212u);
  EXPECT_EQ(bytes[8 + 33], 2);
  // The helmet skin sits at byte 40 of the file record but at byte 48 in the form WriteBytes
  // makes. The two layouts agree on the kind at byte 33 but must not be mixed.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[8 + 40])), "HAT");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[8 + 60])), "Some Car");
  // Mode 1 left the head of mode 2's record as it was.
  EXPECT_EQ(std::memcmp(&bytes[8], &bytes[8 + record], 92), 0);

  DataFile f;
  int32_t version = 0;
  f.OpenRead(nullptr, "p.rac", "VTLTST", version, 1, true);
  ASSERT_TRUE(f.IsOpen());
  RaceSlot plain{}, ciphered{};
  ASSERT_EQ(plain.ReadFileRecord(f, nullptr), 1);
  ASSERT_EQ(ciphered.ReadFileRecord(f, key), 1);
  EXPECT_STREQ(plain.info.name, "^3Ann");
  EXPECT_EQ(plain.info.kind, 2);
  EXPECT_EQ(plain.info.startPosition, 2);
  EXPECT_STREQ(plain.body.carName, "Some Car");
  EXPECT_EQ(plain.body.colours.body[3][3], 7);
  EXPECT_EQ(SetupBytes(plain.body.setup), SetupBytes(SampleSetup()));
  EXPECT_EQ(SetupBytes(ciphered.body.setup), SetupBytes(SampleSetup()));
  RaceSlot none{};
  EXPECT_EQ(none.ReadFileRecord(f, nullptr), 0) << "nothing left";
}

TEST_F(RaceFilesTest, TimeField) {
  {
    DataFile f;
    f.OpenWrite(nullptr, "t.bin", "VTLTST", 1);
    // Times are in hundredths of a second. This one is 12304, which is written as 2 minutes, 3
    // seconds, 4 hundredths and a zero byte.
    WriteTime(f, 2 * 6000 + 3 * 100 + 4);
    WriteTime(f, 0);
    ASSERT_TRUE(f.Close());
  }
  const std::vector<uint8_t> b = testsupport::ReadFileBytes("t.bin");
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.end()), (std::vector<uint8_t>{2, 3, 4, 0, 0, 0, 0, 0}));
}

TEST_F(RaceFilesTest, RaceInfoBlockStartsAtByte64WhereverTheFileIs) {
  ReplaySkinList skins;
  // Two names more than the 48 the slots block has room for, so the writer has to stop at its own
  // limit and not at the count.
  skins.count = 50;
  for (int i = 0; i < 64; ++i) std::snprintf(skins.names[i], 20, "S%d", i);
  for (bool withDriver : {false, true}) {
    SCOPED_TRACE(withDriver);
    DestroyRaceState();
    gRaceState.config = 2;
    gRaceState.worldClockAtStart = 0x01020304;
    if (withDriver) {
      gRaceState.AddSlot(Info("Bot", 2, 0, 2));
      gRaceState.AddSlot(Info("^1Me", 1, 0, 0));
      // The local human is in slot 1, behind a computer driver, so a writer that simply took slot
      // 0 would put the wrong name and flags into the info block.
      gRaceState.slots[1].info.flags = 0x0400;
      std::snprintf(gRaceState.slots[1].body.carName, 32, "%s", "Some Car");
      gRaceState.slots[1].car = new Car();
      gRaceState.slots[1].car->race.bestLap = 6123;
    }
    int64_t at = 0;
    {
      DataFile f;
      f.OpenWrite(nullptr, "r.spr", "VTLSPR", 1);
      // The argument counts bytes: 8 for the file header and 184 here put the slots block at 192,
      // where it is looked for below.
      f.WriteZeroWords(184);  // the replay's own header
      gRaceState.WriteSlotsBlock(f, false, skins);  // when recording starts
      f.WriteZeroWords(2000);  // the replay's frames
      at = f.Position();
      // The info lies near the start of the file, at byte 64, although it is written at the end.
      // The writer has to jump back and then return to its old place, or the next byte would land
      // inside the replay.
      gRaceState.WriteRaceInfo(f, skins);
      EXPECT_EQ(f.Position(), at) << "the writer goes on where it was";
      f.WriteU8(0xEE);
      ASSERT_TRUE(f.Close());
    }
    const std::vector<uint8_t> b = testsupport::ReadFileBytes("r.spr");
    const int n = withDriver ? 2 : 0;
    EXPECT_EQ(b[128], 2);
    EXPECT_EQ(b[131], n);
    // The name is stored without its colour code, so ^1Me becomes Me. With no local driver the
    // text fields stay empty.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[64])), withDriver ? "Me" : "");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[96])), withDriver ? "Some Car" : "");
    EXPECT_EQ(b[132] | b[133] << 8, withDriver ? 0x0400 : 0);
    EXPECT_EQ(b[135], withDriver ? 1 : 0);
    // The best lap of 6123 hundredths is 1 minute, 1 second and 23 hundredths, in the four-byte
    // form of WriteTime.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 136, b.begin() + 140),
              withDriver ? (std::vector<uint8_t>{1, 1, 23, 0}) : (std::vector<uint8_t>{0, 0, 0, 0}));
    // The slots block: 48 skins of 20 bytes, the clock, then the slots.
    const size_t block = 192;
    // Two 32-bit words come first, so the last of the 48 names starts at 8 + 47 x 20 = 948 and the
    // table ends at 968. The clock is at 972 and the block's head ends at 976.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[block + 8 + 47 * 20])), "S47");
    EXPECT_EQ(b[block + 968 + 4], 0x04);
    if (withDriver) {
      // With two slots the first record starts 24 bytes after the head; in the replay key test,
      // with one slot, it starts 12 bytes after. Both fit 12 bytes for each slot ahead of the
      // records.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[block + 976 + 24])), "Bot");
    }
    EXPECT_EQ(b[static_cast<size_t>(at)], 0xEE) << "the writer's own bytes come after";
  }
}

TEST_F(RaceFilesTest, ReplayKeyReadsBackTheSetupOfTheFinalBlock) {
  gRaceState.AddSlot(Info("Me", 1, 0, 0));
  gRaceState.slots[0].body.setup = SampleSetup();
  ReplaySkinList skins;
  {
    DataFile f;
    f.OpenWrite(nullptr, "k.spr", "VTLSPR", 1);
    const int64_t start = f.Position();
    gRaceState.WriteSlotsBlock(f, false, skins);  // the start: setup zero, kept aside
    // The slot's setup is cleared before the final block is written, so the setup read back at the
    // end can only come from the copy the first write kept aside.
    gRaceState.slots[0].body.setup = CarSetup{};
    ASSERT_TRUE(f.Seek(start));
    gRaceState.WriteSlotsBlock(f, true, skins);
    ASSERT_TRUE(f.Close());
  }
  DataFile f;
  int32_t version = 0;
  f.OpenRead(nullptr, "k.spr", "VTLSPR", version, 1, false);
  ASSERT_TRUE(f.IsOpen());
  const uint32_t seed = f.ReadU32();
  const uint32_t check = f.ReadU32();
  uint32_t key[4];
  ReplaySetupKey(seed, 0, 0, 8, key);
  // The block carries its seed and a check value of the key in its first two words. A reader
  // derives the key from the seed and compares the check before it relies on the setup.
  EXPECT_EQ(ReplayKeyCheck(key), check);
  ASSERT_TRUE(f.Seek(8 + 976 + 12));
  RaceSlot slot{};
  ASSERT_EQ(slot.ReadFileRecord(f, key), 1);
  EXPECT_EQ(SetupBytes(slot.body.setup), SetupBytes(SampleSetup()));
}

TEST_F(RaceFilesTest, MultiplayerHeaderResultsAndReader) {
  const char* site = gTrackSites[1].name;
  std::snprintf(gRaceState.trackCode, 32, "%s", site);
  gRaceState.raceLength = 120;
  gRaceState.config = 3;
  gRaceState.reversed = 1;
  gRaceState.lighting = 2;
  gRaceState.resultCount = 2;
  // The second result is filled and not the first, so a wrong distance between records in the file
  // shows when it is read back.
  ResultRecord& r = gRaceState.results[1];
  std::snprintf(r.name, 24, "%s", "^2Win");
  // The plate is kept in the same array as the name, behind its first 24 bytes.
  std::memcpy(r.name + 24, "PLATE", 5);
  std::memcpy(r.carCode, "XRT", 3);
  std::snprintf(r.userName, 24, "%s", "user");
  r.laps = 12;
  r.driverFlags = 0x0201;
  r.resultFlags = 32;
  r.penaltySeconds = 45;
  r.raceTime = 123456;
  r.bestLap = 6543;
  r.gridPlace = 3;
  r.handicapMass = 20;
  r.handicapRestriction = 5;
  ReplaySkinList skins;
  skins.count = 64;
  for (int i = 0; i < 64; ++i) std::snprintf(skins.names[i], 20, "XRT_S%d", i);
  {
    DataFile f;
    f.OpenWrite(nullptr, "m.mpr", "VTLMPR", 1);
    // The 8-byte file header and these 12 bytes bring the position to 20, where WriteMprHeader
    // starts with the race length. The reader below is likewise placed at 20 before it is called.
    f.WriteZeroWords(12);
    gRaceState.WriteMprHeader(f, 1700000000u);
    EXPECT_EQ(f.Position(), kMprHeaderEnd);
    f.WriteU32(0xDEADBEEF);  // the replay's packets follow
    gRaceState.WriteMprResults(f, skins);
    ASSERT_TRUE(f.Close());
  }
  const std::vector<uint8_t> b = testsupport::ReadFileBytes("m.mpr");
  // WriteMprResults ran with the position behind the packet word, yet the file has not grown:
  // results and skin names go into room the header had reserved for them.
  ASSERT_EQ(b.size(), static_cast<size_t>(kMprHeaderEnd + 4));
  EXPECT_EQ(b[20], 120);
  // The short name is the site's code, the configuration number and an R because the track is
  // reversed.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[32]), 4),
            std::string(gTrackSites[1].shortCode) + "3R");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[40])), site);
  EXPECT_EQ(b[72], 3);
  EXPECT_EQ(b[75], 2);
  // The results take 32 x 80 bytes from byte 80, so the skin names start at 2640. The 64th is at
  // 2640 + 63 x 20 = 3900, the number written here as 3919 - 19.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[3919 - 19])), "XRT_S63");
  // The low byte of 0xDEADBEEF: writing the results afterwards has not touched the packets behind
  // the header.
  EXPECT_EQ(b[kMprHeaderEnd], 0xEF);

  std::snprintf(gConfig.mapName, sizeof gConfig.mapName, "%s", "unchanged");
  {
    DataFile f;
    int32_t version = 0;
    f.OpenRead(nullptr, "m.mpr", "VTLMPR", version, 1, false);
    ASSERT_TRUE(f.Seek(20));
    ReplaySkinList read;
    // The track settings are read into gConfig, not into the race state, which is why a temporary
    // one is enough here.
    ASSERT_EQ(RaceState{}.ReadMprHeader(f, &read), 1);
    EXPECT_STREQ(gConfig.mapName, site);
    EXPECT_EQ(gConfig.config, 3);
    EXPECT_EQ(gConfig.flip, 1);
    EXPECT_EQ(gConfig.lighting, 2);
    EXPECT_EQ(read.count, 64);
    EXPECT_STREQ(read.names[63], "XRT_S63");
    EXPECT_EQ(f.Position(), kMprHeaderEnd);
    // The second result, read back in its 80-byte form.
    ASSERT_TRUE(f.Seek(80 + kResultRecordFileBytes));
    ResultRecord back;
    ReadResultRecord(f, &back);
    // The file form holds the name without its colour code, so the record does not come back
    // exactly as it went in.
    EXPECT_STREQ(back.name, "Win");
    EXPECT_EQ(std::memcmp(back.name + 24, "PLATE", 5), 0);
    EXPECT_STREQ(back.carCode, "XRT");
    EXPECT_STREQ(back.userName, "user");
    EXPECT_EQ(back.laps, 12);
    EXPECT_EQ(back.driverFlags, 0x0201);
    EXPECT_EQ(back.resultFlags, 32);
    EXPECT_EQ(back.penaltySeconds, 45);
    EXPECT_EQ(back.raceTime, 123456u);
    EXPECT_EQ(back.bestLap, 6543u);
    EXPECT_EQ(back.gridPlace, 3);
    EXPECT_EQ(back.handicapMass, 20);
    EXPECT_EQ(back.handicapRestriction, 5);
    EXPECT_EQ(f.Position(), 80 + 2 * kResultRecordFileBytes);
  }

  // A track that names no site, a skin that is no plain name, too many
  // slots, too few bytes.
  std::vector<uint8_t> image = b;
  std::memcpy(&image[40], "../../etc", 10);
  std::memcpy(&image[2640], "a/b", 4);
  const std::string bad = dir_ / "bad.mpr";
  testsupport::FileImage{image}.Write(bad);
  std::snprintf(gConfig.mapName, sizeof gConfig.mapName, "%s", "unchanged");
  ReplaySkinList read;
  {
    DataFile f;
    int32_t version = 0;
    f.OpenRead(nullptr, bad, "VTLMPR", version, 1, false);
    ASSERT_TRUE(f.Seek(20));
    // An unknown track or an unfit skin name does not make the header unreadable. The call still
    // succeeds, the map name keeps its old value and that one skin is left empty.
    ASSERT_EQ(RaceState{}.ReadMprHeader(f, &read), 1);
    EXPECT_STREQ(gConfig.mapName, "unchanged");
    EXPECT_STREQ(read.names[0], "");
  }
  // Byte 23 holds the number of slots. One more than the 32 a race can have makes the reader
  // refuse the file.
  image[23] = 33;
  testsupport::FileImage{image}.Write(bad);
  {
    DataFile f;
    int32_t version = 0;
    f.OpenRead(nullptr, bad, "VTLMPR", version, 1, false);
    ASSERT_TRUE(f.Seek(20));
    EXPECT_EQ(RaceState{}.ReadMprHeader(f, &read), 0);
  }
  // The count is made valid again, so the missing last byte is the sole reason for the refusal
  // that follows.
  image[23] = 1;
  image.resize(kMprHeaderEnd - 1);
  testsupport::FileImage{image}.Write(bad);
  {
    DataFile f;
    int32_t version = 0;
    f.OpenRead(nullptr, bad, "VTLMPR", version, 1, false);
    ASSERT_TRUE(f.Seek(20));
    EXPECT_EQ(RaceState{}.ReadMprHeader(f, &read), 0);
  }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// The car choice of a slot body (kit cars)

class SlotCarChoiceTest : public RaceRecordsTest {
 protected:
  void SetUp() override {
    // The base fixture runs first here and last in TearDown, so the working directory is the
    // sample folder just for the time the race state is in use.
    RaceRecordsTest::SetUp();
    cwd_ = std::make_unique<testsupport::ScopedCwd>(testsupport::SampleFolder());
    saved_[0] = gConfig.setupIndex;
    saved_[1] = gConfig.coloursIndex;
    saved_[2] = gConfig.aiUsePlySetup;
    saved_[3] = gConfig.aiUsePlyColours;
    std::memcpy(savedCar_, gConfig.selectedCar, sizeof savedCar_);
  }
  void TearDown() override {
    gConfig.setupIndex = saved_[0];
    gConfig.coloursIndex = saved_[1];
    gConfig.aiUsePlySetup = saved_[2];
    gConfig.aiUsePlyColours = saved_[3];
    std::memcpy(gConfig.selectedCar, savedCar_, sizeof savedCar_);
    cwd_.reset();
    RaceRecordsTest::TearDown();
  }
  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  // Holds setupIndex, coloursIndex, aiUsePlySetup and aiUsePlyColours in that order; SetUp and
  // TearDown have to agree on it.
  int32_t saved_[4] = {};
  char savedCar_[sizeof gConfig.selectedCar] = {};
};

TEST_F(SlotCarChoiceTest, BuiltInSetsByIndexAndTheComputerDriversColours) {
  const char* name = gCarNames[2];
  std::unique_ptr<Car> ref(CreateCarFromFile(gCarCodes[2]));
  ASSERT_TRUE(ref);
  // Two sets are needed for the modulo check: the count plus one gives index 1 only then. With 5
  // sets the index 6 becomes 1, but with a single set 2 would become 0.
  ASSERT_GE(ref->colourSets.size(), 2u);
  ASSERT_FALSE(ref->namedSetups.empty());
  // The configured car differs from the one passed to ChooseCar, so a body filled from the
  // configuration instead of the argument would show.
  std::snprintf(gConfig.selectedCar, sizeof gConfig.selectedCar, "%s", gCarNames[0]);

  RaceSlot slot{};
  slot.info = Info("Me", 1, 0, 0);
  gConfig.setupIndex = 99;  // beyond the car's setups: the first
  gConfig.coloursIndex = static_cast<int32_t>(ref->colourSets.size()) + 1;  // taken modulo the count
  slot.ChooseCar(-1, name);
  EXPECT_STREQ(slot.body.carName, name);
  // The results, the fastest-lap notice and the skin budget read the car by
  // its code and skin.
  EXPECT_STREQ(slot.carCode, gCarCodes[2]);
  EXPECT_EQ(std::string(slot.skinName), std::string(slot.body.colours.name, strnlen(slot.body.colours.name, 15)));
  EXPECT_EQ(SetupBytes(slot.body.setup), SetupBytes(ref->namedSetups[0].setup));
  EXPECT_EQ(CarColours::Differs(slot.body.colours, ref->colourSets[1]), 0);

  // A computer driver without a colour file of its own: the set numbered by
  // the driver; with one, that file.
  RaceSlot ai{};
  ai.info = Info("Robo", 2, 0, 2);
  ai.ChooseCar(3, name);
  EXPECT_EQ(CarColours::Differs(ai.body.colours, ref->colourSets[3 % ref->colourSets.size()]), 0);
  CarColours own = ref->colourSets[0];
  std::snprintf(own.name, sizeof own.name, "%s", "ROBO");
  own.body[0][0] = 123;
  char path[64];
  // The file is named after the car's code and the driver's name, Robo, not after the colour set's
  // own name, ROBO.
  std::snprintf(path, sizeof path, "data\\colours\\%s_Robo.col", gCarCodes[2]);
  std::filesystem::create_directories("data/colours");
  ASSERT_EQ(CarColours::Save(own, path), 1);
  // The arguments are those of the call before; the one change is the file now on disk, so the new
  // colours show that it takes precedence over the numbered set.
  ai.ChooseCar(3, name);
  EXPECT_EQ(ai.body.colours.body[0][0], 123);

  // A computer driver takes the car's first setup on a road track and its
  // second on a rallycross track.
  ASSERT_GE(ref->namedSetups.size(), 2u);
  // With this setting off the computer driver does not take over the player's setup, which would
  // hide the choice made by track type.
  gConfig.aiUsePlySetup = 0;
  TrackPath racePath;
  racePath.flags = 0x05;
  racePath.nodes.resize(10);
  TrackWorld world;
  world.racePath = world.currentPath = &racePath;
  gTrackWorld = &world;
  // The track type is told from the drivable fraction: 1.0 must select the first setup and 0.6 the
  // second. The path and its nodes stay the same for both.
  for (const auto& [fraction, setup] : {std::pair{1.0f, size_t{0}}, std::pair{0.6f, size_t{1}}}) {
    racePath.drivableFraction = fraction;
    ai.ChooseCar(3, name);
    EXPECT_EQ(SetupBytes(ai.body.setup), SetupBytes(ref->namedSetups[setup].setup)) << fraction;
  }
  // The world and the path end with this test, and neither fixture's TearDown clears the pointer.
  gTrackWorld = nullptr;

  // A name that is no catalogue car loads nothing: the body stays empty.
  RaceSlot stray{};
  // The slot starts with a setup and a car code from an earlier choice. Both must be cleared when
  // the name is unknown, and not left to describe a car the slot no longer has.
  stray.body.setup = SampleSetup();
  std::memcpy(stray.carCode, "XRT", 4);
  stray.ChooseCar(-1, "..\\..\\cfg");
  EXPECT_STREQ(stray.carCode, "");
  EXPECT_EQ(SetupBytes(stray.body.setup), SetupBytes(CarSetup{}));
  EXPECT_EQ(stray.body.skinRef, 0u);
}

TEST(RaceLength, LapCountOfTheLengthCodes) {
  struct Case {
    uint8_t code;
    int32_t laps;
  };
  // Codes up to 100 are the lap count itself. From 101 to 190 each step adds 10 laps to 100, so
  // 120 gives 100 + 20 x 10 = 300 and 190 gives 1000. The codes tried above that, 191 and 238,
  // count as a single lap.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{95, 95}, Case{100, 100}, Case{101, 110}, Case{120, 300},
                        Case{190, 1000}, Case{191, 1}, Case{238, 1}}) {
    RaceState race;
    race.raceLength = c.code;
    EXPECT_EQ(race.LapCount(), c.laps) << int(c.code);
  }
}

}  // namespace
