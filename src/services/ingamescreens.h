// The screens the in-game keys open over a running session: the in-race
// menu and the pit-instruction pages (the options screen is the screens
// provider's, services/screens.h). The race layer
// reaches them through this seam because the screens stand above it. The
// null object opens nothing.
#pragma once

#include <cstdint>

#include "base/provider.h"

struct ScreenBase;

class InGameScreensProvider {
 public:
  virtual ~InGameScreensProvider() = default;
  // The in-race menu as the child of `parent`; mode 0 a live session, 1 a
  // replay watched in game, 2 a replay loaded from a file.
  virtual void OpenRaceMenu(ScreenBase* /*parent*/, int32_t /*mode*/) {}
  // The pit-instruction and live-settings pages for a key (Enter, or the
  // button codes 256..259).
  virtual void OpenPitPages(ScreenBase* /*parent*/, int32_t /*code*/) {}
};

class NullInGameScreens : public InGameScreensProvider {};

template <>
InGameScreensProvider& Provider<InGameScreensProvider>::Null();
inline InGameScreensProvider& InGameScreens() { return Provider<InGameScreensProvider>::Get(); }
