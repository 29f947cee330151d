// What the physics step produces for the sound, the network and the message
// lines. The world step, the car step and the rules and world code they run
// write here (and the sounds a car started into its Car::soundCues) and call
// none of them; the race's physics frame delivers them after the step and
// clears them, so the simulation runs the same whatever sound device, network
// or screen is there.
#pragma once

#include <cstdint>

#include "services/sound.h"

// How a message of the step leaves, in the order the step wrote it.
enum class StepSend : uint8_t {
  kQueue,              // into the game packet queue
  kQueueIfVoteAllows,  // into the queue while the vote allows the action
  kQueueAndRecord,     // into the queue and the single-player replay
  kFlushQueue,         // the queued game packets go out now
  kToHost,
  kToConnection,       // an immediate packet to a connection that has a client
  kWrongWayAction,     // the host's wrong-way action `value` on a connection
  kUiSound,            // the interface sound `value` plays
  kReport,             // a report to the user (StepMessage::report)
};

// The kinds of report, one for each call of the report provider they become.
enum class StepReport : uint8_t {
  kMessage,  // ShowMessage(text, colour)
  kSystem,   // ShowMessageSystem(text)
  kPair,     // ShowMessagePair(text, second, colour)
  kFailure,  // ShowFailure(text)
};

struct StepMessage {
  static constexpr int32_t kMaxBytes = 124;
  StepSend how = StepSend::kQueue;
  int32_t connection = -1;
  int32_t value = 0;
  const char* tag = "";  // the debug-log tag when the connection has no client
  int32_t length = 0;
  uint8_t bytes[kMaxBytes] = {};
  // A report's kind, colour word and texts, each cut to kMaxText - 1 bytes.
  static constexpr int32_t kMaxText = 256;
  StepReport report = StepReport::kMessage;
  uint32_t colour = 0;
  char text[kMaxText] = {};
  char second[kMaxText] = {};

  // This message is the report `kind` with its texts copied, each cut to
  // kMaxText - 1 bytes (a null text as an empty one).
  void HoldReport(StepReport kind, const char* first, const char* next, uint32_t colourWord);
  // This message sends the `size` bytes of `packet` the way `way` says;
  // false (one debug-log line) for a packet longer than kMaxBytes.
  bool Hold(StepSend way, const uint8_t* packet, int32_t size);
};

struct StepOutputs {
  static constexpr int32_t kMaxMessages = 256;  // well above what 32 cars send in one step
  static constexpr int32_t kNoSoundBlock = -1;

  // The car-sound block the step asks for: the step's lastStep (0 more steps
  // follow in this frame, 1 the last of several, 2 the only one).
  int32_t soundBlock = kNoSoundBlock;
  StepMessage messages[kMaxMessages];
  int32_t messageCount = 0;
  // Set while the physics world step runs: what the race rules send, play or
  // report then waits here; the same rules run outside the step (keys,
  // packets' processors, loading) send, play and report at once.
  bool stepping = false;

  // A packet of `length` bytes (at most StepMessage::kMaxBytes) to send the
  // way `how` says; false when the record is full (one debug-log line until
  // it is cleared) or the packet too long (one line each).
  bool Send(StepSend how, const uint8_t* packet, int32_t length);
  bool SendToConnection(int32_t connection, const uint8_t* packet, int32_t length, const char* tag);
  bool FlushQueue();
  // 1 marks the connection's client, 2 marks and bans it.
  bool WrongWayAction(int32_t connection, int32_t action, const char* tag);
  bool PlayUiSound(UiSound sound);
  // A report with its texts copied (a null text as an empty one).
  bool Report(StepReport kind, const char* text, const char* second, uint32_t colour);
  // The one way what a rule makes leaves: while the step runs, `m` waits
  // here behind what the step wrote before it (false when the record is
  // full); outside the step `deliverNow` hands it on at once.
  bool Emit(const StepMessage& m, void (*deliverNow)(const StepMessage&));
  void Clear();
  // The messages from `from` on are `count` runs written by a first pass
  // (firstRuns[i] messages each) followed by `count` runs of a second pass:
  // puts them in the order first 0, second 0, first 1, second 1, ...
  void InterleaveRuns(int32_t from, const int32_t* firstRuns, const int32_t* secondRuns, int32_t count);

 private:
  StepMessage* Next();
  bool dropped = false;
};

// The outputs of the steps since they were last delivered.
extern StepOutputs gStepOutputs;

// Marks gStepOutputs as written by a running step for the scope's life.
class StepRunning {
 public:
  StepRunning() { gStepOutputs.stepping = true; }
  ~StepRunning() { gStepOutputs.stepping = false; }
  StepRunning(const StepRunning&) = delete;
  StepRunning& operator=(const StepRunning&) = delete;
};

// A report to the user. While the physics step runs it waits in gStepOutputs
// behind what the step wrote before it; outside the step (a key, a packet's
// processor, loading) it goes to Reports() at once.
void ReportMessage(const char* text, uint32_t colour);
void ReportMessageSystem(const char* text);
void ReportMessagePair(const char* first, const char* second, uint32_t colour);
void ReportFailure(const char* text);

// Hands the report `m` holds to Reports(): the delivery after the step and
// the reports made outside it both end here.
void DeliverReport(const StepMessage& m);
