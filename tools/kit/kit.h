// The content kit: there is no original content, so every content file the
// program reads but never writes has its writer here. The sample data folder
// and the tests' fixtures are both made with these writers.
#pragma once

#include <unistd.h>

#include <string>

namespace kit {

// Works in `root` for its life (the world loader and the program's file
// writers take data\... there).
struct WorkingFolder {
  std::string saved;
  bool ok = false;
  explicit WorkingFolder(const std::string& root) {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) saved = buf;
    ok = !saved.empty() && chdir(root.c_str()) == 0;
  }
  ~WorkingFolder() {
    if (ok && chdir(saved.c_str()) != 0) saved.clear();
  }
};

// Writes the whole sample data folder under `root` (root/data/...). Returns
// false with a reason in *err when a file cannot be written.
bool WriteSampleData(const std::string& root, std::string* err);

}  // namespace kit
