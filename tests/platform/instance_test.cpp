/*
 * Drives the single-instance channel, a Unix stream socket at a file path, from both ends inside
 * one process. The fixture gives each test a folder and a socket path of its own; the test thread
 * runs the server by polling it while a second thread makes the client call that waits for an
 * answer. What the handlers recorded is checked once that client thread has been joined. Raw
 * sockets step in where the client functions cannot produce the case, such as malformed bytes or a
 * socket file left behind.
 */
#include "platform/instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "support/test_support.h"

namespace {

class PlatformInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sets the mode explicitly because the folder rule tested at the end accepts this folder and
    // refuses one with mode 0755.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0700), 0);
    path_ = dir_ / "instance.sock";
  }

  // Runs the client call on its own thread while this thread polls the
  // server, as the first copy's main loop would.
  template <typename F>
  plat::InstanceClientResult WhilePolling(plat::InstanceServer& server, F call) {
    // The flag is the one thing both threads touch while the client runs. The result is written
    // before the flag is set and read after the join, so it needs no lock.
    std::atomic<bool> done{false};
    plat::InstanceClientResult result;
    // The call has to come back on its own, by an answer or by giving up: the polling loop has no
    // limit and would spin for good behind a client that never returns.
    std::thread client([&] {
      result = call();
      done = true;
    });
    while (!done) {
      server.Poll();
      usleep(1000);
    }
    client.join();
    return result;
  }

  testsupport::TempDir dir_;
  std::string path_;
};

TEST_F(PlatformInstance, HandsATextOverAndReturnsTheAnswer) {
  plat::InstanceServer server(path_);
  std::string error;
  ASSERT_TRUE(server.Listen(&error)) << error;
  // Nobody polls during this call, so the probe has to succeed on a listening socket alone,
  // without an answer from the server.
  EXPECT_TRUE(plat::FindRunningInstance(path_));

  std::vector<std::pair<int32_t, std::string>> got;
  // The handler's return value travels back over the socket and comes out as the client's answer.
  server.SetHandOffHandler([&](int32_t kind, const std::string& text) {
    got.emplace_back(kind, text);
    return 3;
  });
  int fronts = 0;
  server.SetFrontHandler([&] { ++fronts; });

  auto r = WhilePolling(server, [&] { return plat::SendHandOff(path_, 2, "race one"); });
  EXPECT_TRUE(r.delivered) << r.error;
  EXPECT_EQ(r.answer, 3);
  r = WhilePolling(server, [&] { return plat::SendHandOff(path_, 3, ""); });  // a setup: no name
  EXPECT_TRUE(r.delivered) << r.error;
  r = WhilePolling(server, [&] { return plat::SendBringToFront(path_); });
  EXPECT_TRUE(r.delivered) << r.error;

  // Two, not three: the bring-to-front request goes to its own handler, while an empty text still
  // counts as a hand-off.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::pair<int32_t, std::string>{2, "race one"}));
  EXPECT_EQ(got[1], (std::pair<int32_t, std::string>{3, ""}));
  EXPECT_EQ(fronts, 1);

  // A second copy cannot take the socket over while the first listens.
  plat::InstanceServer second(path_);
  EXPECT_FALSE(second.Listen(&error));

  server.Close();
  EXPECT_FALSE(plat::FindRunningInstance(path_));
  struct stat st {};
  EXPECT_NE(lstat(path_.c_str(), &st), 0);  // the socket file went with it
  r = plat::SendHandOff(path_, 1, "x", 200);
  EXPECT_FALSE(r.delivered);
}

TEST_F(PlatformInstance, RefusesPeersOfAnotherUser) {
  plat::InstanceServer server(path_);
  std::string error;
  ASSERT_TRUE(server.Listen(&error)) << error;
  int calls = 0;
  server.SetHandOffHandler([&](int32_t, const std::string&) { return ++calls; });

  // The client finds a listener that is not its user's and sends nothing.
  const uid_t stranger = getuid() + 1;
  // Any uid other than our own will do; no such account has to exist.
  EXPECT_FALSE(plat::FindRunningInstance(path_, stranger));
  auto r = WhilePolling(server, [&] { return plat::SendHandOff(path_, 1, "lap", 2000, stranger); });
  EXPECT_FALSE(r.delivered);

  // The server gets a connection from a user that is not its own.
  server.expectedUid = stranger;
  r = WhilePolling(server, [&] { return plat::SendHandOff(path_, 1, "lap", 2000); });
  EXPECT_FALSE(r.delivered);
  EXPECT_EQ(calls, 0);
}

