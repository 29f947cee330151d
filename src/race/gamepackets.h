// The game-packet processors' car cases. The transport (net/transport.h)
// hands them what arrives and what its rings give back at each step.
//
// Immediate packets (ProcessGamePacket) are applied on arrival; stream
// packets (ProcessSessionPacket) travel in frame blocks and are applied on
// every copy, the sender's own included. Each case takes only its exact
// length and only from the sender that may send it: packets 2, 57 and a
// reset request (80) from the connection that owns the car's slot or from
// the host (connection 0); 59, 68, 79 and a granted 80 from the host alone.
// A refused packet changes nothing and writes one debug-log line.
#pragma once

#include <cstdint>

#include "net/transport.h"

// This copy's own game connection (0 on the host).
int32_t OwnConnection();

// Both processors first pass the packet through the gate of net/catalogue.h.
// Immediate packets: 59 race-state blocks, 68 action notices and, on the
// host, the reset request check (80). Other types are ignored. 1 applied,
// 0 refused or ignored.
int32_t ProcessGamePacket(const uint8_t* packet, int32_t length, int32_t connection);
// Stream packets: 2 car state, 57 impact, 79 reset refused, 80 granted
// reset. 1 applied, 0 refused or not handled.
int32_t ProcessSessionPacket(const uint8_t* packet, int32_t length, int32_t connection);

// The car cases as the transport's processors, with what the transport asks
// of the race: the connection owning a player id (its slot's), and after each
// multiplayer step the settled race results and the fastest-lap notice's
// countdown.
class CarCaseProcessors : public PacketProcessorProvider {
 public:
  int32_t ProcessGamePacket(const uint8_t* packet, int32_t length, int32_t connection) override;
  int32_t ProcessSessionPacket(const uint8_t* packet, int32_t length, int32_t connection) override;
  int32_t PlayerConnection(int32_t playerId) override;
  void StepDone() override;
  void SessionReset() override {}
};
