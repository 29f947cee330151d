// The initial state of the session as the host sends it to the guest being
// admitted, one step for each of the guest's requests (packet 22), each
// packet written raw-framed onto the guest's stream:
//   phase 0  one layout block (46) a step, up to the block with the last flag
//   phase 1  one participant a step: 4, then 5 when its join record is
//            present, 2 when its car exists, 58 when that car holds impacts
//   phase 2  every result (49), the last one flagged
//   phase 3  one 7 a connection, the 59 blocks of every participant, and 19
//            with the guest's new connection id, which ends the sequence
// Phases with nothing to send are skipped. Main thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t kInitialStateDone = 4;

struct InitialStateProgress {
  int32_t phase = 0;
  int32_t progress = 0;
};
extern InitialStateProgress gInitialState;

// Back to phase 0 for a new guest.
void ResetInitialState();
// Moves the phase past the phases that have nothing to send.
void SkipEmptyInitialPhases();
// Sends the next step of the initial state to client `client` (its active
// flag raised for the sends); the packets sent, 0 once the sequence ended
// or for a client outside the table.
int32_t SendInitialState(int32_t client);
