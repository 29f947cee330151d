#include "kit/kit.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kit {

bool WriteSampleData(const std::string& root, std::string* err) {
  if (::mkdir(root.c_str(), 0777) != 0 && errno != EEXIST) {
    if (err) *err = "cannot create " + root + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace kit
