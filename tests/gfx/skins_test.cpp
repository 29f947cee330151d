// Skin choice, names from other players, the skin budget and the conversion
// of local skins, on a headless device in a scratch data folder.
#include <sys/stat.h>
#include <turbojpeg.h>
#include <utime.h>

#include <set>
#include <string>

#include "base/containers.h"
#include "base/texts.h"
#include "gfx/dds.h"
#include "gfx/meshbuild.h"
#include "gfx/skins.h"
#include "support/recording_reports.h"
#include "texture_device_fixture.h"

namespace {

// Gives the bytes of an 8 by 8 JPEG in one even grey, with shade in all three channels. Different
// shades give the test skins different pictures.
std::vector<uint8_t> SmallJpeg(uint8_t shade) {
  const int w = 8, h = 8;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, shade);
  tjhandle t = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 the library allocates the output itself, which is why the bytes
  // are copied into the vector before tjFree. Pitch 0 means tightly packed rows, here 24 bytes
  // each.
  tjCompress2(t, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_444, 90, TJFLAG_ACCURATEDCT);
  std::vector<uint8_t> bytes(out, out + size);
  tjFree(out);
  tjDestroy(t);
  return bytes;
}

// Sets both file times to a whole number of minutes since the epoch, so 1000 becomes 60000
// seconds. The path is turned into a host path first, because utime is a host call. A failing
// ASSERT leaves only this helper; the calling test goes on.
void SetFileMinutes(const std::string& programPath, int64_t minutes) {
  utimbuf times{};
  times.actime = times.modtime = static_cast<time_t>(minutes * 60);
  ASSERT_EQ(::utime(plat::HostPath(programPath).c_str(), &times), 0) << programPath;
}

// Answers the skin code's questions about the race from plain fields that a test sets beforehand,
// and keeps a list of the downloads asked for.
class FakeHolders final : public testsupport::Installed<SkinHolderProvider, NullSkinHolders> {
 public:
  int32_t RaceCarCount() override { return cars; }
  // Prefix and skin are joined with an underscore, so entries in held must be full names such as
  // "HEL_OTHER".
  bool HoldsSkin(const char* prefix, const char* skin) override {
    return held.count(std::string(prefix) + "_" + skin) != 0;
  }
  bool IsCarCode(const char* prefix) override { return std::string(prefix) == "XRT"; }
  uint32_t StartMinutes() override { return startMinutes; }
  bool SkinDownloadPossible() override { return true; }
  // The request is recorded before the answer is given, so a refused download would show up in
  // requests too. The two flags are ignored.
  bool QueueSkinDownload(const char* prefix, const char* skin, bool, bool) override {
    requests.push_back(std::string(prefix) + "_" + skin);
    return acceptDownloads;
  }

  int32_t cars = 0;
  // In minutes, the same unit as GetFileMinutes, so tests can set it relative to a file's time.
  uint32_t startMinutes = 0;
  bool acceptDownloads = true;
  std::set<std::string> held;
  std::vector<std::string> requests;
};

class SkinsTest : public TextureDeviceTest {
 protected:
  // The base fixture is set up first, then the settings these tests depend on. As they are set
  // again for each test, a test may change helmetSkins without putting it back.
  void SetUp() override {
    TextureDeviceTest::SetUp();
    ResetTexts();
    gConfig.localSkinsDds = 0;
    gConfig.helmetSkins = 1;
  }

  // A local skin loaded as a car material.
  static Material* LoadSkin(const char* fileName) {
    // The quality is a global, so it is raised for this one call and then set to 0, whatever it
    // was before.
    gTextureQuality = 1;
    Material* m = GetMeshMaterial(fileName, 2, false, 0, nullptr);
    gTextureQuality = 0;
    return m;
  }

  FakeHolders holders_;
  testsupport::RecordingReports reports_;
};

