// The sample data folder for the tests that start the program on it: the
// content kit's own writer, run in the test process.
#include <cstdio>

#include "kit/kit.h"
#include "support/test_support.h"

namespace testsupport {

bool MakeSampleData(const std::string& folder) {
  std::string err;
  bool ok = kit::WriteSampleData(folder, &err);
  if (!ok) std::fprintf(stderr, "kit: %s\n", err.c_str());
  return ok;
}

}  // namespace testsupport
