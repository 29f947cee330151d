// The spectators of crowd rows, the poses of track-side figures and the
// marshals, drawn from a small figure system built in memory: which places
// are taken, what each takes from the world's random word, which poses fit,
// the levels drawn, and the race seed's crowds in two processes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "base/datafile.h"
#include "gfx/view.h"
#include "scene/cardraw.h"
#include "support/test_support.h"
#include "world/crowd.h"
#include "world/figure.h"
#include "world/trackworld.h"
#include "world/worldprovider.h"

namespace {

// One metre in the world's 16.16 fixed point, and also the number 1.0 in matrices and zoom
// factors.
constexpr int32_t kM = 65536;

// What the constructor copies into a pose set. Bit 1 of flags limits the pose to seat heights from
// low to high, measured in the figure's own size, and bit 4 makes it a blend of two keys. Bit n of
// mask admits the pose to rows whose poseClass is n, so a mask of 1 fits the default row of class
// 0.
struct Pose {
  uint32_t flags = 0, mask = 0;
  float low = 0.0f, high = 1.0f;
};

// What the constructor copies into a figure entry. A crowd figure whose scale is 0 or below is not
// picked for a row.
struct Figure {
  uint32_t flags = kFigureCrowd;
  float scale = 1.0f;
};

// A figure system of one two-bone skeleton: pose set i's first key puts
// bone 0 at x = Marker(i) (its second key, for a blend, at Marker(i) +
// 65536); every figure has two levels, to 10 m and to 40 m.
class FakeFigures {
 public:
  // The entries point at this object's own mesh_, so a FakeFigures must stay alive, and stay where
  // it is, for as long as its entries are in use, even when they have been swapped into another
  // figure system.
  FakeFigures(std::vector<Figure> figures, std::vector<Pose> poses) {
    InitTrigTables();
    InitFixedConstants();
    mesh_.lodCount = 2;
    mesh_.lodDistance[0] = 10 * kM;
    mesh_.lodDistance[1] = 40 * kM;
    HumanSkeleton sk;
    sk.bones.resize(2);
    for (SkeletonBone& b : sk.bones) b.halfSize[0] = b.halfSize[1] = b.halfSize[2] = 0.1f;
    // Half a metre up, where the keys put bone 1 at z 0. A bone 1 at kM / 2 therefore shows that a
    // figure stands in its still pose and plays no key.
    sk.bones[1].position = {0, 0, kM / 2};
    for (size_t i = 0; i < poses.size(); ++i) {
      PoseSet set;
      set.flags = poses[i].flags;
      set.value = poses[i].mask;
      set.params[0] = poses[i].low;
      set.params[1] = poses[i].high;
      set.a = Key(Marker(static_cast<int32_t>(i)));
      // The keys lie exactly 65536 apart in x, so a blend at fraction h puts bone 0 at Marker(i) +
      // h * kM and the fraction can be read straight from the position.
      if (set.flags & 4) set.b = Key(Marker(static_cast<int32_t>(i)) + kM);
      sk.poseSets.push_back(std::move(set));
    }
    humans.file.skeletons.push_back(std::move(sk));
    humans.bodySets.resize(1);
    BuildBodySet(humans.file.skeletons[0], humans.bodySets[0]);
    for (const Figure& f : figures) {
      FigureEntry e;
      e.flags = f.flags;
      e.value = f.scale;
      e.mesh = &mesh_;
      humans.entries.push_back(std::move(e));
    }
    // CreateObjectInstances makes nothing while this is 0.
    humans.loaded = 1;
  }

  // Counting from 1 keeps pose 0 at x 1000, apart from the x 0 of a figure that plays no pose.
  static int32_t Marker(int32_t pose) { return (pose + 1) * 1000; }
  // The pose set a spectator plays (by its marker), -1 none.
  static int32_t PoseOf(const PoseTrack& t) {
    if (t.placements.size() != 2) return -1;
    const int32_t x = t.placements[0].t.x;
    return x % 1000 == 0 && x > 0 ? x / 1000 - 1 : -1;
  }

  HumanSystem humans;

