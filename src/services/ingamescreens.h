// The screens the in-game keys open over a running session: the in-race
// menu and the pit-instruction pages (the options screen is the screens
// provider's, services/screens.h). The race layer
// reaches them through this seam because the screens stand above it. The
// null object opens nothing.
#pragma once

#include <cstdint>

#include "base/provider.h"

struct ScreenBase;

// What the in-race menu is opened over: a live session, a replay watched in
// game, or a replay loaded from a file.
enum class RaceMenuMode : uint32_t { kLive = 0, kReplayInGame = 1, kReplayFromFile = 2 };

class InGameScreensProvider {
 public:
  virtual ~InGameScreensProvider() = default;
  // The in-race menu as the child of `parent`.
  virtual void OpenRaceMenu(ScreenBase* /*parent*/, RaceMenuMode /*mode*/) {}
  // The pit-instruction and live-settings pages for a key (Enter, or the
  // button codes 256..259).
  virtual void OpenPitPages(ScreenBase* /*parent*/, int32_t /*code*/) {}
  // The layout editor as the child of `parent` (the session's screen, its
  // free view already on).
  virtual void OpenLayoutEditor(ScreenBase* /*parent*/) {}
};

class NullInGameScreens : public InGameScreensProvider {};

template <>
InGameScreensProvider& Provider<InGameScreensProvider>::Null();
inline InGameScreensProvider& InGameScreens() { return Provider<InGameScreensProvider>::Get(); }
