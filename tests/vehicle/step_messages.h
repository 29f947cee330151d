// The messages the step wrote into its outputs, as the tests read them.
#pragma once

#include <cstdint>
#include <vector>

#include "vehicle/stepoutputs.h"

namespace stepmsg {

struct Message {
  StepSend how;
  int32_t connection;
  int32_t value;
  std::vector<uint8_t> bytes;
};

// The messages written since the outputs were last cleared, oldest first;
// the outputs are cleared.
inline std::vector<Message> Take() {
  std::vector<Message> out;
  for (int32_t i = 0; i < gStepOutputs.messageCount; ++i) {
    const StepMessage& m = gStepOutputs.messages[i];
    out.push_back({m.how, m.connection, m.value, std::vector<uint8_t>(m.bytes, m.bytes + m.length)});
  }
  gStepOutputs.Clear();
  return out;
}

}  // namespace stepmsg
