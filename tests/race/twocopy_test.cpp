// Two copies of the program's race joined by a socket pair: this process
// hosts (connection 0, slot 0's car) and a forked child is the guest
// (connection 1, slot 1's car). Each loads the sample track, drives its own
// kit car along the path and follows the other's from the position packets
// that come across; the guest's reset requests go to the host's check, and
// the car state records, checksums and bad packets travel both ways.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "race/twocopy_network.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "race/racestate.h"
#include "race/sessionpackets.h"
#include "race/statecheck.h"
#include "net/connections.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/session.h"
#include "support/test_support.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/car_rig.h"
#include "vehicle/carstate.h"
#include "world/follower.h"
#include "world/layoutfile.h"
#include "world/layouts.h"
#include "world/layouttransfer.h"
#include "world/resetcheck.h"
#include "world/sites.h"
#include "world/trackpath.h"
#include "world/trackworld.h"
#include "world/worldphysics.h"
#include "world/world_fixtures.h"

namespace {

using twocopy::Message;
using twocopy::SocketNetwork;

using testsupport::SampleFolder;

// The race as the cars see it: both slots' cars; with `viewed` set the
// other car is out of the near-car list (low detail).
struct TwoSlotRace final : NullSession {
  Car* cars[2] = {};
  Car* viewed = nullptr;
  int32_t ParticipantCount() override { return 2; }
  RigidBody* ParticipantCar(int32_t s) override { return s >= 0 && s < 2 ? cars[s] : nullptr; }
  int32_t ParticipantPlayerKind(int32_t s) override { return s >= 0 && s < 2 ? (cars[s]->parked ? 1 : 0) : -1; }
  RigidBody* ViewedCar() override { return viewed; }
  bool InNearCarList(const RigidBody*) override { return false; }
};

// How the copy follows the other's car between its states.
enum class Detail { kFull, kLow, kDeadReckoning };

float Metres(int32_t fixed) { return static_cast<float>(fixed) / 65536.0f; }

float Gap(const FixedVec3& a, const FixedVec3& b) {
  const float dx = Metres(a.x - b.x), dy = Metres(a.y - b.y), dz = Metres(a.z - b.z);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The driven car's place and motion at the end of a frame, as sent across.
struct Trace {
  int32_t frame = 0;
  int32_t x = 0, y = 0, z = 0;
  float vx = 0, vy = 0, vz = 0;
};

std::vector<uint8_t> TraceBytes(const Car& car, int32_t frame) {
  std::vector<uint8_t> b(28);
  plat::StoreLe32(b.data(), static_cast<uint32_t>(frame));
  plat::StoreLe32(b.data() + 4, static_cast<uint32_t>(car.position.x));
  plat::StoreLe32(b.data() + 8, static_cast<uint32_t>(car.position.y));
  plat::StoreLe32(b.data() + 12, static_cast<uint32_t>(car.position.z));
  plat::StoreLeF32(b.data() + 16, car.velocity.x);
  plat::StoreLeF32(b.data() + 20, car.velocity.y);
  plat::StoreLeF32(b.data() + 24, car.velocity.z);
  return b;
}

Trace ReadTrace(const std::vector<uint8_t>& b) {
  Trace t;
  if (b.size() != 28) return t;
  t.frame = static_cast<int32_t>(plat::LoadLe32(b.data()));
  t.x = static_cast<int32_t>(plat::LoadLe32(b.data() + 4));
  t.y = static_cast<int32_t>(plat::LoadLe32(b.data() + 8));
  t.z = static_cast<int32_t>(plat::LoadLe32(b.data() + 12));
  t.vx = plat::LoadLeF32(b.data() + 16);
  t.vy = plat::LoadLeF32(b.data() + 20);
  t.vz = plat::LoadLeF32(b.data() + 24);
  return t;
}

// Everything a refused packet must leave alone: motion, wheels, engine and
// controls, the four checksums, the state and pit records.
uint32_t CarCrc(const Car& car) {
  uint32_t crc = carrig::CarStateCrc(0, car);
  uint32_t sums[4] = {};
  car.StateChecksum(sums);
  for (uint32_t s : sums) crc = CrcAddU32(crc, s);
  uint8_t record[kCarStateBytes];
  car.WriteDamageState(record, 0);
  uint8_t pit[kPitStateBytes];
  car.WritePitState(pit);
  for (uint8_t b : record) crc = CrcAddU8(crc, b);
  for (uint8_t b : pit) crc = CrcAddU8(crc, b);
  crc = CrcAddU32(crc, static_cast<uint32_t>(car.remoteStateStep));
  crc = CrcAddU32(crc, static_cast<uint32_t>(car.remoteStateStatus));
  crc = CrcAddU32(crc, static_cast<uint32_t>(car.dentCount));
  return crc;
}

// One copy: the sample track, both kit cars in their slots (slot 0 the
// host's, slot 1 the guest's), the own one driven here.
class Copy {
 public:
  Copy(int fd, int32_t connection) : net(fd, connection), connection_(connection) {
    saved_ = {gRaceState, gRunMode, gViewMode, gConfig.mpSpeedupOpt, gMultiplayerOn, gIsHost, gHostOptions};
  }

  bool Open() {
    cwd_ = std::make_unique<testsupport::ScopedCwd>(SampleFolder());
    ResetTexts();
    gRunMode = RunMode::kInteractive;
    gViewMode = ViewMode::kFollow;
    gConfig.mpSpeedupOpt = 0;
    BuildGripCurveTables();
    InitGripTable();
    bool ok = worldfix::OpenSampleWorld(world_);
    if (!ok || world_.loadFailed) {
      ADD_FAILURE() << world_.errorLine;
      return false;
    }
    path_ = &world_.configs[0].path;
    if (path_->nodes.size() < 8) {
      ADD_FAILURE() << "sample path too short";
      return false;
    }
    if (!world_.currentPath) world_.currentPath = path_;
    BodyWorldInstall(&world_);
    gTrackWorld = &world_;  // the path followers locate themselves on it
    Provider<SessionProvider>::Install(&race_);
    Provider<NetworkProvider>::Install(&net);
    Provider<PacketProcessorProvider>::Install(&processors_);
    gMultiplayerOn = 1;
    gIsHost = connection_ == 0 ? 1 : 0;
    gHostOptions |= 0x80;  // resets allowed
    gRaceState = RaceState{};
    gRaceState.slotCount = 2;
    for (int i = 0; i < 2; ++i) {
      cars_[i] = carfix::LoadKitCar(i);
      if (!cars_[i]) {
        ADD_FAILURE() << "kit car " << i;
        return false;
      }
      Car& car = *cars_[i];
      followers_[i].path = path_;
      car.pathFollower = &followers_[i];
      RaceSlot& slot = gRaceState.slots[i];
      std::snprintf(slot.info.name, sizeof slot.info.name, "%s", i ? "Guest" : "Host");
      slot.info.playerId = static_cast<uint8_t>(1 + i);
      slot.info.connectionIndex = static_cast<uint8_t>(i);
      slot.car = &car;
      slot.info.kind = i == connection_ ? 0 : 1;
      race_.cars[i] = &car;
      car.parked = i == connection_ ? 0 : 1;
      if (car.parked) car.remoteStateStatus = -1;
      AddPhysicsObject(&drive_.list, &car);
    }
    return true;
  }

  ~Copy() {
    for (auto& car : cars_)
      if (car) car->pathFollower = nullptr;
    Provider<NetworkProvider>::Install(nullptr);
    Provider<PacketProcessorProvider>::Install(nullptr);
    Provider<SessionProvider>::Install(nullptr);
    BodyWorldInstall(nullptr);
    gTrackWorld = nullptr;
    gRaceState = saved_.race;
    gRunMode = saved_.runMode;
    gViewMode = saved_.viewMode;
    gConfig.mpSpeedupOpt = saved_.speedup;
    gMultiplayerOn = saved_.multiplayer;
    gIsHost = saved_.isHost;
    gHostOptions = saved_.hostOptions;
  }

  Car& Own() { return *cars_[connection_]; }
  Car& Other() { return *cars_[1 - connection_]; }
  RaceSlot& OtherSlot() { return gRaceState.slots[1 - connection_]; }
  TrackPath& Path() { return *path_; }
  TwoSlotRace& Race() { return race_; }

  // Both cars at rest on the road centre: the host's at node 0, the
  // guest's half the path on, facing along it. Both copies place both cars
  // alike, so a remote copy starts where its driven car does.
  void PlaceOnGrid() {
    for (int i = 0; i < 2; ++i) PlaceAtNode(*cars_[i], i == 0 ? 0 : static_cast<int32_t>(path_->nodes.size() / 2));
  }
  void PlaceAtNode(Car& car, int32_t node) {
    const int32_t n = static_cast<int32_t>(path_->nodes.size());
    const PathNode& a = path_->nodes[static_cast<size_t>(node % n)];
    const PathNode& b = path_->nodes[static_cast<size_t>((node + 1) % n)];
    const float dx = static_cast<float>(b.x - a.x), dy = static_cast<float>(b.y - a.y);
    car.position = {a.x, a.y, a.z};
    car.ResetState(std::atan2(-dx, dy), 1, 1);
    car.fuel = 30.0f;
    car.engine.ResetIdle();
    car.autoClutch = car.autoGearRequest = 1;
    car.pathNode = node % n;
  }

  // The test's driver: steers for the point 10 m on along the path from
  // the nearest point of its nearest segment and holds about 6 m/s, after a
  // second of idling and a shift into gear.
  void DriveOwn(int32_t frame) {
    Car& car = Own();
    std::memset(car.controls.words, 0, 11 * sizeof car.controls[ControlWord::kSteer]);
    car.controls[ControlWord::kSteer] = 32768;
    car.controls[ControlWord::kShiftUp] = frame >= 110 && frame < 112 ? 1 : 0;
    if (frame < 112) return;
    const int32_t n = static_cast<int32_t>(path_->nodes.size());
    const auto node = [&](int32_t i) -> const PathNode& { return path_->nodes[static_cast<size_t>(i % n)]; };
    const float px = Metres(car.position.x), py = Metres(car.position.y);
    int32_t segment = 0;
    float along = 0.0f, best = std::numeric_limits<float>::max();
    for (int32_t i = 0; i < n; ++i) {
      const float ax = Metres(node(i).x), ay = Metres(node(i).y);
      const float sx = Metres(node(i + 1).x) - ax, sy = Metres(node(i + 1).y) - ay;
      const float length = std::sqrt(sx * sx + sy * sy);
      float t = ((px - ax) * sx + (py - ay) * sy) / (length * length);
      t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
      const float dx = ax + t * sx - px, dy = ay + t * sy - py;
      if (dx * dx + dy * dy < best) {
        best = dx * dx + dy * dy;
        segment = i;
        along = t * length;
      }
    }
    along += 10.0f;
    for (;;) {
      const float sx = Metres(node(segment + 1).x - node(segment).x), sy = Metres(node(segment + 1).y - node(segment).y);
      const float length = std::sqrt(sx * sx + sy * sy);
      if (along <= length) break;
      along -= length;
      ++segment;
    }
    const float ax = Metres(node(segment).x), ay = Metres(node(segment).y);
    const float sx = Metres(node(segment + 1).x) - ax, sy = Metres(node(segment + 1).y) - ay;
    const float length = std::sqrt(sx * sx + sy * sy);
    const float tx = ax + sx * along / length - px, ty = ay + sy * along / length - py;
    const float fx = car.orientation.m[0][1], fy = car.orientation.m[1][1];
    const float cross = fx * ty - fy * tx;  // > 0: the target lies to the left
    const float len = std::sqrt(tx * tx + ty * ty) + 1e-3f;
    float steer = cross / len * 3.0f;
    steer = steer > 1.0f ? 1.0f : (steer < -1.0f ? -1.0f : steer);
    car.controls[ControlWord::kSteer] = static_cast<uint16_t>(32768.0f - steer * 20000.0f);
    car.controls[ControlWord::kThrottle] = car.speed < 5.5f ? 30000 : 0;
    car.controls[ControlWord::kBrake] = car.speed > 6.5f ? 20000 : 0;
  }

  void Step() { drive_.Run(1); }

  SocketNetwork net;

 private:
  int32_t connection_;
  struct Saved {
    RaceState race;
    RunMode runMode;
    ViewMode viewMode;
    int32_t speedup, multiplayer, isHost;
    uint32_t hostOptions;
  } saved_{};
  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  carfix::KitBodies bodies_;
  carrig::Drive drive_;  // the physics list and the car steps (its flat world is replaced)
  TwoSlotRace race_;
  CarCaseProcessors processors_;
  TrackWorld world_;
  TrackPath* path_ = nullptr;
  PathFollower followers_[2];
  std::unique_ptr<Car> cars_[2];
};

// Runs `role` in this process as the host and in a forked child as the
// guest, joined by a socket pair; the child's failures come back as its
// exit status.
void RunTwoCopies(void (*role)(Copy&)) {
  SampleFolder();
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::fflush(stdout);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    {
      Copy copy(fds[1], 1);
      if (copy.Open()) role(copy);
      EXPECT_FALSE(copy.net.failed) << "guest: the host went silent";
    }
    ::close(fds[1]);
    std::fflush(stdout);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  ::close(fds[1]);
  {
    Copy copy(fds[0], 0);
    if (copy.Open()) role(copy);
    EXPECT_FALSE(copy.net.failed) << "host: the guest went silent";
  }
  ::close(fds[0]);
  int status = 0;
  pid_t done = 0;
  for (int waited = 0; waited < twocopy::kTimeoutMs * 2 && (done = ::waitpid(child, &status, WNOHANG)) == 0;
       waited += 10)
    ::usleep(10000);
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ADD_FAILURE() << "the guest copy did not end";
    return;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the guest copy failed (its messages are above)";
}

// ---------------------------------------------------------------------------
// Following the other's car.

constexpr int32_t kDriveFrames = 1400;
constexpr int32_t kSilentFrom = 1000;  // the guest sends no position packets from here on

struct Following {
  Detail detail;
  int32_t delay;  // frames a position packet is held on its way
};
Following gFollowing = {Detail::kFull, 0};

void FollowRole(Copy& copy) {
  const Detail detail = gFollowing.detail;
  const int32_t delay = gFollowing.delay;
  copy.net.delay = delay;
  copy.PlaceOnGrid();
  if (detail != Detail::kFull) copy.Race().viewed = &copy.Own();
  if (detail == Detail::kDeadReckoning) gConfig.mpSpeedupOpt = 1;
  Car& remote = copy.Other();
  RaceSlot& slot = copy.OtherSlot();
  const bool host = &copy.Own() == gRaceState.slots[0].car;

  Trace other;
  copy.net.onFrameEnd = [&](const Message& m) { other = ReadTrace(m.bytes); };
  std::vector<float> acceleration(kDriveFrames + 200, 0.0f);  // of the driven car, by frame
  Trace previous;
  int32_t stateFrame = -1;  // frame of the last applied state
  int32_t applied = 0, followed = 0, deadReckoned = 0, overLimit = 0;
  bool frozen = false;
  FixedVec3 frozenAt = {};

  for (int32_t frame = 0; frame < kDriveFrames; ++frame) {
    // The stored state, before the physics step.
    copy.net.ReleaseHeld(copy.Own().stepCounter);
    const bool pending = slot.carStatePending != 0;
    uint8_t packet[kPosPacketSize];
    std::memcpy(packet, slot.carStatePacket, sizeof packet);
    const int32_t packetFrame = static_cast<int32_t>(slot.carStateFrame);
    ApplyStoredCarStates();
    if (pending) {
      SCOPED_TRACE(frame);
      ++applied;
      EXPECT_EQ(remote.remoteStateStatus, 0);
      EXPECT_EQ(remote.stepCounter, packetFrame + delay);
      EXPECT_EQ(std::memcmp(remote.lastState, packet, kPosPacketSize), 0);
      EXPECT_FLOAT_EQ(remote.stateAge, static_cast<float>(delay) * 0.01f);
      // A state that moves the car sets it exactly (then brings it forward
      // by its age); one within 1/16 m of a car at rest leaves it where it is.
      const float speed = plat::LoadLeF32(packet + 36);
      const int32_t slack = std::fabs(speed) > 0.1f ? 0 : 4096;
      if (delay == 0) {
        EXPECT_NEAR(remote.position.x, static_cast<int32_t>(plat::LoadLe32(packet + 12)), slack);
        EXPECT_NEAR(remote.position.y, static_cast<int32_t>(plat::LoadLe32(packet + 16)), slack);
        EXPECT_NEAR(remote.position.z, static_cast<int32_t>(plat::LoadLe32(packet + 20)), slack);
      }
      EXPECT_EQ(remote.gearIndex, packet[8] & 15);
      EXPECT_EQ(remote.controls[ControlWord::kSteer], plat::LoadLe16(packet + 4));
      if (slack == 0 && delay == 0) {
        const Vec3 y = PosPacketAxis(packet + 30);
        for (int r = 0; r < 3; ++r)
          EXPECT_NEAR(remote.orientation.m[r][1], r == 0 ? y.x : (r == 1 ? y.y : y.z), 2e-3f);
        const Vec3& v = remote.velocity;
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), std::fabs(speed), 1e-3f + std::fabs(speed) * 3e-3f);
      }
      EXPECT_EQ(remote.enabled, detail == Detail::kDeadReckoning ? 0 : 1);
      EXPECT_EQ(remote.lowDetail, detail == Detail::kFull ? 0 : 1);
      stateFrame = packetFrame;
    }

    copy.DriveOwn(frame);
    copy.Step();
    const int32_t now = copy.Own().stepCounter;
    EXPECT_EQ(remote.stepCounter, now);
    copy.net.referenceFrame = now;
    if (host || frame < kSilentFrom) SendCarPositionPackets(host ? 0 : 1, static_cast<uint32_t>(now), 12);
    const std::vector<uint8_t> mine = TraceBytes(copy.Own(), now);
    if (!copy.net.ExchangeFrame(mine.data(), mine.size())) {
      ADD_FAILURE() << "no frame " << frame << " from the other copy";
      return;
    }
    ASSERT_EQ(other.frame, now);

    if (previous.frame == now - 1) {
      const float ax = (other.vx - previous.vx) / 0.01f, ay = (other.vy - previous.vy) / 0.01f,
                  az = (other.vz - previous.vz) / 0.01f;
      const float a = std::sqrt(ax * ax + ay * ay + az * az);
      if (now >= 0 && now < static_cast<int32_t>(acceleration.size())) acceleration[static_cast<size_t>(now)] = a;
    }
    previous = other;

    // Between states: the copy against the driven car at the same frame.
    if (stateFrame >= 0 && remote.remoteStateStatus == 0) {
      // a: the driven car's largest acceleration since the state.
      const float t = static_cast<float>(now - stateFrame) * 0.01f;
      float a = 0.0f;
      for (int32_t k = stateFrame + 1; k <= now && k < static_cast<int32_t>(acceleration.size()); ++k)
        a = std::max(a, acceleration[static_cast<size_t>(k)]);
      const float limit = detail == Detail::kFull ? 0.5f : 0.5f * a * t * t + 0.5f;
      const float gap = Gap(remote.position, FixedVec3{other.x, other.y, other.z});
      if (gap > limit && ++overLimit <= 3)
        ADD_FAILURE() << "frame " << frame << ", " << now - stateFrame << " steps after the state: " << gap
                      << " m from the driven car, more than " << limit;
      ++followed;
      if (!remote.enabled) ++deadReckoned;
    }

    // A silent sender: live for 150 steps after its last state, then stale
    // and frozen where it stood.
    if (host && frame >= kSilentFrom + 10 && stateFrame >= 0) {
      const int32_t age = now - remote.remoteStateStep;
      if (age <= 150) {
        EXPECT_EQ(remote.remoteStateStatus, 0) << age;
      } else if (age >= 152) {
        EXPECT_EQ(remote.remoteStateStatus, 1) << age;
        EXPECT_EQ(remote.enabled, 0);
        if (!frozen) frozenAt = remote.position;
        frozen = true;
        EXPECT_EQ(remote.position.x, frozenAt.x);
        EXPECT_EQ(remote.position.y, frozenAt.y);
      }
    }
  }
  EXPECT_EQ(overLimit, 0);
  EXPECT_GT(applied, 8);
  EXPECT_GT(followed, 500);
  if (detail == Detail::kDeadReckoning) {
    EXPECT_GT(deadReckoned, 500);
  } else {
    EXPECT_EQ(deadReckoned, 0);
  }
  if (host) {
    EXPECT_TRUE(frozen);
    EXPECT_EQ(remote.remoteStateStatus, 1);
    EXPECT_NEAR(remote.stateAge, static_cast<float>(copy.Own().stepCounter - remote.remoteStateStep) * 0.01f, 0.02f);
  }
}

