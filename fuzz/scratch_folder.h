// A scratch folder for the fuzz targets whose readers name files relative to
// the current folder: made once under /tmp with the given sub-folders and
// removed at exit. InScratchFolder enters it for one input and goes back to
// the folder the fuzzer runs in (its corpus paths are relative to that).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace fuzzscratch {

inline std::string& Folder() {
  static std::string folder;
  return folder;
}

inline std::string& Home() {
  static std::string home;
  return home;
}

inline void Remove() {
  std::error_code ignored;
  if (!Folder().empty()) std::filesystem::remove_all(Folder(), ignored);
}

inline void Enter(std::initializer_list<const char*> subfolders) {
  if (!Folder().empty()) return;
  char tmpl[] = "/tmp/vtlfuzz.XXXXXX";
  if (!::mkdtemp(tmpl)) std::abort();
  Folder() = tmpl;
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) std::abort();
  Home() = cwd;
  for (const char* sub : subfolders) plat::MakeFolder(Folder() + sub);
  std::atexit(Remove);
}

struct InScratchFolder {
  InScratchFolder() {
    if (::chdir(Folder().c_str()) != 0) std::abort();
  }
  ~InScratchFolder() {
    if (::chdir(Home().c_str()) != 0) std::abort();
  }
  InScratchFolder(const InScratchFolder&) = delete;
  InScratchFolder& operator=(const InScratchFolder&) = delete;
};

}  // namespace fuzzscratch
