// Layouts on a small flat world built in memory: the record codec, circles,
// adding and removing objects, the edits, the course scan and the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/runstate.h"
#include "base/simmath.h"
#include "net/catalogue.h"
#include "net/connections.h"
#include "net/transport.h"
#include "services/session.h"
#include "services/sound.h"
#include "support/installed.h"
#include "support/queued_packets.h"
#include "support/recording_reports.h"
#include "support/test_support.h"
#include "world/layoutfile.h"
#include "world/layouts.h"
#include "world/layouttransfer.h"
#include "world/sites.h"
#include "world_fixtures.h"

namespace {

using testsupport::FileImage;

// X and Y count sixteenths of a metre and Z quarter metres, so 16 is 1 m in X but 4 m in Z. The
// default heading of 128 is the angle 0.
LayoutObjectRecord Rec(int16_t x, int16_t y, uint8_t flags, uint8_t index, uint8_t heading = 128, int8_t z = 0) {
  LayoutObjectRecord r;
  r.x = x;
  r.y = y;
  r.z = z;
  r.flags = flags;
  r.index = index;
  r.heading = heading;
  return r;
}
// A control record: width 0 a start, else a line of kind low + 2.
LayoutObjectRecord Control(int16_t x, int16_t y, int width, int low, uint8_t heading = 128) {
  // The flags hold 0x80 for a control object, the width from bit 2 up and the low value in the
  // lowest two bits. Width 7 with low 2 gives 0x80 + 28 + 2 = 0x9E.
  return Rec(x, y, static_cast<uint8_t>(0x80 + (width << 2) + low), 0, heading);
}
// A checker uses the heading byte for its place in the route, as a circle of this kind has no
// direction. The radius in metres sits where a control object has its width, and bit 0x80 stays
// clear: with it set the circle would be a restricted area.
LayoutObjectRecord Checker(int16_t x, int16_t y, int radius, uint8_t route) {
  return Rec(x, y, static_cast<uint8_t>(radius << 2), kLayoutCircleIndex, route);
}

// Keeps the interface sounds in a list, because the refusal of an edit made on this copy can be
// noticed only by the sound that goes with it.
class Sounds final : public testsupport::Installed<SoundProvider, NullSound> {
 public:
  void PlayUiSound(UiSound s) override { played.push_back(s); }
  std::vector<UiSound> played;
};

void MakeCone(CollisionShape& s) {
  s.Init();
  s.count = 2;
  s.pairs = new FloatPair[2];
  s.pairs[0] = {0.0f, 0.6f};
  s.pairs[1] = {0.2f, 0.0f};
  s.edges.push_back({0, 1, 0, 0, 1});
}

// A flat 60 m square of driving surface 0.1 m high around the origin and
// three models:
// 0 a movable cone placed by layouts, 1 a cone layouts may not place, 2 a
// fixed chalk mark.
class LayoutWorld : public ::testing::Test {
 protected:
  // The values are the model indices and follow the order in which the loop in SetUp appends the
  // models.
  enum { kCone = 0, kUnusable = 1, kChalk = 2 };
  void SetUp() override {
    InitTrigTables();
    InitFixedConstants();
    // In the mode without graphics the stored heights are taken as they are. The interactive mode
    // makes a placed object look for the ground, which most of these tests depend on.
    gRunMode = RunMode::kInteractive;
    gTrackWorld = &world_;
    worldfix::SurfaceSpec flat;
    flat.along = {0, 60};
    flat.width = 60;
    flat.height0 = flat.height1 = {0.1f, 0.1f};  // Z 0 on the ground
    worldfix::AddSurface(world_, flat, -30, -30);
    // Gives the usable flag of the models 0, 1 and 2 in turn, so the middle one is the cone that a
    // layout is refused.
    for (uint8_t usable : {1, 0, 1}) {
      SharedModelRecord& m = world_.sharedModels.emplace_back();
      m.kind = 1;
      m.body[0] = 2000.0f;
      m.body[1] = 0.7f;
      m.body[2] = 30.0f;
      m.density = 5.0f;
      // The new record is already counted here, so a size of 3 means the third model, the chalk
      // mark. It gets 0 and stays fixed, the two cones get 2 and are movable.
      m.flags[1] = world_.sharedModels.size() == 3 ? 0 : 2;
      m.flags[2] = usable;
      m.shape = std::make_unique<CollisionShape>();
      MakeCone(*m.shape);
    }
    worldfix::PlaceObjects(world_);
    // Counted after the world's own objects are placed and before a layout adds any: every object
    // from this index on belongs to the layout.
    fixed_ = static_cast<int32_t>(world_.objects.size());
    ClearLayoutCourse();
    gLayoutState = 0;
    gLayoutName[0] = '\0';
    gScriptedMode = 0;
    // The race length starts at 5, a value that the tests of refused files expect to find
    // unchanged.
    gHostRace = HostRaceSettings{10, 5, 0};
    // The packet queue and the own ring are shared by the whole program, so packets left over from
    // another test would be counted in this one.
    testsupport::DropQueuedPackets();
    testsupport::EmptyOwnRing();
  }
  void TearDown() override {
    // The layout is cleared and the stream stopped while the global still points at the world. The
    // pointer is reset last of the three because the world dies with the fixture.
    world_.ClearLayout();
    StopLayoutStream();
    gTrackWorld = nullptr;
    testsupport::DropQueuedPackets();
    testsupport::EmptyOwnRing();
  }
  // Adds directly, without a packet, in the name of the own connection. The result is 1 for a
  // placed object and 0 for a refusal, and the two optional flags tell the caller what has to be
  // done after the add.
  int32_t Add(const LayoutObjectRecord& r, bool* rebuild = nullptr, bool* start = nullptr) {
    return AddLayoutObject(r, false, false, rebuild, start, gOwnConnection);
  }
  // Takes the way of a real edit: the record is packed into a packet and applied as if it had
  // arrived from the given sender. The sender matters, as several effects follow only when it is
  // the own connection.
  void Edit(uint8_t subType, const LayoutObjectRecord& r, int32_t sender) {
    uint8_t packet[kLayoutEditPacketBytes];
    MakeLayoutEditPacket(packet, subType, r);
    ApplyLayoutEditPacket(packet, sizeof packet, sender);
  }
  // Packs the layout's objects back into records, so a test can compare them with what it put in.
  // Circles are kept in a list of their own and do not appear here.
  std::vector<LayoutObjectRecord> Placed() {
    std::vector<LayoutObjectRecord> out;
    for (size_t i = static_cast<size_t>(fixed_); i < world_.objects.size(); ++i) {
      LayoutObjectRecord r;
      MakeLayoutObjectRecord(r, static_cast<MeshObject&>(*world_.objects[i]));
      out.push_back(r);
    }
    return out;
  }
  // The order is that of the circle list and not of the route, which lets a test see which entries
  // were renumbered.
  std::vector<int> RouteIndices() {
    std::vector<int> out;
    for (int32_t i = 0; i < gLayoutCircleCount; ++i) out.push_back(gLayoutCircles[i].RouteIndex());
    return out;
  }