class TwoCopies : public ::testing::TestWithParam<Following> {};

TEST_P(TwoCopies, EachFollowsTheOthersCar) {
  gFollowing = GetParam();
  RunTwoCopies(FollowRole);
}

// Delivered a frame on (the state is taken as it is) or five frames late
// (the copy catches up by solo steps or by its speed).
INSTANTIATE_TEST_SUITE_P(Detail, TwoCopies,
                         ::testing::Values(Following{Detail::kFull, 0}, Following{Detail::kLow, 0},
                                           Following{Detail::kDeadReckoning, 0}, Following{Detail::kFull, 5},
                                           Following{Detail::kDeadReckoning, 5}),
                         [](const ::testing::TestParamInfo<Following>& info) {
                           const Detail d = info.param.detail;
                           return std::string(d == Detail::kFull  ? "Full"
                                              : d == Detail::kLow ? "LowDetail"
                                                                  : "DeadReckoning") +
                                  (info.param.delay ? "Late" + std::to_string(info.param.delay) : "");
                         });

// ---------------------------------------------------------------------------
// Resets, state records and checksums, bad packets: no physics steps, the
// copies only trade packets, a frame end at a time.

bool Exchange(Copy& copy) {
  const bool ok = copy.net.ExchangeFrame(nullptr, 0);
  if (!ok) ADD_FAILURE() << "the other copy went silent";
  return ok;
}