// Fills the budget exactly, then loads one skin at a time and checks which one had to go.
TEST_F(SkinsTest, BudgetPurgesTheLeastRecentlyUsedSkinThatIsNotInUse) {
  holders_.cars = 3;
  // The limit for three cars has to match the 14 skins loaded below; with another limit the purges
  // would start at a different skin.
  EXPECT_EQ(SkinBudgetLimit(), 14);
  char name[kSkinFileNameSize];
  // All 16 files are written up front, but only 14 are loaded at first. S14 and S15 are kept to
  // push the count over the limit.
  for (int i = 0; i < 16; ++i) {
    std::snprintf(name, sizeof name, "XRT_S%d", i);
    WriteFile(std::string("data\\skins\\") + name + ".jpg", SmallJpeg(static_cast<uint8_t>(10 * i)));
  }
  for (int i = 0; i < 14; ++i) {
    std::snprintf(name, sizeof name, "XRT_S%d", i);
    ASSERT_NE(LoadSkin(name), nullptr);
  }
  // Using S0 again makes S1 the oldest.
  ASSERT_NE(LoadSkin("XRT_S0"), nullptr);
  // The serial has to be read now, while S1 is still loaded. It is compared with the materials'
  // texture keys after the purge.
  const uint64_t purgedKey = GfxFindTexture("XRT_S1")->serial;
  // This would be the fifteenth skin, so one has to leave. S1 goes and not S0, although S0 was
  // loaded first, because S0 was used again.
  ASSERT_NE(LoadSkin("XRT_S14"), nullptr);
  EXPECT_EQ(GfxFindTexture("XRT_S1"), nullptr);
  EXPECT_NE(GfxFindTexture("XRT_S0"), nullptr);
  EXPECT_NE(GfxFindTexture("XRT_S14"), nullptr);

  // S2 is now the oldest, but a race slot holds it: S3 goes instead.
  holders_.held.insert("XRT_S2");
  ASSERT_NE(LoadSkin("XRT_S15"), nullptr);
  EXPECT_NE(GfxFindTexture("XRT_S2"), nullptr);
  EXPECT_EQ(GfxFindTexture("XRT_S3"), nullptr);
  for (Material* m : gMaterialRegistry) EXPECT_NE(m->textureKey, purgedKey);  // its materials went with it

  SkinUsageTable table;
  int32_t count = 0;
  // Sixteen skins were loaded and two purged, which leaves 14. The table is ordered by rising id
  // and a skin in use gets kSkinIdInUse, which sorts last, so the candidates for purging stand at
  // the front.
  table.Build(&count);
  ASSERT_EQ(count, 14);
  EXPECT_EQ(table.entries[count - 1].id, kSkinIdInUse);
  EXPECT_STREQ(table.entries[count - 1].name, "XRT_S2");
  for (int32_t i = 1; i < count; ++i) EXPECT_LE(table.entries[i - 1].id, table.entries[i].id);
}

// No race slot holds either helmet at first, so the default's answer does not depend on the
// holders, while the other helmet's does.
TEST_F(SkinsTest, HelmetDefaultSkinIsAlwaysInUse) {
  EXPECT_EQ(IsSkinInUse("HEL_DEFAULT"), 1);
  EXPECT_EQ(IsSkinInUse("HEL_OTHER"), 0);
  holders_.held.insert("HEL_OTHER");
  EXPECT_EQ(IsSkinInUse("HEL_OTHER"), 1);
}

