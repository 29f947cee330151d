// The session packet provider: the cases single play needs
// on top of the car cases (race/gamepackets.h), and what the race setup
// asks of the session (joining, the start, the session clock while the setup
// screen idles).
//
// Immediate: 3 join request (host: limits, a new player id, packet 4
// queued), 10 track change request (host: refused while a change runs, in
// a live race or for an unknown site, else queued as the stream's 10), 41
// a guest entered the race, 61 and 62 the program check (race/statecheck.h,
// race/integritycheck.h).
// Stream: 4 driver record, 5 join record, 10 track change (from the host,
// on the setup screen), 11 grid change, 12 packet delay, 13 rate report,
// 14 ready mark, 18 to the pits, 23 track loaded, 27 qualifying minutes
// (0..60), 28 race length (1 on an autocross course), 29 wind, 38 split,
// 39 lap, 45 layout edit, 46 layout block (then the next block or the end
// of the own transfer), 52 results cleared with the laps, 56 fuel plan, 60
// pit stop, 66 penalty, 70 race flags, 75 and 76 a pit stop begins and
// ends, 86 car refused, 36 state-check seed and 47 state-check reply. The
// types that change checked state postpone the next state check. Every
// other type goes to the car cases.
#pragma once

#include <cstdint>

#include "race/gamepackets.h"

class SessionPacketProcessors final : public CarCaseProcessors {
 public:
  int32_t ProcessGamePacket(const uint8_t* packet, int32_t length, int32_t connection) override;
  int32_t ProcessSessionPacket(const uint8_t* packet, int32_t length, int32_t connection) override;
  void SessionReset() override;
};
SessionPacketProcessors& ProgramPacketProcessors();

// Starts the race when every connection with a participant is ready.
void StartRaceFromSetup();
// The setup screen's session clock: the rebase after 61 s alone, then the
// due steps (single play) or the network's catch-up (multiplayer), then the
// next local join record.
void SetupSessionClock();
// The multiplayer clock's lag monitor: every 800th call the smoothed lead
// of the other connections goes out as packet 13; once a frame the leads
// are taken, a frame whose stepping left the clock behind counts as late
// (gLateFrames), the host announces an emergency past a lead of 4000 steps
// and ends the session at 4101, and every 400 frames raises (more than 25
// late frames) or lowers (fewer than 5) the packet delay with packet 12.
void SendRateReport();
void HostEmergencyRestart();
extern uint32_t gLateFrames;
// A new session starts the monitor afresh (ResetMultiplayerSession).
void ResetLagMonitor();
// Packet 3 with the local driver's record to the host; and with computer
// driver name `nameIndex`'s record. Each refuses with a message line.
int32_t SendJoinRequest();
int32_t SendAiJoinRequest(int32_t nameIndex);
// The join record of packet 5 for participant `slot` from connection
// `connection`.
void ApplyCarInfo(RaceSlot& slot, const uint8_t* packet, int32_t length, int32_t connection);
