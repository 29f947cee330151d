// The game packets queued into the transport's outgoing block and not yet
// flushed, in the order they were queued, for the tests of the layers that
// send them.
#pragma once

#include <cstdint>
#include <vector>

#include "net/transport.h"

namespace testsupport {

inline std::vector<std::vector<uint8_t>> QueuedPackets() {
  std::vector<std::vector<uint8_t>> packets;
  for (int32_t at = kFrameBlockHead; at < gOutgoingUsed; at += 1 + gOutgoingBlock[at])
    packets.emplace_back(gOutgoingBlock + at + 1, gOutgoingBlock + at + 1 + gOutgoingBlock[at]);
  return packets;
}

// Drops what is queued, as a flush would, without sending it anywhere.
inline void DropQueuedPackets() { gOutgoingUsed = kFrameBlockHead; }

}  // namespace testsupport
