/*
 * Checks the mesh node QmeObject: its file form, its mirror operations, its colour codes and its
 * bounds. Most file tests build a node in memory, turn it into file bytes with Bytes, damage some
 * of them where a refusal is wanted, and read the result with ReadImage or LoadQmeObjectFile.
 * Small gives the node that many tests vary, so its counts, coordinates and names are what their
 * expected offsets and numbers rest on. The globals gLogEnabled and gMeshCarCode are set by one
 * test each and put back, because later tests run in the same process.
 */
#include "base/qmeobject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/datafile.h"
#include "base/debuglog.h"
#include "kit/meshes.h"
#include "platform/files.h"
#include "support/test_support.h"

namespace {

// Metres to 16.16 fixed point, cut towards zero: 0.25 becomes 16384. The product must fit in 32
// bits, so m has to lie from -32768 to just below 32768.
int32_t Fx(float m) { return static_cast<int32_t>(m * 65536.0f); }

// The file bytes of a node written at a version.
std::vector<uint8_t> Bytes(const QmeObject& node, int32_t version = kQmeMaxVersion) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/n.qme";
  // EXPECT is used because the ASSERT forms return without a value and do not compile in a
  // function that returns one. A failed save therefore still goes on to the read.
  EXPECT_TRUE(SaveQmeObjectFile(node, path, version));
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(plat::ReadWholeFile(path, bytes));
  return bytes;
}

// Reads an image straight from memory, at the version OpenMemory hands back. Passing false for
// zeroPlacement keeps the stored placement of the root, which a byte-for-byte round trip needs.
bool ReadImage(const std::vector<uint8_t>& image, QmeObject& node, bool zeroPlacement = true) {
  DataFile r;
  int32_t version = 0;
  r.OpenMemory(image.data(), image.size(), version);
  return node.Read(r, version, zeroPlacement, true);
}

// A one-triangle node with one surface, material and mapping.
QmeObject Small() {
  // The corners are (0.5, 0, 0), (1.5, 1, 0) and (2.5, 2, 1), and point flag 1 gives each a mirror
  // copy at -x. With one colour entry, one group and three points, the valid colour and group
  // index is 0 and the highest corner index is 2; the refusal tests go just past these.
  QmeObject n;
  std::strcpy(n.label, "small");
  n.groupCount = 1;
  n.colourCodes.rows = n.colourCodes.width = 1;
  n.colourCodes.entries.resize(1);
  for (int i = 0; i < 3; ++i) {
    QmePoint p;
    p.flags = 1;
    p.position = {Fx(0.5f + i), Fx(static_cast<float>(i)), Fx(i == 2 ? 1.0f : 0.0f)};
    n.points.push_back(p);
  }
  QmeTriangle t;
  t.corners[0] = 0;
  t.corners[1] = 1;
  t.corners[2] = 2;
  n.triangles.push_back(t);
  QmeMaterial m;
  std::strcpy(m.name, "paint");
  n.materials.push_back(m);
  n.surfaces.push_back(QmeSurface{});
  n.surfaces.push_back(QmeSurface{});
  QmeMapping map;
  std::strcpy(map.name, "side");
  map.projection = 2;
  map.rotation = 12;
  map.uMin = Fx(0.25f);
  map.uMax = Fx(2.5f);
  // The two entries of surface differ, 0 and 1, so that an exchange of sides by Mirror shows.
  map.surface[1] = 1;
  n.mappings.push_back(map);
  return n;
}

TEST(QmeFile, EveryKitModelSurvivesAWriteReadRoundTrip) {
  std::vector<QmeObject> models;
  for (int i = 0; i < kit::kKitBodyCount; ++i) models.push_back(kit::MakeBodyModel(i));
  models.push_back(kit::MakeHelmetModel());
  models.push_back(kit::MakeWheelNode(0.3f, 0.2f));
  for (const QmeObject& m : models) {
    SCOPED_TRACE(m.label);
    const std::vector<uint8_t> first = Bytes(m);
    QmeObject back;
    ASSERT_TRUE(ReadImage(first, back, false));
    // Equal bytes cover all that is stored, but not what the writer might drop both times. The
    // counts below are therefore compared with the model itself.
    EXPECT_EQ(Bytes(back), first);
    EXPECT_EQ(back.points.size(), m.points.size());
    EXPECT_EQ(back.children.size(), m.children.size());
  }
  // The kit bodies: level 0 with at least 2,000 triangles after mirroring.
  for (int i = 0; i < kit::kKitBodyCount; ++i) {
    const QmeObject body = kit::MakeBodyModel(i);
    // Triangle flag bit 0 stands for a second, mirrored triangle, so such a triangle counts twice.
    int level0 = 0;
    for (const QmeTriangle& t : body.triangles)
      if (t.lod == 0) level0 += (t.flags & 1) ? 2 : 1;
    EXPECT_GE(level0, 2000) << body.label;
  }
}

