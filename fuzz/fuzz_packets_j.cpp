// Arbitrary initial-state game packets (the first two bytes unused, the rest
// the packet) through the length check and the decoders: decoded texts
// always end inside their fields and counts stay within their records.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/catalogue.h"
#include "packet_fuzz.h"
#include "race/racestate.h"
#include "net/network.h"

using packetfuzz::Decode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  packetfuzz::Input in;
  if (!packetfuzz::ReadInput(data, size, in)) return 0;
  InitialPacketWellFormed(in.packet, in.length);
  Decode(in.packet, in.length);
  return 0;
}
