/*
 * Checks loading a head tracker library named by an environment variable, reading its data and
 * releasing it. The tests follow gTrackIrState: 2 lets InitTrackIR try, 1 marks the tracker as not
 * installed and stops further tries, and 0 means it is in use. Two small test libraries, one
 * complete and one incomplete, take the place of a real tracker. Log messages land in a temporary
 * working directory, where the tests read them back.
 */
#include "input/headtracker.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/debuglog.h"
#include "services/input_devices.h"
#include "services/session.h"
#include "support/installed.h"
#include "support/test_support.h"

namespace {

struct CountingSession final : testsupport::Installed<SessionProvider, NullSession> {
  void StartHeadTracking() override { ++starts; }
  int starts = 0;
};

class HeadTracker : public ::testing::Test {
 protected:
  void SetUp() override {
    gLogEnabled = 1;
    // With no name set, the messages go to deb.log in the current directory, where Log looks.
    gLogFileName[0] = 0;
    gTrackIrState = 2;
  }
  void TearDown() override {
    // Unloads whatever a test left loaded, so the next one starts without a library.
    ReleaseTrackIR();
    unsetenv(kHeadTrackerVariable);
    gTrackIrState = 2;
    gLogEnabled = 0;
  }
  // A missing file reads as an empty string, which is how a test sees that nothing was logged.
  static std::string Log() {
    std::ifstream in("deb.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  testsupport::TempDir dir_;
  // Declared after dir_ because it uses its path; members are destroyed in reverse, so this one
  // goes before the directory.
  testsupport::ScopedCwd cwd_{dir_.path()};
  CountingSession session_;
};

TEST_F(HeadTracker, WithoutAUsableLibraryPathItIsNotInstalled) {
  // 300 characters in all. Kept in a named string because the table below holds just a pointer to
  // its text.
  const std::string tooLong = "/" + std::string(299, 'a');
  const char* paths[] = {nullptr, "tracker.so", "./tracker.so", tooLong.c_str(), "/no/such/tracker.so"};
  for (const char* path : paths) {
    // Needed for each path, since the state 1 left by the previous one would stop InitTrackIR from
    // trying.
    gTrackIrState = 2;
    if (path) {
      setenv(kHeadTrackerVariable, path, 1);
    } else {
      unsetenv(kHeadTrackerVariable);
    }
    InitTrackIR();
    EXPECT_EQ(gTrackIrState, 1) << (path ? path : "unset");
    EXPECT_FALSE(TrackIRInUse());
  }
  // Not retried: a good library named later is not looked at.
  setenv(kHeadTrackerVariable, VTL_TRACKER_COMPLETE, 1);
  InitTrackIR();
  EXPECT_EQ(gTrackIrState, 1);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(session_.starts, 0);
}

TEST_F(HeadTracker, CompleteLibraryRegistersAndDelivers) {
  // A second handle on the same library keeps it loaded after ReleaseTrackIR, so its counters can
  // still be read at the end.
  void* mine = dlopen(VTL_TRACKER_COMPLETE, RTLD_NOW);  // the test reads the library's counters
  ASSERT_NE(mine, nullptr);
  auto counter = [&](const char* name) { return reinterpret_cast<int (*)()>(dlsym(mine, name))(); };

  setenv(kHeadTrackerVariable, VTL_TRACKER_COMPLETE, 1);
  InitTrackIR();
  ASSERT_EQ(gTrackIrState, 0);
  EXPECT_TRUE(TrackIRInUse());
  EXPECT_NE(Log().find("TrackIR initialised"), std::string::npos);
  EXPECT_EQ(session_.starts, 1);
  EXPECT_EQ(counter("TrackerTestFlags"), 6);
  EXPECT_EQ(counter("TrackerTestProfile"), kHeadTrackerProfileId);
  EXPECT_EQ(counter("TrackerTestRegistered"), 1);

  HeadTrackerData data{};
  // These calls return 0 for success and another value for failure.
  EXPECT_NE(TrackIrGetData(&data), 0);  // no data before the transmission starts
  ASSERT_EQ(TrackIrStartData(), 0);
  ASSERT_EQ(TrackIrGetData(&data), 0);
  const uint16_t first = data.frameSignature;
  ASSERT_EQ(TrackIrGetData(&data), 0);
  // The signature changes with each read, which lets a caller tell new data from repeated data.
  EXPECT_NE(data.frameSignature, first);
  EXPECT_EQ(data.status, 0);
  // Three different values, each exact as a float, would show up a field at the wrong place in the
  // structure.
  EXPECT_EQ(data.roll, 1.0f);
  EXPECT_EQ(data.yaw, 4096.0f);
  EXPECT_EQ(data.z, 0.125f);
  EXPECT_EQ(TrackIrStopData(), 0);

  // Released twice: the window is unregistered and the library freed once.
  ReleaseTrackIR();
  ReleaseTrackIR();
  EXPECT_EQ(counter("TrackerTestUnregisterCalls"), 1);
  EXPECT_EQ(gTrackIrState, 2);
  EXPECT_FALSE(TrackIRInUse());
  // After the release the call must fail cleanly instead of reaching into the freed library.
  EXPECT_NE(TrackIrStartData(), 0);
  dlclose(mine);
}

TEST_F(HeadTracker, IncompleteLibraryIsFreedLoggedAndRetried) {
  setenv(kHeadTrackerVariable, VTL_TRACKER_INCOMPLETE, 1);
  InitTrackIR();
  // Unlike a bad path, a library that loads but lacks functions leaves the state at 2, so a later
  // call may try again.
  EXPECT_EQ(gTrackIrState, 2);
  EXPECT_FALSE(TrackIRInUse());
  EXPECT_NE(Log().find("TrackIR not initialised"), std::string::npos);
  EXPECT_NE(TrackIrGetData(nullptr), 0);

  // The next activation tries again.
  setenv(kHeadTrackerVariable, VTL_TRACKER_COMPLETE, 1);
  InitTrackIR();
  EXPECT_EQ(gTrackIrState, 0);
}

}  // namespace
