// The host's program check of its guests (packets 61 and 62): that a guest
// runs the same program version with the same car data. It is a check of
// consistency, not of security: a modified program can answer it.
//
//   61, host to guest (36 bytes): u32 at 4 the nonce, u32 at 8 the cars
//       asked about (bit i = car i of the catalogue), the rest 0.
//   62, guest to host (36 bytes): u32 at 4 and 8 the nonce and the cars
//       echoed, u32 at 12 the answer, the rest 0.
//
// The answer is a register started at the nonce that takes the version text
// (CrcAddString), then, for each car asked about in index order, the car's
// check value with the nonce as check word (CarDataCheck, race/racestate.h).
// The host asks each guest once, with its own allowed cars; a guest whose
// answer (or echoed nonce) differs from the host's own fails (connection
// state 5, its leave reason); an answer nobody asked for is ignored. Main
// thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t kProgramCheckBytes = 36;

uint32_t ProgramCheckAnswer(uint32_t nonce, uint32_t cars);

// The host asks every guest connection it has not asked before.
void ChallengeGuestPrograms();

// The processors' cases: 61 on a guest (from the host: the answer goes back)
// and 62 on the active host. 1 when acted upon.
int32_t AnswerProgramCheck(const uint8_t* packet, int32_t length, int32_t connection);
int32_t CheckProgramAnswer(const uint8_t* packet, int32_t length, int32_t connection);
