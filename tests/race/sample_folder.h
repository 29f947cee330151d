// The kit's sample folder (worlds, cars, knowledge files) of a test
// program, written once in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "race/headless_race.h"
#include "support/test_support.h"

namespace headless {

inline const std::string& SampleFolder() {
  static testsupport::TempDir dir;
  static const bool made = [] {
    std::string err;
    const bool ok = WriteSampleFolder(dir.path(), &err);
    if (!ok) std::fprintf(stderr, "kit: %s\n", err.c_str());
    return ok;
  }();
  EXPECT_TRUE(made);
  return dir.path();
}

}  // namespace headless
