#include "shapes.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/datafile.h"
#include "base/qmeobject.h"
#include "kit/cardefs.h"
#include "kit/meshes.h"
#include "net/packettype.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "race/racestate.h"
#include "vehicle/car.h"
#include "vehicle/carstate.h"
#include "vehicle/catalogue.h"
#include "vehicle/pospacket.h"
#include "world/banner.h"
#include "world/crowd.h"
#include "world/figure.h"
#include "world/tree.h"
#include "world/windmodel.h"
#include "world/worldobject.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool Fail(const std::string& what) {
  std::fprintf(stderr, "vtl_fuzzseeds: could not write the seed %s\n", what.c_str());
  return false;
}

// shapes/<target>/<name>
bool Put(const char* target, const char* name, const Bytes& bytes) {
  const std::string folder = std::string("written/shapes/") + target;
  if (!plat::MakeFolder(folder)) return Fail(folder);
  const std::string path = folder + "/" + name;
  return plat::WriteWholeFile(path, bytes.data(), bytes.size()) || Fail(path);
}

void U16(Bytes* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
void U32(Bytes* b, uint32_t v) {
  U16(b, v & 0xFFFFu);
  U16(b, v >> 16);
}
void F32(Bytes* b, float v) { U32(b, std::bit_cast<uint32_t>(v)); }
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The kit cars the records are written from, with the body models their
// creation reads.
struct KitCars {
  std::vector<std::unique_ptr<QmeObject>> bodies;
  std::unique_ptr<Car> cars[2];
  KitCars() {
    for (int i = 0; i < kBodyModelCount; ++i) {
      bodies.push_back(std::make_unique<QmeObject>(kit::MakeBodyModel(i)));
      gBodyObjects[i] = bodies.back().get();
    }
    for (int i = 0; i < 2; ++i) {
      const std::vector<uint8_t> image = kit::MakeCarDefinitionImage(i);
      cars[i].reset(CreateCarFromImage(image.data(), image.size(), gCarCodes[i], 0, nullptr, 0, nullptr));
    }
  }
  ~KitCars() {
    for (int i = 0; i < kBodyModelCount; ++i) gBodyObjects[i] = nullptr;
  }
};

// The car records as the cars write them: the damage state, the pit state,
// the position packet (after its age byte) and the reset request (alone,
// and with the other car's placement after it).
bool CarRecords() {
  KitCars kit;
  if (!kit.cars[0] || !kit.cars[1]) return Fail("kit cars");
  Car& car = *kit.cars[1];
  car.fuelTankCapacity = 50.0f;
  car.fuel = 20.0f;
  Bytes state(kCarStateBytes);
  car.WriteDamageState(state.data(), 1);
  bool ok = Put("carstate", "fresh", state);
  car.wheels[0].damage[0] = 2;
  car.fuel = 3.5f;
  car.WriteDamageState(state.data(), 1);
  ok = Put("carstate", "damaged", state) && ok;

  Car& own = *kit.cars[0];
  Bytes pit(kPitStateBytes);
  own.WritePitState(pit.data());
  ok = Put("pitstate", "none", pit) && ok;
  own.race.penalty = 3;
  own.race.penaltyReason = 4;
  own.WritePitState(pit.data());
  ok = Put("pitstate", "stopgo", pit) && ok;
  own.race.penalty = 0;
  own.race.penaltyReason = 0;

  Bytes pos(kPosPacketSize);
  own.position = {12 << 16, -40 << 16, 1 << 16};
  own.velocity = {0.0f, 20.0f, 0.0f};
  own.speed = 20.0f;
  WritePosPacket(own, 1000, 1, pos.data());
  for (const uint8_t age : {0, 4, 60}) {
    const std::string name = "age" + std::to_string(age);
    ok = Put("pospacket", name.c_str(), Join({{age}, pos})) && ok;
  }

  Bytes request(24);
  own.pathNode = 2;
  own.lateralOffset = 1.5f;
  own.FillResetRequest(request.data(), 1);
  ok = Put("resetrequest", "request", request) && ok;
  Bytes other;
  F32(&other, 60.0f);
  F32(&other, 0.0f);
  F32(&other, 0.0f);
  other.insert(other.end(), {5, 0, 0, 0});
  ok = Put("resetrequest", "other_far", Join({request, other})) && ok;
  return ok;
}

// A file body written by `write` through a data file with the fuzz
// target's own header ("VTLFUZ", version 1), the header left out.
template <typename Write>
bool FileBody(const char* target, const char* name, Write write) {
  const std::string path = "written/shapes/body.tmp";
  DataFile f;
  f.OpenWrite(nullptr, path, "VTLFUZ", 1);
  if (!f.IsOpen()) return Fail(path);
  write(f);
  f.Close();
  std::vector<uint8_t> file;
  const bool read = plat::ReadWholeFile(path, file);
  plat::RemoveFile(path);
  if (!read || file.size() <= 8) return Fail(path);
  return Put(target, name, Bytes(file.begin() + 8, file.end()));
}

// The race records: a join record (selector 0), slot file records plain and
// enciphered (1, 2), a replay header with its results (3) and a player
// record (4).
bool RaceRecords() {
  RaceSlot slot{};
  std::snprintf(slot.info.name, sizeof slot.info.name, "%s", "Driver");
  std::snprintf(slot.info.plate, sizeof slot.info.plate, "%s", "VTL 1");
  std::snprintf(slot.body.carName, sizeof slot.body.carName, "%s", gCarCodes[0]);
  slot.info.playerId = 3;
  Bytes join(kJoinRecordBytes);
  join[0] = TypeByte(PacketType::kJoinRecord);
  join[1] = slot.info.playerId;
  slot.CopyJoinRecord(join.data());
  bool ok = Put("racerecords", "join", Join({{0}, join}));
  Bytes info(kPlayerInfoBytes);
  slot.info.WriteBytes(info.data());
  ok = Put("racerecords", "player", Join({{4}, info})) && ok;
  static const uint32_t kKey[4] = {1, 2, 3, 4};
  const auto records = [&](const uint32_t* key) {
    return [&slot, key](DataFile& f) {
      slot.WriteFileRecord(f, 0, key);
      slot.WriteFileRecord(f, 0, key);
    };
  };
  const auto picked = [](uint8_t pick, const char* name) {
    const std::string path = std::string("written/shapes/racerecords/") + name;
    std::vector<uint8_t> body;
    if (!plat::ReadWholeFile(path, body)) return Fail(path);
    body.insert(body.begin(), pick);
    return plat::WriteWholeFile(path, body.data(), body.size()) || Fail(path);
  };
  ok = FileBody("racerecords", "slots", records(nullptr)) && picked(1, "slots") && ok;
  ok = FileBody("racerecords", "slots_keyed", records(kKey)) && picked(2, "slots_keyed") && ok;
  auto race = std::make_unique<RaceState>();
  race->raceLength = 3;
  race->slotCount = 2;
  race->resultCount = 2;
  for (int i = 0; i < 2; ++i) {
    ResultRecord& r = race->results[i];
    std::snprintf(r.name, sizeof r.name, "AI %d", i + 1);
    std::memcpy(r.carCode, gCarCodes[i], 4);
    r.laps = 3;
    r.raceTime = 12345u + 100u * static_cast<uint32_t>(i);
    r.bestLap = 4100;
    r.playerId = static_cast<uint8_t>(i + 1);
    r.gridPlace = static_cast<uint8_t>(i + 1);
  }
  ReplaySkinList skins;
  skins.count = 1;
  std::snprintf(skins.names[0], sizeof skins.names[0], "%s", "ARH_DEFAULT");
  ok = FileBody("racerecords", "replay",
                [&](DataFile& f) {
                  race->WriteMprHeader(f, 0);
                  race->WriteMprResults(f, skins);
                }) &&
       picked(3, "replay") && ok;
  return ok;
}

// Game packets 57, 68 and 79 as their senders give them: the type's
// selector, the sending connection, then the packet.
bool CarPackets() {
  bool ok = Put("carpackets", "impact", {0, 3, 57, 2, 0, 0, 0, 0, 0, 0});
  ok = Put("carpackets", "action", {1, 0, 68, 2, 1, 0}) && ok;
  ok = Put("carpackets", "refused", {2, 0, 79, 1, 1, 0}) && ok;
  return ok;
}

// A frame-block run: three connections on a host, blocks of tagged packets
// from each guest, the own frames and their flushes, and steps.
bool FrameBlocks() {
  Bytes run = {2, 1, 0, 100};
  for (int frame = 0; frame < 6; ++frame) {
    run.insert(run.end(), {2, 7, 1});                      // the own frame, flushed
    for (uint8_t c = 1; c < 3; ++c) run.insert(run.end(), {static_cast<uint8_t>(c << 2), 0, 2, 5, 6});
    run.insert(run.end(), {1, 1});                         // a step
  }
  bool ok = Put("frameblock", "three", run);
  ok = Put("frameblock", "raw", {0, 0, 10, 0, 3, 4, 30, 0, 0, 0, 1, 0}) && ok;
  return ok;
}

// A received stream: the cut pattern, then length-prefixed messages, each a
// frame block holding a few packets; the second ends with the close mark.
bool NetStreams() {
  const auto block = [](uint16_t stamp, std::initializer_list<Bytes> packets) {
    Bytes b = {0, static_cast<uint8_t>(stamp), static_cast<uint8_t>(stamp >> 8), 0, 0};
    for (const Bytes& p : packets) {
      b.push_back(static_cast<uint8_t>(p.size()));
      b.insert(b.end(), p.begin(), p.end());
    }
    return b;
  };
  Bytes stream = {0x34, 0x12};
  for (uint16_t stamp = 1; stamp < 5; ++stamp) {
    const Bytes m = block(stamp, {{30, static_cast<uint8_t>(stamp), 0, 0}, {79, 1, 1, 0}});
    stream.push_back(static_cast<uint8_t>(m.size()));
    stream.insert(stream.end(), m.begin(), m.end());
  }
  bool ok = Put("netstream", "blocks", stream);
  stream[0] = 0x01;
  stream.push_back(0);
  ok = Put("netstream", "closed", stream) && ok;
  return ok;
}

// Light-map strips: width, height, tile size and overlap, the bright flag,
// then the strip's pixels (three bytes each).
bool LightMaps() {
  const auto strip = [](int32_t w, int32_t h, int32_t tile, int32_t over, uint8_t bright) {
    Bytes b;
    U16(&b, static_cast<uint32_t>(w));
    U16(&b, static_cast<uint32_t>(h));
    U16(&b, static_cast<uint32_t>(tile));
    U16(&b, static_cast<uint32_t>(over));
    b.push_back(bright);
    for (int32_t i = 0; i < w * h; ++i) b.insert(b.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 4), 128});
    return b;
  };
  bool ok = Put("lightmap", "dim", strip(8, 40, 16, 2, 0));
  ok = Put("lightmap", "bright", strip(16, 70, 32, 4, 1)) && ok;
  return ok;
}

