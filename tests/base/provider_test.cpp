// The one installed provider of an interface: the null object until a
// provider is installed, the provider while it is, and the null object
// again once it is taken back.
#include <gtest/gtest.h>

#include "base/provider.h"

namespace {

struct Greeter {
  virtual ~Greeter() = default;
  virtual int Greet() = 0;
};

struct NullGreeter final : Greeter {
  int Greet() override { return 0; }
};

struct LoudGreeter final : Greeter {
  int Greet() override { return 7; }
};

// Read while the test program's statics are made, before any test ran.
const bool kNullAtStart = Provider<Greeter>::IsNull();

}  // namespace

template <>
Greeter& Provider<Greeter>::Null() {
  static NullGreeter null;
  return null;
}

namespace {

TEST(Provider, HoldsTheNullObjectUntilAProviderIsInstalledAndAfterItIsTakenBack) {
  EXPECT_TRUE(kNullAtStart);
  EXPECT_TRUE(Provider<Greeter>::IsNull());
  EXPECT_EQ(&Provider<Greeter>::Get(), &Provider<Greeter>::Null());
  EXPECT_EQ(Provider<Greeter>::Get().Greet(), 0);

  LoudGreeter loud;
  Provider<Greeter>::Install(&loud);
  EXPECT_FALSE(Provider<Greeter>::IsNull());
  EXPECT_EQ(&Provider<Greeter>::Get(), &loud);
  EXPECT_EQ(Provider<Greeter>::Get().Greet(), 7);

  // A second provider replaces the first.
  LoudGreeter other;
  Provider<Greeter>::Install(&other);
  EXPECT_EQ(&Provider<Greeter>::Get(), &other);

  Provider<Greeter>::Install(nullptr);
  EXPECT_TRUE(Provider<Greeter>::IsNull());
  EXPECT_EQ(&Provider<Greeter>::Get(), &Provider<Greeter>::Null());

  // Installing the null object itself takes the provider back too.
  Provider<Greeter>::Install(&loud);
  Provider<Greeter>::Install(&Provider<Greeter>::Null());
  EXPECT_TRUE(Provider<Greeter>::IsNull());
  EXPECT_EQ(Provider<Greeter>::Get().Greet(), 0);
}

}  // namespace
