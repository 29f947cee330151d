// The sample data folder: the content kit's own writer, run in the test
// process.
#include <gtest/gtest.h>

#include "kit/kit.h"
#include "support/test_support.h"

namespace testsupport {

bool MakeSampleData(const std::string& folder) {
  std::string err;
  const bool ok = !folder.empty() && kit::WriteSampleData(folder, &err);
  EXPECT_TRUE(ok) << "the kit could not write the sample data into " << folder << ": " << err;
  return ok;
}

SampleData::SampleData() : ok_(MakeSampleData(path())) {}

const std::string& SampleFolder() {
  static const SampleData data;
  EXPECT_TRUE(data.ok());
  return data.path();
}

}  // namespace testsupport
