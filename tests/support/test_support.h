// Helpers shared by the test programs: scratch folders, the working folder,
// file images built byte by byte, running the program and the content kit as
// child processes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {
class Device;
}

namespace testsupport {

// A fresh empty folder under the system's temporary folder, removed with all
// it holds when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Makes `dir` the working folder for the object's lifetime and puts back the
// one that was current before. Without a folder it only remembers and puts
// back the current one (for a test that moves about itself).
class ScopedCwd {
 public:
  ScopedCwd();
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string old_;
};

// A file image written field by field as the formats lay them out: the
// header's version big-endian, every other number little-endian.
struct FileImage {
  std::vector<uint8_t> b;
  FileImage& Header(const char* magic, int version);  // 6 magic bytes, version
  FileImage& U8(int v);
  FileImage& U16(int v);
  FileImage& U32(uint32_t v);
  FileImage& F32(float v);
  FileImage& Text(const std::string& t, size_t n);  // cut or zero-padded to n
  FileImage& Fill(int v, size_t n);
  void Write(const std::string& path) const;
};

// The whole file's bytes; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// The content kit's sample data (the test program links the kit).
//
// SampleFolder() is the one copy of a test program, written once into a
// scratch folder that lives as long as the program: for the tests that only
// read it. A SampleData is a copy of the test's own, for a test that writes
// into the folder or runs the program on it; MakeSampleData fills a folder
// the test lays out itself. A failed write fails the test that asked for the
// folder.
const std::string& SampleFolder();
bool MakeSampleData(const std::string& folder);

class SampleData : public TempDir {
 public:
  SampleData();
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// A child process of the program (or any binary) started in a folder, with
// its standard error captured into a file of that folder.
class ChildProcess {
 public:
  // env: extra "NAME=value" entries on top of this process's environment.
  ChildProcess(const std::string& binary, const std::vector<std::string>& args, const std::string& folder,
               const std::vector<std::string>& env = {});
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  int pid() const { return pid_; }
  void Signal(int sig);
  // Waits for the end, up to timeoutMs on a quiet machine (stretched for a
  // busy one); the exit status (as from waitpid's WEXITSTATUS) or -1 when it
  // did not end in time (it is then killed).
  int Wait(int timeoutMs);
  std::string StdErr() const;

 private:
  int pid_ = -1;
  std::string errPath_;
};

// Runs one disabled test of this test program (its full name, e.g.
// "Suite.DISABLED_Name") in a second process and gives what it printed on
// standard output; the test fails when the child does not end with status 0.
// env: extra "NAME=value" entries on top of this process's environment.
std::string RunTestInChildProcess(const std::string& disabledTest, const std::vector<std::string>& env = {});

// A port of 127.0.0.1 that neither TCP nor UDP holds at the moment of the
// call (0, and the test fails, when none is found).
uint16_t FreeLoopbackPort();

// Waits until the file holds the text, up to timeoutMs on a quiet machine
// (stretched for a busy one, as ChildProcess::Wait).
bool WaitForFileText(const std::string& path, const std::string& text, int timeoutMs);

// Golden pictures: binary PPM (P6, 8 bits a channel). ReadPpm is true only
// for a picture of exactly width x height; rgb then holds its pixels.
bool ReadPpm(const std::string& path, int width, int height, std::vector<uint8_t>* rgb);
void WritePpm(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
// The back buffer of a device as R, G, B, A bytes, row 0 at the top (empty
// when it cannot be read, which also fails the test); RGB without alpha.
std::vector<uint8_t> BackBufferRgba(plat::Device& device);
std::vector<uint8_t> RgbaToRgb(const std::vector<uint8_t>& rgba);
// A rectangle of a picture in pixels, (x, y) its top left corner.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};
// The R, G, B bytes of the rectangle of a picture of width x height; the
// rectangle is cut to the picture.
std::vector<uint8_t> CropRgb(const std::vector<uint8_t>& rgb, int width, int height, PixelRect region);
// The folder "golden" beside a test source (pass __FILE__) and a file in it.
std::string GoldenFile(const char* sourceFile, const std::string& name);
// Compares a picture of R, G, B bytes with the golden PPM `golden`: every
// channel within 2, else the test fails, naming the GL renderer that drew it
// (`renderer`, or the one of this thread's current GL context when empty),
// and the picture goes to `gotPath` for a look. Without a golden picture of
// that size, or with VTL_UPDATE_GOLDEN set, the picture is written as the
// golden one and the test fails so that it is checked.
void ExpectMatchesGolden(const std::vector<uint8_t>& rgb, int width, int height, const std::string& golden,
                         const std::string& gotPath, const std::string& renderer = "");
// The renderer and version of this thread's current GL context as the driver
// names them.
std::string GlRenderer();

std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);

}  // namespace testsupport
