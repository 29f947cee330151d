// Arbitrary immediate game packets (byte 0 the origin connection, byte 1 bit 0
// host or guest, the rest the packet) through the gate, the sender check and
// the decoders: decoded texts always end inside their fields.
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
  const uint8_t* p = in.packet;
  const int32_t n = in.length;
  GateImmediatePacket(p, n, in.origin);
  SenderAllowed(p, n, in.origin, false);
  ImmediatePacketWellFormed(p, n);
  ChatPacket chat;
  if (ReadChatLine(p, n, chat) && chat.text[sizeof chat.text - 1] != 0) std::abort();
  Decode(p, n);
  return 0;
}
