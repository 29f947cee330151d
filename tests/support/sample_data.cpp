// The sample data folder for the tests that start the program on it: the
// content kit's own writer, run in the test process.
#include <gtest/gtest.h>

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

const std::string& SampleFolder() {
  static TempDir dir;
  static const bool made = MakeSampleData(dir.path());
  EXPECT_TRUE(made);
  return dir.path();
}

}  // namespace testsupport
