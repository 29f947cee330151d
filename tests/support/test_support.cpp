/*
 * Gives tests their surroundings: temporary folders, binary file images, child processes, pictures
 * to compare and free ports. A picture usually goes from BackBufferRgba through RgbaToRgb, perhaps
 * CropRgb, to ExpectMatchesGolden, which keeps its reference as a PPM file. Child processes are
 * either run under a ChildProcess object, polled with a time limit and killed on destruction, or
 * are this same test binary started again for one disabled test. File readers return empty content
 * for a file that cannot be opened, and the polling code relies on that.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "platform/gldevice.h"
#include "platform/sockets.h"

namespace testsupport {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vtltest.XXXXXX";
  // mkdtemp writes the chosen name over the X characters in place, so it needs the string's own
  // writable buffer. On failure the path stays empty, and the destructor then removes nothing.
  char* p = ::mkdtemp(tmpl.data());
  path_ = p ? p : "";
}

TempDir::~TempDir() {
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
}

ScopedCwd::ScopedCwd() : old_(std::filesystem::current_path().string()) {}

// Delegating first saves the old folder and completes the object, so the destructor still runs if
// the change to dir throws.
ScopedCwd::ScopedCwd(const std::string& dir) : ScopedCwd() { std::filesystem::current_path(dir); }

ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
}

// Takes exactly six bytes of magic, without a terminator. The version goes high byte first, the
// reverse of U16: 0x0102 is written as 01 02 here and as 02 01 there.
FileImage& FileImage::Header(const char* magic, int version) {
  b.insert(b.end(), magic, magic + 6);
  b.push_back(static_cast<uint8_t>(version >> 8));
  b.push_back(static_cast<uint8_t>(version));
  return *this;
}

FileImage& FileImage::U8(int v) {
  b.push_back(static_cast<uint8_t>(v));
  return *this;
}

FileImage& FileImage::U16(int v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
  return *this;
}

FileImage& FileImage::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}

// Copies the bit pattern rather than converting the value, so 1.0f becomes 0x3F800000 and is
// stored as 00 00 80 3F.
FileImage& FileImage::F32(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return U32(u);
}

// Always appends n bytes: a shorter text is padded with zeros, a longer one is cut. With n = 4,
// "ab" gives 61 62 00 00, while "abcde" gives "abcd" with no terminating zero.
FileImage& FileImage::Text(const std::string& t, size_t n) {
  for (size_t i = 0; i < n; ++i) b.push_back(i < t.size() ? static_cast<uint8_t>(t[i]) : 0);
  return *this;
}

FileImage& FileImage::Fill(int v, size_t n) {
  b.insert(b.end(), n, static_cast<uint8_t>(v));
  return *this;
}

void FileImage::Write(const std::string& path) const {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ChildProcess::ChildProcess(const std::string& binary, const std::vector<std::string>& args,
                           const std::string& folder, const std::vector<std::string>& env)
    : errPath_(folder + "/child.stderr") {
  pid_ = ::fork();
  if (pid_ == 0) {
    // putenv keeps the pointer instead of copying the string. That works here because the strings
    // live in the child's copy of memory until execv replaces it.
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    // The exit codes 126 (folder not entered) and 127 (program not started) reach the test through
    // Wait. _exit skips the exit handlers and stream flushing the child inherited from the test
    // process.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    int fd = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 2);
      ::close(fd);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void ChildProcess::Signal(int sig) {
  if (pid_ > 0) ::kill(pid_, sig);
}

namespace {

// The bounds the tests give are what a quiet machine needs; under the
// sanitizers and beside parallel builds the same work takes several times
// longer. A bound only ends a test that would otherwise hang, so it is
// stretched rather than tuned per machine.
constexpr int kBusyMachineFactor = 6;

// Divides before comparing so that the product cannot overflow: 1000 becomes 6000, and anything
// above INT32_MAX / 6 is held at INT32_MAX.
int Stretched(int timeoutMs) {
  return timeoutMs > INT32_MAX / kBusyMachineFactor ? INT32_MAX : timeoutMs * kBusyMachineFactor;
}

}  // namespace

// Polls every 10 ms and returns the exit code, or 128 plus the signal number for a child ended by
// a signal, so SIGKILL (9) gives 137. A timeout returns -1, as does a call when no child is left
// to wait for.
int ChildProcess::Wait(int timeoutMs) {
  timeoutMs = Stretched(timeoutMs);
  for (int waited = 0; pid_ > 0; waited += 10) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // The child has been reaped and its pid may be reused by the system, so it is forgotten
      // here; otherwise Signal or the destructor could hit an unrelated process.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (waited >= timeoutMs) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    ::usleep(10000);
  }
  return -1;
}

std::string ChildProcess::StdErr() const { return ReadFileText(errPath_); }

bool WaitForFileText(const std::string& path, const std::string& text, int timeoutMs) {
  timeoutMs = Stretched(timeoutMs);
  for (int waited = 0;; waited += 10) {
    // A file that does not exist yet reads as empty text, so waiting can begin before the writer
    // has created it. The text is checked before the time limit, so even a zero limit gets one
    // look.
    if (ReadFileText(path).find(text) != std::string::npos) return true;
    if (waited >= timeoutMs) return false;
    ::usleep(10000);
  }
}

bool ReadPpm(const std::string& path, int width, int height, std::vector<uint8_t>* rgb) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int w = 0, h = 0, max = 0;
  // The fgetc takes the single whitespace byte between the 255 and the pixels; left in place, it
  // would shift every channel by one. A header with another size or depth is refused, and rgb is
  // then left filled with zeros.
  const bool ok = std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && w == width && h == height && max == 255 &&
                  std::fgetc(f) != EOF;
  rgb->assign(static_cast<size_t>(width) * height * 3, 0);
  const bool read = ok && std::fread(rgb->data(), 1, rgb->size(), f) == rgb->size();
  std::fclose(f);
  return read;
}

void WritePpm(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6 %d %d 255\n", width, height);
  std::fwrite(rgb.data(), 1, rgb.size(), f);
  std::fclose(f);
}

std::vector<uint8_t> BackBufferRgba(plat::Device& device) {
  plat::DeviceSurface* bb = nullptr;
  EXPECT_EQ(device.GetBackBuffer(0, &bb), plat::kOk);
  std::vector<uint8_t> px;
  // The expectations do not stop the function, so after a failure the caller may get an empty
  // vector. Release gives back the reference GetBackBuffer handed out.
  if (bb) {
    EXPECT_EQ(bb->ReadPixelsRgba(&px), plat::kOk);
    bb->Release();
  }
  return px;
}

std::vector<uint8_t> RgbaToRgb(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> rgb;
  rgb.reserve(rgba.size() / 4 * 3);
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  return rgb;
}

std::vector<uint8_t> CropRgb(const std::vector<uint8_t>& rgb, int width, int height, PixelRect region) {
  // Clips the region to the picture: x = -1 with width 3 becomes columns 0 and 1, six bytes a row.
  // The result can therefore be smaller than the region asked for.
  const int x0 = std::max(region.x, 0), y0 = std::max(region.y, 0);
  const int x1 = std::min(region.x + region.width, width), y1 = std::min(region.y + region.height, height);
  std::vector<uint8_t> out;
  if (rgb.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3u) return out;
  for (int y = y0; y < y1; ++y) {
    const auto row = rgb.begin() + (static_cast<ptrdiff_t>(y) * width + x0) * 3;
    out.insert(out.end(), row, row + static_cast<ptrdiff_t>(std::max(x1 - x0, 0)) * 3);
  }
  return out;
}

std::string GlRenderer() {
  // glGetString needs a current context, so its absence is reported as text instead.
  if (!SDL_GL_GetCurrentContext()) return "no GL context";
  const GLubyte* name = glGetString(GL_RENDERER);
  const GLubyte* version = glGetString(GL_VERSION);
  std::string text = name ? reinterpret_cast<const char*>(name) : "unnamed";
  if (version) text += std::string(", ") + reinterpret_cast<const char*>(version);
  return text;
}

std::string GoldenFile(const char* sourceFile, const std::string& name) {
  std::string here = sourceFile;
  // A compiler launcher may name the source relative to the build folder,
  // which is not the working folder of a test: the part after "tests/" is
  // then taken in the tree's own tests folder.
  const size_t tests = here.find("tests/");
  // For example, a relative "../tests/gfx/a.cpp" becomes "gfx/a.cpp" under the tests source
  // folder, and its pictures are then looked for in gfx/golden.
  if (!here.empty() && here[0] != '/' && tests != std::string::npos)
    here = std::string(VTL_TESTS_SOURCE_DIR) + "/" + here.substr(tests + 6);
  return here.substr(0, here.rfind('/')) + "/golden/" + name;
}

void ExpectMatchesGolden(const std::vector<uint8_t>& rgb, int width, int height, const std::string& golden,
                         const std::string& gotPath, const std::string& renderer) {
  std::vector<uint8_t> want;
  // A reference that is missing or has another size is replaced by the new picture, and the test
  // still fails, so a fresh reference cannot pass unseen. FAIL also returns, which keeps the
  // comparison below from using an unfilled want.
  if (std::getenv("VTL_UPDATE_GOLDEN") || !ReadPpm(golden, width, height, &want)) {
    WritePpm(golden, width, height, rgb);
    FAIL() << "picture written to " << golden << "; check it and run again";
  }
  int bad = 0;
  // The bytes are promoted to int before subtracting, so differences can be negative. A channel
  // off by 2 passes and one off by 3 counts.
  for (size_t i = 0; i < rgb.size(); ++i) bad += std::abs(rgb[i] - want[i]) > 2;
  EXPECT_EQ(bad, 0) << "channels off by more than 2 against " << golden << "; drawn by "
                     << (renderer.empty() ? GlRenderer() : renderer);
  if (bad) WritePpm(gotPath, width, height, rgb);
}

std::string ReadFileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

std::string RunTestInChildProcess(const std::string& disabledTest, const std::vector<std::string>& env) {
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe";
    return "";
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string exe = "/proc/self/exe";
  std::string filter = "--gtest_filter=" + disabledTest;
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
  std::vector<std::string> entries(env);
  std::vector<char*> childEnv;  // the extra entries first: they are the ones found
  for (std::string& e : entries) childEnv.push_back(e.data());
  for (char** e = environ; *e; ++e) childEnv.push_back(*e);
  childEnv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, childEnv.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before reading, or read would never see the end of the
  // output. The pipe is drained before waitpid because a child blocked on a full pipe would not
  // exit.
  close(fds[1]);
  std::string output;
  if (spawned == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (spawned != 0) {
    ADD_FAILURE() << "could not start " << disabledTest;
    return "";
  }
  int status = 0;
  // A child ended by a signal counts as a failure too. Its standard output is still returned,
  // since ADD_FAILURE does not leave the function.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    ADD_FAILURE() << disabledTest << " failed in the child process:\n" << output;
  return output;
}

uint16_t FreeLoopbackPort() {
  constexpr uint32_t kLoopback = 0x7F000001u;
  for (int attempt = 0; attempt < 50; ++attempt) {
    const plat::SocketHandle tcp = plat::OpenTcpSocket();
    plat::NetAddress at{kLoopback, 0};
    // Binding to port 0 lets the system choose; LocalAddress then fills in the chosen number. The
    // TCP socket stays open while UDP tries the same number, so a returned port was available to
    // both at once.
    if (!plat::BindSocket(tcp, at) || !plat::LocalAddress(tcp, &at)) {
      plat::CloseSocket(tcp);
      continue;
    }
    const plat::SocketHandle udp = plat::OpenUdpSocket();
    const bool udpFree = plat::BindSocket(udp, at);
    plat::CloseSocket(udp);
    plat::CloseSocket(tcp);
    if (udpFree) return at.port;
  }
  ADD_FAILURE() << "no free loopback port";
  return 0;
}

}  // namespace testsupport