  TrackWorld world_;
  int32_t fixed_ = 0;
  testsupport::RecordingReports reports_;
  Sounds sounds_;
};

// SameAs leaves out Z, so it is compared here in addition.
bool Same(const LayoutObjectRecord& a, const LayoutObjectRecord& b) { return a.SameAs(b) && a.z == b.z; }

TEST(LayoutCodec, HeadingsHeightsAndRecordForms) {
  // The byte is 128 plus 128 times the heading over pi. For pi that is 256, which wraps to 0 and
  // so reads back as -pi, the same direction.
  EXPECT_EQ(LayoutHeadingByte(sim::kPi), 0);  // 256 wraps
  EXPECT_EQ(LayoutHeadingByte(0.0f), 128);
  EXPECT_EQ(LayoutHeadingByte(-sim::kPi), 0);
  EXPECT_EQ(LayoutHeadingOf(128), 0.0f);
  EXPECT_EQ(LayoutHeadingOf(0), -sim::kPi);
  // Decoding and encoding again must give the same byte for all 256 values, or a heading would
  // drift each time a layout is saved and loaded.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(LayoutHeadingByte(LayoutHeadingOf(static_cast<uint8_t>(b))), b);

  // Without graphics the stored height stands: Z is signed quarter metres.
  const RunMode old = gRunMode;
  gRunMode = RunMode::kNoGraphics;
  int32_t p[3];
  // Pitch and roll start at 1 so that the zeros expected below must have been written by the call.
  float h, heading, pitch = 1, roll = 1;
  // The bytes are low byte first: FE FF is X = -2 and 03 00 is Y = 3, each in steps of 4096, a
  // sixteenth of a metre in 16.16. The FF after them is Z = -1, a quarter metre down, and 192 is
  // (192 - 128) / 128 of pi, a quarter turn.
  ASSERT_TRUE(DecodeLayoutRecord(LayoutObjectRecord::FromBytes(std::array<uint8_t, 8>{0xFE, 0xFF, 3, 0, 0xFF, 0, 2, 192}.data()),
                                 p, &h, &heading, &pitch, &roll));
  gRunMode = old;
  EXPECT_EQ(p[0], -2 * 4096);
  EXPECT_EQ(p[1], 3 * 4096);
  EXPECT_EQ(h, -0.25f);
  EXPECT_EQ(pitch, 0.0f);
  EXPECT_EQ(roll, 0.0f);
  EXPECT_FLOAT_EQ(heading, sim::kPi / 2);

  // Placed objects pack as plain or control records; X and Y shift
  // arithmetically, Z rounds to quarter metres.
  MeshObject line(-(5 << 16) - 1, 7 << 16);
  line.flags = kObjectFlagLine;
  line.controlWidth = 7;
  line.placeNumber = 2;
  // 1.3 m is 5.2 quarter metres and is stored as 5.
  line.height = 1.3f;
  line.heading = sim::kPi;
  LayoutObjectRecord r;
  MakeLayoutObjectRecord(r, line);
  EXPECT_TRUE(Same(r, Rec(-81, 112, 0x9E, 0, 0, 5)));
  // The place number 2 ends up in the low two bits and stands for the second checkpoint, one kind
  // above the first.
  EXPECT_EQ(LayoutControlKind(line), kLayoutCheckpoint1 + 1);
  MeshObject cone(16 << 16, 0);
  // 300 - 256 = 44 is what remains of the index in its single byte.
  cone.modelIndex = 300;  // low 8 bits
  MakeLayoutObjectRecord(r, cone);
  EXPECT_TRUE(Same(r, Rec(256, 0, 0, 44, 128, 0)));

  uint8_t bytes[8];
  // The values show the byte order: 258 is 0x0102 and is written as 2, 1. The record runs X, Y, Z,
  // flags, index, heading.
  Rec(-2, 258, 0x8C, 255, 7, -1).ToBytes(bytes);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{0xFE, 0xFF, 2, 1, 0xFF, 0x8C, 255, 7}));
  LayoutCircle area;
  // The flags 0x8C split into 0x80 for a restricted area, 3 << 2 for the radius and 0 in the low
  // bits.
  area.record = LayoutObjectRecord::FromBytes(bytes);
  EXPECT_TRUE(area.Restricted());
  EXPECT_EQ(area.RadiusMetres(), 3);
  EXPECT_EQ(area.record.flags & 3, 0);  // no marshal figure
}

// The stored height only tells where to start looking for the ground. A record stored at 1 m and
// one stored at -5 m end at the same height: 0.1 m of surface, which is 6554 in 16.16, plus 8192
// for the eighth of a metre.
TEST_F(LayoutWorld, DecodingFindsTheGroundAndRefusesWhereThereIsNone) {
  int32_t p[3];
  float h, heading;
  ASSERT_TRUE(LayoutRecordToPoint(Rec(16, 16, 0, kChalk, 128, 4), p, &heading));  // stored 1 m: ground within 4 m
  EXPECT_NEAR(p[2], 6554 + 8192, 16);  // 1/8 m above the ground
  ASSERT_TRUE(LayoutRecordToPoint(Rec(16, 16, 0, kChalk, 128, -20), p, &heading));  // 5 m below: the second probe
  EXPECT_NEAR(p[2], 6554 + 8192, 16);  // 1/8 m above the ground
  EXPECT_FALSE(LayoutRecordToPoint(Rec(16, 16, 0, kChalk, 128, -28), p, &heading));  // 7 m below
  EXPECT_FALSE(LayoutRecordToPoint(Rec(16, 16, 0, kChalk, 128, 20), p, &heading));   // 5 m above
  // 640 sixteenths are 40 m, while the square ends 30 m from the origin. The add that follows
  // meets the same refusal.
  EXPECT_FALSE(LayoutRecordToPoint(Rec(16 * 40, 16, 0, kChalk), p, &heading));       // off the surface
  EXPECT_EQ(Add(Rec(16 * 40, 16, 0, kChalk)), 0);
  (void)h;
}