TEST_F(SkinsTest, HelmetSkinChoice) {
  // A local skin is taken as it stands.
  WriteFile("data\\skins\\HEL_LOCAL.jpg", SmallJpeg(100));
  // The file name carries the HEL_ prefix, but the name passed in and the name returned do not.
  // The choice also sets gTextureQuality: 1 for a local skin or the default, 2 for a downloaded
  // one.
  EXPECT_STREQ(ChooseSkinTexture("LOCAL", 0), "LOCAL");
  EXPECT_EQ(gTextureQuality, 1);
  // "DEFAULT" in any case is never requested.
  EXPECT_STREQ(ChooseSkinTexture("default", 0), "DEFAULT");
  // A downloaded skin new enough is used from its folder.
  WriteFile("data\\skins_x\\HEL_DOWN.dds", {1, 2, 3});
  // The file's real time is read back and the other times are set relative to it, so the test does
  // not depend on the clock.
  const uint32_t fileMinutes = GetFileMinutes("data\\skins_x\\HEL_DOWN.dds");
  ASSERT_NE(fileMinutes, 0u);
  // The wanted time is 100 minutes past the file's in both calls; only the start time moves. A
  // file newer than the start is accepted even though it is older than wanted.
  holders_.startMinutes = fileMinutes - 100;
  EXPECT_STREQ(ChooseSkinTexture("DOWN", fileMinutes + 100), "DOWN");
  EXPECT_EQ(gTextureQuality, 2);
  // Older than wanted and a download is possible: requested, and the default
  // drawn meanwhile.
  holders_.startMinutes = fileMinutes + 100;
  EXPECT_STREQ(ChooseSkinTexture("DOWN", fileMinutes + 100), "DEFAULT");
  EXPECT_EQ(gTextureQuality, 1);
  EXPECT_EQ(holders_.requests, std::vector<std::string>{"HEL_DOWN"});
  EXPECT_TRUE(reports_.messages.empty());

  // With downloads off a missing skin gives the default and the line.
  gConfig.helmetSkins = 0;
  EXPECT_STREQ(ChooseSkinTexture("MISSING", 0), "DEFAULT");
  // The count is still the one from the request for DOWN, so nothing was asked for MISSING.
  EXPECT_EQ(holders_.requests.size(), 1u);
  ASSERT_EQ(reports_.messages.size(), 1u);
  EXPECT_EQ(reports_.messages[0], "Can't load skin : HEL_MISSING");
}

TEST_F(SkinsTest, NamesFromOtherPlayersThatAreNotPlainFileNamesTouchNothing) {
  // Lists the names in the data folder and its three skin folders. The same listing is made at the
  // end, so a file created or removed by a bad name would show as a difference.
  const std::vector<std::string> before = [] {
    std::vector<std::string> names;
    for (const char* d : {"data", "data\\skins", "data\\skins_dds", "data\\skins_x"})
      for (const plat::FolderEntry& e : plat::ListFolder(d, "*")) names.push_back(std::string(d) + "\\" + e.name);
    return names;
  }();
  // The names cover both path separators, a drive colon, the parent folder, a name of 16
  // characters and an empty one.
  for (const char* bad : {"../x", "a\\b", "C:x", "..", "ABCDEFGHIJKLMNOP", ""}) {
    SCOPED_TRACE(bad);
    reports_.messages.clear();
    EXPECT_STREQ(ChooseSkinTexture(bad, 0), "DEFAULT");
    // The list is cleared for each name, so this counts exactly one line from the choice alone;
    // the three calls below come after the count.
    EXPECT_EQ(reports_.messages.size(), 1u);
    EXPECT_EQ(CarSkinFileExists("XRT", bad), 0);
    EXPECT_EQ(SkinFileMinutes("XRT", bad), 0u);
    EXPECT_EQ(SkinFiles::ConvertToDds(bad), 0);
  }
  // The prefix is checked as well: a plain skin name does not make up for a path in front of it.
  EXPECT_EQ(CarSkinFileExists("../", "RED"), 0);
  EXPECT_TRUE(holders_.requests.empty());
  std::vector<std::string> after;
  for (const char* d : {"data", "data\\skins", "data\\skins_dds", "data\\skins_x"})
    for (const plat::FolderEntry& e : plat::ListFolder(d, "*")) after.push_back(std::string(d) + "\\" + e.name);
  EXPECT_EQ(before, after);
}