// The number plate of every kit body lies inside its plate mapping's
// rectangle at the rear, at each drawn level: the plate picture sits on the
// plate area and nowhere else on the body.
TEST(QmeFile, KitBodyPlatesStayInsideThePlateMapping) {
  for (int i = 0; i < kit::kKitBodyCount; ++i) {
    QmeObject body = kit::MakeBodyModel(i);
    SCOPED_TRACE(body.label);
    int plateMapping = -1;
    // A mapping belongs to the plate when its first side uses the plate surface. Should several
    // match, the last one is taken.
    for (size_t m = 0; m < body.mappings.size(); ++m)
      if (body.mappings[m].surface[0] == kit::kSurfPlate) plateMapping = static_cast<int>(m);
    ASSERT_GE(plateMapping, 0);
    const QmeMapping& map = body.mappings[static_cast<size_t>(plateMapping)];
    // The rear is at the lowest y. Starting from 0 is enough as long as the body reaches behind
    // its origin.
    int rearY = 0;
    for (const QmePoint& p : body.points) rearY = std::min(rearY, p.position.y);
    int plates[4] = {};
    for (const QmeTriangle& t : body.triangles) {
      // A triangle finds its mapping through its colour entry, here in row 0. At can give null, so
      // the entry is tested before use.
      const ColourCodeEntry* e = body.colourCodes.At(0, t.colour);
      if (!e || e->mapping != plateMapping) continue;
      ++plates[std::clamp<int>(t.lod, 0, 3)];
      for (uint16_t c : t.corners) {
        // A corner holds flag bits beside the point index, such as kQmeCornerMirror, so it must be
        // masked before it indexes points.
        const FixedVec3& at = body.points[c & kQmeCornerIndex].position;
        // The left limit also allows the mirror image of the right one: with uMin 0 and uMax 0.3,
        // x may go down to -0.3.
        EXPECT_GE(at.x, std::min(map.uMin, -map.uMax));
        EXPECT_LE(at.x, map.uMax);
        EXPECT_GE(at.z, map.vMin);
        EXPECT_LE(at.z, map.vMax);
        // 65536 / 100 is 655 in fixed point, just under one centimetre of slack.
        EXPECT_LE(at.y, rearY + 65536 / 100);  // on the rear face
      }
    }
    for (int lod = 0; lod < 3; ++lod) EXPECT_GT(plates[lod], 0) << "level " << lod;
    EXPECT_EQ(plates[3], 0) << "the collision hull carries no plate";
  }
}

// The sample data's meshes load with the program's loader, and every
// texture they name is in the data folder.
TEST(QmeFile, SampleMeshesLoadAndNameOnlyTexturesThatExist) {
  // The paths below are relative, so the sample folder has to be the working directory until the
  // last check.
  testsupport::ScopedCwd cwd(testsupport::SampleFolder());
  std::vector<std::string> paths = {"data\\hmn\\helmet.qme"};
  for (const char* code : {"HA", "CP", "TR", "RD", "SD", "XR", "SP", "KT", "GT", "RL", "OW", "FO", "PR"})
    paths.push_back(std::string("data\\veh\\") + code + ".vob");
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    QmeObject n;
    ASSERT_EQ(LoadQmeObjectFile(&n, nullptr, path, true), 1);
    EXPECT_GE(n.lodCount, 2);
    for (const QmeMaterial& m : n.materials) {
      // The check goes by stored rather than name, since loading can put a car code in front of
      // name for a car texture.
      const std::string name = m.stored;
      if (IsBuiltInMaterialName(name.c_str())) continue;
      // Flag bit 0 marks a car texture, whose picture is a .jpg among the skins with a prefix; the
      // others are .raw files in the pic folder. A size above 0 is asked for, so an empty file
      // fails too.
      if (m.flags[0] & 1) {
        const std::string skin = path.find("helmet") != std::string::npos ? "HEL" : "ARH";
        EXPECT_GT(plat::FileSize("data\\skins\\" + skin + "_" + name + ".jpg"), 0) << name;
        continue;
      }
      // A name ending in ALPHA needs two pictures, its own and the one without the ending:
      // GLASSALPHA would need GLASSALPHA.raw and GLASS.raw. The bare name ALPHA is not such a
      // pair, hence the length test.
      const bool alpha = name.size() > 5 && name.compare(name.size() - 5, 5, "ALPHA") == 0;
      EXPECT_GT(plat::FileSize("data\\pic\\" + name + ".raw"), 0) << name;
      if (alpha) {
        EXPECT_GT(plat::FileSize("data\\pic\\" + name.substr(0, name.size() - 5) + ".raw"), 0) << name;
      }
    }
  }
  EXPECT_GT(plat::FileSize("data\\pic\\bkg_entry.jpg"), 0);
}

