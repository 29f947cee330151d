/*
 * Builds and reads the packets that carry race records. Both information packets share one 68-byte
 * layout, the type in byte 0 and the record from byte 4, so one builder and one reader serve both.
 */
#include "race/slotpackets.h"

#include <cstring>

#include "platform/bytes.h"
#include "vehicle/carstate.h"

// The car's packets as the catalogue's table has them.
static_assert(kCarStateBytes == kCarStatePacketBytes && kResetRequestBytes == kResetRequestPacketBytes &&
              kWrongWayPacketBytes == kWrongWayPacketMin);

namespace {
int32_t BuildInfo(uint8_t type, const PlayerInfo& info, uint8_t out[68]) {
  std::memset(out, 0, 68);
  out[0] = type;
  info.WriteBytes(out + 4);
  // Byte 23 of the record, cleared only after WriteBytes has filled the record.
  out[27] = 0;
  return 68;
}
}  // namespace

int32_t BuildJoinRequest(const PlayerInfo& info, uint8_t out[68]) { return BuildInfo(TypeByte(PacketType::kJoinRequest), info, out); }
int32_t BuildPlayerInfo(const PlayerInfo& info, uint8_t out[68]) { return BuildInfo(TypeByte(PacketType::kPlayerInfo), info, out); }

int32_t BuildJoinRecordPacket(const RaceSlot& slot, uint32_t checkValue, uint8_t out[kJoinRecordBytes]) {
  std::memset(out, 0, kJoinRecordBytes);
  out[0] = TypeByte(PacketType::kJoinRecord);
  out[1] = slot.info.playerId;
  plat::StoreLe32(out + 4, checkValue);
  // Takes the start of the packet, not an offset past the header as WriteBytes does above.
  slot.CopyJoinRecord(out);
  return kJoinRecordBytes;
}

bool ReadPlayerInfoPacket(const uint8_t* p, int32_t length, PlayerInfo& out) {
  if (!HasTableLength(p, length, PacketType::kJoinRequest) &&
      !HasTableLength(p, length, PacketType::kPlayerInfo)) return false;
  out.ReadBytes(p + 4);
  return true;
}
