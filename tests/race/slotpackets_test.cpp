// The packets that carry the race's records whole: the bytes of a driver's
// information record (4) and of a participant's join record (5).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/catalogue.h"
#include "support/packet_bytes.h"
#include "race/slotpackets.h"

namespace {

using testsupport::Bytes;
using testsupport::Packet;
using testsupport::Put32;

// Each field gets a distinct nonzero value, so a field written at the wrong offset shows up in the
// whole-packet comparison.
TEST(PacketCatalogue, PlayerInfoAndJoinRecordBytes) {
  PlayerInfo info{};
  std::strcpy(info.name, "Driver");
  std::strcpy(info.plate, "VT-1");
  info.connectionIndex = 3;
  info.kind = 1;
  info.flags = 0x0208;
  info.figure = 2;
  info.playerId = 17;
  info.startPosition = 4;
  info.strategy[0] = 50;
  info.strategy[3] = 1;
  info.helmetSkinTime = 0x01020304;
  std::strcpy(info.helmetSkin, "lid");
  uint8_t out[68];
  ASSERT_EQ(BuildPlayerInfo(info, out), 68);
  Bytes golden = Packet({4}, 68);
  std::memcpy(golden.data() + 4, "Driver", 6);
  std::memcpy(golden.data() + 28, "VT-1", 4);
  golden[36] = 3;
  golden[37] = 1;
  // The flags word goes low byte first: 0x0208 becomes 0x08 at 38 and 0x02 at 39.
  golden[38] = 0x08;
  golden[39] = 0x02;
  golden[40] = 2;
  golden[41] = 17;
  golden[42] = 4;
  // The strategy bytes start at 44, so strategy[3] lands at 47; byte 43 is not set here.
  golden[44] = 50;
  golden[47] = 1;
  Put32(golden, 48, 0x01020304);
  std::memcpy(golden.data() + 52, "lid", 3);
  // `out` starts uninitialised, so the builder must write all 68 bytes, including the text tails
  // and the gap at 43.
  EXPECT_EQ(Bytes(out, out + 68), golden);
  PlayerInfo back{};
  ASSERT_TRUE(ReadPlayerInfoPacket(out, 68, back));
  EXPECT_EQ(back.playerId, 17);
  EXPECT_EQ(back.connectionIndex, 3);

  RaceSlot slot;
  slot.info = info;
  slot.body.skinRef = 0xAABBCCDD;
  std::strcpy(slot.body.carName, "Kit GT");
  uint8_t record[kJoinRecordBytes];
  ASSERT_EQ(BuildJoinRecordPacket(slot, 0x12345678, record), kJoinRecordBytes);
  // Byte 1 is the player id from slot.info; the check value follows at 4, skinRef at 8, both low
  // byte first, and the car name at 12.
  Bytes head = Packet({5, 17, 0, 0, 0x78, 0x56, 0x34, 0x12, 0xDD, 0xCC, 0xBB, 0xAA, 'K', 'i', 't', ' ', 'G', 'T'}, 44);
  EXPECT_EQ(Bytes(record, record + 44), head);
  JoinRecordPacket decoded;
  ASSERT_TRUE(ReadJoinRecordPacket(record, kJoinRecordBytes, decoded));
  EXPECT_EQ(decoded.checkValue, 0x12345678u);
  EXPECT_STREQ(decoded.carName, "Kit GT");
}
}  // namespace
