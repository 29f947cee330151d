// The player's selected colour and setup files of a car: the named file, a
// built-in set, and the fallbacks when the file cannot be read or its name
// could reach outside the folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/config.h"
#include "base/colours.h"
#include "platform/files.h"
#include "support/test_support.h"
#include "vehicle/carfiles.h"
#include "vehicle/catalogue.h"
#include "vehicle/setup.h"

namespace {

// Runs the colour and setup loaders in a temporary working folder and reads their effect from the
// return value, the filled record and the selection globals. The index in gConfig and the selected
// name are inputs as well as outputs, so each case sets them before the call. An index of -1 asks
// for the named file. When that load fails, the loader returns 1, moves the index to 0 and clears
// both the name and the record.
TEST(CarFiles, SelectedColoursAndTheirFallbacks) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  ASSERT_TRUE(plat::MakeFolder("data"));
  ASSERT_TRUE(plat::MakeFolder("data\\colours"));
  const std::string code = gCarCodes[0];
  CarColours saved;
  std::strcpy(saved.name, "blue");
  saved.body[0][2] = 200;
  ASSERT_EQ(CarColours::Save(saved, ("data\\colours\\" + code + "_blue.col").c_str()), 1);

  struct Case {
    const char* what;
    int32_t index;
    const char* name;
    const char* car;
    int32_t result, indexAfter;
    bool loaded;
  } cases[] = {
      {"the named file", -1, "blue", code.c_str(), 0, -1, true},
      {"a built-in set", 2, "blue", code.c_str(), 0, 2, false},
      {"no car", -1, "blue", nullptr, 0, 0, false},
      {"a missing file", -1, "red", code.c_str(), 1, 0, false},
      {"a name that leaves the folder", -1, "..\\..\\blue", code.c_str(), 1, 0, false},
      {"a car outside the catalogue", -1, "blue", "..", 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gConfig.coloursIndex = c.index;
    std::snprintf(gSelectedColoursName, sizeof gSelectedColoursName, "%s", c.name);
    CarColours got;
    // The 99 is a marker: a later 0 can only mean that the loader cleared the record, not that it
    // left it alone.
    got.body[0][2] = 99;
    EXPECT_EQ(LoadColoursForCar(&got, c.car), c.result);
    EXPECT_EQ(gConfig.coloursIndex, c.indexAfter);
    if (c.loaded) {
      EXPECT_STREQ(got.name, "blue");
    } else {
      EXPECT_EQ(got.body[0][2], 0);  // zeroed
      EXPECT_STREQ(gSelectedColoursName, "");
    }
  }
}

TEST(CarFiles, MissingSetupZeroesTheRecord) {
  testsupport::TempDir dir;
  testsupport::ScopedCwd cwd(dir.path());
  gConfig.setupIndex = -1;
  std::strcpy(gSelectedSetupName, "fast");
  CarSetup s;
  // Filling the record with sevens makes flags non-zero beforehand, so the final 0 shows that a
  // failed load overwrites what the caller passed in.
  std::memset(&s, 7, sizeof s);
  EXPECT_EQ(LoadSetupForCar(&s, gCarCodes[0]), 1);
  EXPECT_EQ(gConfig.setupIndex, 0);
  EXPECT_STREQ(gSelectedSetupName, "");
  EXPECT_EQ(s.flags, 0);
}

}  // namespace
