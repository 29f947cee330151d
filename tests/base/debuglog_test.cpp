/*
 * Checks the debug log in a temporary working folder: cutting of lines, rewriting of colour codes,
 * choice of the log file and the fatal error box. The log's state lives in globals such as
 * gLogFileName and gLogEnabled, so the tests set the ones they depend on.
 */
#include "base/debuglog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/msgbox.h"
#include "support/test_support.h"

namespace {

TEST(DebugLog, LinesAreCutAndColourCodesRewritten) {
  testsupport::TempDir t;
  testsupport::ScopedCwd in(t.path());
  gLogFileName[0] = 0;
  DeleteDebugLog();
  DebugLog(std::string(300, 'x').c_str());
  // The code ^1 disappears, whereas ^8 is rewritten to ^L.
  DebugLog("^1Red ^8normal");
  DebugLogf("timer resolution %d ms", 1);
  std::string log = testsupport::ReadFileText("deb.log");
  EXPECT_EQ(log, std::string(127, 'x') + "\nRed ^Lnormal\ntimer resolution 1 ms\n");
}

TEST(DebugLog, NamedLogFileAndDeletionOfTheDefault) {
  testsupport::TempDir t;
  testsupport::ScopedCwd in(t.path());
  testsupport::WriteFileText("deb.log", "old run\n");
  std::strcpy(gLogFileName, "other.log");
  DeleteDebugLog();
  DebugLog("into the other file");
  // Emptied again, because the name is global and a later test expects its lines in deb.log.
  gLogFileName[0] = 0;
  EXPECT_FALSE(std::filesystem::exists("deb.log"));
  EXPECT_EQ(testsupport::ReadFileText("other.log"), "into the other file\n");
}

TEST(DebugLog, FatalErrorLogsOnlyOnceTheLogIsOn) {
  testsupport::TempDir t;
  testsupport::ScopedCwd in(t.path());
  plat::RecordingMessageBoxes boxes;
  gLogEnabled = 0;
  ShowFatalError("Could not load font");
  EXPECT_FALSE(std::filesystem::exists("deb.log"));
  // Also switches the log on: the same error before this call shows a box but creates no file.
  DeleteDebugLog();
  ShowFatalError("Could not load font");
  EXPECT_EQ(testsupport::ReadFileText("deb.log"), "Could not load font\n");
  ASSERT_EQ(boxes.calls.size(), 2u);
  EXPECT_EQ(boxes.calls[1].text, "Could not load font");
  EXPECT_EQ(boxes.calls[1].style & plat::kBoxIconMask, plat::kBoxIconError);
}

TEST(DebugLog, VersionText) {
  BuildVersionString();
  EXPECT_STREQ(gVersionText, "0.5X36");
}

}  // namespace