// The fractions of the level distances are dropped on loading, 10.5 to 10 and 40.99 to 40, and
// flags 35 become 34. The name survives from version 249 on; a version 248 file gives the root the
// name "main".
TEST(QmeFile, LoadingKeepsWholeMetresNamesAndZeroesThePlacement) {
  QmeObject n = Small();
  n.lodCount = 2;
  n.lodDistance[0] = Fx(10.5f);
  n.lodDistance[1] = Fx(40.99f);
  n.flags = 35;
  n.hidden = 1;
  n.angles[0] = 100;
  std::strcpy(n.name, "the body");
  QmeObject child = Small();
  child.angles[1] = 7;
  // The child gets an angle and a hidden mark as well, to show that clearing the placement stops
  // at the root.
  child.hidden = 1;
  n.children.push_back(child);
  testsupport::TempDir dir;
  struct Case {
    int32_t version;
    const char* name;
  } cases[] = {{248, "main"}, {249, "the body"}};
  for (const Case& c : cases) {
    const std::string path = dir.path() + "/v" + std::to_string(c.version) + ".qme";
    ASSERT_TRUE(SaveQmeObjectFile(n, path, c.version));
    QmeObject back;
    ASSERT_EQ(LoadQmeObjectFile(&back, nullptr, path, true), 1);
    EXPECT_STREQ(back.name, c.name);
    EXPECT_EQ(back.lodDistance[0], Fx(10));
    EXPECT_EQ(back.lodDistance[1], Fx(40));
    EXPECT_EQ(back.flags, 34);  // bit 0 cleared on the root
    EXPECT_EQ(back.hidden, 0);
    EXPECT_EQ(back.angles[0], 0);
    ASSERT_EQ(back.children.size(), 1u);
    EXPECT_EQ(back.children[0].angles[1], 7);  // children keep theirs
    EXPECT_EQ(back.children[0].hidden, 1);
    EXPECT_STREQ(back.children[0].name, "");
  }
  // Version 252 is refused and leaves the node as initialised.
  const std::string later = dir.path() + "/later.qme";
  ASSERT_TRUE(SaveQmeObjectFile(n, later, 252));
  QmeObject refused;
  // The points are put in beforehand so that the check below proves a refused load resets the node
  // instead of leaving its old contents.
  refused.points.resize(3);
  EXPECT_EQ(LoadQmeObjectFile(&refused, nullptr, later, true), 0);
  EXPECT_TRUE(refused.points.empty());
  EXPECT_EQ(refused.lodCount, 1);
  EXPECT_EQ(LoadQmeObjectFile(&refused, nullptr, dir.path() + "/missing.qme", true), 0);
}

