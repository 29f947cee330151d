// What the physics step produces for the sound and the network. The world
// step, the car step and the rules they run write here (and the sounds a car
// started into its Car::soundCues) and call neither; the race's physics frame
// delivers them after the step and clears them, so the simulation runs the
// same whatever sound device or network is there.
#pragma once

#include <cstdint>

// How a message of the step leaves, in the order the step wrote it.
enum class StepSend : uint8_t {
  kQueue,              // into the game packet queue
  kQueueIfVoteAllows,  // into the queue while the vote allows the action
  kQueueAndRecord,     // into the queue and the single-player replay
  kFlushQueue,         // the queued game packets go out now
  kToHost,
  kToConnection,       // an immediate packet to a connection that has a client
  kWrongWayAction,     // the host's wrong-way action `value` on a connection
};

struct StepMessage {
  static constexpr int32_t kMaxBytes = 124;
  StepSend how = StepSend::kQueue;
  int32_t connection = -1;
  int32_t value = 0;
  const char* tag = "";  // the debug-log tag when the connection has no client
  int32_t length = 0;
  uint8_t bytes[kMaxBytes] = {};
};

struct StepOutputs {
  static constexpr int32_t kMaxMessages = 256;  // well above what 32 cars send in one step
  static constexpr int32_t kNoSoundBlock = -1;

  // The car-sound block the step asks for: the step's lastStep (0 more steps
  // follow in this frame, 1 the last of several, 2 the only one).
  int32_t soundBlock = kNoSoundBlock;
  StepMessage messages[kMaxMessages];
  int32_t messageCount = 0;

  // A packet of `length` bytes (at most StepMessage::kMaxBytes) to send the
  // way `how` says; false when the record is full (one debug-log line until
  // it is cleared) or the packet too long (one line each).
  bool Send(StepSend how, const uint8_t* packet, int32_t length);
  bool SendToConnection(int32_t connection, const uint8_t* packet, int32_t length, const char* tag);
  bool FlushQueue();
  // 1 marks the connection's client, 2 marks and bans it.
  bool WrongWayAction(int32_t connection, int32_t action, const char* tag);
  void Clear();

 private:
  StepMessage* Next();
  bool dropped = false;
};

// The outputs of the steps since they were last delivered.
extern StepOutputs gStepOutputs;