// A fixed chalk mark asks for nothing after the add, a movable cone asks for a rebuild and a start
// position reports itself as one. The refused adds leave the count alone, so it stands at 4 after
// the chalk, the cone, the start and the finish line.
TEST_F(LayoutWorld, AddRefusalsAndWhatAnAddReports) {
  bool rebuild = false, start = false;
  EXPECT_EQ(Add(Rec(0, 0, 0, kUnusable), &rebuild), 0);
  EXPECT_EQ(Add(Rec(0, 0, 0, 3), &rebuild), 0);  // no such model
  EXPECT_EQ(Add(Rec(0, 0, 0, kChalk), &rebuild), 1);
  EXPECT_FALSE(rebuild);
  EXPECT_EQ(Add(Rec(64, 0, 0, kCone), &rebuild, &start), 1);
  EXPECT_TRUE(rebuild);
  EXPECT_FALSE(start);
  EXPECT_EQ(Add(Control(0, 64, 0, 0), nullptr, &start), 1);
  EXPECT_TRUE(start);
  EXPECT_EQ(Add(Control(0, 96, 5, 0)), 1);
  // Neither the width nor the place makes this another line: a low value of 0 with a width above 0
  // is the finish line, and there can be one.
  EXPECT_EQ(Add(Control(0, 128, 6, 0)), 0);  // a second finish line
  // A width of 0 makes it a start position whatever the low bits say, so the 3 does not help.
  EXPECT_EQ(Add(Control(0, 160, 0, 3)), 0);  // a second start position
  EXPECT_EQ(world_.layoutObjectCount, 4);
  EXPECT_EQ(Placed().back().flags, 0x80 + (5 << 2));
  EXPECT_TRUE(LayoutHasAutocrossStart());

  // Four objects are there already, so the loop starts at 4 and fills the layout to its limit. The
  // marks stand 20 sixteenths or 1.25 m apart in rows of 40, from -25 m on, which keeps them all
  // on the square.
  for (int i = 4; i < kLayoutObjectsMax; ++i)
    ASSERT_EQ(Add(Rec(static_cast<int16_t>(-400 + (i % 40) * 20), static_cast<int16_t>(-400 + (i / 40) * 20), 0, kChalk)), 1);
  EXPECT_EQ(Add(Rec(300, 300, 0, kChalk)), 0);  // the 513th
  EXPECT_EQ(world_.layoutObjectCount, kLayoutObjectsMax);
  // The add itself refuses in silence. The sound for a refusal belongs to the edit packets, as the
  // cone test shows.
  EXPECT_TRUE(sounds_.played.empty());
  EXPECT_TRUE(reports_.messages.empty());
}

// An intersecting cone is not refused where it is added. It is appended first, and an edit to
// remove it is sent, so that every copy, this one included, takes it out at the same point in the
// packet order.
TEST_F(LayoutWorld, AnIntersectingConeIsRemovedOnEveryCopyThroughAnEdit) {
  Edit(kLayoutEditAdd, Rec(0, 0, 0, kCone), gOwnConnection);
  ASSERT_EQ(world_.layoutObjectCount, 1);
  // The reference stays good while more objects are added, because the list holds pointers and
  // growing it does not move the objects.
  auto& first = static_cast<MeshObject&>(*world_.objects.back());
  ASSERT_NE(first.body, nullptr);  // the movable grid was rebuilt
  // The two cones are 2 sixteenths or 0.125 m apart. From another connection such an add is taken
  // without a message and without an edit in reply, since the copy that made it does the test.
  Edit(kLayoutEditAdd, Rec(2, 0, 0, kCone), 5);  // from another copy: not tested
  EXPECT_TRUE(reports_.messages.empty());
  Edit(kLayoutEditRemove, Rec(2, 0, 0, kCone), 5);
  EXPECT_EQ(world_.layoutObjectCount, 1);
  EXPECT_TRUE(testsupport::OwnRingBlocks().empty());

  // Knocked 20 m away: a body at its placement stands in for the test.
  RigidBody* own = first.body.get();
  first.moved = 1;
  own->position.x += 20 << 16;
  own->predictedPosition = own->position;
  bool rebuild = false;
  // A cone that was knocked away still guards its placement. Its body is now 20 m off, yet the new
  // cone near the old spot has to be found intersecting.
  EXPECT_EQ(AddLayoutObject(Rec(2, 0, 0, kCone, 128, 3), true, true, &rebuild, nullptr, gOwnConnection), 1);
  EXPECT_EQ(reports_.messages, std::vector<std::string>{"Can't add... intersecting object"});
  EXPECT_EQ(world_.layoutObjectCount, 2);  // appended all the same
  EXPECT_EQ(first.body.get(), own);
  EXPECT_EQ(own->position.x, 20 << 16);
  EXPECT_EQ(static_cast<MeshObject&>(*world_.objects.back()).body, nullptr);
  std::vector<uint8_t> edit;
  // The first byte of a block is the length and is dropped. The loop keeps the last block that is
  // not empty.
  for (const auto& block : testsupport::OwnRingBlocks())
    if (!block.empty()) edit.assign(block.begin() + 1, block.end());
  // The packet is 45 for an edit, 1 for a removal, two zero bytes and then the 8 bytes of the
  // record. X is 2 and the heading 128. Z is 0 and not the 3 passed in, because the placed object
  // has gone to the ground.
  EXPECT_EQ(edit, (std::vector<uint8_t>{45, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 128}));
  ASSERT_EQ(edit.size(), 12u);
  // The record starts at byte 4 and its Z is the fifth byte, hence byte 8. A wrong height there
  // must not keep the removal from finding its object.
  edit[8] = 9;  // Z is not compared
  ApplyLayoutEditPacket(edit.data(), 12, gOwnConnection);
  EXPECT_EQ(world_.layoutObjectCount, 1);
  // The remaining cone still packs as (0, 0), where it was placed and not where its body lies.
  EXPECT_TRUE(Same(Placed()[0], Rec(0, 0, 0, kCone)));

  // The same refused add is silent when it comes from connection 5 and plays the sound when it
  // comes from the own one, so only the player who tried it hears it.
  Edit(kLayoutEditAdd, Rec(0, 0, 0, kUnusable), 5);
  EXPECT_TRUE(sounds_.played.empty());
  Edit(kLayoutEditAdd, Rec(0, 0, 0, kUnusable), gOwnConnection);
  EXPECT_EQ(sounds_.played, std::vector<UiSound>{UiSound::kInvalidKey});
}