TEST(QmeFile, RefusalsNameTheFileAndTheReason) {
  struct LogOn {  // the program's log is kept from its start on
    // The destructor switches the log off again even when an ASSERT leaves the test early.
    LogOn() { gLogEnabled = 1; }
    ~LogOn() { gLogEnabled = 0; }
  } logOn;
  testsupport::TempDir dir;
  // Declared after dir, so it is destroyed first and the working directory is restored before the
  // temporary folder object goes. The log is then written here too, as deb.log.
  testsupport::ScopedCwd cwd(dir.path());
  ASSERT_TRUE(SaveQmeObjectFile(Small(), "later.qme", 252));
  ASSERT_TRUE(SaveQmeObjectFile(Small(), "cut.qme"));
  std::vector<uint8_t> whole;
  ASSERT_TRUE(plat::ReadWholeFile("cut.qme", whole));
  // Twenty bytes are the 8-byte header and 12 of the 16 label bytes: the header check passes and
  // the body read is what fails.
  testsupport::WriteFileText("cut.qme", std::string(whole.begin(), whole.begin() + 20));
  testsupport::WriteFileText("empty.qme", "");
  struct Case {
    const char* path;
    const char* refusal;
    bool logged;  // a file that is there but does not read
  } cases[] = {
      {"missing.qme", "Could not open file : missing.qme", false},
      {"empty.qme", "File failed header check : empty.qme", true},
      {"later.qme", "File was created by a later version : later.qme", true},
      {"cut.qme", "File is corrupted : cut.qme", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    QmeObject node;
    std::string refusal;
    EXPECT_EQ(LoadQmeObjectFile(&node, nullptr, c.path, true, &refusal), 0);
    EXPECT_EQ(refusal, c.refusal);
  }
  // Without a caller to take the line, a body that does not read is logged
  // too; a missing file is the caller's to report.
  QmeObject node;
  EXPECT_EQ(LoadQmeObjectFile(&node, nullptr, "cut.qme", true), 0);
  // Each logged line is expected exactly once. The two header refusals are logged although the
  // caller took the text, while cut.qme was loaded twice and is logged just for the load without a
  // refusal string.
  const std::vector<std::string> log = plat::SplitLines(testsupport::ReadFileText("deb.log"));
  for (const Case& c : cases)
    EXPECT_EQ(std::count(log.begin(), log.end(), c.refusal), c.logged ? 1 : 0) << c.refusal;
}

TEST(QmeFile, GroupBlockIsPresentOnlyWithoutFlagBitSix) {
  QmeObject n = Small();
  // Three groups at 4 bytes each make the 12 bytes of difference; flag value 64 is bit 6.
  n.groupCount = 3;
  n.flags = 34;
  const size_t with = Bytes(n).size();
  n.flags = 34 | 64;
  const size_t without = Bytes(n).size();
  EXPECT_EQ(with - without, 12u);
  QmeObject back;
  EXPECT_TRUE(ReadImage(Bytes(n), back));
  // Finding the one material shows that the reader skipped the group block as well and stayed in
  // step with what follows it.
  EXPECT_EQ(back.materials.size(), 1u);
}

TEST(QmeFile, CarTextureNamesTakeTheCarCode) {
  QmeObject n = Small();
  n.materials[0].flags[0] = 1;
  std::strcpy(n.materials[0].name, "DEFAULT");
  std::strcpy(gMeshCarCode, "XRT");
  QmeObject back;
  ASSERT_TRUE(ReadImage(Bytes(n), back));
  EXPECT_STREQ(back.materials[0].name, "XRT_DEFAULT");
  // An empty code ends the prefixing, so that nodes read by later tests keep their names.
  gMeshCarCode[0] = 0;
}

// Damaged files are refused cleanly: the node as initialised, no crash.
// Small() with its three points at these positions and point flags.
QmeObject Points(std::initializer_list<FixedVec3> positions, uint8_t flags) {
  // At most three positions may be given, as they index the three points of Small without a check.
  QmeObject n = Small();
  size_t i = 0;
  for (const FixedVec3& p : positions) {
    n.points[i].position = p;
    n.points[i++].flags = flags;
  }
  return n;
}

TEST(QmeFile, BadCountsAndIndicesAreRefused) {
  const std::vector<uint8_t> good = Bytes(Small());
  // Offsets in the body (after the 8-byte header): label 16, flags, kind,
  // lodCount at 20, groupCount, lod distance, pointCount at 28,
  // triangleCount at 30, childCount at 32.
  auto patch16 = [&](size_t at, uint16_t v) {
    std::vector<uint8_t> b = good;
    b[8 + at] = static_cast<uint8_t>(v);
    b[8 + at + 1] = static_cast<uint8_t>(v >> 8);
    return b;
  };
  // This comes to 132. Within a triangle the cases below use the colour at offset 2, the group at
  // 5 and a corner at 6.
  const size_t triangles = 8 + 60 + 16 + 48;  // head, one colour entry, three points
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
  } cases[] = {
      {"lodCount 0", patch16(20, 0)},
      {"lodCount 5", patch16(20, 5)},
      {"points past the end", patch16(28, 60000)},
      {"triangles past the end", patch16(30, 5000)},
      {"children past the end", patch16(32, 3)},
      {"corner index", [&] {
         std::vector<uint8_t> b = good;
         b[triangles + 6] = 9;
         return b;
       }()},
      {"colour index", [&] {
         std::vector<uint8_t> b = good;
         b[triangles + 2] = 1;
         return b;
       }()},
      {"group index", [&] {
         std::vector<uint8_t> b = good;
         b[triangles + 5] = 1;
         return b;
       }()},
      {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 300)},
      // Values whose bounds or mirror image 32 bits cannot hold.
      {"box wider than 32 bits", Bytes(Points({{INT32_MAX, 0, 0}, {-Fx(1), 0, 0}, {0, 0, 0}}, 0))},
      {"diagonal longer than 32 bits", Bytes(Points({{Fx(16000), Fx(16000), Fx(16000)}, {-Fx(16000), -Fx(16000),
                                                     -Fx(16000)}, {0, 0, 0}}, 0))},
      {"mirror copy past 32 bits", Bytes(Points({{INT32_MIN, 0, 0}, {0, 0, 0}, {0, 0, 1}}, 1))},
      {"x without a negative", Bytes(Points({{INT32_MIN, 0, 0}, {0, 0, 0}, {0, 0, 1}}, 0))},
      {"placement without a negative", [] {
         QmeObject s = Small();
         // INT32_MIN has no positive counterpart in 32 bits, so mirroring could not negate this x.
         s.position.x = INT32_MIN;
         return Bytes(s);
       }()},
      {"mapping range without a negative", [] {
         QmeObject s = Small();
         s.mappings[0].uMin = INT32_MIN;
         return Bytes(s);
       }()},
      {"child out of range", [] {
         QmeObject s = Small();
         // The root itself is sound here. The child's box would be 4294967294 wide in x and y, and
         // one bad child refuses the whole node.
         s.children.push_back(Points({{INT32_MAX, INT32_MAX, 0}, {INT32_MIN + 1, INT32_MIN + 1, 0}, {0, 0, 0}}, 0));
         return Bytes(s);
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QmeObject n;
    EXPECT_FALSE(ReadImage(c.image, n));
    // Some of these images fail well into the body, so the empty lists and default values prove
    // that nothing already read stays behind.
    EXPECT_TRUE(n.points.empty());
    EXPECT_TRUE(n.triangles.empty());
    EXPECT_EQ(n.lodCount, 1);
    EXPECT_EQ(n.flags, 34);
  }
  QmeObject n;
  // The unpatched image does read, so each refusal above comes from its patch.
  EXPECT_TRUE(ReadImage(good, n));

  // Nesting beyond the limit.
  QmeObject deep = Small();
  // The loop wraps the node kQmeMaxDepth + 1 times. Writing sets no such limit, since Bytes
  // expects its save to succeed; the refusal comes from reading.
  for (int i = 0; i <= kQmeMaxDepth; ++i) {
    QmeObject parent = Small();
    parent.children.push_back(std::move(deep));
    deep = std::move(parent);
  }
  QmeObject back;
  EXPECT_FALSE(ReadImage(Bytes(deep), back));
}

TEST(QmeMirror, MirrorXTwiceRestoresTheNode) {
  QmeObject n = Small();
  n.position = {Fx(1), Fx(2), Fx(3)};
  n.angles[1] = 300;
  n.angles[2] = -40;
  n.mappings.push_back(n.mappings[0]);
  n.mappings[1].projection = 3;
  n.children.push_back(Small());
  // Comparing whole images also covers the angles and the second mapping, which are not looked at
  // one by one.
  const std::vector<uint8_t> before = Bytes(n);
  n.MirrorX();
  EXPECT_EQ(n.position.x, -Fx(1));
  // Corners 1 and 2 change places, (0, 1, 2) to (0, 2, 1), because negating x alone would turn the
  // triangle's winding round.
  EXPECT_EQ(n.triangles[0].corners[1], 2);
  EXPECT_EQ(n.mappings[0].uMin, -Fx(0.25f));
  EXPECT_EQ(n.mappings[0].rotation, -12);
  EXPECT_EQ(n.children[0].points[0].position.x, -Fx(0.5f));
  n.MirrorX();
  EXPECT_EQ(Bytes(n), before);
}

TEST(QmeMirror, MappingsKeepTheirDirectionByNameOrMaterial) {
  // Small starts with the range 0.25 to 2.5 and rotation 12. Negating both ends gives -0.25 to
  // -2.5, which runs backwards and so flips the picture with the mesh. Swapping them as well gives
  // -2.5 to -0.25: the same area, with the picture still running the same way and its rotation
  // kept.
  struct Case {
    const char* mapping;
    const char* material;
    uint8_t materialFlags;
    uint8_t projection;
    int32_t uMin, uMax;
    int8_t rotation;
    uint32_t surface0;
  } cases[] = {
      {"side", "paint", 0, 2, -Fx(0.25f), -Fx(2.5f), -12, 0},   // plain: negated
      {"u_side", "paint", 0, 2, -Fx(2.5f), -Fx(0.25f), 12, 0},  // keeps: range swapped
      {"U_side", "paint", 0, 6, -Fx(2.5f), -Fx(0.25f), 12, 0},
      {"side", "s_plate", 0, 2, -Fx(2.5f), -Fx(0.25f), 12, 0},
      {"side", "s_clock_f1", 0, 1, -Fx(2.5f), -Fx(0.25f), 12, 0},
      {"side", "DEFAULT", 1, 5, -Fx(2.5f), -Fx(0.25f), 12, 0},  // car texture
      {"u_top", "paint", 0, 3, Fx(0.25f), Fx(2.5f), 12, 1},     // other projection: sides exchanged
      {"top", "paint", 0, 4, Fx(0.25f), Fx(2.5f), 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mapping) + " " + c.material);
    QmeObject n = Small();
    std::strcpy(n.mappings[0].name, c.mapping);
    std::strcpy(n.materials[0].name, c.material);
    n.materials[0].flags[0] = c.materialFlags;
    n.mappings[0].projection = c.projection;
    QmeMapping& m = n.mappings[0];
    // The node is passed beside the mapping because the outcome also depends on the material's
    // name and flags, which live in the node.
    QmeMapping::Mirror(m, n);
    EXPECT_EQ(m.uMin, c.uMin);
    EXPECT_EQ(m.uMax, c.uMax);
    EXPECT_EQ(m.rotation, c.rotation);
    EXPECT_EQ(m.surface[0], c.surface0);
  }
}