bool IsHost(Copy& copy) { return &copy.Own() == gRaceState.slots[0].car; }

// Puts `car` on the road at `offset` m across halfway between path nodes
// `node` and `node` + 1, as its reset request would name it, its path
// follower at that node.
void PlaceBetweenNodes(Copy& copy, Car& car, int32_t node, float offset) {
  PathNode half;
  const auto& nodes = copy.Path().nodes;
  half.Interpolate(nodes[static_cast<size_t>(node)], nodes[static_cast<size_t>(node + 1) % nodes.size()], 0.5f);
  int32_t p[3];
  half.LateralPoint(p, offset);
  car.position = {p[0], p[1], p[2]};
  car.pathNode = node;
  car.lateralOffset = offset;
  car.pathFollower->node = node;  // as the drive there would have left it
}

// What two copies must agree on about a car after a reset.
std::vector<uint8_t> Placement(const Car& car) {
  std::vector<uint8_t> b(4 * 14);
  plat::StoreLe32(b.data(), static_cast<uint32_t>(car.position.x));
  plat::StoreLe32(b.data() + 4, static_cast<uint32_t>(car.position.y));
  plat::StoreLe32(b.data() + 8, static_cast<uint32_t>(car.position.z));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) plat::StoreLeF32(b.data() + 12 + 4 * (3 * r + c), car.orientation.m[r][c]);
  plat::StoreLeF32(b.data() + 48, car.lateralOffset);
  plat::StoreLe32(b.data() + 52, static_cast<uint32_t>(car.pathNode));
  return b;
}