// The circles have a limit, an overlap test and a numbering of their own, so each part starts
// again from a cleared layout.
TEST_F(LayoutWorld, CirclesRenumberRefuseOverlapsAndStopAtNinetySix) {
  for (uint8_t n : {0, 1, 2, 3}) ASSERT_EQ(Add(Checker(static_cast<int16_t>(n * 64), 0, 1, n)), 1);
  EXPECT_EQ(CountRouteCheckers(), 4);
  // Number 2 is taken, so the checkers from 2 on move up by one: 2 becomes 3 and 3 becomes 4. The
  // new one is appended at the end of the list and keeps its 2. Removing it moves the others down
  // again.
  ASSERT_EQ(Add(Checker(0, 64, 1, 2)), 1);
  EXPECT_EQ(RouteIndices(), (std::vector<int>{0, 1, 3, 4, 2}));
  Edit(kLayoutEditRemove, Checker(0, 64, 1, 2), 3);
  EXPECT_EQ(RouteIndices(), (std::vector<int>{0, 1, 2, 3}));
  ASSERT_EQ(Add(Checker(0, 128, 1, 9)), 1);  // no checker 9: nothing moves
  EXPECT_EQ(RouteIndices(), (std::vector<int>{0, 1, 2, 3, 9}));
  world_.ClearLayout();
  EXPECT_EQ(gLayoutCircleCount, 0);

  // Radius 3 m each: 94 sixteenths apart overlap, 96 do not.
  ASSERT_EQ(Add(Rec(0, 0, 0x8C, 255, 192)), 1);
  // Two radii of 3 m need 6 m between the centres, which is 96 sixteenths. 94 are 5.875 m and
  // overlap, while circles that just touch are accepted.
  EXPECT_EQ(Add(Rec(94, 0, 0x0C, 255, 0)), 0);
  EXPECT_EQ(Add(Rec(0, 96, 0x0C, 255, 0)), 1);
  const LayoutCirclePlacement& area = gLayoutCircles[0].placement;  // turned a quarter to the left
  EXPECT_NEAR(area.matrix[0], 0, 8);  // 16383 of 65536 a turn
  EXPECT_EQ(area.matrix[1], -65536);
  EXPECT_EQ(area.matrix[3], 65536);
  EXPECT_EQ(area.matrix[8], 65536);
  EXPECT_EQ(gLayoutCircles[1].placement.matrix[1], 0);  // a checker keeps the identity

  world_.ClearLayout();
  // Rows of 12 at 40 sixteenths leave 2.5 m between centres that need 2 m, so no add in the loop
  // is refused for an overlap.
  for (int i = 0; i < kLayoutCirclesMax; ++i)
    ASSERT_EQ(Add(Checker(static_cast<int16_t>(-400 + (i % 12) * 40), static_cast<int16_t>(-400 + (i / 12) * 40), 1,
                          static_cast<uint8_t>(i))),
              1);
  // The place at (300, 300) is free, as the grid ends at (40, -120). Only the limit can refuse
  // this one.
  EXPECT_EQ(Add(Checker(300, 300, 1, 0)), 0);
  EXPECT_EQ(gLayoutCircleCount, kLayoutCirclesMax);
}

// Kind 1 is the start, 2 the finish line and 3 to 5 are the checkpoints 1 to 3. A course counts
// only with a finish line and its checkpoints numbered without a gap. The count includes the
// finish line, so one checkpoint gives 2, and it is 0 for a course that is not complete.
TEST_F(LayoutWorld, TheCourseScanNamesWhatIsMissing) {
  struct Case {
    std::vector<int> kinds;  // control kinds placed
    bool lesson;
    std::vector<std::string> messages;
    int count;
  };
  const std::vector<Case> cases = {
      {{}, false, {"No checkpoints - laps will not be timed"}, 0},
      {{3}, false, {"No finish line - laps will not be timed"}, 0},
      {{2}, false, {"Finish line but no checkpoints"}, 0},
      {{2, 3, 5}, false, {"Checkpoint 2 not found"}, 0},
      {{2, 4}, false, {"Checkpoint 1 not found"}, 0},
      {{1, 2, 3}, false, {"Autocross : 1 checkpoint"}, 2},
      {{2, 3, 4, 5}, false, {"Autocross : 3 checkpoints"}, 4},
      {{2, 3}, true, {}, 2},
      {{}, true, {}, 0},
      {{2, 3, 5}, true, {"Checkpoint 2 not found"}, 0},
  };
  for (const Case& c : cases) {
    world_.ClearLayout();
    reports_.messages.clear();
    // In a lesson the missing parts and the summary are not announced. A gap in the checkpoints is
    // still named.
    gScriptedMode = c.lesson;
    // Every control object moves 32 sixteenths or 2 m on. The sum stands in both arms of the
    // choice below, of which one is evaluated, so it is added once for each object.
    int16_t y = 0;
    for (int kind : c.kinds)
      ASSERT_EQ(Add(kind == 1 ? Control(0, y += 32, 0, 0) : Control(0, y += 32, 4, kind - 2)), 1);
    CheckLayoutControlObjects(true);
    EXPECT_EQ(reports_.messages, c.messages) << c.kinds.size();
    EXPECT_EQ(gLayoutCheckpointCount, c.count) << c.kinds.size();
  }
  gScriptedMode = 0;

  // The lines and the start as the race progress reads them.
  world_.ClearLayout();
  ASSERT_EQ(Add(Control(32, 48, 0, 0, 192)), 1);
  ASSERT_EQ(Add(Control(-16, 16, 6, 0, 128)), 1);
  reports_.messages.clear();
  // Set to 1 beforehand so that the 0 expected below must come from the scan.
  gWrongWayRule = 1;
  // A finish line without checkpoints would be reported if the argument were true. With false the
  // scan does its work and stays silent.
  CheckLayoutControlObjects(false);
  EXPECT_TRUE(reports_.messages.empty());
  EXPECT_EQ(gWrongWayRule, 0);
  EXPECT_EQ(gLayoutStart.defined, 1u);
  EXPECT_EQ(gLayoutStart.x, 2 << 16);
  EXPECT_EQ(gLayoutStart.y, 3 << 16);
  EXPECT_FLOAT_EQ(gLayoutStart.heading, sim::kPi / 2);
  // The finish line is entry 0. With a heading of 0 it faces along +y and its sideways direction
  // is +x, both with the length 65536 for 1.
  const LayoutCheckpointLine& finish = gLayoutCheckpoints[0];
  EXPECT_EQ(finish.x, -(1 << 16));
  EXPECT_EQ(finish.forward[0], 0);
  EXPECT_EQ(finish.forward[1], 65536);
  EXPECT_EQ(finish.lateral[0], 65536);
  EXPECT_EQ(finish.lateral[1], 0);
  EXPECT_EQ(finish.halfWidth, 6 << 16);

  // A control object added by an edit switches qualifying off and scans.
  world_.ClearLayout();
  reports_.messages.clear();
  // Low 1 with a width is checkpoint 1, so the scan that follows the edit misses the finish line
  // and says so.
  Edit(kLayoutEditAdd, Control(0, 0, 4, 1), gOwnConnection);
  EXPECT_EQ(gHostRace.qualMinutes, 0);
  EXPECT_EQ(reports_.messages, std::vector<std::string>{"No finish line - laps will not be timed"});
}