TEST(QmeMirror, MarkedPartsSwitchSidesOnlyWithoutTheMirrorFlag) {
  QmeObject n = Small();
  n.triangles.push_back(n.triangles[0]);
  // 16 marks a part that switches sides. 17 adds bit 0, which already puts the triangle on both
  // sides, so there is nothing to switch.
  n.triangles[0].flags = 16;
  n.triangles[1].flags = 17;
  QmeObject door = Small(), other = Small();
  door.kind = 4;
  other.kind = 3;
  n.children = {door, other};
  n.MirrorMarkedParts();
  // The root's triangle moves by pointing at the mirror copies of its points, with corners 1 and 2
  // exchanged for the winding. A child of kind 4 has its own points negated instead.
  EXPECT_EQ(n.triangles[0].corners[0], 0 | kQmeCornerMirror);
  EXPECT_EQ(n.triangles[0].corners[1], 2 | kQmeCornerMirror);
  EXPECT_EQ(n.triangles[0].corners[2], 1 | kQmeCornerMirror);
  EXPECT_EQ(n.triangles[1].corners[1], 1);  // flags 17: untouched
  EXPECT_EQ(n.mappings[0].uMin, -Fx(0.25f));  // its mapping mirrored once
  EXPECT_EQ(n.children[0].points[0].position.x, -Fx(0.5f));
  EXPECT_EQ(n.children[1].points[0].position.x, Fx(0.5f));
}

