// Arbitrary initial-state game packets (the first two bytes unused, the rest
// the packet) through the length check and the decoders: decoded texts
// always end inside their fields and counts stay within their records.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/catalogue.h"
#include "packet_fuzz.h"
#include "race/racestate.h"
#include "services/network.h"

using packetfuzz::Decode;
using packetfuzz::SetUpRace;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (SetUpRace(), true);
  (void)ready;
  if (size < 3 || size > 2 + 256) return 0;
  const uint8_t* p = data + 2;
  const auto n = static_cast<int32_t>(size - 2);
  InitialPacketWellFormed(p, n);
  Decode(p, n);
  return 0;
}
