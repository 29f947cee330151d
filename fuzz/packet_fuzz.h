// What the three packet-channel fuzz targets share: a small race of three
// slots on connections 0, 2 and 4 (the race's processors answer the gate's
// owner questions), and every decoder run over a packet with
// its texts and counts checked.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/catalogue.h"
#include "race/gamepackets.h"
#include "race/racestate.h"
#include "race/slotpackets.h"
#include "net/network.h"

namespace packetfuzz {

inline void SetUpRace() {
  static CarCaseProcessors processors;
  Provider<PacketProcessorProvider>::Install(&processors);
  gRaceState = RaceState{};
  gRaceState.slotCount = 3;
  for (int i = 0; i < 3; ++i) {
    gRaceState.slots[i].info.playerId = static_cast<uint8_t>(i + 1);
    gRaceState.slots[i].info.connectionIndex = static_cast<uint8_t>(i * 2);
  }
  gConnectionCount = 5;
}

inline void Decode(const uint8_t* p, int32_t n) {
  DecodedPacket d;
  if (DecodeGamePacket(p, n, d) && (d.length != n || std::memcmp(d.bytes, p, 1) != 0)) std::abort();
  PlayerInfo info{};
  if (ReadPlayerInfoPacket(p, n, info) && info.name[23] != 0) std::abort();
  JoinRecordPacket join;
  if (ReadJoinRecordPacket(p, n, join) && join.carName[31] != 0) std::abort();
  ConnectionPacket connection;
  if (ReadConnectionRecord(p, n, connection) && (connection.nickname[31] || connection.userName[23])) std::abort();
  StartOrderPacket order;
  if (ReadStartOrder(p, n, order) && order.count > 32) std::abort();
  SessionSettingsPacket settings;
  ReadSessionSettings(p, n, settings);
  SeedPacket seed;
  ReadStateCheckSeed(p, n, seed);
  VoteStatePacket vote;
  if (ReadVoteState(p, n, vote) && (vote.userName[23] || vote.nickname[23])) std::abort();
  RaceConditionsPacket conditions;
  ReadRaceConditions(p, n, conditions);
  LayoutBlockPacket layout;
  if (ReadLayoutBlock(p, n, layout) && layout.count > 16) std::abort();
  ResultPacket result;
  if (ReadResult(p, n, result) && (result.name[31] || result.userName[23])) std::abort();
  ResyncPacket resync;
  if (ReadResync(p, n, resync) && (resync.first % 8 || resync.first > 24)) std::abort();
  VotesPacket votes;
  ReadVotes(p, n, votes);
}

// One fuzz input: byte 0 the origin connection (-1 and 48 lie outside the
// table), bit 0 of byte 1 host or guest, the rest the packet (1 to 256
// bytes); false for an input of another size. The race is set up once.
struct Input {
  int32_t origin;
  const uint8_t* packet;
  int32_t length;
};
inline bool ReadInput(const uint8_t* data, size_t size, Input& in) {
  static const bool ready = (SetUpRace(), true);
  (void)ready;
  if (size < 3 || size > 2 + 256) return false;
  in.origin = data[0] % 50 - 1;
  gIsHost = data[1] & 1;
  in.packet = data + 2;
  in.length = static_cast<int32_t>(size - 2);
  return true;
}

}  // namespace packetfuzz
