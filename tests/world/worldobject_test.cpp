// World object records: both header forms and their configuration masks,
// every type written and read back ending where it was written, and the
// refusals of bad records.
#include <cstring>
#include <gtest/gtest.h>

#include <cmath>

#include "base/datafile.h"
#include "support/test_support.h"
#include "world/trackworld.h"
#include "world/banner.h"
#include "world/crowd.h"
#include "world/figure.h"
#include "world/tree.h"
#include "world/windmodel.h"
#include "world/worldobject.h"

namespace {

using testsupport::FileImage;

// Reads the records of an in-memory world-file image; the image outlives it.
struct ImageReader {
  // Opening happens in the constructor body, after the initialiser of version has run, so the zero
  // set there cannot overwrite the version that the open call delivers.
  explicit ImageReader(const FileImage& image) : bytes(image.b) { file.OpenMemory(bytes.data(), bytes.size(), version); }
  // A copy of the image's bytes, declared before file so that it is destroyed after it: the
  // DataFile reads from this buffer and must not outlive it.
  std::vector<uint8_t> bytes;
  DataFile file;
  int32_t version = 0;
};

TEST(WorldObjectHeader, MasksOfBothFormsAndThePoleRadius) {
  // maskOrBits is the full 32-bit mask from version 251 on, and a 16-bit set of configurations
  // before that. The low half of a mask is for forwards, the high half for reverse, and bits 0 and
  // 16 are set in each result. For {249, 0x02, 0x6}, 0x6 moves up to 0x60000 and gains 0x10001,
  // which gives 0x70001.
  struct Case {
    int version, flags, maskOrBits;
    uint32_t mask;
    int pole;
  } cases[] = {
      {251, 0x00, 0, 0xFFFFFFFFu, 7},         // no mask: every configuration
      {251, 0x80, 0x4, 0x10005u, 7},          // stored mask with bits 0 and 16 added
      {250, 0x00, 0x6, 0x10001u, 0},          // bits apply in neither direction
      {250, 0x01, 0x6, 0x10007u, 0},          // forwards
      {249, 0x02, 0x6, 0x70001u, 0},          // in reverse
      {250, 0x83, 0x2, 0x30003u, 7},          // both, with the pole radius
  };
  for (const Case& c : cases) {
    FileImage image;
    image.Header("QMWORL", c.version).U8(10).U8(c.flags | 4);
    if (c.version >= 251) {
      // Flag 0x80 changes meaning with the version: here the pole radius is stored in every record
      // and the flag announces a mask, while in the older form it announces the four bytes with
      // the pole radius.
      image.U8(c.pole).U8(0);
      if (c.flags & 0x80) image.U32(static_cast<uint32_t>(c.maskOrBits));
    } else {
      image.U16(c.maskOrBits);
      if (c.flags & 0x80) image.U8(c.pole).U8(0).U16(0);
    }
    // Coordinates are signed, so the second word must come back as -0x10000.
    image.U32(0x10000).U32(0xFFFF0000u);
    ImageReader r(image);
    WorldObjectHeader h;
    std::string error;
    ASSERT_TRUE(ReadWorldObjectHeader(r.file, r.version, &h, &error)) << error;
    EXPECT_EQ(h.type, 10);
    EXPECT_EQ(h.configMask, c.mask) << c.version << " " << c.flags;
    EXPECT_EQ(h.poleRadius, c.pole);
    EXPECT_EQ(h.x, 0x10000);
    EXPECT_EQ(h.y, -0x10000);
    // Nothing left over shows that the optional parts were consumed exactly, whether the header
    // took 12 bytes or 16.
    EXPECT_EQ(r.file.BytesLeft(), 0u);
  }
}

TEST(WorldObjectHeader, TypesWithoutARecordFormAreRefused) {
  for (int type : {0, 3, 12, 16, 255}) {
    FileImage image;
    // The padding after the header gives the reader data to go on with, so the refusal has to come
    // from the type and not from a short file.
    image.Header("QMWORL", 251).U8(type).U8(0).U8(0).U8(0).U32(0).U32(0).Fill(0, 64);
    ImageReader r(image);
    std::string error;
    EXPECT_EQ(CreateWorldObject(r.file, r.version, &error), nullptr) << type;
    EXPECT_NE(error.find("unknown object type"), std::string::npos);
  }
}

// One object of each type, with the optional parts present.
std::vector<std::unique_ptr<WorldObject>> OneOfEachType(int32_t version) {
  // Fields get distinct, mostly nonzero values, because one lost in reading would otherwise come
  // back as its default and go unnoticed.
  std::vector<std::unique_ptr<WorldObject>> all;
  auto mesh = std::make_unique<MeshObject>(0x10000, 0x20000);
  mesh->heading = 1.5f;
  mesh->height = 2.0f;
  mesh->modelIndex = 3;
  mesh->flags = 0x8;
  // In version 250 a nonzero radius needs the optional header part, so this object covers that
  // path too.
  mesh->poleRadius = 12;
  all.push_back(std::move(mesh));
  auto model = std::make_unique<SharedModelObject>(-0x30000, 0x40000);
  model->height = 1.25f, model->reserved = 7, model->modelIndex = 2;
  all.push_back(std::move(model));
  auto figure = std::make_unique<FigureObject>(-0x30000, 0x40000);
  figure->reserved = 9, figure->heading = -0.75f, figure->height = 0.5f;
  all.push_back(std::move(figure));
  auto tree = std::make_unique<TreeObject>(-0x30000, 0x40000);
  tree->leafTexture = 3, tree->leafRow = 5, tree->seed = 41, tree->leafCount = 24, tree->flags = 3;
  tree->trunkColour[3] = 7;
  all.push_back(std::move(tree));
  auto crowd = std::make_unique<CrowdObject>(-0x30000, 0x40000);
  crowd->poseClass = 31, crowd->heading = 0.5f, crowd->length = 12.0f, crowd->endSeatHeight = 1.5f;
  all.push_back(std::move(crowd));
  auto banner = std::make_unique<BannerObject>(-0x30000, 0x40000);
  banner->flags = 1, banner->width = 3.0f, banner->surfaceIndex = 4;
  all.push_back(std::move(banner));
  auto zone = std::make_unique<SpeedLimitZone>(5, 6);
  zone->flags = 1;
  zone->speedLimit = 80;
  zone->halfWidth = 4.0f;
  zone->halfLength = 30.0f;
  zone->pathPoint[0] = 7;
  zone->pathValue = 0.5f;
  // Both masks contain bits 0 and 16, since the reader adds these and a mask without them would
  // not compare equal. The older form has a single set of bits for both directions, which
  // 0x00070007 fits because its halves match.
  zone->configMask = version >= 251 ? 0x00050005u : 0x00070007u;
  all.push_back(std::move(zone));
  auto strip = std::make_unique<StripObject>(7, 8);
  strip->flags = 3;
  strip->heading = 0.25f;
  strip->sourceObject[0] = 2;
  strip->sourceObject[1] = 4;
  strip->points.resize(3);
  for (int i = 0; i < 3; ++i) strip->points[i].along = i * 0x10000, strip->points[i].id = static_cast<uint8_t>(i);
  // The first three values index the three points and must stay below 3; the 9 is not held to that
  // limit.
  strip->triangles = {0, 1, 2, 9};
  all.push_back(std::move(strip));
  auto curve = std::make_unique<CurveObject>();
  curve->flags = 1;
  curve->edgeObject[0] = 7;
  curve->edgeObject[1] = 8;
  curve->checkpoint = 2;
  curve->checkpointMask = 0x00060006u;
  curve->curves.resize(2);
  curve->curves[1].kind = 2;
  curve->curves[1].point0 = 1;
  curve->curves[1].angleOffset1 = 0.1f;
  curve->bands.push_back({5, 1, 0, 0, 1});
  curve->bands.push_back({6, 0, 0, 1, 1});  // equal indices: the wide form
  curve->segmentLength = 4.0f;
  curve->textureLength = 8.0f;
  all.push_back(std::move(curve));
  auto camera = std::make_unique<TrackCameraObject>(9, 10);
  camera->flags = 4;
  camera->zoom = 2.0f;
  camera->nearDistance = 20.0f;
  all.push_back(std::move(camera));
  auto grid = std::make_unique<StartGridObject>(11, 12);
  grid->flags = 2;
  grid->columns = 2;
  grid->rows = 8;
  grid->bendEnd[0] = 0x50000;
  grid->bendHeading = 1.0f;
  all.push_back(std::move(grid));
  return all;
}

class RoundTrip : public ::testing::TestWithParam<int32_t> {};

TEST_P(RoundTrip, EveryTypeReadsBackEndingWhereItWasWritten) {
  const int32_t version = GetParam();
  testsupport::TempDir dir;
  const auto objects = OneOfEachType(version);
  const std::string path = dir / "objects.wld";
  {
    // The inner scope ends the writer's life before the same path is opened for reading.
    DataFile out;
    out.OpenWrite(nullptr, path, "QMWORL", static_cast<uint32_t>(version));
    ASSERT_TRUE(out.IsOpen());
    for (const auto& o : objects) WriteWorldObject(out, version, *o);
    // A last record read too short or too long would make the reader miss this value.
    out.WriteU32(0xC0FFEE);  // a marker after the last record
    ASSERT_TRUE(out.Close());
  }
  DataFile in;
  int32_t read = 0;
  in.OpenRead(nullptr, path, "QMWORL", read, kWorldFileVersion, false);
  ASSERT_TRUE(in.IsOpen());
  ASSERT_EQ(read, version);
  // Writing again what was read gives the same bytes, so every field came back.
  const std::string again = dir / "again.wld";
  DataFile out;
  out.OpenWrite(nullptr, again, "QMWORL", static_cast<uint32_t>(version));
  // There is no seeking between records: each read starts where the one before stopped, so a wrong
  // length in one type also upsets the types after it.
  for (const auto& o : objects) {
    std::string error;
    auto back = CreateWorldObject(in, version, &error);
    ASSERT_NE(back, nullptr) << "type " << o->TypeId() << ": " << error;
    EXPECT_EQ(back->TypeId(), o->TypeId());
    EXPECT_EQ(back->x, o->x);
    EXPECT_EQ(back->poleRadius, o->poleRadius);
    EXPECT_EQ(back->configMask, o->configMask) << o->TypeId();
    WriteWorldObject(out, version, *back);
  }
  EXPECT_EQ(in.ReadU32(), 0xC0FFEEu);
  EXPECT_EQ(in.BytesLeft(), 0u);
  out.WriteU32(0xC0FFEE);
  ASSERT_TRUE(out.Close());
  // The byte comparison covers the fields that have no expectation of their own in the loop.
  EXPECT_EQ(testsupport::ReadFileBytes(again), testsupport::ReadFileBytes(path));
}

// One version for each header form, as the layout changes at 251.
INSTANTIATE_TEST_SUITE_P(Versions, RoundTrip, ::testing::Values(251, 250));

// A record of the sample, then a change that makes it bad.
std::vector<uint8_t> Record(int32_t version, const WorldObject& o) {
  testsupport::TempDir dir;
  DataFile out;
  out.OpenWrite(nullptr, dir / "r.wld", "QMWORL", static_cast<uint32_t>(version));
  WriteWorldObject(out, version, o);
  // Closed before the file is read back, so that the result holds the complete record behind its
  // 8-byte file header.
  out.Close();
  return testsupport::ReadFileBytes(dir / "r.wld");
}

// Taking the bytes by value gives each call its own buffer, which stays alive while the DataFile
// reads from it. Bytes left after the record do not count as a failure.
bool Reads(std::vector<uint8_t> bytes, std::string* error) {
  DataFile in;
  int32_t version = 0;
  in.OpenMemory(bytes.data(), bytes.size(), version);
  return CreateWorldObject(in, version, error) != nullptr;
}

TEST(WorldObjectRecords, BadCountsIndicesAndValuesAreRefused) {
  const auto objects = OneOfEachType(251);
  auto find = [&](int type) -> const WorldObject& {
    for (const auto& o : objects)
      if (o->TypeId() == type) return *o;
    // Keeps the returned reference valid for a type that is not in the list, but the caller then
    // gets the mesh, whose layout the offsets below do not fit.
    return *objects[0];
  };
  const std::vector<uint8_t> strip = Record(251, find(8));
  const std::vector<uint8_t> curve = Record(251, find(9));
  const std::vector<uint8_t> crowd = Record(251, find(13));
  const std::vector<uint8_t> grid = Record(251, find(15));
  const std::vector<uint8_t> camera = Record(251, find(10));
  // Offsets: 8-byte file header, 12-byte object header (type 9: 4).
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Counted from the start of the file image. For the strip index, 20 header bytes, 12 of body,
    // two 4-byte fields and three points of 20 bytes lead to the triangle, and 2 more to its third
    // index, at 102. There 2 becomes 3, the first value past the last point.
    size_t at;
    // Overwrites bytes in place, so the length stays the same. The camera's four bytes are the
    // little-endian word 0x7FC00000, a float NaN.
    std::vector<uint8_t> put;
  } cases[] = {
      {"strip triangle index", strip, 20 + 12 + 4 + 4 + 60 + 2, {3}},
      {"strip point count past the end", strip, 20 + 12, {200}},
      {"curve count over 64", curve, 8 + 4 + 14, {65}},
      {"band count over 64", curve, 8 + 4 + 15, {65}},
      {"band index", curve, 8 + 4 + 16 + 4 + 40 + 6, {9}},
      {"pose class over 31", crowd, 20 + 4, {32}},
      {"grid without columns", grid, 20 + 4, {0}},
      {"non-finite height", camera, 20 + 4, {0x00, 0x00, 0xC0, 0x7F}},
  };
  for (const Case& c : cases) {
    std::string error;
    // The unchanged record has to read first; otherwise the refusal below would prove nothing
    // about the changed bytes.
    ASSERT_TRUE(Reads(c.bytes, &error)) << c.what << ": " << error;
    std::vector<uint8_t> bad = c.bytes;
    ASSERT_LE(c.at + c.put.size(), bad.size()) << c.what;
    std::copy(c.put.begin(), c.put.end(), bad.begin() + static_cast<std::ptrdiff_t>(c.at));
    EXPECT_FALSE(Reads(bad, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // Every record cut short is refused, never read on in 0xFF bytes.
  for (const auto& o : objects) {
    const std::vector<uint8_t> whole = Record(251, *o);
    // Starts at 9 to keep the file header whole with at least one byte of the record, and stops
    // one byte short of the complete record.
    for (size_t n = 9; n < whole.size(); ++n) {
      std::string error;
      EXPECT_FALSE(Reads({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)}, &error))
          << "type " << o->TypeId() << " cut at " << n;
    }
  }
}

TEST(WorldObjectRecords, AnObjectCountOverTheLimitIsRefused) {
  TrackWorld world;
  FileImage image;
  image.Header("QMWORL", 251);
  ImageReader r(image);
  std::string error;
  EXPECT_FALSE(world.ReadObjects(r.file, kMaxWorldObjects + 1, &error));
  EXPECT_FALSE(error.empty());
  // Zero objects is a valid count and needs no record bytes: the image holds nothing but its
  // header.
  EXPECT_TRUE(world.ReadObjects(r.file, 0, &error));
}

}  // namespace

TEST(WorldObjectPlacement, EachTypeKeepsItsForm) {
  auto objects = OneOfEachType(251);
  const float turned = 1.25f;
  uint32_t word = 0;
  // Headings are passed as the raw bits of a float, here 0x3FA00000 for 1.25, so the comparison at
  // the end is exact.
  std::memcpy(&word, &turned, 4);
  const int32_t to[3] = {0x50000, -0x60000, 0x70000};
  for (auto& o : objects) {
    const int32_t type = o->TypeId();
    SCOPED_TRACE(type);
    o->SetPlacement(to, word);
    // Starting from ones shows that the zeros expected below were written by GetPlacement and not
    // simply left there.
    int32_t at[3] = {1, 1, 1};
    uint32_t back = 1;
    o->GetPlacement(at, &back);
    EXPECT_EQ(at[0], to[0]);
    EXPECT_EQ(at[1], to[1]);
    // The third coordinate is not kept by any of these types, although SetPlacement was given
    // 0x70000.
    EXPECT_EQ(at[2], 0);
    // Types outside this list must report a heading of 0 whatever was set. A new type with a
    // heading has to be added here. Position has no such exception: even type 9, whose record
    // header is only 4 bytes, returns the x and y it was given.
    const bool withHeading = type == 4 || type == 6 || type == 7 || type == 8 || type == 10 || type == 13 || type == 15;
    EXPECT_EQ(back, withHeading ? word : 0u);
  }
}
