#include "base/textsafe.h"

#include <gtest/gtest.h>

namespace {

TEST(MatchingFormat, TranslationOnlyWithTheSameConversions) {
  const char* english = "Torque : %.0f Nm (%.0f lbft) @ %.0f rpm";
  struct Case {
    const char* translated;
    bool kept;
  } cases[] = {
      {"Couple : %.0f Nm (%.0f lbft) a %.0f t/min", true},
      {"100%% %.0f %.0f %.0f", true},  // "%%" is no conversion
      {"Couple : %.0f Nm", false},     // one missing
      {"%s %.0f %.0f", false},         // another type
      {"%.1f %.0f %.0f", false},       // another precision
      {"%.0f %.0f %.0f %n", false},    // one more
      {"%.0f %.0f %.0f %", false},     // unfinished
      {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.translated ? c.translated : "(null)");
    EXPECT_EQ(MatchingFormat(c.translated, english), c.kept ? c.translated : english);
  }
}

}  // namespace