TEST_F(PlatformInstance, MalformedRequestsGetNoAnswer) {
  plat::InstanceServer server(path_);
  std::string error;
  ASSERT_TRUE(server.Listen(&error)) << error;
  int calls = 0;
  server.SetHandOffHandler([&](int32_t, const std::string&) { return ++calls; });

  // Sends the bytes exactly as given, then closes only the sending half, so the server sees the
  // end of a short request instead of waiting for more, while the answer can still come back. Four
  // answer bytes count as delivered.
  const auto sendRaw = [&](const std::string& bytes) {
    return WhilePolling(server, [&] {
      plat::InstanceClientResult r;
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        (void)!write(fd, bytes.data(), bytes.size());
        shutdown(fd, SHUT_WR);
        char answer[4];
        r.delivered = read(fd, answer, sizeof answer) == 4;
      }
      close(fd);
      return r;
    });
  };
  // A request is four magic bytes, a command byte, two little-endian 32-bit numbers, the second
  // being the text length, and then the text: 13 bytes before the text. Explicit sizes are needed
  // because the literals contain zero bytes.
  EXPECT_FALSE(sendRaw(std::string("XXXX\x01\x01\0\0\0\0\0\0\0", 13)).delivered);  // wrong magic
  EXPECT_FALSE(sendRaw(std::string("VTLI\x07\x01\0\0\0\0\0\0\0", 13)).delivered);  // unknown command
  // The length bytes FF FF 00 00 announce 65535 bytes of text.
  EXPECT_FALSE(sendRaw(std::string("VTLI\x01\x01\0\0\0\xFF\xFF\0\0", 13)).delivered);  // length too big
  // Announces 5 bytes of text but carries 2.
  EXPECT_FALSE(sendRaw(std::string("VTLI\x01\x01\0\0\0\x05\0\0\0ab", 15)).delivered);  // text cut short
  EXPECT_FALSE(sendRaw(std::string("VTLI\x01", 5)).delivered);                        // header cut short
  // Same bytes as the cut-short case except for a length of 2, which matches the text. It also
  // shows that the server still serves after the bad requests.
  EXPECT_TRUE(sendRaw(std::string("VTLI\x01\x01\0\0\0\x02\0\0\0ab", 15)).delivered);
  EXPECT_EQ(calls, 1);
}

// Binding creates the socket file and closing the descriptor does not remove it, so Listen has to
// tell this leftover from a socket with a live listener, which it must refuse.
TEST_F(PlatformInstance, ReplacesTheSocketOfACopyThatEnded) {
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);  // the file stays, nobody listens
  }
  plat::InstanceServer server(path_);
  std::string error;
  EXPECT_TRUE(server.Listen(&error)) << error;
  EXPECT_TRUE(plat::FindRunningInstance(path_));

  // Something that is not a socket is left alone.
  server.Close();
  testsupport::WriteFileText(path_, "keep me");
  plat::InstanceServer other(path_);
  EXPECT_FALSE(other.Listen(&error));
  EXPECT_EQ(testsupport::ReadFileText(path_), "keep me");
}

TEST_F(PlatformInstance, SocketFolderMustBePrivate) {
  std::string why;
  EXPECT_TRUE(plat::IsPrivateFolder(dir_.path(), getuid(), &why)) << why;
  EXPECT_FALSE(plat::IsPrivateFolder(dir_.path(), getuid() + 1, &why));
  EXPECT_FALSE(plat::IsPrivateFolder(path_, getuid(), &why));  // does not exist
  const std::string open = dir_ / "open";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  // A separate chmod, because the umask can strip bits from the mode given to mkdir but not from
  // this one.
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  EXPECT_FALSE(plat::IsPrivateFolder(open, getuid(), &why));
  // The link's target passes the check by itself, so the refusal is due to the link.
  const std::string link = dir_ / "link";
  ASSERT_EQ(symlink(dir_.path().c_str(), link.c_str()), 0);
  EXPECT_FALSE(plat::IsPrivateFolder(link, getuid(), &why));

  const std::string folder = plat::InstanceSocketFolder(&why);
  ASSERT_FALSE(folder.empty()) << why;
  EXPECT_TRUE(plat::IsPrivateFolder(folder, getuid(), &why)) << why;
  EXPECT_EQ(plat::DefaultInstanceSocketPath(), folder + "/vantrel-instance.sock");
}

}  // namespace
