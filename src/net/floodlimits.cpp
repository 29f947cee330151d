/*
 * Limits how often lines, commands and repeatable packets get through, with clocks for lines this
 * copy types or sends and token buckets the host keeps by connection id and packet type. A typed
 * line has its command name split off and classed before the local clock is consulted. A guarded
 * packet first refills its bucket from elapsed time, then spends a token or is dropped; lasting
 * drops mark the connection's state. Buckets are keyed by id and outlive a guest, so a reused id
 * needs a reset.
 */
#include "net/floodlimits.h"

#include <strings.h>

#include <array>

#include "platform/clock.h"
#include "net/bans.h"
#include "net/connections.h"
#include "net/netstate.h"
#include "net/packettype.h"
#include "services/sound.h"

namespace {

// One 501 ms clock: false until its first accepted line.
struct GapClock {
  bool any = false;
  uint32_t lastMs = 0;

  bool Take() {
    const uint32_t now = plat::TimeMs();
    // Unsigned subtraction stays right when the millisecond counter wraps. A refusal leaves lastMs
    // alone, so repeated tries do not lengthen the wait.
    if (any && now - lastMs < kFloodGapMs) {
      Sound().PlayUiSound(UiSound::kInvalidKey);
      return false;
    }
    any = true;
    lastMs = now;
    return true;
  }
};

GapClock gLocalClock;
GapClock gGuestClock;

// The immediate types a guest can repeat at will, each with its own bucket.
constexpr std::array<PacketType, 7> kGuardedTypes = {
    PacketType::kChatLine, PacketType::kJoinRequest,      PacketType::kTrackChange, PacketType::kKickBanVote,
    PacketType::kUseTcpPositions, PacketType::kSkinNotFound, PacketType::kCarReset,
};

int32_t GuardedKind(int32_t type) {
  for (size_t k = 0; k < kGuardedTypes.size(); ++k)
    if (TypeByte(kGuardedTypes[k]) == type) return static_cast<int32_t>(k);
  return -1;
}

struct Bucket {
  bool used = false;
  bool dropping = false;  // messages were dropped since the bucket was last full
  int32_t tokens = 0;
  uint32_t refillMs = 0;
  uint32_t droppingSinceMs = 0;

  void Refill(uint32_t now) {
    if (!used) {
      *this = Bucket{true, false, kFloodBucketSize, now, 0};
      return;
    }
    const uint32_t gained = (now - refillMs) / kFloodGapMs;
    // Comparing before adding caps the bucket. A full one needs 0, so it always lands here and
    // saves up no credit while idle.
    if (gained >= static_cast<uint32_t>(kFloodBucketSize - tokens)) {
      tokens = kFloodBucketSize;
      refillMs = now;
      dropping = false;
      return;
    }
    tokens += static_cast<int32_t>(gained);
    // Advances by whole gaps to keep the remainder: 1 token at 1000 ms, seen at 2100, gains 2 and
    // moves the stamp to 2002, leaving 98 ms counted.
    refillMs += gained * kFloodGapMs;
  }
};

// By connection id, which stays with a guest while the indices shift.
std::array<std::array<Bucket, kGuardedTypes.size()>, 256> gBuckets;

bool NameIs(const char* name, const char* word) { return strcasecmp(name, word) == 0; }

}  // namespace

bool CommandFloodCheck() { return gLocalClock.Take(); }

bool GuestLineFloodCheck() { return gIsHost || gGuestClock.Take(); }

bool TypedLineFloodCheck(const char* line, bool exempt) {
  if (!line) return false;
  if (line[0] == '/') {
    char name[kCommandNameLimit];
    SplitCommandName(kCommandNameLimit, name, line);
    // A name of class 0 passes without touching the clock.
    if (!NameIs(name, "me")) return MasterCommandClass(name) == 0 || CommandFloodCheck();
  }
  return exempt || CommandFloodCheck();
}

const char* SplitCommandName(int32_t limit, char* name, const char* line) {
  const char* p = line[0] == '/' ? line + 1 : line;
  int32_t copied = 0;
  while (*p && *p != '=' && *p != ' ' && copied < limit - 1) name[copied++] = *p++;
  name[copied] = 0;
  // Never steps over the NUL; "/laps=5" gives "laps" and returns "5".
  if (*p) ++p;
  while (*p == ' ') ++p;
  return p;
}

int32_t MasterCommandClass(const char* name) {
  static constexpr const char* kNames[] = {"m", "find", "w", "ws", "i"};
  for (int32_t i = 0; i < 5; ++i)
    if (NameIs(name, kNames[i])) return i + 1;
  return 0;
}

int32_t SettingCommandClass(const char* name) {
  static constexpr const char* kNames[] = {"qual", "laps", "hours", "wind"};
  for (int32_t i = 0; i < 4; ++i)
    if (NameIs(name, kNames[i])) return i + 1;
  return 0;
}

bool HostFloodAllows(int32_t connection, int32_t type) {
  if (!gIsHost || connection <= 0 || connection >= kMaxConnections) return true;
  const int32_t kind = GuardedKind(type);
  if (kind < 0) return true;
  GameConnection& g = gConnections[connection];
  Bucket& b = gBuckets[g.id][static_cast<size_t>(kind)];
  const uint32_t now = plat::TimeMs();
  b.Refill(now);
  if (b.tokens > 0) {
    --b.tokens;
    return true;
  }
  // An accepted message does not clear `dropping`; only a full refill does, so a trickle of tokens
  // cannot restart the 10 s. The state test keeps a leave reason already set.
  if (!b.dropping) {
    b.dropping = true;
    b.droppingSinceMs = now;
  } else if (now - b.droppingSinceMs >= kFloodKickMs && g.state == 0) {
    g.state = kLeaveKicked;
  }
  return false;
}

void ResetFloodBuckets() {
  // A cleared bucket counts as unused, so its next Refill fills it.
  for (auto& perId : gBuckets) perId.fill(Bucket{});
}

void ResetFloodBucketsOf(int32_t id) {
  if (id >= 0 && id < static_cast<int32_t>(gBuckets.size())) gBuckets[static_cast<size_t>(id)].fill(Bucket{});
}