// A clear removes the objects, the circles and the start position but leaves the layout's state
// and name as they are. Those belong to whoever asked for the clear.
TEST_F(LayoutWorld, AClearEmptiesTheLayoutAndAnUnexpectedOneStopsTheStream) {
  ASSERT_EQ(Add(Rec(0, 0, 0, kChalk)), 1);
  ASSERT_EQ(Add(Checker(64, 0, 1, 0)), 1);
  ASSERT_EQ(Add(Control(0, 64, 0, 0)), 1);
  CheckLayoutControlObjects(false);
  gLayoutState = 2;
  std::strcpy(gLayoutName, "course");
  Edit(kLayoutEditClear, LayoutObjectRecord{}, gOwnConnection);
  EXPECT_EQ(world_.layoutObjectCount, 0);
  EXPECT_EQ(static_cast<int32_t>(world_.objects.size()), fixed_);
  EXPECT_EQ(gLayoutCircleCount, 0);
  EXPECT_EQ(gLayoutStart.defined, 0u);
  EXPECT_EQ(gLayoutState, 2);
  EXPECT_STREQ(gLayoutName, "course");
  EXPECT_TRUE(testsupport::QueuedPackets().empty());

  // Setting the number of records left is enough to make a stream look as if it were running,
  // without a file behind it.
  gLayoutSend.recordsLeft = 20;
  Edit(kLayoutEditClear, LayoutObjectRecord{}, gOwnConnection);  // the own clear: the stream goes on
  EXPECT_TRUE(LayoutStreaming());
  // A clear from another connection during the own stream would leave the copies with part of the
  // file. The stream is given up, the user is told, and a clear of its own is queued so that
  // everyone ends with an empty layout.
  Edit(kLayoutEditClear, LayoutObjectRecord{}, 2);
  EXPECT_FALSE(LayoutStreaming());
  EXPECT_EQ(reports_.failures, std::vector<std::string>{"Unexpected clear command"});
  EXPECT_EQ(sounds_.played, std::vector<UiSound>{UiSound::kInvalidKey});
  EXPECT_EQ(testsupport::QueuedPackets(),
            (std::vector<std::vector<uint8_t>>{{45, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}));
  // An edit packet has 12 bytes, and this one is a byte short.
  uint8_t shortEdit[11] = {45, 2};
  ApplyLayoutEditPacket(shortEdit, sizeof shortEdit, gOwnConnection);
}

// The file in a scratch folder, the world's site the first one.
class LayoutFile : public LayoutWorld {
 protected:
  void SetUp() override {
    LayoutWorld::SetUp();
    std::strcpy(world_.siteCode, "WE");
    ::mkdir((dir_ / "data").c_str(), 0755);
    ::mkdir((dir_ / "data/layout").c_str(), 0755);
    ::mkdir((dir_ / "data/training").c_str(), 0755);
  }
  // A body as a version-`version` file image.
  static FileImage Body(int version, int count, int flag) {
    // After the header come the record count in two bytes, a race length of 3 and the flag that
    // says whether the coordinates are in the rescaled site's measure. The records are left to the
    // caller, so count and content can disagree.
    FileImage f;
    f.Header("VTLLYT", version).U16(count).U8(3).U8(flag);
    return f;
  }
  // Reads the records of an image through ReadLayoutObjects.
  bool Load(const FileImage& image, const char* name = "img") {
    DataFile f;
    int32_t version = 0;
    f.OpenMemory(image.b.data(), image.b.size(), version);
    return ReadLayoutObjects(f, version, true, true, name);
  }
  // The directory is declared before the change into it. Members are destroyed in reverse order,
  // so the old working directory is restored before the scratch folder goes.
  testsupport::TempDir dir_;
  testsupport::ScopedCwd cwd_{dir_.path()};
};

// The bytes are spelled out in full, since a file written by one copy has to be read by others.
// The header ends with 0 and 251 for the version, then come 3 records, the race length 1 and the
// flag 1.
TEST_F(LayoutFile, SavedBytesAndTheirReadingBack) {
  ASSERT_EQ(Add(Rec(-3, 5, 0, kChalk, 200, 2)), 1);
  ASSERT_EQ(Add(Control(16, 16, 3, 1, 64)), 1);
  ASSERT_EQ(Add(Checker(100, -100, 2, 0)), 1);
  // The race length is stored with the layout. It is set to 9 after the save, so the 1 found after
  // the load must come from the file.
  gHostRace.raceLength = 1;
  ASSERT_TRUE(SaveLayout("WE1_course", nullptr));
  EXPECT_EQ(gLayoutState, 1);
  EXPECT_STREQ(gLayoutName, "WE1_course");
  const std::vector<uint8_t> want = {'V', 'T', 'L', 'L', 'Y', 'T', 0, 251, 3, 0, 1, 1,
                                     0xFD, 0xFF, 5, 0, 0, 0, kChalk, 200,  // the ground is at 0
                                     16, 0, 16, 0, 0, 0x8D, 0, 64,
                                     100, 0, 0x9C, 0xFF, 0, 8, 255, 0};
  EXPECT_EQ(testsupport::ReadFileBytes(dir_ / "data/layout/WE1_course.lyt"), want);

  gHostRace.raceLength = 9;
  world_.ClearLayout();
  DataFile f;
  int32_t version = 0;
  f.OpenRead(nullptr, "data\\layout\\WE1_course.lyt", "VTLLYT", version, kLayoutFileVersion, true);
  ASSERT_TRUE(f.IsOpen());
  ASSERT_TRUE(ReadLayoutObjects(f, version, true, true, "WE1_course"));
  EXPECT_EQ(gHostRace.raceLength, 1);
  const auto placed = Placed();
  // Three records were stored, but the third is a checker and goes to the circle list, which
  // leaves two placed objects.
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_TRUE(Same(placed[0], Rec(-3, 5, 0, kChalk, 200, 0)));
  EXPECT_TRUE(Same(placed[1], Control(16, 16, 3, 1, 64)));
  ASSERT_EQ(gLayoutCircleCount, 1);
  EXPECT_TRUE(Same(gLayoutCircles[0].record, Checker(100, -100, 2, 0)));

  // Skipping reads the body and adds nothing.
  world_.ClearLayout();
  FileImage skip = Body(251, 1, 1);
  skip.U16(0).U16(0).U8(0).U8(0).U8(kChalk).U8(0);
  DataFile s;
  s.OpenMemory(skip.b.data(), skip.b.size(), version);
  // With the last argument false nothing is added, yet the record is read to its end. No bytes may
  // be left over, or whatever follows in the file would be read from the wrong place.
  EXPECT_TRUE(ReadLayoutObjects(s, version, false, false, "skip"));
  EXPECT_EQ(s.BytesLeft(), 0u);
  EXPECT_EQ(world_.layoutObjectCount, 0);

  ASSERT_TRUE(WriteEmptyLayout("data\\layout\\WE1_.lyt"));
  EXPECT_EQ(testsupport::ReadFileBytes(dir_ / "data/layout/WE1_.lyt"),
            (std::vector<uint8_t>{'V', 'T', 'L', 'L', 'Y', 'T', 0, 251, 0, 0, 1, 1}));
}

// An old file differs in two ways that do not depend on each other. Before the version of the
// current records Z was a 16-bit number of sixteenths, so 40 becomes 10 quarter metres. And a file
// with the flag 0 is scaled down at the site BL, where 400 becomes 371, while the same flag
// changes nothing at WE.
TEST_F(LayoutFile, OldRecordsAndTheRescaledSite) {
  struct Case {
    int version;
    const char* site;
    int flag;
    int x, y, z;  // as stored
    LayoutObjectRecord read;
  };
  const Case cases[] = {
      {245, "WE", 1, 400, -400, 40, Rec(400, -400, 0, kChalk, 7, 10)},
      {245, "WE", 1, 0, 0, 4000, Rec(0, 0, 0, kChalk, 7, 127)},  // held to the i8 range
      {245, "WE", 1, 0, 0, -4000, Rec(0, 0, 0, kChalk, 7, -128)},
      {245, "BL", 0, 400, -400, 40, Rec(371, -371, 0, kChalk, 7, 9)},
      {251, "BL", 0, 400, 15, 100, Rec(371, 14, 0, kChalk, 7, 93)},
      {251, "BL", 1, 400, 15, 100, Rec(400, 15, 0, kChalk, 7, 100)},
      {251, "WE", 0, 400, 15, 100, Rec(400, 15, 0, kChalk, 7, 100)},
  };
  gRunMode = RunMode::kNoGraphics;  // the stored heights stand
  for (const Case& c : cases) {
    std::strcpy(world_.siteCode, c.site);
    FileImage image = Body(c.version, 1, c.flag);
    // Both forms take 8 bytes. The old one has two bytes for Z and no flags, the current one has a
    // byte each for Z and flags. Since the length does not tell them apart, the version must.
    if (c.version < kLayoutRecordsVersion)
      image.U16(c.x).U16(c.y).U16(c.z).U8(kChalk).U8(7);
    else
      image.U16(c.x).U16(c.y).U8(c.z).U8(0).U8(kChalk).U8(7);
    DataFile f;
    int32_t version = 0;
    f.OpenMemory(image.b.data(), image.b.size(), version);
    ASSERT_TRUE(ReadLayoutObjects(f, version, false, true, "old"));
    // The layout is not cleared between the cases, so finding one object each time shows that a
    // load replaces what was there.
    ASSERT_EQ(Placed().size(), 1u);
    const LayoutObjectRecord r = Placed()[0];
    EXPECT_TRUE(Same(r, c.read)) << c.version << c.site << c.z << " read " << r.x << " " << r.y << " " << int{r.z};
  }
  gRunMode = RunMode::kInteractive;
}

// A count is compared with the bytes that follow before anything else is done: a negative one, one
// record too few, and the largest 16-bit count with three records behind it.
TEST_F(LayoutFile, BadCountsAndNamesAreRefusedBeforeAnythingChanges) {
  ASSERT_EQ(Add(Rec(0, 0, 0, kChalk)), 1);
  struct Case {
    int count, records;
  };
  for (const Case& c : {Case{-1, 0}, Case{2, 1}, Case{0x7FFF, 3}}) {
    FileImage image = Body(251, c.count, 1);
    for (int i = 0; i < c.records; ++i) image.U16(16).U16(16).U8(0).U8(0).U8(kChalk).U8(0);
    reports_.failures.clear();
    EXPECT_FALSE(Load(image, "data\\layout\\WE1_bad.lyt")) << c.count;
    EXPECT_EQ(reports_.failures, std::vector<std::string>{"Layout file refused (record count) : data\\layout\\WE1_bad.lyt"});
    // The old mark is still there and the race length is still 5, not the 3 that stands in the
    // refused file.
    EXPECT_EQ(world_.layoutObjectCount, 1);
    EXPECT_EQ(gHostRace.raceLength, 5);
  }

  // A name becomes part of a path, so separators, two dots in a row, control characters and the
  // empty name are refused. Saving and loading each report once, which makes the two failures.
  for (const char* name : {"a/b", "a\\b", "..", "x..y", "tab\there", "", "del\x7f"}) {
    reports_.failures.clear();
    EXPECT_FALSE(SaveLayout(name, nullptr)) << name;
    EXPECT_EQ(LoadTrainingLayout(name), 0) << name;
    EXPECT_EQ(reports_.failures.size(), 2u) << name;
  }
  EXPECT_EQ(world_.layoutObjectCount, 1);

  // A missing lesson layout; a present one loads with its race length.
  gLayoutState = 2;
  EXPECT_EQ(LoadTrainingLayout("gone"), 0);
  EXPECT_EQ(gLayoutState, 0);
  FileImage lesson = Body(251, 1, 1);
  // The flags 0x80 + (3 << 2) make a finish line of width 3, stored 2 m along x.
  lesson.U16(32).U16(0).U8(0).U8(0x80 + (3 << 2)).U8(0).U8(128);
  lesson.Write(dir_ / "data/training/first.lyt");
  EXPECT_EQ(LoadTrainingLayout("first"), 1);
  EXPECT_EQ(gLayoutState, 1);
  EXPECT_STREQ(gLayoutName, "first");
  EXPECT_EQ(gHostRace.raceLength, 3);
  ASSERT_EQ(Placed().size(), 1u);
  EXPECT_TRUE(Same(Placed()[0], Control(32, 0, 3, 0)));
}

// The name of the track code with only an underscore after it belongs to the track's default file
// and is shown as no name, without regard to upper and lower case. The code without the underscore
// is a name like any other.
TEST(LayoutNames, TheTrackCodeAndAnUnderscoreIsUnnamed) {
  SetLayoutName("we1_", "WE1");
  EXPECT_EQ(gLayoutState, 1);
  EXPECT_STREQ(gLayoutName, "");
  SetLayoutName("WE1_course", "WE1");
  EXPECT_STREQ(gLayoutName, "WE1_course");
  SetLayoutName("WE1", "WE1");
  EXPECT_STREQ(gLayoutName, "WE1");
  char pattern[64];
  MakeLayoutSearchPattern(pattern, sizeof pattern);
  EXPECT_STREQ(pattern, "data\\layout\\_*.lyt");  // no track
}

// A host streaming a layout file to itself: what comes back through the own
// ring is applied as the session's processor applies it (45 edits, 46
// blocks followed by the next one), until nothing more comes back.
class LayoutTransfer : public LayoutFile {
 protected:
  // The send state is global. A mark that is still awaited would carry over into the next test.
  void TearDown() override {
    ClearAwaited();
    LayoutFile::TearDown();
  }
  static void ClearAwaited() { gLayoutSend.awaited = false; }
  // The 37-record course: 35 chalk marks in rows, a start, a checker.
  static std::vector<LayoutObjectRecord> Course() {
    // Gives 35 + 1 + 1 = 37 records, enough for two full blocks of 16 and a last one of 5. The
    // marks carry their number as heading, so a lost or swapped record would be noticed.
    std::vector<LayoutObjectRecord> r;
    for (int i = 0; i < 35; ++i)
      r.push_back(Rec(static_cast<int16_t>(-350 + (i % 8) * 100), static_cast<int16_t>(-350 + (i / 8) * 100), 0,
                      kChalk, static_cast<uint8_t>(i)));
    r.push_back(Control(0, 200, 0, 0));
    r.push_back(Checker(300, 300, 2, 0));
    return r;
  }
  // Writes the bytes without going through SaveLayout, so a test can choose a race length of 0 or
  // the flag 0, and needs no objects in the world. The path is relative to the scratch folder.
  static void WriteLayout(const std::string& name, const std::vector<LayoutObjectRecord>& records, int raceLength,
                          int flag = 1) {
    FileImage f;
    f.Header("VTLLYT", 251).U16(static_cast<int>(records.size())).U8(raceLength).U8(flag);
    for (const LayoutObjectRecord& r : records) {
      uint8_t b[8];
      r.ToBytes(b);
      for (uint8_t v : b) f.U8(v);
    }
    f.Write("data/layout/" + name + ".lyt");
  }
  // The packets that came back, in order.
  std::vector<std::vector<uint8_t>> RoundTrip() {
    // Each pass plays one trip of the packets: what is queued is sent, taken from the own ring,
    // noted and applied. Applying a block queues the next one, so the passes go on until one
    // brings nothing. The bound of 64 ends a stream that would go on for ever.
    std::vector<std::vector<uint8_t>> seen;
    FlushGamePackets(1);
    for (int pass = 0; pass < 64; ++pass) {
      std::vector<std::vector<uint8_t>> blocks = testsupport::OwnRingBlocks();
      // The ring is emptied before the blocks are applied, so that it holds only new packets on
      // the next pass.
      testsupport::EmptyOwnRing();
      bool any = false;
      for (const std::vector<uint8_t>& b : blocks)
        for (size_t at = 0; at < b.size() && b[at] && at + 1 + b[at] <= b.size(); at += 1 + b[at]) {
          // A block is a row of packets, each with its length in front. A packet of 12 bytes at
          // position 0 fills the bytes 1 to 12 and the next length is at 13. A length of 0 or one
          // that points past the block ends the walk.
          const std::vector<uint8_t> p(b.begin() + static_cast<long>(at) + 1,
                                       b.begin() + static_cast<long>(at) + 1 + b[at]);
          seen.push_back(p);
          any = true;
          const int32_t n = static_cast<int32_t>(p.size());
          if (p[0] == 45) ApplyLayoutEditPacket(p.data(), n, gOwnConnection);
          if (p[0] == 46) {
            ReceiveLayoutPacket(p.data(), n, gOwnConnection);
            // The next block is sent only after the one before has come back, so the order of
            // these two calls matters. Packets other than 45 and 46 are noted but not applied.
            ContinueLayoutSend();
          }
        }
      if (!any) break;
      FlushGamePackets(1);
    }
    return seen;
  }
  std::vector<LayoutObjectRecord> Current() {
    std::vector<LayoutObjectRecord> out;
    for (int32_t i = 0; i < LayoutRecordCount(); ++i) out.push_back(LayoutRecordAt(i));
    return out;
  }
  // Writes a block as 46 with its record count and marks the last one, so the course appears as
  // "46(16) 46(16) 46(5,last)" and a failed test shows the whole exchange.
  static std::string Types(const std::vector<std::vector<uint8_t>>& packets) {
    std::string t;
    for (const std::vector<uint8_t>& p : packets) {
      t += t.empty() ? "" : " ";
      t += std::to_string(p[0]);
      if (p[0] == 46) t += "(" + std::to_string(p[1]) + (p[2] ? ",last)" : ")");
    }
    return t;
  }
};

// Heights are left out of the comparison by SameAs, since placed objects take theirs from the
// ground.
bool SameRecords(const std::vector<LayoutObjectRecord>& a, const std::vector<LayoutObjectRecord>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!a[i].SameAs(b[i])) return false;
  return true;
}

