// Helpers shared by the test programs: scratch folders, running the program
// and the content kit as child processes.
#pragma once

#include <string>
#include <vector>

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

// Runs the kit to fill `folder` with the sample data; false when it fails.
bool MakeSampleData(const std::string& folder);

std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);

}  // namespace testsupport
