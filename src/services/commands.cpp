#include "services/commands.h"

namespace {

class NullCommands final : public CommandProvider {
 public:
  void RunTypedLine(const char*) override {}
  void SimulateKeyPress(int, int, int, int) override {}
};

}  // namespace

template <>
CommandProvider& Provider<CommandProvider>::Null() {
  static NullCommands null;
  return null;
}
