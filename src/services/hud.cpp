#include "services/hud.h"

#include "base/report.h"

int32_t gHudActive = 0;

namespace {

class NullHud final : public HudProvider {
 public:
  void SetMessageLine(const char* text, uint32_t colour) override { Reports().ShowMessage(text, colour); }
};

}  // namespace

template <>
HudProvider& Provider<HudProvider>::Null() {
  static NullHud null;
  return null;
}
