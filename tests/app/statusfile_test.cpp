/*
 * Checks the small text file that reports the session's state, by setting the globals it is built
 * from and comparing the text written to a temporary working directory. The host's file is named
 * after the port and the guest's is guest.txt, so gIsHost has to be the same when a file is
 * written and when it is deleted. One test follows a host from offline through a live race to a
 * stopped one; the other covers a guest and a port that is refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/cmdline.h"
#include "base/config.h"
#include "base/debuglog.h"
#include "race/racestate.h"
#include "net/network.h"
#include "services/session.h"
#include "support/test_support.h"

namespace {

class StatusFile : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigDefaults();
    BuildVersionString();
    gMultiplayerOn = 0;
    gIsHost = 1;
    gMprPlaying = 0;
    gGameMode = GameMode::kFrontEnd;
    gConnectionCount = 0;
  }
  // The globals outlive the fixture, so they are put back for whatever test runs next in this
  // process.
  void TearDown() override {
    gMultiplayerOn = 0;
    gIsHost = 1;
    gMprPlaying = 0;
    gGameMode = GameMode::kFrontEnd;
    gConnectionCount = 0;
  }
  testsupport::TempDir dir_;
  // Declared after dir_ because it is built from its path; it is also destroyed first, before the
  // directory object.
  testsupport::ScopedCwd cwd_{dir_.path()};
};

TEST_F(StatusFile, HostStateAsText) {
  std::strcpy(gConfig.gamePort, "63392");
  ASSERT_TRUE(WriteStatusFile());
  EXPECT_EQ(testsupport::ReadFileText("host63392.txt"), "vtl=0.5X36\nstatus=offline\n");

  gMultiplayerOn = 1;
  gGameMode = GameMode::kLive;
  gConnectionCount = 3;
  std::strcpy(gConnectionNames[0], "Hoster");
  // CR and LF each become one space, hence the two spaces in the expected line.
  std::strcpy(gConnectionNames[1], "Guest\r\nstatus=offline");  // a player's name cannot forge a line
  std::strcpy(gConnectionNames[2], "Third");
  // The host takes one connection itself: 8 gives maxguests=7, and 3 connections give guests=2.
  gConfig.maxConns = 8;
  std::strcpy(gConfig.gameName, "Night\nRace");
  std::strcpy(gConfig.gamePass, "secret");
  gConfig.connToMaster = 2;
  // Bits 0, 2 and 19 are set; the cars line prints 20 digits with bit 0 first.
  gConfig.mpRules = 0x80005;
  gHostRace = {12, 25, 0};
  ASSERT_TRUE(WriteStatusFile());
  const std::string text = testsupport::ReadFileText("host63392.txt");
  EXPECT_EQ(text,
            "vtl=0.5X36\n"
            "status=ingame\n"
            "guests=2\n"
            "maxguests=7\n"
            "host=Night Race\n"
            "pass=yes\n"
            "usemaster=hidden\n"
            "trackcfg=\n"
            "cars=10100000000000000001\n"
            "qual=12\n"
            "laps=25\n"
            "conn=Hoster\n"
            "conn=Guest  status=offline\n"
            "conn=Third\n");
  EXPECT_EQ(text.find("secret"), std::string::npos);

  gGameMode = GameMode::kRaceStopped;
  gHostRace.raceLength = 200;
  gConfig.gamePass[0] = 0;
  // Builds the text only, so the file on disk still holds the live race.
  const std::string later = StatusFileText();
  EXPECT_NE(later.find("status=online\n"), std::string::npos);
  EXPECT_NE(later.find("pass=no\n"), std::string::npos);
  EXPECT_NE(later.find("hours=10\n"), std::string::npos);
  EXPECT_EQ(later.find("laps="), std::string::npos);

  DeleteStatusFile();
  EXPECT_FALSE(std::filesystem::exists("host63392.txt"));
}

TEST_F(StatusFile, GuestAndRefusedNames) {
  gIsHost = 0;
  gMultiplayerOn = 1;
  gGameMode = GameMode::kLive;
  ASSERT_TRUE(WriteStatusFile());
  EXPECT_EQ(testsupport::ReadFileText("guest.txt"), "vtl=0.5X36\nstatus=ingame\njoined=\n");
  // Nothing is written or deleted while a multiplayer replay plays.
  gMprPlaying = 1;
  DeleteStatusFile();
  EXPECT_TRUE(std::filesystem::exists("guest.txt"));
  gMprPlaying = 0;
  DeleteStatusFile();
  EXPECT_FALSE(std::filesystem::exists("guest.txt"));

  // The port becomes part of the host file's name: only digits.
  gIsHost = 1;
  std::strcpy(gConfig.gamePort, "../x");
  EXPECT_FALSE(WriteStatusFile());
  EXPECT_EQ(StatusFileName(), "");
  // A directory iterator equal to the end iterator means an empty directory: the refused write
  // left no file behind.
  EXPECT_EQ(std::filesystem::directory_iterator(".") == std::filesystem::directory_iterator(), true);
}

}  // namespace