// Road meshes: no surface table, two profile segments over four points and
// a few rings, then no splits.
bool MeshBuilds() {
  const auto mesh = [](uint8_t flags, uint16_t rings) {
    Bytes b = {0, 0, 0, 0, 0, 0, 0, 0};  // an empty surface table
    b.insert(b.end(), {2, 0, 0, 1, 0, 2, 3});  // two segments: surface, first, last
    b.insert(b.end(), {4, flags});
    U16(&b, rings);
    for (int ring = 0; ring <= rings; ++ring)
      for (int p = 0; p < 4; ++p) {
        U16(&b, static_cast<uint32_t>(p * 40));
        U16(&b, static_cast<uint32_t>(p == 1 || p == 2 ? 4 : 0));
      }
    b.insert(b.end(), {0, 0});
    return b;
  };
  bool ok = Put("meshbuilder", "plain", mesh(0x04, 3));
  ok = Put("meshbuilder", "four_colour_open_end", mesh(0x27, 5)) && ok;
  return ok;
}

// Axle tyre records with their wheel mesh table, each after the rim and
// colour-row option bytes.
bool TyreShapes() {
  const auto tyre = [](uint8_t options, float width, float aspect, float rim) {
    Bytes b = {options, 0};
    for (const float v : {width, aspect, rim, 0.9f * width}) F32(&b, v);
    U32(&b, 1);  // the suspension kind
    for (const float v : {0.15f, 0.09f, 0.0f, 0.1f, -0.02f, 0.05f, 1.5f, 0.0f, 0.35f, 0.3f, 0.12f}) F32(&b, v);
    U32(&b, 2);  // two pairs
    for (const float v : {0.0f, 0.1f, 0.2f, 0.15f}) F32(&b, v);
    U16(&b, 0);  // no colour codes
    U16(&b, 0);
    U32(&b, 1);  // one mesh record
    for (const uint32_t v : {1u, 2u, 3u, 0u}) U16(&b, v);
    return b;
  };
  bool ok = Put("tyreshape", "road", tyre(0x20, 0.205f, 0.55f, 0.19f));
  ok = Put("tyreshape", "plain_rim", tyre(0x51, 0.25f, 0.4f, 0.23f)) && ok;
  ok = Put("tyreshape", "round", tyre(0x06, 0.3f, 0.6f, 0.2f)) && ok;
  return ok;
}

