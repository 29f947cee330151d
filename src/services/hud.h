// The in-race displays as the rest of the program sees them. The null object
// has no displays: its in-race message line never takes a text, which is
// shown as a message line instead.
#pragma once

#include <cstdint>

#include "base/provider.h"

// The in-race panel: none, the live suspension panel or the engine-sound
// editor (both hide the 2-D display).
enum class InRacePanel : int32_t { kNone = 0, kSuspension = 1, kEngineEditor = 2 };

class Car;
struct NamedTexture;
struct ScreenBase;

// Set while the in-race display takes messages (the message lines' in-race
// line); cleared by the main loop at the start of every frame.
extern int32_t gHudActive;

class HudProvider {
 public:
  virtual ~HudProvider() = default;
  // While the in-race display takes messages (gHudActive), the text goes
  // into the in-race message line for 4000 ms; otherwise it is shown as a
  // message line (the report provider's).
  virtual void SetMessageLine(const char* text, uint32_t colour) = 0;
  // --- The overlay (hud/overlay.h); read by the session start and frame and
  // the lessons. The null object draws nothing.
  // Session start: the overlay's state back to its start values.
  virtual void ResetHud() {}
  // Once a drawn frame after the 3-D pass: the 2-D overlay for the viewed
  // car (null: none). customViewPlace is 3 with the eye outside the car, 4
  // inside; sessionScreen's open child hides the panels and the lower line.
  virtual void DrawDashboardOverlay(Car* /*viewed*/, Car* /*local*/, int32_t /*customViewPlace*/,
                                    ScreenBase* /*sessionScreen*/) {}
  // The quick form while the session only redraws: frame rate and centre
  // message.
  virtual void DrawOverlayHeader(Car* /*viewed*/, ScreenBase* /*sessionScreen*/) {}
  // Session start: the gauges of the dashboards and HUD dials to their
  // start values.
  virtual void InitDashboardDials() {}
  // Once a drawn frame in the cockpit views: the viewed car's dashboard
  // rendered into its render target; the target when the session shows its
  // upper half on the screen, else null (the null object draws none).
  virtual NamedTexture* DrawDashboard(Car* /*car*/, float /*framesPerSecond*/) { return nullptr; }
  // The big centre message; "" clears it.
  virtual void SetCentreMessage(const char* /*text*/) {}
  // --- Read and written by the in-game keys and the in-race menu
  // (race/ingamekeys.cpp, screens/inracemenu.cpp). The panel mode. The
  // deferred race action shown in the centre while it waits (0 none, 1 join
  // .. 6 end race). The null object keeps no panel.
  virtual InRacePanel PanelMode() { return InRacePanel::kNone; }
  virtual void SetPanelMode(InRacePanel /*mode*/) {}
  virtual void SetPendingAction(int32_t /*action*/) {}
};

// The null object, for providers and test fakes that build on it.
class NullHud : public HudProvider {
 public:
  void SetMessageLine(const char* text, uint32_t colour) override;
};

template <>
HudProvider& Provider<HudProvider>::Null();
inline HudProvider& Hud() { return Provider<HudProvider>::Get(); }