const std::vector<uint8_t>* LastReceived(Copy& copy, uint8_t type) {
  for (auto it = copy.net.received.rbegin(); it != copy.net.received.rend(); ++it)
    if (!it->empty() && (*it)[0] == type) return &*it;
  return nullptr;
}

void ResetsAndRecordsRole(Copy& copy) {
  copy.PlaceOnGrid();
  const bool host = IsHost(copy);
  Car& hostCar = *gRaceState.slots[0].car;
  Car& guestCar = *gRaceState.slots[1].car;
  std::vector<uint8_t> peerData;
  copy.net.onData = [&](const Message& m) { peerData = m.bytes; };
  constexpr int32_t kNode = 2;
  PlaceBetweenNodes(copy, hostCar, kNode, 1.5f);

  // Beside the host's car: refused (79, reason 1), the car stays put.
  PlaceBetweenNodes(copy, guestCar, kNode, -1.5f);
  const std::vector<uint8_t> before = Placement(guestCar);
  // The guest asks the host to reset its car.
  const auto askReset = [&] {
    if (host) return;
    uint8_t request[kResetRequestBytes];
    guestCar.FillResetRequest(request, 2);
    SendToHost(request, kResetRequestBytes);
  };
  askReset();
  if (!Exchange(copy) || !Exchange(copy)) return;
  if (!host) {
    const std::vector<uint8_t>* refusal = LastReceived(copy, 79);
    ASSERT_TRUE(refusal) << "no refusal came back";
    EXPECT_EQ(*refusal, (std::vector<uint8_t>{79, 2, kResetHitsCar, 0}));
    EXPECT_FALSE(LastReceived(copy, 80));
  }
  EXPECT_EQ(Placement(guestCar), before);

  // Three nodes on, away from it: granted and placed alike on both copies.
  PlaceBetweenNodes(copy, guestCar, kNode + 3, 2.0f);
  guestCar.position.x += 100 << 16;  // far from where its offset says: the host moves it there
  askReset();
  if (!Exchange(copy) || !Exchange(copy)) return;
  if (!host) {
    const std::vector<uint8_t>* granted = LastReceived(copy, 80);
    ASSERT_TRUE(granted) << "no granted reset came back";
    EXPECT_EQ((*granted)[3], 1);  // moved onto the point of its offset
    const std::vector<uint8_t> mine = Placement(guestCar);
    copy.net.SendData(mine.data(), mine.size());
  }
  EXPECT_EQ(guestCar.pathNode, kNode + 3);
  EXPECT_FLOAT_EQ(guestCar.lateralOffset, 2.0f);
  if (!Exchange(copy)) return;
  if (host) {
    EXPECT_EQ(peerData, Placement(guestCar)) << "the guest's car stands elsewhere on the guest";
  }

  // The four checksums over both slots' cars agree (the fuel is still as
  // loaded: the state record carries it in 255ths of the tank, and the
  // total mass of the first checksum holds it).
  uint32_t sums[4] = {};
  for (int i = 0; i < 2; ++i) gRaceState.slots[i].car->StateChecksum(sums);
  std::vector<uint8_t> mine(16);
  for (int i = 0; i < 4; ++i) plat::StoreLe32(mine.data() + 4 * i, sums[i]);
  copy.net.SendData(mine.data(), mine.size());
  if (!Exchange(copy)) return;
  EXPECT_EQ(peerData, mine) << "the copies' checksums differ";

  // The car state records: each copy's damaged car goes across and its
  // remote copy writes the same record back.
  Car& own = copy.Own();
  own.engine.condition = 0.6f;
  own.engine.clutchHeat = 0.25f;
  own.fuel = own.fuelTankCapacity * 0.4f;
  own.wheels[0].display[kDisplayZone0] = 40;
  own.wheels[1].display[kDisplayRim] = 70;  // sent as 63
  own.wheels[0].tyreDestroyed = 1;
  const uint8_t ownId = host ? 1 : 2, otherId = host ? 2 : 1;
  uint8_t record[kCarStateBytes];
  own.WriteDamageState(record, ownId);
  QueueGamePacket(record, kCarStateBytes);
  FlushGamePackets(0);
  if (!Exchange(copy)) return;
  const std::vector<uint8_t>* received = LastReceived(copy, 2);
  ASSERT_TRUE(received) << "no car state record came across";
  ASSERT_EQ(received->size(), static_cast<size_t>(kCarStateBytes));
  EXPECT_EQ((*received)[1], otherId);
  uint8_t back[kCarStateBytes];
  copy.Other().WriteDamageState(back, otherId);
  EXPECT_EQ(std::vector<uint8_t>(back, back + kCarStateBytes), *received);
  EXPECT_NEAR(copy.Other().fuel, copy.Other().fuelTankCapacity * 0.4f, copy.Other().fuelTankCapacity / 255.0f);
  EXPECT_EQ(copy.Other().wheels[1].display[kDisplayRim], 63);

}