// World object records as the world writers write them, in a world file of
// either header form: the object count, then the records. One file per
// scenery type and one holding them all.
bool WorldObjects() {
  using Objects = std::vector<std::unique_ptr<WorldObject>>;
  const auto file = [](const char* name, int32_t version, const Objects& objects) {
    const std::string path = std::string("written/shapes/worldobjects/") + name;
    if (!plat::MakeFolder("written/shapes/worldobjects")) return Fail(path);
    DataFile f;
    f.OpenWrite(nullptr, path, "QMWORL", static_cast<uint32_t>(version));
    if (!f.IsOpen()) return Fail(path);
    f.WriteU8(static_cast<uint32_t>(objects.size()));
    for (const auto& o : objects) WriteWorldObject(f, version, *o);
    f.Close();
    return plat::FileExists(path) || Fail(path);
  };
  const auto model = [](uint32_t index) {
    auto o = std::make_unique<SharedModelObject>(5 << 16, -3 << 16);
    o->modelIndex = index;
    o->height = 4.0f;
    return o;
  };
  const auto figure = [] {
    auto o = std::make_unique<FigureObject>(12 << 16, 8 << 16);
    o->heading = 1.2f;
    o->height = 0.5f;
    return o;
  };
  const auto tree = [](uint32_t leaves, uint32_t flags, uint8_t pole) {
    auto o = std::make_unique<TreeObject>(-20 << 16, 30 << 16);
    o->seed = 12;
    o->leafCount = leaves;
    o->flags = flags;
    o->leafRow = 3;
    o->leafTexture = 2;
    o->poleRadius = pole;
    return o;
  };
  const auto crowd = [](float length, uint32_t poseClass, float seat) {
    auto o = std::make_unique<CrowdObject>(40 << 16, 10 << 16);
    o->length = length;
    o->poseClass = poseClass;
    o->heading = 0.4f;
    o->startHeight = 1.0f;
    o->endHeight = 3.0f;
    o->startSeatHeight = o->endSeatHeight = seat;
    return o;
  };
  const auto banner = [](float width, float height, uint32_t flags) {
    auto o = std::make_unique<BannerObject>(-6 << 16, 2 << 16);
    o->width = width;
    o->height = height;
    o->flags = flags;
    o->topHeight = 3.0f;
    o->surfaceIndex = 1;
    return o;
  };
  bool ok = true;
  for (const int32_t version : {250, 251}) {
    const std::string v = std::to_string(version);
    Objects models, figures, trees, crowds, banners, all;
    models.push_back(model(0));
    models.push_back(model(0xFFFFFFFFu));
    figures.push_back(figure());
    trees.push_back(tree(32, 0, 0));
    trees.push_back(tree(24, 3, 40));
    trees.push_back(tree(1, 2, 0));
    crowds.push_back(crowd(5.0f, 2, 0.5f));
    crowds.push_back(crowd(40.0f, 0, 0.0f));
    banners.push_back(banner(2.0f, 1.5f, 0));
    banners.push_back(banner(12.0f, 3.0f, 1));
    all.push_back(model(0));
    all.push_back(figure());
    all.push_back(tree(16, 1, 20));
    all.push_back(crowd(8.0f, 2, 0.35f));
    all.push_back(banner(0.5f, 0.2f, 0));
    all.back()->configMask = 0x00020002u;
    ok = file(("windmodels_" + v).c_str(), version, models) && ok;
    ok = file(("figures_" + v).c_str(), version, figures) && ok;
    ok = file(("trees_" + v).c_str(), version, trees) && ok;
    ok = file(("crowds_" + v).c_str(), version, crowds) && ok;
    ok = file(("banners_" + v).c_str(), version, banners) && ok;
    ok = file(("scenery_" + v).c_str(), version, all) && ok;
  }
  return ok;
}

}  // namespace

bool WriteShapeSeeds() {
  if (!plat::MakeFolder("written/shapes")) return Fail("written/shapes");
  bool ok = CarRecords();
  ok = RaceRecords() && ok;
  ok = CarPackets() && ok;
  ok = FrameBlocks() && ok;
  ok = NetStreams() && ok;
  ok = LightMaps() && ok;
  ok = MeshBuilds() && ok;
  ok = TyreShapes() && ok;
  ok = WorldObjects() && ok;
  return ok;
}
