/*
 * Checks the car lookup tables, the store of car data read from disk, the vehicle class rows and
 * the binary records that describe a car's parts. The record tests build bytes in a FileImage,
 * wrap it in an ImageReader and pass its file to a Read method; BytesLeft reaching zero shows that
 * the layout written here and the one read agree to the byte. The body model and car data tests
 * work on process-wide tables, so they clear what they put there before they end.
 */
#include "vehicle/catalogue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/qmeobject.h"
#include "support/test_support.h"
#include "vehicle/carparts.h"
#include "vehicle/vehicle_fixtures.h"
#include "vehicle/vehicleclass.h"

namespace {

using testsupport::FileImage;
using vehfix::ImageReader;

TEST(CarCatalogue, NamesAndCodesIgnoreCase) {
  EXPECT_EQ(CarIndexByName("ardent HATCH"), 0);
  EXPECT_EQ(CarIndexByCode("brc"), 1);
  EXPECT_STREQ(CarCodeByName("TARROW special"), "TAR");
  EXPECT_EQ(CarGearboxTypeByName("nolen formula"), gCarGearboxTypes[13]);
  EXPECT_EQ(CarRallycrossAllowedByName("JORVEL RALLY"), 1);

  // The last name has a trailing space: lookups ignore case but do not trim. Each function has its
  // own value for "not found": -1, null or 0.
  for (const char* unknown : {"Nobody", "", "Ardent Hatch "}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(CarIndexByName(unknown), -1);
    EXPECT_EQ(CarCodeByName(unknown), nullptr);
    EXPECT_EQ(CarGearboxTypeByName(unknown), 0);
    EXPECT_EQ(CarRallycrossAllowedByName(unknown), 0);
  }
  EXPECT_EQ(CarIndexByCode(nullptr), -1);

  bool seen[kCarCount] = {};
  for (uint8_t car : gCarDisplayOrder) {
    // This has to be an ASSERT, since car indexes seen on the next lines and a larger value would
    // reach outside the array.
    ASSERT_LT(car, kCarCount);
    EXPECT_FALSE(seen[car]);
    seen[car] = true;
  }
  // With 0 kept out of the table, the 0 that CarGearboxTypeByName returns for an unknown name
  // cannot be mistaken for a real type.
  for (uint8_t type : gCarGearboxTypes) EXPECT_TRUE(type >= 1 && type <= 5);
}

TEST(CarCatalogue, BodyModelsAreFoundByTheirExactCode) {
  QmeObject hatch, kart;
  gBodyObjects[0] = &hatch;  // "HA"
  gBodyObjects[7] = &kart;   // "KT"
  EXPECT_EQ(FindBodyModel("HA"), &hatch);
  EXPECT_EQ(FindBodyModel("HA"), FindBodyModel(gBodyModelCodes[0]));  // cars sharing a model share its mesh
  EXPECT_EQ(FindBodyModel("KT"), &kart);
  EXPECT_EQ(FindBodyModel("ha"), nullptr);
  // A longer code that merely begins with a loaded one must not match.
  EXPECT_EQ(FindBodyModel("HAX"), nullptr);
  EXPECT_EQ(FindBodyModel("CP"), nullptr);  // not loaded
  EXPECT_EQ(FindBodyModel(nullptr), nullptr);
  // The table holds plain pointers to objects on this test's stack, so they must be taken out
  // before the test returns. EXPECT failures do not leave the function, so this line is still
  // reached after one.
  gBodyObjects[0] = gBodyObjects[7] = nullptr;

  // The loader's model lists, without regard to case.
  EXPECT_TRUE(IsPlainDrawnModel("ha"));
  EXPECT_FALSE(IsPlainDrawnModel("KT"));
  EXPECT_TRUE(ModelSkipsOldMeshFixes("kt"));
  EXPECT_FALSE(ModelSkipsOldMeshFixes("HA"));
}

TEST(CarCatalogue, CarDataIsReadOnceAndKept) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  ::mkdir((dir / "data").c_str(), 0777);
  ::mkdir((dir / "data/veh").c_str(), 0777);
  FileImage image;
  // Six zero bytes, a zero, 251 and a four-byte number make 12 bytes, with 251 at offset 7, the
  // byte checked below.
  image.Fill(0, 6).U8(0).U8(251).U32(0x12345678);
  image.Write(dir / "data/veh/BRC.veh");

