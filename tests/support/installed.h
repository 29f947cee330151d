// A test double installed as the provider of its interface for its lifetime;
// Base is the interface's null object, so a double overrides only what its
// test looks at.
#pragma once

#include "base/provider.h"

namespace testsupport {

template <class Interface, class Base>
class Installed : public Base {
 public:
  Installed() { Provider<Interface>::Install(this); }
  ~Installed() override { Provider<Interface>::Install(nullptr); }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
};

}  // namespace testsupport