TEST(TwoCopiesTrade, ResetsRecordsAndChecksums) { RunTwoCopies(ResetsAndRecordsRole); }

// Bad packets sent across: every one is refused and no car's state changes
// on either copy.
std::vector<std::vector<uint8_t>> BadPositionPackets(Copy& copy, uint8_t ownId, uint8_t otherId) {
  uint8_t good[kPosPacketSize];
  WritePosPacket(copy.Own(), 40, ownId, good);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  std::vector<std::vector<uint8_t>> out;
  const auto add = [&](auto spoil, size_t length = kPosPacketSize) {
    std::vector<uint8_t> p(good, good + kPosPacketSize);
    spoil(p.data());
    p.resize(length, 0);
    out.push_back(p);
  };
  add([](uint8_t* p) { p[8] = static_cast<uint8_t>((p[8] & 0xF0) | 15); });  // no such gear
  add([&](uint8_t* p) { plat::StoreLeF32(p + 36, nan); });                     // speed
  add([&](uint8_t* p) { plat::StoreLeF32(p + 44, inf); });                     // angular momentum
  add([](uint8_t* p) { std::memset(p + 24, 0, 6); });                          // a zero axis
  add([](uint8_t* p) { std::memcpy(p + 30, p + 24, 6); });                     // parallel axes
  add([](uint8_t* p) { plat::StoreLe16(p + 30, 20000); });                     // not of unit length
  add([](uint8_t*) {}, kPosPacketSize - 1);
  add([](uint8_t*) {}, kPosPacketSize + 1);
  add([&](uint8_t* p) { p[2] = otherId; });  // names the car the receiver drives
  return out;
}