TEST_F(LayoutTransfer, FilesTravelInBlocksOfSixteenAndComeBackWhole) {
  struct Case {
    const char* name;
    size_t records;
    const char* packets;  // what came back
    int32_t state;
  };
  // The stream opens with a clear (45), then come the blocks (46), the race length (28) if a start
  // position was among them, and a mark (23) at the end. An empty file needs only the clear and
  // the mark. A missing one sends the mark alone, so whoever waits for it is still released.
  const Case cases[] = {
      {"course", 37, "45 46(16) 46(16) 46(5,last) 28 23", 1},
      {"empty", 0, "45 23", 1},
      {"gone", 0, "23", 2},  // no file: the layout stays
  };
  const std::vector<LayoutObjectRecord> course = Course();
  WriteLayout("course", course, 0);
  WriteLayout("empty", {}, 4);
  for (const Case& c : cases) {
    world_.ClearLayout();
    // One mark is placed beforehand: it must be gone after a file has been loaded and must still
    // be there when there was no file.
    ASSERT_EQ(Add(Rec(-300, -300, 0, kChalk)), 1);
    gLayoutState = 2;
    LoadLayoutAndSend(c.name);
    const std::vector<std::vector<uint8_t>> seen = RoundTrip();
    EXPECT_EQ(Types(seen), c.packets) << c.name;
    EXPECT_EQ(gLayoutState, c.state) << c.name;
    EXPECT_FALSE(LayoutStreaming());
    EXPECT_FALSE(LayoutSendAwaited());
    if (c.state == 2) {
      EXPECT_EQ(LayoutRecordCount(), 1);
      continue;
    }
    EXPECT_STREQ(gLayoutName, c.name);
    EXPECT_TRUE(SameRecords(Current(), std::vector<LayoutObjectRecord>(course.begin(), course.begin() + c.records)))
        << c.name;
  }

  // The 28 carries the file's race length held to at least 1; the start
  // came from the own connection, so the course is announced.
  world_.ClearLayout();
  LoadLayoutAndSend("course");
  const std::vector<std::vector<uint8_t>> seen = RoundTrip();
  // The file was written with a race length of 0, and the packet carries 1. It is the last but
  // one, before the closing 23.
  EXPECT_EQ(seen[seen.size() - 2], (std::vector<uint8_t>{28, 0, 1, 0}));
  EXPECT_EQ(gLayoutStart.defined, 1u);

  // A joiner gets the same records from memory in the same blocks.
  ASSERT_EQ(LayoutJoinBlockCount(), 3);
  std::vector<LayoutObjectRecord> joined;
  uint8_t block[kLayoutBlockBytes];
  // The call returns false once there is no block left, which ends the loop after the third.
  for (int32_t b = 0; MakeLayoutJoinBlock(b, block); ++b) {
    EXPECT_EQ(block[1], b < 2 ? 16 : 5);
    EXPECT_EQ(block[2], b == 2 ? 1 : 0);
    // The records start after a head of 4 bytes and take 8 each, so a full block is 4 + 16 * 8 =
    // 132 bytes.
    for (int i = 0; i < block[1]; ++i) joined.push_back(LayoutObjectRecord::FromBytes(block + 4 + 8 * i));
  }
  EXPECT_TRUE(SameRecords(joined, course));

  // A file from before its site was rescaled keeps its scale over every
  // block of the stream.
  std::vector<LayoutObjectRecord> old;
  // Twenty records fill one block and start a second. The first mark and the last one are in
  // different blocks, so comparing both shows that the scaling is not lost between them.
  for (int i = 0; i < 20; ++i) old.push_back(Rec(static_cast<int16_t>(-380 + 40 * i), 400, 0, kChalk, 7));
  WriteLayout("old", old, 1, 0);
  std::strcpy(world_.siteCode, "BL");
  LoadLayoutAndSend("old");
  EXPECT_EQ(Types(RoundTrip()), "45 46(16) 46(4,last) 23");
  ASSERT_EQ(LayoutRecordCount(), 20);
  // X = -380 becomes -352 and X = 380 becomes 352, and the Y of 400 becomes 371 in both. No start
  // position is among the records, so no 28 was sent.
  EXPECT_TRUE(Same(LayoutRecordAt(0), Rec(-352, 371, 0, kChalk, 7)));
  EXPECT_TRUE(Same(LayoutRecordAt(19), Rec(352, 371, 0, kChalk, 7)));
}