TEST(QmeMirror, ClockFaceRenamesClockMaterialsInClockParts) {
  QmeObject n = Small();
  std::strcpy(n.materials[0].name, "S_CLOCK");
  QmeObject clock = Small(), dash = Small();
  clock.kind = 2;
  std::strcpy(clock.materials[0].name, "s_clock_kdu");
  // The copy is taken while clock has no children, so this adds one nested clock part, itself of
  // kind 2.
  clock.children.push_back(clock);
  std::strcpy(dash.materials[0].name, "s_clock");
  n.children = {clock, dash};
  // 9 is not a known face and changes nothing. With face 4 the root's material is renamed whatever
  // its letter case, though the root has the same kind as dash; among the children, kind 2
  // decides.
  n.SetClockFace(9);
  EXPECT_STREQ(n.materials[0].name, "S_CLOCK");
  n.SetClockFace(4);
  EXPECT_STREQ(n.materials[0].name, "s_clock_f1");
  EXPECT_STREQ(n.children[0].materials[0].name, "s_clock_f1");
  EXPECT_STREQ(n.children[0].children[0].materials[0].name, "s_clock_f1");
  EXPECT_STREQ(n.children[1].materials[0].name, "s_clock");  // not a clock part
}

TEST(ColourCodes, ApplyDerivesShadesAndCopiesFixedColoursAcrossRows) {
  ColourCodeTable t;
  t.rows = 2;
  t.width = 5;
  const char* codes[5] = {"M1", "C1", "D1", "E2", "K_"};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 5; ++c) {
      ColourCodeEntry e;
      e.code[0] = codes[c][0];
      e.code[1] = codes[c][1];
      e.red = static_cast<uint8_t>(100 + 50 * r);
      // Red tells the rows apart, 100 and 150, and green tells every cell apart: row 1, column 3
      // holds 31.
      e.green = static_cast<uint8_t>(10 * c + r);
      t.entries.push_back(e);
    }
  // The argument is the row whose fixed colours are spread, while shades are derived within their
  // own row: D1 in row 0 is 100 * 3 / 5 = 60.
  t.Apply(1);
  EXPECT_EQ(t.At(0, 1)->red, 100);      // C1 = M1
  EXPECT_EQ(t.At(1, 1)->red, 150);
  EXPECT_EQ(t.At(0, 2)->red, 60);       // D1 = 3/5
  EXPECT_EQ(t.At(1, 3)->green, 31);     // E2: no M2, kept
  EXPECT_EQ(t.At(0, 4)->red, 150);      // K_ of row 1 in every row
  EXPECT_EQ(t.At(0, 4)->green, 41);
}

