#include "base/textsafe.h"

#include <gtest/gtest.h>

namespace {

TEST(MatchingFormat, TranslationOnlyWithConversionsOfTheSameKinds) {
  const char* english = "Torque : %.0f Nm (%.0f lbft) @ %.0f rpm";
  struct Case {
    const char* translated;
    bool kept;
  } cases[] = {
      {"Couple : %.0f Nm (%.0f lbft) a %.0f t/min", true},
      {"100%% %.0f %.0f %.0f", true},  // "%%" is no conversion
      {"Couple : %.0f Nm", false},     // one missing
      {"%s %.0f %.0f", false},         // another type
      {"%+8.1f %.0f %.0f", true},      // flags, width and precision are free
      {"%.0f %.0f %.0Lf", false},      // another length
      {"%.0f %*.0f %.0f", false},      // a width that reads an argument
      {"%1$.0f %.0f %.0f", false},     // a numbered argument
      {"%.0f %.0f %s", false},         // same count, another kind last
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