std::vector<std::vector<uint8_t>> BadStreamPackets(bool host, uint8_t ownId) {
  std::vector<std::vector<uint8_t>> out = {
      std::vector<uint8_t>(55, 0), std::vector<uint8_t>(57, 0),  // car state records of the wrong length
      {57, ownId, 0, 0, 0, 40, 0},                                 // impact, 7 bytes
      {57, ownId, 0, 0, 255, 40, 0, 0},                            // no such contact point
      {79, 2, 1},                                                  // reset refusal, 3 bytes
      {79, 2, 0, 0},                                               // no such reason
      {79, 2, 4, 0},
      std::vector<uint8_t>(23, 0),                                 // granted reset, 23 bytes
  };
  out[0][0] = out[1][0] = 2;
  out[0][1] = out[1][1] = ownId;
  out[7][0] = 80;
  out[7][1] = ownId;
  if (!host) {
    // Packets only the host or the car's owner may send.
    std::vector<uint8_t> foreignState(kCarStateBytes, 0);
    foreignState[0] = 2;
    foreignState[1] = 1;
    foreignState[2] = 10;
    out.push_back(foreignState);
    out.push_back({57, 1, 0, 0, 0, 40, 0, 0});
    out.push_back({79, 2, 1, 0});
    std::vector<uint8_t> granted(kResetRequestBytes, 0);
    granted[0] = 80;
    granted[1] = 2;
    out.push_back(granted);
  }
  return out;
}

std::vector<std::vector<uint8_t>> BadImmediatePackets(Copy& copy, bool host) {
  std::vector<uint8_t> block(132, 0), shortBlock(131, 0);
  block[0] = shortBlock[0] = 59;
  std::vector<std::vector<uint8_t>> out = {shortBlock, {68, 1, 1, 2, 0}};
  if (host) {
    block[1] = 25;  // slots 25..32
    out.push_back(block);
    out.push_back({68, 2, 4, 2});  // no such action
    out.push_back({68, 2, 1, 7});  // no such cause
  } else {
    out.push_back(block);          // only from the host
    out.push_back({68, 2, 1, 2});  // only from the host
    uint8_t request[kResetRequestBytes];
    copy.Own().FillResetRequest(request, 2);
    std::vector<uint8_t> r(request, request + kResetRequestBytes);
    plat::StoreLeF32(r.data() + 8, std::numeric_limits<float>::quiet_NaN());
    out.push_back(r);  // an offset that is no number
    r = std::vector<uint8_t>(request, request + kResetRequestBytes);
    r[1] = 1;
    out.push_back(r);  // the host's car
    r.resize(kResetRequestBytes - 1);
    out.push_back(r);
  }
  return out;
}

