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
#include "net/twocopy_network.h"
#include "platform/bytes.h"
#include "race/racestate.h"
#include "services/network.h"
#include "services/session.h"
#include "support/test_support.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/car_rig.h"
#include "vehicle/carstate.h"
#include "world/follower.h"
#include "world/resetcheck.h"
#include "world/sites.h"
#include "world/trackpath.h"
#include "world/trackworld.h"
#include "world/worldphysics.h"

namespace {

using twocopy::Message;
using twocopy::SocketNetwork;

const std::string& SampleFolder() {
  static testsupport::TempDir dir;
  static const bool made = testsupport::MakeSampleData(dir.path());
  EXPECT_TRUE(made);
  return dir.path();
}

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
  crc = CrcAddU32(crc, static_cast<uint32_t>(car.impactCount));
  return crc;
}

// One copy: the sample track, both kit cars in their slots (slot 0 the
// host's, slot 1 the guest's), the own one driven here.
class Copy {
 public:
  Copy(int fd, int32_t connection) : net(fd, connection), connection_(connection) {}

  bool Open() {
    cwd_ = std::make_unique<testsupport::ScopedCwd>(SampleFolder());
    ResetTexts();
    gRunMode = RUN_NO;
    gViewMode = 0;
    gConfig.mpSpeedupOpt = 0;
    BuildGripCurveTables();
    InitGripTable();
    bool ok = world_.Open(gTrackSites[0].name, gTrackSites[0].shortCode, 0, 0, 1, 0, 0);
    for (int calls = 0; ok && !world_.LoadStep() && calls < 200; ++calls) {
    }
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
    Provider<SessionProvider>::Install(&race_);
    Provider<NetworkProvider>::Install(&net);
    gMultiplayerOn = 1;
    gIsHost = connection_ == 0 ? 1 : 0;
    gHostOptions |= 0x80;  // resets allowed
    std::memset(&gRaceState, 0, sizeof gRaceState);
    gRaceState.participantCount = 2;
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
      std::snprintf(slot.playerName, sizeof slot.playerName, "%s", i ? "Guest" : "Host");
      slot.playerId = static_cast<uint8_t>(1 + i);
      slot.connectionIndex = static_cast<uint8_t>(i);
      slot.car = &car;
      slot.playerKind = i == connection_ ? 0 : 1;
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
    Provider<SessionProvider>::Install(nullptr);
    BodyWorldInstall(nullptr);
    gMultiplayerOn = 0;
    gIsHost = 1;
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
    std::memset(car.controls.words, 0, 11 * sizeof car.controls.words[0]);
    car.controls.words[0] = 32768;
    car.controls.words[3] = frame >= 110 && frame < 112 ? 1 : 0;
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
    car.controls.words[0] = static_cast<uint16_t>(32768.0f - steer * 20000.0f);
    car.controls.words[1] = car.speed < 5.5f ? 30000 : 0;
    car.controls.words[2] = car.speed > 6.5f ? 20000 : 0;
  }

  void Step() { drive_.Run(1); }

  // The car step does not yet spend the position-send budget on control
  // changes; until it does, a steer, throttle or brake byte that differs
  // from the last packet sent makes the next packet due at the minimum
  // interval, as a spent budget would.
  void SpendSendBudget() {
    Car& car = Own();
    if (car.lastSendFrame < 0) return;
    const bool changed = (car.controls.words[0] >> 8) != car.lastSent[5] ||
                         (car.controls.words[1] >> 8) != car.lastSent[6] ||
                         (car.controls.words[2] >> 8) != car.lastSent[7];
    if (changed) car.sendBudget = 0;
  }

  SocketNetwork net;