  const uint8_t* data = nullptr;
  uint32_t size = 0;
  GetCarDataBlob(1, &data, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(data[7], 251);
  // With the file gone, the second call can succeed only from memory, and it must hand out the
  // same pointer as the first.
  std::remove((dir / "data/veh/BRC.veh").c_str());
  const uint8_t* again = nullptr;
  GetCarDataBlob(1, &again, &size);
  EXPECT_EQ(again, data);
  EXPECT_EQ(size, 12u);

  for (int index : {0, 20, -1}) {  // 0 has no file here
    SCOPED_TRACE(index);
    // Both outputs start with values that are wrong for a failure, so null and 0 afterwards prove
    // that the call wrote them.
    data = reinterpret_cast<const uint8_t*>(&size);
    size = 99;
    GetCarDataBlob(index, &data, &size);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
  }
  FreeCarDataBlobs();
}

TEST(VehicleClasses, RowsAsTabled) {
  InitVehicleClassTable();
  EXPECT_FLOAT_EQ(gVehicleClasses[10].idleSpeed, 418.84f);
  EXPECT_EQ(gVehicleClasses[7].idleSpeed, 157.065f);
  EXPECT_EQ(gVehicleClasses[0].idleSpeed, 104.71f);
  EXPECT_EQ(gVehicleClasses[7].idleSpeed, 104.71f * 1.5f);
  EXPECT_EQ(gVehicleClasses[10].idleSpeed, 104.71f * 4.0f);
  for (const VehicleClass& c : gVehicleClasses) EXPECT_GT(c.idleSpeed, 0.0f);

  const VehicleClass& saloon = gVehicleClasses[2];
  // Together these two lines pin the upper limit at exactly 7: 8 is brought down to 7, while 7
  // passes unchanged.
  EXPECT_EQ(std::clamp<int>(8, saloon.gearPositionsMin, saloon.gearPositionsMax), 7);
  EXPECT_EQ(std::clamp<int>(7, saloon.gearPositionsMin, saloon.gearPositionsMax), 7);
  EXPECT_EQ(gVehicleClasses[6].brakeBalanceAdjustable, 0);
  EXPECT_EQ(gVehicleClasses[6].solidRearAxle, 1);
  EXPECT_EQ(gVehicleClasses[1].driveType, 4);
  EXPECT_EQ(gVehicleClasses[11].driveType, 1);
  EXPECT_EQ(gVehicleClasses[9].cylindersMax, 2);
  EXPECT_EQ(gVehicleClasses[9].twoStroke, 1);
  EXPECT_EQ(gVehicleClasses[10].refuellingRate, 12.1f);
  EXPECT_EQ(gVehicleClasses[4].engineFrictionFactor, 1.209e-10f);
}

TEST(CarParts, LinkValueIsMassPerMetreOrRadius) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Without kLinkRadiusOnly the value is a mass per metre held to 0.5..40, so 0.3 becomes 0.5 and
  // 100 becomes 40; NaN ends at the lower limit. With the flag, 100 goes unclamped into the radius
  // and the mass per metre is 0.
  struct Case {
    float value;
    uint32_t flags;
    float massPerMetre, radius;
  } cases[] = {
      {0.3f, 0, 0.5f, 0.0f},      {100.0f, 0, 40.0f, 0.0f}, {100.0f, kLinkRadiusOnly, 0.0f, 100.0f},
      {40.0f, 0, 40.0f, 0.0f},    {0.5f, 0, 0.5f, 0.0f},    {nan, kLinkEndPoints, 0.5f, 0.0f},
      {12.5f, 0, 12.5f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    FileImage f;
    f.Header("QMEOBJ", 251).U16(3).U16(static_cast<uint16_t>(-2)).F32(c.value).U32(c.flags);
    ImageReader r(f);
    CarLinkRecord link;
    // A non-zero start shows that Read itself clears the mass, which is not in the record.
    link.mass = 9.0f;
    link.Read(r.file);
    EXPECT_EQ(r.file.BytesLeft(), 0u);
    EXPECT_EQ(link.partA, 3);
    EXPECT_EQ(link.partB, -2);
    EXPECT_EQ(link.massPerMetre, c.massPerMetre);
    EXPECT_EQ(link.drawRadius, c.radius);
    EXPECT_EQ(link.mass, 0.0f);
    EXPECT_EQ(link.flags, c.flags);
  }
}

TEST(CarParts, PartRecordAndMassElement) {
  FileImage f;
  f.Header("QMEOBJ", 251).U32(65536).U32(static_cast<uint32_t>(-131072)).U32(7).F32(0.02f).U16(1).U8(2).U8(9);
  ImageReader r(f);
  CarPartRecord p;
  p.Read(r.file);
  EXPECT_EQ(r.file.BytesLeft(), 0u);
  EXPECT_EQ(p.x, 65536);
  EXPECT_EQ(p.y, -131072);
  EXPECT_EQ(p.z, 7);
  EXPECT_EQ(p.value, 0.02f);
  EXPECT_EQ(p.flags, 1);
  EXPECT_EQ(p.kind, 2);
  EXPECT_EQ(p.extra, 9);

  MassElement m;
  const float pos[3] = {0.1f, -1.2f, 0.3f}, size[3] = {0.2f, 0.4f, 0.1f};
  ColourRecord colour{{10, 20, 30, 40}};
  m.Init(55.0f, pos, size, colour);
  EXPECT_EQ(m.mass, 55.0f);
  EXPECT_EQ(m.position[1], -1.2f);
  EXPECT_EQ(m.size[2], 0.1f);
  EXPECT_EQ(m.colour[3], 40);
}

// Pairs, the colour-code table (rows x width entries of 16 bytes) and
// records of four u16.
FileImage WheelMesh(uint32_t pairs, uint16_t rows, uint16_t width, uint32_t records, bool complete) {
  FileImage f;
  f.Header("QMEOBJ", 251).U32(pairs);
  for (uint32_t i = 0; i < pairs; ++i) f.F32(0.1f * i).F32(-0.1f * i);
  f.U16(rows).U16(width);
  // One factor is widened before multiplying, because 60000 x 60000 is 3.6e9, more than a 32-bit
  // int holds.
  const long entries = static_cast<long>(rows) * width;
  if (entries > 100) return f.U32(records);  // a table the data does not hold
  // Each entry ends in its own running number, so a lookup shows which one it reached: row 1,
  // column 2 of a table 3 wide is 1 * 3 + 2 = 5.
  for (int e = 0; e < entries; ++e) f.U8(200).U8(100).U8(50).U8(1).U8('M').U8('1').Fill(0, 8).U16(e);
  f.U32(records);
  // An incomplete image still announces its records but ends right after the count.
  if (complete)
    for (uint32_t i = 0; i < records; ++i) f.U16(static_cast<int>(i)).U16(65535).U16(2).U16(3);
  return f;
}

TEST(CarParts, WheelMeshData) {
  {
    ImageReader r(WheelMesh(2, 2, 3, 2, true));
    WheelMeshData w;
    ASSERT_TRUE(w.Read(r.file));
    EXPECT_EQ(r.file.BytesLeft(), 0u);
    EXPECT_EQ(w.count, 2u);
    EXPECT_EQ(w.pairs[1].y, -0.1f);
    EXPECT_EQ(w.colourCodes.rows, 2);
    EXPECT_EQ(w.colourCodes.width, 3);
    ASSERT_NE(w.colourCodes.At(1, 2), nullptr);
    EXPECT_EQ(w.colourCodes.At(1, 2)->mapping, 5);
    EXPECT_EQ(w.colourCodes.At(1, 2)->code[0], 'M');
    EXPECT_EQ(w.colourCodes.At(2, 0), nullptr);
    ASSERT_EQ(w.RecordCount(), 2u);
    EXPECT_EQ(w.records[1][1], 65535u);  // widened, not sign-extended
    w.Free();
    EXPECT_EQ(w.count, 0u);
    EXPECT_EQ(w.RecordCount(), 0u);
    EXPECT_TRUE(w.colourCodes.entries.empty());
  }
  {
    ImageReader r(WheelMesh(0, 0, 0, 0, true));
    WheelMeshData w;
    ASSERT_TRUE(w.Read(r.file));
    EXPECT_EQ(w.RecordCount(), 0u);
  }
  // Counts beyond the data are refused before anything is taken.
  for (const FileImage& bad : {WheelMesh(2, 2, 3, 1000000, false), WheelMesh(1, 60000, 60000, 0, false)}) {
    ImageReader r(bad);
    WheelMeshData w;
    // In the first image the pairs and the table are whole and only the record count is too large,
    // yet count must be 0 as well: a failed read leaves no half-filled mesh.
    EXPECT_FALSE(w.Read(r.file));
    EXPECT_EQ(w.RecordCount(), 0u);
    EXPECT_EQ(w.count, 0u);
  }
}

}  // namespace
