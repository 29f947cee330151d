// Test doubles of what the interface framework asks of the rest of the program,
// for its tests: the frame's clock, a sound provider and a command provider
// that keep what they were asked. Each installs itself for its lifetime.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/commands.h"
#include "services/sound.h"
#include "support/installed.h"
#include "ui/frame.h"

namespace testsupport {

// The interface's "now": each change hands a frame with that time over.
class InterfaceClock {
 public:
  explicit InterfaceClock(uint32_t nowMs, uint32_t gameTimeMs = 0) : nowMs_(nowMs), gameTimeMs_(gameTimeMs) {
    Apply();
  }
  void Advance(uint32_t ms) {
    nowMs_ += ms;
    Apply();
  }
  void SetGameTime(uint32_t ms) {
    gameTimeMs_ = ms;
    Apply();
  }

 private:
  void Apply() const {
    FrameTimes t;
    t.nowMs = nowMs_;
    t.gameTimeMs = gameTimeMs_;
    BeginInterfaceFrame(t, InterfaceScale());
  }
  uint32_t nowMs_, gameTimeMs_;
};

// The interface's scale with the given text size and pixel size.
inline void SetInterfaceScale(float textScale, float pixelSizeX = 0.0f, float pixelSizeY = 0.0f) {
  ViewScale s = InterfaceScale();
  s.textScale = textScale;
  s.pixelSizeX = pixelSizeX;
  s.pixelSizeY = pixelSizeY;
  BeginInterfaceFrame(InterfaceTimes(), s);
}

class RecordingSound final : public Installed<SoundProvider, NullSound> {
 public:
  void PlayUiSound(UiSound sound) override { sounds.push_back(static_cast<int32_t>(sound)); }
  void ToggleSound() override { ++toggles; }

  std::vector<int32_t> sounds;
  int toggles = 0;
};

class RecordingCommands final : public Installed<CommandProvider, NullCommands> {
 public:
  void RunLine(const char* line, LineOrigin) override { lines.emplace_back(line); }

  std::vector<std::string> lines;
};

}  // namespace testsupport