 private:
  int32_t connection_;
  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  carfix::KitBodies bodies_;
  carrig::Drive drive_;  // the physics list and the car steps (its flat world is replaced)
  TwoSlotRace race_;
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

Detail gDetail = Detail::kFull;

void FollowRole(Copy& copy) {
  copy.PlaceOnGrid();
  if (gDetail != Detail::kFull) copy.Race().viewed = &copy.Own();
  if (gDetail == Detail::kDeadReckoning) gConfig.mpSpeedupOpt = 1;
  Car& remote = copy.Other();
  RaceSlot& slot = copy.OtherSlot();
  const bool host = &copy.Own() == gRaceState.slots[0].car;

  Trace other;
  copy.net.onFrameEnd = [&](const Message& m) { other = ReadTrace(m.bytes); };
  std::vector<float> acceleration(kDriveFrames + 200, 0.0f);  // of the driven car, by frame
  float largestAcceleration = 0.0f;
  Trace previous;
  int32_t stateFrame = -1;  // frame of the last applied state
  int32_t applied = 0, followed = 0, fullyStepped = 0, deadReckoned = 0;
  float worstExcess = -1e9f;

  for (int32_t frame = 0; frame < kDriveFrames; ++frame) {
    // The stored state, before the physics step.
    const bool pending = slot.carStatePending != 0;
    uint8_t packet[kPosPacketSize];
    std::memcpy(packet, slot.carStatePacket, sizeof packet);
    const int32_t packetFrame = static_cast<int32_t>(slot.carStateFrame);
    ApplyStoredCarStates();
    if (pending) {
      SCOPED_TRACE(frame);
      ++applied;
      EXPECT_EQ(remote.remoteStateStatus, 0);
      EXPECT_EQ(remote.stepCounter, packetFrame);  // delivered a frame on: no catch-up needed
      EXPECT_EQ(std::memcmp(remote.lastState, packet, kPosPacketSize), 0);
      // A state that moves the car sets it exactly; one within 1/16 m of a
      // car at rest leaves it where it is.
      const float speed = plat::LoadLeF32(packet + 36);
      const int32_t slack = std::fabs(speed) > 0.1f ? 0 : 4096;
      EXPECT_NEAR(remote.position.x, static_cast<int32_t>(plat::LoadLe32(packet + 12)), slack);
      EXPECT_NEAR(remote.position.y, static_cast<int32_t>(plat::LoadLe32(packet + 16)), slack);
      EXPECT_NEAR(remote.position.z, static_cast<int32_t>(plat::LoadLe32(packet + 20)), slack);
      EXPECT_EQ(remote.gearIndex, packet[8] & 15);
      EXPECT_EQ(remote.controls.words[0], plat::LoadLe16(packet + 4));
      if (slack == 0) {
        const Vec3 y = PosPacketAxis(packet + 30);
        for (int r = 0; r < 3; ++r)
          EXPECT_NEAR(remote.orientation.m[r][1], r == 0 ? y.x : (r == 1 ? y.y : y.z), 2e-3f);
        const Vec3& v = remote.velocity;
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), std::fabs(speed), 1e-3f + std::fabs(speed) * 3e-3f);
      }
      EXPECT_EQ(remote.enabled, gDetail == Detail::kDeadReckoning ? 0 : 1);
      EXPECT_EQ(remote.lowDetail, gDetail == Detail::kFull ? 0 : 1);
      stateFrame = packetFrame;
    }

    copy.DriveOwn(frame);
    copy.Step();
    const int32_t now = copy.Own().stepCounter;
    EXPECT_EQ(remote.stepCounter, now);
    copy.net.referenceFrame = now;
    copy.SpendSendBudget();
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
      largestAcceleration = std::max(largestAcceleration, a);
    }
    previous = other;

    // Between states: the copy against the driven car at the same frame.
    if (stateFrame >= 0 && remote.remoteStateStatus == 0) {
      // a: the driven car's largest acceleration since the state.
      const float t = static_cast<float>(now - stateFrame) * 0.01f;
      float a = 0.0f;
      for (int32_t k = stateFrame + 1; k <= now && k < static_cast<int32_t>(acceleration.size()); ++k)
        a = std::max(a, acceleration[static_cast<size_t>(k)]);
      const float limit = gDetail == Detail::kFull ? 0.5f : 0.5f * a * t * t + 0.5f;
      const float gap = Gap(remote.position, FixedVec3{other.x, other.y, other.z});
      worstExcess = std::max(worstExcess, gap - limit);
      EXPECT_LE(gap, limit) << "frame " << frame << ", " << now - stateFrame << " steps after the state";
      ++followed;
      if (remote.enabled) ++fullyStepped;
      else ++deadReckoned;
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
      }
    }
  }
  EXPECT_GT(applied, 8);
  EXPECT_GT(followed, 500);
  if (gDetail == Detail::kDeadReckoning) {
    EXPECT_GT(deadReckoned, 500);
  } else {
    EXPECT_EQ(deadReckoned, 0);
  }
  if (host) {
    EXPECT_EQ(remote.remoteStateStatus, 1);
    EXPECT_NEAR(remote.stateAge, static_cast<float>(copy.Own().stepCounter - remote.remoteStateStep) * 0.01f, 0.02f);
  }
  std::printf("[%s] states %d, worst gap over the limit %.3f m, largest acceleration %.1f m/s2\n",
              host ? "host" : "guest", applied, worstExcess, largestAcceleration);
  (void)fullyStepped;
}

class TwoCopies : public ::testing::TestWithParam<Detail> {};

TEST_P(TwoCopies, EachFollowsTheOthersCar) {
  gDetail = GetParam();
  RunTwoCopies(FollowRole);
}

INSTANTIATE_TEST_SUITE_P(Detail, TwoCopies,
                         ::testing::Values(Detail::kFull, Detail::kLow, Detail::kDeadReckoning),
                         [](const ::testing::TestParamInfo<Detail>& info) {
                           return std::string(info.param == Detail::kFull ? "Full"
                                              : info.param == Detail::kLow ? "LowDetail"
                                                                           : "DeadReckoning");
                         });

}  // namespace
