// Arbitrary immediate game packets (byte 0 the origin connection, byte 1 bit 0
// host or guest, the rest the packet) through the gate, the sender check and
// the decoders: decoded texts always end inside their fields.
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
  const int32_t origin = data[0] % 50 - 1;  // -1 and 48 lie outside the table
  gIsHost = data[1] & 1;
  const uint8_t* p = data + 2;
  const auto n = static_cast<int32_t>(size - 2);
  GateImmediatePacket(p, n, origin);
  SenderAllowed(p, n, origin, false);
  ImmediatePacketWellFormed(p, n);
  ChatPacket chat;
  if (ReadChatLine(p, n, chat) && chat.text[sizeof chat.text - 1] != 0) std::abort();
  Decode(p, n);
  return 0;
}