void BadPacketsRole(Copy& copy) {
  copy.PlaceOnGrid();
  const bool host = IsHost(copy);
  const uint8_t ownId = host ? 1 : 2, otherId = host ? 2 : 1;
  // The remote copy has followed a first state, so a refusal has state to
  // keep.
  uint8_t first[kPosPacketSize];
  WritePosPacket(copy.Own(), 0, ownId, first);
  copy.net.referenceFrame = 0;
  copy.net.SendPositionPacket(first, kPosPacketSize);
  if (!Exchange(copy)) return;
  ApplyStoredCarStates();
  ASSERT_EQ(copy.Other().remoteStateStatus, 0);

  const uint32_t crc[2] = {CarCrc(*gRaceState.slots[0].car), CarCrc(*gRaceState.slots[1].car)};
  const size_t receivedBefore = copy.net.received.size();
  for (const auto& p : BadPositionPackets(copy, ownId, otherId)) {
    copy.net.Send(twocopy::kPosition, p.data(), p.size());
    if (!Exchange(copy)) return;
    ApplyStoredCarStates();
  }
  std::vector<uint8_t> block;
  for (const auto& p : BadStreamPackets(host, ownId)) {
    block.push_back(static_cast<uint8_t>(p.size()));
    block.insert(block.end(), p.begin(), p.end());
  }
  copy.net.Send(twocopy::kBlock, block.data(), block.size());
  for (const auto& p : BadImmediatePackets(copy, host)) copy.net.Send(twocopy::kImmediate, p.data(), p.size());
  // A second frame for anything the host would answer.
  if (!Exchange(copy) || !Exchange(copy)) return;
  ApplyStoredCarStates();
  EXPECT_EQ(copy.net.received.size() - receivedBefore, BadStreamPackets(!host, otherId).size());
  EXPECT_EQ(CarCrc(*gRaceState.slots[0].car), crc[0]) << "the host's car changed";
  EXPECT_EQ(CarCrc(*gRaceState.slots[1].car), crc[1]) << "the guest's car changed";
}

TEST(TwoCopiesTrade, BadPacketsChangeNoCar) { RunTwoCopies(BadPacketsRole); }

// ---------------------------------------------------------------------------
// A layout the host sends from its file: both copies end with the same
// records, the host's named and loaded, the guest's unnamed at state 0.

std::vector<uint8_t> LayoutBytes() {
  std::vector<uint8_t> out;
  for (int32_t i = 0; i < LayoutRecordCount(); ++i) {
    uint8_t b[kLayoutRecordBytes];
    LayoutRecordAt(i).ToBytes(b);
    out.insert(out.end(), b, b + kLayoutRecordBytes);
  }
  return out;
}

// A start, a finish line, a checkpoint and 34 route checkers at least 2.5 m
// apart, on and beside the path.
std::vector<LayoutObjectRecord> PathCourse(const TrackPath& path) {
  const auto at = [](int32_t x, int32_t y, int32_t z, uint8_t flags, uint8_t index, uint8_t heading) {
    LayoutObjectRecord r;
    r.x = static_cast<int16_t>(x >> 12);
    r.y = static_cast<int16_t>(y >> 12);
    r.z = static_cast<int8_t>(std::clamp(z >> 14, -128, 127));
    r.flags = flags;
    r.index = index;
    r.heading = heading;
    return r;
  };
  const auto& nodes = path.nodes;
  const auto node = [&](size_t i) -> const PathNode& { return nodes[i % nodes.size()]; };
  std::vector<LayoutObjectRecord> course = {at(node(2).x, node(2).y, node(2).z, 0x80, 0, 128),
                                            at(node(12).x, node(12).y, node(12).z, 0x80 + (5 << 2), 0, 128),
                                            at(node(24).x, node(24).y, node(24).z, 0x80 + (5 << 2) + 1, 0, 128)};
  std::vector<LayoutObjectRecord> circles;
  for (size_t i = 0; i < nodes.size() && circles.size() < 34; ++i)
    for (const float across : {-3.0f, 0.0f, 3.0f}) {
      const PathNode& n = node(i);
      const int32_t x = n.x + FloatToFixed(n.dir[1] * across), y = n.y - FloatToFixed(n.dir[0] * across);
      const LayoutObjectRecord r = at(x, y, n.z, 1 << 2, kLayoutCircleIndex, static_cast<uint8_t>(circles.size()));
      bool clear = circles.size() < 34;
      for (const LayoutObjectRecord& c : circles) {
        const float dx = (r.x - c.x) / 16.0f, dy = (r.y - c.y) / 16.0f;
        clear = clear && dx * dx + dy * dy >= 2.5f * 2.5f;
      }
      if (clear) circles.push_back(r);
    }
  course.insert(course.end(), circles.begin(), circles.end());
  return course;
}

