#include "services/remote.h"

int32_t gExolinkActive = 0;

namespace {

class NullRemote final : public RemoteProvider {
 public:
  void ExolinkOpen() override {}
  void ExolinkShowStatus() override {}
  int32_t IsExolinkId(int32_t) override { return 0; }
  void ExolinkSendMessageOut(int32_t, int32_t, int32_t, int32_t, const char*) override {}
  void ExolinkShutdown() override { gExolinkActive = 0; }
  void KinecastClose() override {}
  void DialcastClose() override {}
};

}  // namespace

template <>
RemoteProvider& Provider<RemoteProvider>::Null() {
  static NullRemote null;
  return null;
}