 private:
  // An animation of a single key for two bones, both unrotated at scale 1. Only bone 0 is moved,
  // and the bone count has to match the skeleton's.
  static Animation Key(int32_t x) {
    Animation a;
    AnimTrack key;
    key.placements.resize(2);
    for (FixedFrame& f : key.placements) {
      f = {};
      FixedMat3::SetDiagonal(f.m, {kM, kM, kM});
    }
    key.placements[0].t = {x, 0, 0};
    a.keys.push_back(std::move(key));
    a.keyCount = 1;
    return a;
  }
  QmeObject mesh_;
};

// The expected course of the world's random word, worked out apart from the code under test: 4321
// goes to 21606, then to 108031, which is cut to 16 bits as 42495.
uint32_t Stepped(uint32_t word, int32_t steps) {
  for (int32_t i = 0; i < steps; ++i) word = (5 * word + 1) & 0xFFFFu;
  return word;
}

// Every value a crowd's spectators hold, in a sum that sees their order.
uint64_t Checksum(const CrowdObject& row) {
  uint64_t h = 1469598103934665603ull;
  auto add = [&h](int32_t v) {
    h ^= static_cast<uint32_t>(v);
    h *= 1099511628211ull;
  };
  for (const PoseTrack& s : row.spectators) {
    add(s.figure);
    for (const auto& r : s.current.m.m)
      for (int32_t v : r) add(v);
    add(s.current.t.x), add(s.current.t.y), add(s.current.t.z);
    for (const FixedFrame& p : s.placements) add(p.t.x), add(p.t.y), add(p.t.z), add(p.m.m[0][0]);
  }
  return h;
}

// A row centred at x 10 m, y 20 m. Length and class are set before Prepare; callers set heading,
// heights and seat heights on the returned row, which must happen before Populate.
CrowdObject Row(float length, uint32_t poseClass = 0) {
  CrowdObject row(10 * kM, 20 * kM);
  row.length = length;
  row.poseClass = poseClass;
  row.Prepare();
  return row;
}

TEST(CrowdRows, PlacesAreTakenByTheFillAndEachPlaceStepsTheWordOnce) {
  FakeFigures figs({{kFigureCrowd, 1.0f}}, {{0, 1}});
  const struct {
    float length, fill;
    int32_t places;
  } cases[] = {{5.0f, 1.0f, 6}, {5.0f, 0.0f, 6}, {0.5f, 1.0f, 0}, {40.0f, 0.5f, 50}, {40.0f, 0.25f, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " m at " << c.fill);
    gWorldRandom = 4321;
    CrowdObject row = Row(c.length);
    row.Populate(c.fill, figs.humans);
    // The word moves once for every place, taken or not, even at fill 0. The spectator's figure,
    // pose and scale cost no further steps.
    EXPECT_EQ(gWorldRandom, Stepped(4321, c.places));
    // The places taken are those whose word passes the fill's percentage,
    // in order along the row, 0.8 m apart from half a place in.
    std::vector<int32_t> expected;
    // At a fill of 0.25 the limit is 25. The first word, 21606, leaves 6 and takes its place; the
    // second, 42495, leaves 95 and its place stays empty. Fill 0 can take nobody and fill 1 takes
    // everyone, since the remainder is at most 99.
    uint32_t w = 4321;
    for (int32_t i = 0; i < c.places; ++i)
      if (static_cast<int32_t>((w = Stepped(w, 1)) % 100) < RoundToInt(c.fill * 100.0f)) expected.push_back(i);
    ASSERT_EQ(row.spectators.size(), expected.size());
    EXPECT_EQ(row.spectatorCount, expected.size());
    // The places share out the whole length: 5 m holds 6 of them, each 5 / 6 = 0.833 m wide, so
    // the first spectator stands 0.417 - 2.5 = -2.083 m from the row's middle.
    const float step = c.length / static_cast<float>(c.places);
    for (size_t k = 0; k < expected.size(); ++k) {
      const float along = (static_cast<float>(expected[k]) + 0.5f) * step - c.length / 2.0f;
      EXPECT_NEAR(row.spectators[k].current.t.x, 10 * kM + along * kM, 2) << k;
      EXPECT_EQ(row.spectators[k].current.t.y, 20 * kM) << k;
    }
  }
  // 5 m at full fill: all six places.
  CrowdObject row = Row(5.0f);
  row.Populate(1.0f, figs.humans);
  EXPECT_EQ(row.spectators.size(), 6u);
  // Release has to clear the count along with the list.
  row.Release();
  EXPECT_TRUE(row.spectators.empty());
  EXPECT_EQ(row.spectatorCount, 0u);
}

TEST(CrowdRows, SpectatorsTakeACrowdFigureAPoseOfTheirClassAndSeatAndAScaleNearTheFigures) {
  // Figures 0, 2 and 4 are no crowd figures (drivers, a crowd figure of
  // scale 0). Pose 0 is of another class; a seat of 0.5 m is 0.5 / scale in
  // the figure's own size: about 0.25 for figure 3 (pose 1's range), about
  // 0.5 for figure 1 (pose 2's); pose 3 has no height test.
  FakeFigures figs({{kFigureDriver, 1.0f}, {kFigureCrowd, 1.0f}, {kFigureCrowd, 0.0f}, {kFigureCrowd, 2.0f},
                    {kFigureDriver, 1.0f}},
                   {{0, 1u << 3}, {1, 1u << 2, 0.1f, 0.3f}, {1, 1u << 2, 0.4f, 0.6f}, {0, 1u << 2}});
  gWorldRandom = 99;
  CrowdObject row = Row(80.0f, 2);
  row.heading = 1.5707964f;  // the row runs along y
  row.startHeight = 1.0f;
  row.endHeight = 3.0f;
  row.Populate(1.0f, figs.humans);
  // 80 m at 0.8 m a place gives 100 places, enough for both usable figures and all three fitting
  // poses to turn up.
  ASSERT_EQ(row.spectators.size(), 100u);
  std::set<int32_t> figures, poses;
  for (const PoseTrack& s : row.spectators) {
    figures.insert(s.figure);
    const int32_t pose = FakeFigures::PoseOf(s);
    poses.insert(pose);
    const float own = s.figure == 3 ? 2.0f : 1.0f;
    // The heading turns a figure about z, which leaves this matrix element holding the scale
    // alone.
    const float scale = static_cast<float>(s.current.m.m[2][2]) / kM;
    EXPECT_GE(scale, own - 0.1001f);
    EXPECT_LE(scale, own + 0.1001f);
    // The scale varies by up to 0.1 without leaving the pose's range: 0.5 m is 0.45 to 0.56 for
    // figure 1, inside 0.4 to 0.6, and 0.24 to 0.26 for figure 3, inside 0.1 to 0.3. Pose 3 may go
    // to either figure.
    if (pose == 1 || pose == 2) {
      EXPECT_EQ(s.figure, pose == 1 ? 3 : 1);
    }
    // Along y (the heading truncated to a 16-bit angle), from z 1 m to 3 m.
    EXPECT_NEAR(s.current.t.x, 10 * kM, 0.005f * kM);
    // The bounds are strict because the end places lie half a place in: the first is at 1.01 m and
    // the last at 2.99 m.
    EXPECT_GT(s.current.t.z, kM);
    EXPECT_LT(s.current.t.z, 3 * kM);
  }
  EXPECT_EQ(figures, (std::set<int32_t>{1, 3}));
  EXPECT_EQ(poses, (std::set<int32_t>{1, 2, 3}));
}

TEST(CrowdRows, ABlendPosesTheBonesBetweenItsKeysByTheSeatHeight) {
  // With a range of 0 to 1 the blend fraction equals the seat height in the figure's own size.
  FakeFigures figs({{kFigureCrowd, 1.0f}}, {{4, 1, 0.0f, 1.0f}});
  gWorldRandom = 7;
  CrowdObject row = Row(8.0f);
  row.startSeatHeight = 0.2f;
  row.endSeatHeight = 0.8f;
  row.Populate(1.0f, figs.humans);
  ASSERT_EQ(row.spectators.size(), 10u);
  for (size_t i = 0; i < row.spectators.size(); ++i) {
    const PoseTrack& s = row.spectators[i];
    const float scale = static_cast<float>(s.current.m.m[2][2]) / kM;
    // Place 0 has t = 0.05 and so a seat of 0.2 + 0.6 * 0.05 = 0.23 m. At scale 1 its bone 0
    // belongs at 1000 + 0.23 * 65536, about 16073. This needs a full row, where spectator i sits
    // at place i.
    const float t = (static_cast<float>(i) + 0.5f) / 10.0f;
    const float h = (0.2f + 0.6f * t) / scale;
    ASSERT_EQ(s.placements.size(), 2u);
    EXPECT_NEAR(s.placements[0].t.x, FakeFigures::Marker(0) + h * kM, 0.002f * kM) << i;
  }
}

TEST(CrowdRows, WithoutACrowdFigureOrAFittingPoseTheRowStaysEmptyAndTheWordMovesOnePlaceAStep) {
  const struct {
    const char* what;
    std::vector<Figure> figures;
    std::vector<Pose> poses;
  } cases[] = {
      {"no figures", {}, {{0, 1}}},
      {"a track-side figure only", {{kFigureTrackSide, 1.0f}}, {{0, 1}}},
      {"crowd figures of scale 0 and below", {{kFigureCrowd, 0.0f}, {kFigureCrowd, -1.0f}}, {{0, 1}}},
      {"no pose of the class", {{kFigureCrowd, 1.0f}}, {{0, 2}}},
      {"no pose for the seat", {{kFigureCrowd, 1.0f}}, {{1, 1, 2.0f, 3.0f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFigures figs(c.figures, c.poses);
    gWorldRandom = 555;
    CrowdObject row = Row(12.0f);
    row.Populate(1.0f, figs.humans);
    EXPECT_TRUE(row.spectators.empty());
    // 12 m hold 15 places. The word moves on even though nobody is placed, so what a later row
    // draws does not depend on whether this one found a figure.
    EXPECT_EQ(gWorldRandom, Stepped(555, 15));
  }
  // A figure without poses stands as its bones stand.
  FakeFigures still({{kFigureCrowd, 1.0f}}, {});
  // Having no pose sets at all differs from having none that fits: the spectators are still made,
  // two of them on 2 m.
  CrowdObject row = Row(2.0f);
  row.Populate(1.0f, still.humans);
  ASSERT_EQ(row.spectators.size(), 2u);
  EXPECT_EQ(row.spectators[0].placements.size(), 2u);
  EXPECT_EQ(row.spectators[0].placements[1].t.z, kM / 2);
}

TEST(CrowdRows, TheSameSeedGivesTheSameCrowdInAnotherProcess) {
  FakeFigures figs({{kFigureCrowd, 1.0f}, {kFigureCrowd, 1.2f}},
                   {{0, 1}, {1, 1, 0.3f, 0.7f}, {4, 1, 0.2f, 0.9f}});
  auto crowd = [&figs](uint32_t seed) {
    // Setting the word on each call makes a crowd depend on its seed alone and not on the crowds
    // drawn before it.
    gWorldRandom = seed;
    CrowdObject row = Row(30.0f);
    row.heading = 0.7f;
    row.Populate(0.6f, figs.humans);
    return Checksum(row);
  };
  const uint64_t here = crowd(31337);
  // Shows that the checksum can tell two seeds apart; otherwise the equality at the end would
  // prove little.
  EXPECT_NE(here, crowd(31338));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const uint64_t there = crowd(31337);
    const bool sent = write(fds[1], &there, sizeof there) == static_cast<ssize_t>(sizeof there);
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // inherited from the test program. The status tells the parent whether the sum was sent whole.
    _exit(sent ? 0 : 1);
  }
  // The parent must drop its own write end before reading. While that stayed open, a child that
  // died without writing would leave read waiting for ever instead of returning 0.
  close(fds[1]);
  uint64_t there = 0;
  const ssize_t got = read(fds[0], &there, sizeof there);
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof there));
  EXPECT_EQ(there, here);
}

TEST(CrowdRows, ARowLongerThan800MetresOrOfNoFiniteLengthIsRefused) {
  testsupport::TempDir dir;
  for (const float length : {800.0f, 0.0f, 800.5f, 5000.0f, std::nanf(""), INFINITY}) {
    SCOPED_TRACE(length);
    CrowdObject row;
    row.length = length;
    DataFile out;
    out.OpenWrite(nullptr, dir / "c.wld", "QMWORL", 251);
    // The length goes through the file format, because it is the reader that refuses a row;
    // setting the field directly meets no such check.
    WriteWorldObject(out, 251, row);
    out.Close();
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(dir / "c.wld");
    DataFile in;
    int32_t version = 0;
    in.OpenMemory(bytes.data(), bytes.size(), version);
    std::string error;
    const bool read = CreateWorldObject(in, version, &error) != nullptr;
    // A comparison with NaN is false, so this one expression expects refusal for NaN, infinity and
    // lengths over 800 m, and acceptance for 0 and for exactly 800 m.
    EXPECT_EQ(read, length <= 800.0f) << error;
  }
}

// --- Track-side figures and marshals ------------------------------------------

TEST(TrackSideFigures, APoseOfClassBitZeroIsDrawnAndWithoutOneTheFigureStandsStill) {
  const struct {
    const char* what;
    std::vector<Pose> poses;
    int32_t pose;  // -1: the still pose
  } cases[] = {
      {"one of bit 0 among others", {{0, 2}, {0, 0x101}, {0, 0x100}}, 1},
      {"none of bit 0", {{0, 2}, {0, 0x100}}, -1},
      {"no poses", {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFigures figs({{kFigureCrowd, 1.0f}, {kFigureTrackSide, 1.0f}}, c.poses);
    // Only one pose at most has bit 0 in these cases, so the result must be the same whatever the
    // word is.
    for (const uint32_t seed : {1u, 2u, 3u, 40000u}) {
      gWorldRandom = seed;
      FigureObject fig(3 * kM, 4 * kM);
      fig.height = 1.5f;
      fig.heading = 3.0f;
      fig.Prepare();
      EXPECT_EQ(fig.radius, 2 * kM);
      EXPECT_EQ(fig.centre[2], 3 * kM / 2);
      fig.CreateInstance(figs.humans);
      ASSERT_NE(fig.instance, nullptr);
      // The track-side figure is entry 1, so simply taking the first entry would fail here.
      EXPECT_EQ(fig.instance->figure, 1);
      EXPECT_EQ(fig.instance->current.t.z, 3 * kM / 2);
      EXPECT_EQ(FakeFigures::PoseOf(*fig.instance), c.pose);
      if (c.pose < 0) {
        ASSERT_EQ(fig.instance->placements.size(), 2u);
        EXPECT_EQ(fig.instance->placements[1].t.z, kM / 2);
        // With no pose to choose from, the word is left unstepped.
        EXPECT_EQ(gWorldRandom, seed);
      }
    }
  }
  // A crowd figure does not stand in for a missing track-side one, so no instance is made.
  FakeFigures none({{kFigureCrowd, 1.0f}}, {{0, 1}});
  FigureObject fig;
  fig.CreateInstance(none.humans);
  EXPECT_EQ(fig.instance, nullptr);
}

TEST(Marshals, EachMarshalTakesTheLastPoseOfItsBitAfterTheFirstOfBitZero) {
  // Bit 8 before any bit-0 pose does not count.
  FakeFigures figs({{kFigureCrowd, 1.0f}, {kFigureTrackSide, 1.0f}},
                   {{0, 0x100}, {0, 0x1}, {0, 0x200}, {0, 0x101}, {0, 0x1}, {0, 0x200}, {0, 0x100}});
  const FigureEntry& figure = figs.humans.entries[1];
  // The first pose with bit 0 is number 1, and the search runs from there. Marshal 1 looks for bit
  // 0 and ends on 4, marshal 2 for bit 8 (poses 3 and 6) and ends on 6, marshal 3 for bit 9 (poses
  // 2 and 5) and ends on 5.
  EXPECT_EQ(TrackWorld::MarshalAnimation(figs.humans, figure, 1), 4);
  EXPECT_EQ(TrackWorld::MarshalAnimation(figs.humans, figure, 2), 6);
  EXPECT_EQ(TrackWorld::MarshalAnimation(figs.humans, figure, 3), 5);
  FakeFigures noBitZero({{kFigureTrackSide, 1.0f}}, {{0, 0x100}, {0, 0x200}});
  for (int32_t k = 1; k <= 3; ++k)
    EXPECT_EQ(TrackWorld::MarshalAnimation(noBitZero.humans, noBitZero.humans.entries[0], k), -1) << k;

  TrackWorld world;
  auto crowd = std::make_unique<CrowdObject>(0, 0);
  crowd->length = 4.0f;
  world.objects.push_back(std::move(crowd));
  world.objects.push_back(std::make_unique<FigureObject>(0, 0));
  world.crowdFill = 1.0f;
  // One call fills the crowd rows, the figures and the three marshals; marshals[k] plays the pose
  // of marshal k + 1.
  world.CreateObjectInstances(figs.humans);
  const int32_t expected[3] = {4, 6, 5};
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(world.marshals[k].figure, 1) << k;
    EXPECT_EQ(FakeFigures::PoseOf(world.marshals[k]), expected[k]) << k;
  }
  EXPECT_EQ(static_cast<CrowdObject&>(*world.objects[0]).spectators.size(), 5u);
  EXPECT_NE(static_cast<FigureObject&>(*world.objects[1]).instance, nullptr);
  // Released first, so that the empty instances checked after the next call show that it made
  // nothing.
  world.ReleaseObjectInstances();
  EXPECT_EQ(static_cast<FigureObject&>(*world.objects[1]).instance, nullptr);
  for (const PoseTrack& m : world.marshals) EXPECT_EQ(m.figure, -1);
  // Without a loaded figure system nothing is made.
  figs.humans.loaded = 0;
  world.CreateObjectInstances(figs.humans);
  EXPECT_EQ(static_cast<FigureObject&>(*world.objects[1]).instance, nullptr);
  EXPECT_EQ(world.marshals[0].figure, -1);
}

TEST(ObjectInstances, TheSeamMakesThemFromTheSeedAndLeavesTheWorldsWordAsItWas) {
  FakeFigures figs({{kFigureCrowd, 1.0f}, {kFigureTrackSide, 1.0f}}, {{0, 1}, {4, 1, 0.1f, 0.9f}, {0, 1}});
  // The world's figures are the program's.
  std::swap(gHumanSystem.entries, figs.humans.entries);
  std::swap(gHumanSystem.file, figs.humans.file);
  std::swap(gHumanSystem.bodySets, figs.humans.bodySets);
  gHumanSystem.loaded = 1;
  TrackWorld world;
  world.objects.push_back(std::make_unique<CrowdObject>(0, 0));
  static_cast<CrowdObject&>(*world.objects[0]).length = 20.0f;
  gTrackWorld = &world;
  gWorldRandom = 1234;
  ProgramWorld().RecreateObjectInstances(777);
  // The seed 777 is used for the making only, and the running word is put back afterwards.
  EXPECT_EQ(gWorldRandom, 1234u);
  const uint64_t made = Checksum(static_cast<CrowdObject&>(*world.objects[0]));
  // The row is the world's only object, so its draws begin at the seed itself and a row filled
  // directly from 777 must match. Its position is moved to the origin because the checksum
  // includes positions.
  CrowdObject direct = Row(20.0f);
  direct.x = direct.y = 0;
  gWorldRandom = 777;
  direct.Populate(world.crowdFill, gHumanSystem);
  EXPECT_EQ(made, Checksum(direct));
  EXPECT_FALSE(direct.spectators.empty());
  // The global pointer is cleared before the local world goes out of scope.
  gTrackWorld = nullptr;
  world.ReleaseObjectInstances();
  std::swap(gHumanSystem.entries, figs.humans.entries);
  std::swap(gHumanSystem.file, figs.humans.file);
  std::swap(gHumanSystem.bodySets, figs.humans.bodySets);
  gHumanSystem.loaded = 0;
}

// A view at the origin looking along +y with a 90-degree frustum.
class FigureDrawTest : public ::testing::Test {
 protected:
  // The view, camera frame, planes and level scale are globals shared with the other tests, so
  // they are saved here and put back in TearDown.
  void SetUp() override {
    savedView_ = gCurrentView;
    savedFrame_ = gCameraFrame;
    std::memcpy(savedPlanes_, gFrustumPlanes, sizeof savedPlanes_);
    savedLod_ = gLodScale;
    gCurrentView = &gMainView;
    gMainView.position = {0, 0, 0};
    gMainView.projFactorX = 2 * kM;
    // Swaps y and z, so a point's world y becomes its depth in front of the camera and its height
    // becomes the camera's y.
    FixedMat3::Set(gCameraFrame.m, kM, 0, 0, 0, 0, kM, 0, kM, 0);
    gCameraFrame.t = {0, 0, 0};
    // In camera space the four planes keep points with |x| and |y| no greater than the depth. The
    // normals are not of unit length: for the right side the product is simply depth - x.
    gFrustumPlanes[0] = {kM, 0, kM};
    gFrustumPlanes[1] = {-kM, 0, kM};
    gFrustumPlanes[2] = {0, kM, kM};
    gFrustumPlanes[3] = {0, -kM, kM};
    gLodScale = 1.0f;
  }
  void TearDown() override {
    gCurrentView = savedView_;
    gCameraFrame = savedFrame_;
    std::memcpy(gFrustumPlanes, savedPlanes_, sizeof savedPlanes_);
    gLodScale = savedLod_;
  }
  View* savedView_ = nullptr;
  FixedFrame savedFrame_{};
  FixedVec3 savedPlanes_[4]{};
  float savedLod_ = 1.0f;
};

TEST_F(FigureDrawTest, LevelsFollowTheDistanceTimesTheViewsFactors) {
  FakeFigures figs({{kFigureCrowd, 1.0f}, {kFigureTrackSide, 1.0f}}, {{0, 1}});
  TrackWorld world;
  // The world has no objects, so this makes just the marshals.
  world.CreateObjectInstances(figs.humans);
  // Marshals: the distance times the zoom (16.16) over 131072.
  const struct {
    float ahead, side;
    int32_t zoom;
    uint8_t flags;
    int32_t level;
  } marshals[] = {
      {5, 0, 2 * kM, 0x81, 0},  {20, 0, 2 * kM, 0x82, 1}, {60, 0, 2 * kM, 0x83, -1},
      {60, 0, kM, 0x81, 1},     {-20, 0, 2 * kM, 0x81, -1}, {20, 30, 2 * kM, 0x81, -1},
      {5, 0, 2 * kM, 0x80, -1},
  };
  for (const auto& c : marshals) {
    SCOPED_TRACE(testing::Message() << c.ahead << " m ahead, zoom " << c.zoom);
    // A zoom of 2 * kM is a factor of 1, and kM halves the distance: 60 m then counts as 30 m and
    // falls in the second level instead of beyond 40 m. The low bits of the record's flags choose
    // the marshal, and 0x80 chooses none.
    gMainView.projFactorX = c.zoom;
    LayoutCirclePlacement at;
    at.x = FloatToFixed(c.side);
    at.y = FloatToFixed(c.ahead);
    LayoutObjectRecord record;
    record.flags = c.flags;
    EXPECT_EQ(world.DrawMarshal(at, record, figs.humans), c.level);
  }
  // A track-side figure: the distance times the level-of-detail scale.
  const struct {
    float ahead, lodScale;
    int32_t level;
  } figures[] = {{8, 1.0f, 0}, {20, 1.0f, 1}, {20, 0.4f, 0}, {45, 1.0f, -1}, {-8, 1.0f, -1}};
  for (const auto& c : figures) {
    SCOPED_TRACE(testing::Message() << c.ahead << " m ahead at " << c.lodScale);
    // 20 m at a scale of 0.4 counts as 8 m, which brings back the nearest level.
    gLodScale = c.lodScale;
    FigureObject fig(0, FloatToFixed(c.ahead));
    fig.Prepare();
    fig.CreateInstance(figs.humans);
    EXPECT_EQ(fig.DrawFigure(figs.humans), c.level);
  }
}

TEST_F(FigureDrawTest, SpectatorsOutsideTheViewAreSkippedOnlyWhenTheRowIsPartlyInView) {
  FakeFigures figs({{kFigureCrowd, 1.0f}}, {{0, 1}});
  const struct {
    float x, y, length;
    int32_t drawn;
  } cases[] = {
      {0, 30, 8.4f, 10},     // wholly in view: all ten
      {0, 30, 0.4f, 0},      // no place
      {0, -30, 8.4f, 0},     // behind the view
      {10.4f, 10, 16, 12},   // across the right edge (x = y): the places up to 2 m beyond it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.length);
    CrowdObject row(FloatToFixed(c.x), FloatToFixed(c.y));
    row.length = c.length;
    row.Prepare();
    gWorldRandom = 3;
    row.Populate(1.0f, figs.humans);
    // In the last case the 20 places stand at x 2.8, 3.6 and so on, at depth 10. The twelfth, at
    // 11.6, gives 10 - 11.6 = -1.6 and is drawn; the thirteenth, at 12.4, gives -2.4 and is
    // skipped. The places in view are all nearer than 40 m, so distance drops none of them.
    EXPECT_EQ(row.DrawSpectators(figs.humans), c.drawn);
  }
}

}  // namespace