void LayoutRole(Copy& copy) {
  const bool host = IsHost(copy);
  Provider<PacketProcessorProvider>::Install(&ProgramPacketProcessors());
  const int32_t ownConnection = gOwnConnection;
  gOwnConnection = host ? 0 : 1;
  std::vector<uint8_t> peerLayout;
  copy.net.onFrameEnd = [&](const Message& m) { peerLayout = m.bytes; };
  const std::vector<LayoutObjectRecord> course = PathCourse(copy.Path());
  ASSERT_EQ(course.size(), 37u);
  if (host) {
    testsupport::TempDir dir;
    testsupport::ScopedCwd cwd(dir.path());
    ASSERT_TRUE(plat::MakeFolder("data") && plat::MakeFolder("data\\layout"));
    testsupport::FileImage file;
    file.Header("VTLLYT", 251).U16(static_cast<int>(course.size())).U8(1).U8(1);
    for (const LayoutObjectRecord& r : course) {
      uint8_t b[kLayoutRecordBytes];
      r.ToBytes(b);
      for (uint8_t v : b) file.U8(v);
    }
    file.Write(dir / "data/layout/course.lyt");
    LoadLayoutAndSend("course");  // the file stays open for the stream
  }
  for (int frame = 0; frame < 8; ++frame)
    if (!Exchange(copy)) break;
  const std::vector<uint8_t> mine = LayoutBytes();
  EXPECT_TRUE(copy.net.ExchangeFrame(mine.data(), mine.size()));
  EXPECT_EQ(LayoutRecordCount(), 37);
  EXPECT_EQ(peerLayout, mine) << (host ? "host" : "guest");
  EXPECT_EQ(gLayoutState, host ? 1 : 0);
  EXPECT_STREQ(gLayoutName, host ? "course" : "");
  EXPECT_EQ(gLayoutStart.defined, 1u);
  EXPECT_FALSE(LayoutStreaming());
  EXPECT_FALSE(LayoutSendAwaited());
  gTrackWorld->ClearLayout();
  gOwnConnection = ownConnection;
}

TEST(TwoCopiesTrade, TheHostsLayoutArrivesWholeOnBothCopies) { RunTwoCopies(LayoutRole); }

// ---------------------------------------------------------------------------
// State checks across the copies: the host's seed reaches both, each
// computes its record at the seed's step, the guest's reply comes back in
// the stream and the host finds it in sync; then the guest's copy holds
// other race progress for the host's car and the next check finds it out of
// sync.

void StateCheckRole(Copy& copy) {
  const bool host = IsHost(copy);
  const int32_t ownConnection = gOwnConnection;
  const GameMode gameMode = gGameMode;
  const uint32_t framesDone = gFramesDone;
  const int32_t connectionCount = gConnectionCount;
  const GameConnection saved[2] = {gConnections[0], gConnections[1]};
  gOwnConnection = host ? 0 : 1;
  Provider<PacketProcessorProvider>::Install(&ProgramPacketProcessors());
  // The same session table on both copies.
  gConnectionCount = 2;
  gConnections[0].id = 0;
  gConnections[0].admin = 1;
  std::snprintf(gConnections[0].name, sizeof gConnections[0].name, "Host");
  gConnections[1].id = 1;
  std::snprintf(gConnections[1].name, sizeof gConnections[1].name, "Guest");
  gGameMode = GameMode::kLive;
  gFramesDone = 3000;
  // The rings take blocks from the session clock's step on.
  for (int c = 0; c < 2; ++c) gConnections[c].nextStep = std::max(gConnections[c].nextStep, gFramesDone);
  ResetStateChecks();
  std::vector<uint8_t> peerRecord;
  copy.net.onData = [&](const Message& m) { peerRecord = m.bytes; };

  // One check: the host's seed out, the guest's reply back; each copy's
  // record goes across beside it.
  const auto check = [&](uint16_t random) {
    if (host) {
      gConnections[1].awaitingSync = 1;
      uint8_t seed[8];
      BuildStateCheckSeed(random, seed);
      QueueGamePacket(seed, 8);
      FlushGamePackets(0);
    }
    if (!Exchange(copy)) return false;
    if (!host) FlushGamePackets(0);  // the reply the seed queued
    copy.net.SendData(gStateCheck, kStateCheckBytes);
    return Exchange(copy) && Exchange(copy);
  };

  if (!check(77)) return;
  EXPECT_EQ(gStateCheck[0], 47) << (host ? "host" : "guest");
  EXPECT_EQ(peerRecord, std::vector<uint8_t>(gStateCheck, gStateCheck + kStateCheckBytes))
      << "the copies' records differ";
  if (host) {
    EXPECT_EQ(gConnections[1].awaitingSync, 0) << "no reply came";
    EXPECT_EQ(gConnections[1].inSync, 1);
    EXPECT_EQ(gConnections[1].state, 0);
  }

  if (!host) copy.Other().race.pitStops = 3;
  if (!check(78)) return;
  if (host) {
    EXPECT_EQ(gConnections[1].awaitingSync, 0) << "no reply came";
    EXPECT_EQ(gConnections[1].state, kConnectionFailed) << "the guest's other race progress went unseen";
  }
  ASSERT_EQ(peerRecord.size(), static_cast<size_t>(kStateCheckBytes));
  EXPECT_NE(peerRecord[1 + kSecRes], gStateCheck[1 + kSecRes]);
  EXPECT_EQ(peerRecord[1 + kSecCar], gStateCheck[1 + kSecCar]);

  Provider<PacketProcessorProvider>::Install(nullptr);
  ResetStateChecks();
  gConnections[0] = saved[0];
  gConnections[1] = saved[1];
  gConnectionCount = connectionCount;
  gGameMode = gameMode;
  gFramesDone = framesDone;
  gOwnConnection = ownConnection;
}

TEST(TwoCopiesTrade, StateChecksAgreeUntilTheGuestsRaceProgressDiffers) { RunTwoCopies(StateCheckRole); }

}  // namespace
