// Two copies of the real program on 127.0.0.1: a dedicated host without a
// window with its default settings (it never reached a master server, so
// it runs local), and a guest whose autoexec joins it
// with "/mp". The guest's join runs to its end against the host's
// admission, and each copy then counts the other among the session's
// connections: the host's log shows the new connection and its status file
// counts the guest, the guest's status file names the host it joined.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/sockets.h"
#include "support/test_support.h"

namespace {

using testsupport::ChildProcess;

// A copy's folder: the kit's sample data, a cfg.txt naming its driver and
// an instance-socket folder of its own (two copies in one folder would hand
// over to each other).
struct Copy {
  explicit Copy(const std::string& autoexec = "") {
    if (!data.ok()) return;
    std::filesystem::create_directories(data / "runtime");
    ::chmod((data / "runtime").c_str(), 0700);
    // JPEG skins: the intro converts none, work this test does not look at.
    testsupport::WriteFileText(data / "cfg.txt", "Local Skins DDS 0\nStart Windowed 1\n");
    if (!autoexec.empty()) {
      std::filesystem::create_directories(data / "data/script");
      testsupport::WriteFileText(data / "data/script/autoexec.vtl", autoexec);
    }
  }
  std::vector<std::string> Env(bool window) const {
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + (data / "runtime"), "SDL_AUDIODRIVER=dummy"};
    // The guest's window is an offscreen one; the host has none to show.
    if (window)
      env.push_back("SDL_VIDEODRIVER=offscreen");
    else
      env.insert(env.end(), {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"});
    return env;
  }
  std::string Log() const { return testsupport::ReadFileText(data / "copy.log"); }
  testsupport::SampleData data;
};

bool PortFree(uint16_t port) {
  const plat::SocketHandle s = plat::OpenTcpSocket();
  const bool bound = plat::BindSocket(s, {0x7F000001u, port});
  plat::CloseSocket(s);
  return bound;
}

TEST(SessionJoinProgram, AGuestJoinsARealHostAndEachListsTheOther) {
  const uint16_t port = testsupport::FreeLoopbackPort();
  ASSERT_NE(port, 0);
  Copy host;
  ASSERT_TRUE(host.data.ok());
  ChildProcess hostRun(
      VTL_BINARY,
      {"/host=Test/dedicated=invisible/ip=127.0.0.1/port=" + std::to_string(port) + "/log=copy.log"},
      host.data.path(), host.Env(false));
  // The host listens once its intro has loaded the track: the guest starts
  // when the host holds the port.
  for (int polls = 0; PortFree(port) && polls < 24000; ++polls) ::usleep(10000);
  ASSERT_FALSE(PortFree(port)) << hostRun.StdErr();
  Copy guest("/mp 127.0.0.1 " + std::to_string(port) + "\n");
  ASSERT_TRUE(guest.data.ok());
  ChildProcess guestRun(VTL_BINARY, {"/player=Visitor/log=copy.log"}, guest.data.path(), guest.Env(true));

  // The host shows the new connection once it has applied packet 20.
  EXPECT_TRUE(testsupport::WaitForFileText(host.data / "copy.log", " connected (", 240000))
      << "host:\n" << host.Log() << "\nguest:\n" << guest.Log() << "\n" << guestRun.StdErr();
  EXPECT_TRUE(testsupport::WaitForFileText(guest.data / "guest.txt", "joined=Test\n", 60000))
      << "guest:\n" << guest.Log() << "\n" << guestRun.StdErr();
  EXPECT_NE(host.Log().find("Visitor"), std::string::npos) << host.Log();
  const std::string status = testsupport::ReadFileText(host.data / ("host" + std::to_string(port) + ".txt"));
  EXPECT_NE(status.find("guests=1\n"), std::string::npos) << status;
  size_t lines = 0;
  for (size_t at = status.find("conn="); at != std::string::npos; at = status.find("conn=", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u) << status;

  // The guest's stream ends; the host still ends through its exit steps.
  guestRun.Signal(SIGKILL);
  guestRun.Wait(30000);
  hostRun.Signal(SIGTERM);
  EXPECT_EQ(hostRun.Wait(30000), 0) << hostRun.StdErr();
}

}  // namespace