// SAME has equal times and is passed over, NEWER is later than its copy, and NEW has no copy at
// all, so two of the three pictures are due.
TEST_F(SkinsTest, ConversionTakesOnlyPicturesNewerThanTheirCopies) {
  WriteFile("data\\skins\\XRT_SAME.jpg", SmallJpeg(50));
  WriteFile("data\\skins_dds\\XRT_SAME.dds", {0});
  WriteFile("data\\skins\\XRT_NEWER.jpg", SmallJpeg(150));
  WriteFile("data\\skins_dds\\XRT_NEWER.dds", {0});
  WriteFile("data\\skins\\XRT_NEW.jpg", SmallJpeg(200));
  // The times are set after all files are written, since writing would stamp them with the current
  // time.
  SetFileMinutes("data\\skins\\XRT_SAME.jpg", 1000);
  SetFileMinutes("data\\skins_dds\\XRT_SAME.dds", 1000);
  SetFileMinutes("data\\skins\\XRT_NEWER.jpg", 3000);
  SetFileMinutes("data\\skins_dds\\XRT_NEWER.dds", 500);
  SetFileMinutes("data\\skins\\XRT_NEW.jpg", 2000);

  EXPECT_EQ(SkinFiles::ScanForConversion(true), 2);
  EXPECT_STREQ(SkinFiles::Current(), "XRT_NEWER");  // newest first
  ASSERT_EQ(reports_.messages.size(), 1u);
  // The count is compared as a difference, so conversions made earlier do not matter.
  const int32_t before = SkinFiles::ConvertedCount();
  // The result tells whether work is left: 1 after the first of two pictures, 0 after the second.
  // Current moves on with each call and is null once the list is done.
  EXPECT_EQ(SkinFiles::ConvertNext(false), 1);
  EXPECT_STREQ(SkinFiles::Current(), "XRT_NEW");
  EXPECT_EQ(SkinFiles::ConvertNext(false), 0);
  EXPECT_EQ(SkinFiles::ConvertedCount(), before + 2);
  EXPECT_EQ(SkinFiles::Current(), nullptr);

  for (const char* name : {"data\\skins_dds\\XRT_NEWER.dds", "data\\skins_dds\\XRT_NEW.dds"}) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(plat::ReadWholeFile(name, bytes));
    TexData d;
    std::string err;
    ASSERT_TRUE(DdsRead(bytes.data(), bytes.size(), &d, &err)) << err;
    EXPECT_EQ(d.format, TEXFMT_DXT1);
  }
  // The copy still has the single byte written above, so it was not converted again.
  EXPECT_EQ(plat::FileSize("data\\skins_dds\\XRT_SAME.dds"), 1);  // left alone
  // A picture that cannot be read is refused with a line.
  WriteFile("data\\skins\\XRT_BAD.jpg", {1, 2, 3});
  reports_.messages.clear();
  EXPECT_EQ(SkinFiles::ConvertToDds("XRT_BAD"), 0);
  EXPECT_EQ(reports_.messages.size(), 1u);
}

// The second argument matters here: with 1 the layer flag stays 0, with 0 it is set to 1, and 2
// asks for a car material.
TEST_F(SkinsTest, MeshMaterialLookUp) {
  uint8_t layer = 0;
  // Without a world the sky and environment names give the default material;
  // only placed objects set the layer flag.
  EXPECT_EQ(GetMeshMaterial("s_sky", 1, false, 0, &layer), gDefaultMaterial);
  EXPECT_EQ(layer, 0);
  EXPECT_EQ(GetMeshMaterial("s_env", 0, false, 0, &layer), gDefaultMaterial);
  EXPECT_EQ(layer, 1);
  // An environment-mapped car material is recorded once.
  ClearEnvMaterials();
  WriteFile("data\\pic\\paint.jpg", SmallJpeg(90));
  Material* a = GetMeshMaterial("paint.jpg", 2, true, 0, nullptr);
  // The second look-up must return the same material, not a new one, and must not add a second
  // entry to the list of environment materials.
  Material* b = GetMeshMaterial("paint.jpg", 2, true, 0, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->lightMapped, 1);
  EXPECT_EQ(EnvMaterials().size(), 1u);
  // The loaded-textures-only switch finds, never loads.
  gLoadedTexturesOnly = 1;
  gSkinTextureMissing = 0;
  WriteFile("data\\pic\\other.jpg", SmallJpeg(30));
  GetMeshMaterial("other.jpg", 1, false, 0, nullptr);
  gLoadedTexturesOnly = 0;
  EXPECT_EQ(gSkinTextureMissing, 1);
  EXPECT_EQ(GfxFindTexture("other.jpg"), nullptr);
}

}  // namespace