TEST(QmeBounds, BoxOfUsedPointsWithMirrorCopies) {
  QmeObject n = Small();
  QmePoint unused;
  unused.position = {Fx(50), 0, 0};
  // No triangle uses this point, so its x of 50 must not widen the box.
  n.points.push_back(unused);
  FixedVec3 c;
  int32_t r = 0;
  n.ComputeBounds(c, r);
  // x from -2.5 to 2.5 (mirror copies), y 0..2, z 0..1.
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, Fx(1));
  EXPECT_EQ(c.z, Fx(0.5f));
  // The radius is half the box diagonal: sides 5, 2 and 1 give about 5.48 / 2 = 2.74.
  EXPECT_EQ(r, IntHypot3(Fx(5), Fx(2), Fx(1)) / 2);
  n.triangles.clear();
  // A node without triangles succeeds with a zero sphere; it is not an error.
  EXPECT_TRUE(n.ComputeBounds(c, r));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 0);

  // The widest box that fits, and boxes that do not.
  const int32_t far = Fx(9000);
  EXPECT_TRUE(Points({{far, far, far}, {-far, -far, -far}, {0, 0, 0}}, 0).ComputeBounds(c, r));
  EXPECT_EQ(r, IntHypot3(2 * far, 2 * far, 2 * far) / 2);
  EXPECT_EQ(c.x, 0);
  for (const QmeObject& wide : {Points({{INT32_MAX, 0, 0}, {INT32_MIN, 0, 0}, {0, 0, 0}}, 0),
                                Points({{INT32_MIN + 1, 0, 0}, {0, 0, 0}, {0, 0, 1}}, 1),
                                Points({{Fx(20000), Fx(20000), 0}, {-Fx(20000), -Fx(20000), 0}, {0, 0, 0}}, 0)}) {
    // The three boxes have a side that 32 bits cannot hold, the second through its mirror copy.
    // Failure still sets the outputs: the largest radius and x at 0.
    EXPECT_FALSE(wide.ComputeBounds(c, r));
    EXPECT_EQ(r, INT32_MAX);
    EXPECT_EQ(c.x, 0);
  }
}

}  // namespace
