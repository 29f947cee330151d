/*
 * Confirms that a guest's version text and car data give the same checksum as the host's own.
 * ChallengeGuestPrograms picks a nonce for a connection, computes the expected answer at once with
 * ProgramCheckAnswer and stores both there before it sends the question; AnswerProgramCheck runs
 * the same function on the guest's data, and CheckProgramAnswer compares the reply with the stored
 * pair. programCheck goes from not asked to asked to answered, and a reply counts only while the
 * question is open.
 */
#include "race/integritycheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/checksum.h"
#include "base/debuglog.h"
#include "base/frame.h"
#include "base/report.h"
#include "net/catalogue.h"
#include "net/connections.h"
#include "net/transport.h"
#include "platform/bytes.h"
#include "race/racestate.h"
#include "race/statecheck.h"
#include "vehicle/catalogue.h"

namespace {

constexpr uint32_t kErrorColour = 0xFFFF6060u;
constexpr uint8_t kNotAsked = 0, kAsked = 1, kAnswered = 2;

void Fail(int32_t connection) {
  GameConnection& g = gConnections[connection];
  g.programCheck = kAnswered;
  g.state = kConnectionFailed;
  char nickname[33];
  // The stored name may fill its 32 bytes without a terminator, so the copy has a 33rd byte for
  // it.
  std::memcpy(nickname, g.name, 32);
  nickname[32] = 0;
  char line[128];
  std::snprintf(line, sizeof line, "%s^8 : program check failed", nickname);
  Reports().ShowMessage(line, kErrorColour);
}

}  // namespace

// The checksum depends on order, so both sides must feed the version first and then the cars by
// rising index; cars = 5 takes cars 0 and 2.
uint32_t ProgramCheckAnswer(uint32_t nonce, uint32_t cars) {
  char version[sizeof gVersionText + 1] = {};
  std::memcpy(version, gVersionText, sizeof gVersionText);
  uint32_t reg = CrcAddString(nonce, version);
  for (int32_t i = 0; i < kCarCount; ++i) {
    if (!(cars & (1u << i))) continue;
    uint32_t value = 0;
    CarDataCheck(gCarNames[i], nonce, &value);
    reg = CrcAddU32(reg, value);
  }
  return reg;
}

void ChallengeGuestPrograms() {
  if (!IsActiveHost()) return;
  const int32_t connections = std::clamp(gConnectionCount, 1, kMaxConnections);
  const uint32_t cars = static_cast<uint32_t>(gAllowedCarMask) & ((1u << kCarCount) - 1);
  for (int32_t c = 1; c < connections; ++c) {
    GameConnection& g = gConnections[c];
    if (g.programCheck != kNotAsked || g.state != 0) continue;
    const int32_t client = FindClientForConnection(c, "PROGRAM CHECK");
    // A connection without a client stays not asked, so a later call tries it again.
    if (client < 0) continue;
    // The random value fills the upper half: random 0x1234, time 0x0010 and connection 2 give
    // 0x12340012.
    const uint32_t nonce = (StepRandom() << 16) + (gGameClock.gameTimeMs & 0xFFFFu) + static_cast<uint32_t>(c);
    g.programCheckNonce = nonce;
    g.programCheckAnswer = ProgramCheckAnswer(nonce, cars);
    g.programCheck = kAsked;
    uint8_t packet[kProgramCheckBytes] = {TypeByte(PacketType::kIntegrityChallenge)};
    plat::StoreLe32(packet + 4, nonce);
    plat::StoreLe32(packet + 8, cars);
    SendImmediatePacket(client, packet, sizeof packet);
  }
}

int32_t AnswerProgramCheck(const uint8_t* packet, int32_t length, int32_t connection) {
  if (!packet || length != kProgramCheckBytes || connection != 0 || gIsHost || !gMultiplayerOn) return 0;
  const uint32_t nonce = plat::LoadLe32(packet + 4);
  const uint32_t cars = plat::LoadLe32(packet + 8) & ((1u << kCarCount) - 1);
  uint8_t answer[kProgramCheckBytes] = {TypeByte(PacketType::kIntegrityAnswer)};
  plat::StoreLe32(answer + 4, nonce);
  plat::StoreLe32(answer + 8, cars);
  plat::StoreLe32(answer + 12, ProgramCheckAnswer(nonce, cars));
  SendToHost(answer, sizeof answer);
  return 1;
}

int32_t CheckProgramAnswer(const uint8_t* packet, int32_t length, int32_t connection) {
  if (!IsActiveHost() || !packet || length != kProgramCheckBytes) return 0;
  if (connection < 1 || connection >= std::clamp(gConnectionCount, 1, kMaxConnections)) return 0;
  GameConnection& g = gConnections[connection];
  if (g.programCheck != kAsked) {
    DebugLogf("program check answer from connection %d that was not asked: ignored", connection);
    return 0;
  }
  if (plat::LoadLe32(packet + 4) != g.programCheckNonce || plat::LoadLe32(packet + 12) != g.programCheckAnswer) {
    Fail(connection);
    return 1;
  }
  g.programCheck = kAnswered;
  return 1;
}