// The first part forges a last block on the host while records are still waiting to be sent. The
// second part sends the same kind of block from connection 1, which is an ordinary end of a
// transfer for the receiver.
TEST_F(LayoutTransfer, ACutStreamAndABlockFromAnotherCopy) {
  WriteLayout("course", Course(), 3);
  LoadLayoutAndSend("course");
  ASSERT_TRUE(LayoutStreaming());
  // Throws away what the stream has sent so far, so the packets counted below are only those that
  // answer the forged block.
  testsupport::DropQueuedPackets();
  testsupport::EmptyOwnRing();
  uint8_t one[8];
  Rec(0, 0, 0, kChalk).ToBytes(one);
  uint8_t last[kLayoutBlockBytes];
  BuildLayoutBlock(one, 1, true, last);
  ReceiveLayoutPacket(last, sizeof last, gOwnConnection);
  EXPECT_FALSE(LayoutStreaming());
  EXPECT_EQ(reports_.failures, std::vector<std::string>{"Unexpected end of file"});
  EXPECT_EQ(sounds_.played, std::vector<UiSound>{UiSound::kInvalidKey});
  // The answer is a clear for everyone, because the copies hold only part of the file by now.
  EXPECT_EQ(testsupport::QueuedPackets(),
            (std::vector<std::vector<uint8_t>>{{45, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}));

  // A guest's copy: the host's last block leaves the layout unnamed at 0
  // and derives the course without a word.
  gLayoutState = 1;
  std::strcpy(gLayoutName, "course");
  reports_.messages.clear();
  uint8_t start[8];
  Control(0, 300, 0, 0).ToBytes(start);
  BuildLayoutBlock(start, 1, true, last);
  ReceiveLayoutPacket(last, sizeof last, 1);
  EXPECT_EQ(gLayoutState, 0);
  EXPECT_STREQ(gLayoutName, "");
  EXPECT_EQ(gLayoutStart.defined, 1u);
  EXPECT_TRUE(reports_.messages.empty());
  EXPECT_TRUE(testsupport::QueuedPackets().size() == 1u);  // no 28 for another copy's start

  // Not blocks: a short packet and a count beyond 16 add nothing.
  const int32_t before = LayoutRecordCount();
  last[1] = 17;
  ReceiveLayoutPacket(last, sizeof last, 1);
  // The count is put back to 1, so the length of 131 bytes, one too few, is the only thing wrong
  // with the second packet.
  last[1] = 1;
  ReceiveLayoutPacket(last, 131, 1);
  EXPECT_EQ(LayoutRecordCount(), before);
}

// The newest file is chosen by its modification time and not by its name. The track has no code
// here, so its files start with the underscore.
TEST_F(LayoutTransfer, TheNewestLayoutOfTheTrackIsSentAndARefusedOneChangesNothing) {
  WriteLayout("_old", Course(), 1);
  WriteLayout("_new", {Control(0, 200, 0, 0)}, 1);
  const auto age = [&](const char* file, time_t when) {
    // The file times are set by hand, as files written one after the other in a test could get
    // times too close to tell apart.
    const utimbuf t{when, when};
    ASSERT_EQ(::utime((dir_ / file).c_str(), &t), 0);
  };
  age("data/layout/_old.lyt", 1000000);
  age("data/layout/_new.lyt", 2000000);
  LoadNewestTrackLayout(false);
  EXPECT_EQ(Types(RoundTrip()), "45 46(1,last) 28 23");
  EXPECT_STREQ(gLayoutName, "_new");

  // Hot lapping: nothing loaded, only the own mark.
  LoadNewestTrackLayout(true);
  EXPECT_EQ(Types(RoundTrip()), "23");
  EXPECT_EQ(LayoutRecordCount(), 1);

  // A count beyond the file's bytes: refused with the name before anything
  // is cleared or sent.
  FileImage bad;
  // The count says 5, but the 8 bytes that follow are a single record.
  bad.Header("VTLLYT", 251).U16(5).U8(1).U8(1).Fill(0, 8);
  bad.Write(dir_ / "data/layout/_bad.lyt");
  age("data/layout/_bad.lyt", 3000000);
  reports_.failures.clear();
  LoadNewestTrackLayout(false);
  // The refused file is the newest, and the search does not fall back to the next one. Only the
  // mark is sent, and the layout and its name stay as the earlier load left them.
  EXPECT_EQ(Types(RoundTrip()), "23");
  EXPECT_EQ(reports_.failures, std::vector<std::string>{"Layout file refused (record count) : data\\layout\\_bad.lyt"});
  EXPECT_EQ(LayoutRecordCount(), 1);
  EXPECT_STREQ(gLayoutName, "_new");
}

// A file written later within the same second is still the newer: a layout
// chosen just after its track's empty default file was made wins.
TEST_F(LayoutTransfer, TheNewestWithinOneSecondIsTheOneWrittenLater) {
  WriteLayout("_", {}, 1);
  WriteLayout("_chosen", {Control(0, 200, 0, 0)}, 1);
  const auto at = [&](const char* file, long nanoseconds) {
    // Sets the access time and the modification time to the same second, 0.1 s into it for the
    // default file and 0.9 s for the chosen one. A comparison in whole seconds would find them
    // equal.
    const timespec t[2] = {{2000000, nanoseconds}, {2000000, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / file).c_str(), t, 0), 0);
  };
  at("data/layout/_.lyt", 100000000);
  at("data/layout/_chosen.lyt", 900000000);
  std::string title;
  ASSERT_TRUE(NewestTrackLayout(title));
  EXPECT_EQ(title, "_chosen");
}

}  // namespace
