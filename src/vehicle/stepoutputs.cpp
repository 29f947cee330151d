/*
 * Collects what a simulation step wants to send, play or report, so that it can be delivered
 * afterwards in order. Next hands out a cleared record from a fixed list and the other calls fill
 * it in. Emit and the free Report functions look at the shared stepping flag: outside a step they
 * deliver at once, during one they queue a copy. Clear empties the list for reuse.
 */
#include "vehicle/stepoutputs.h"

#include <algorithm>
#include <cstring>

#include "base/debuglog.h"
#include "base/report.h"

StepOutputs gStepOutputs;

StepMessage* StepOutputs::Next() {
  if (messageCount >= kMaxMessages) {
    // Logged for the first loss only; Clear arms it again.
    if (!dropped) DebugLog("step outputs full: messages dropped until they are delivered");
    dropped = true;
    return nullptr;
  }
  StepMessage* m = &messages[messageCount++];
  *m = StepMessage{};
  return m;
}

bool StepMessage::Hold(StepSend way, const uint8_t* packet, int32_t size) {
  // A null packet is refused even with size 0. The checks come before any field is set, so a
  // refused message stays as it was.
  if (!packet || size < 0 || size > kMaxBytes) {
    DebugLogf("step outputs: packet of %d bytes refused", size);
    return false;
  }
  how = way;
  length = size;
  std::memcpy(bytes, packet, static_cast<size_t>(size));
  return true;
}

bool StepOutputs::Send(StepSend how, const uint8_t* packet, int32_t length) {
  // The packet is checked in a local record first, because Next has no undo and a refused packet
  // would leave a blank message in the list.
  StepMessage held;
  if (!held.Hold(how, packet, length)) return false;
  StepMessage* m = Next();
  if (!m) return false;
  *m = held;
  return true;
}

bool StepOutputs::SendToConnection(int32_t connection, const uint8_t* packet, int32_t length, const char* tag) {
  if (!Send(StepSend::kToConnection, packet, length)) return false;
  // Send has just appended the record, so it is the last one.
  messages[messageCount - 1].connection = connection;
  messages[messageCount - 1].tag = tag ? tag : "";
  return true;
}

bool StepOutputs::FlushQueue() {
  StepMessage* m = Next();
  if (!m) return false;
  m->how = StepSend::kFlushQueue;
  return true;
}

bool StepOutputs::WrongWayAction(int32_t connection, int32_t action, const char* tag) {
  StepMessage* m = Next();
  if (!m) return false;
  m->how = StepSend::kWrongWayAction;
  m->connection = connection;
  m->value = action;
  m->tag = tag ? tag : "";
  return true;
}

bool StepOutputs::PlayUiSound(UiSound sound) {
  StepMessage* m = Next();
  if (!m) return false;
  m->how = StepSend::kUiSound;
  m->value = static_cast<int32_t>(sound);
  return true;
}

namespace {

// Copies `from` into `to`, cut to the record's text size; null as "".
void CopyText(char (&to)[StepMessage::kMaxText], const char* from) {
  // One byte is kept for the closing zero: an array of 8 would take at most 7 characters.
  size_t n = 0;
  if (from) {
    while (n + 1 < sizeof to && from[n] != 0) ++n;
    std::memcpy(to, from, n);
  }
  to[n] = 0;
}

void Report(StepReport kind, const char* text, const char* second, uint32_t colour) {
  StepMessage m;
  m.HoldReport(kind, text, second, colour);
  gStepOutputs.Emit(m, DeliverReport);
}

}  // namespace

void StepMessage::HoldReport(StepReport kind, const char* first, const char* next, uint32_t colourWord) {
  how = StepSend::kReport;
  report = kind;
  colour = colourWord;
  CopyText(text, first);
  CopyText(second, next);
}

// Queues whether or not a step is running, unlike Emit.
bool StepOutputs::Report(StepReport kind, const char* text, const char* second, uint32_t colour) {
  StepMessage* m = Next();
  if (!m) return false;
  m->HoldReport(kind, text, second, colour);
  return true;
}

bool StepOutputs::Emit(const StepMessage& m, void (*deliverNow)(const StepMessage&)) {
  if (!stepping) {
    deliverNow(m);
    return true;
  }
  StepMessage* held = Next();
  if (!held) return false;
  *held = m;
  return true;
}

void StepOutputs::Clear() {
  soundBlock = kNoSoundBlock;
  messageCount = 0;
  dropped = false;
}

// Expects all first runs from `from` on, followed by all second runs, and puts each second run
// behind its first in place. With first runs 2, 1 and second runs 1, 1, the order a a b x y
// becomes a a x b y. The counts must match the queued messages, as nothing here checks them.
void StepOutputs::InterleaveRuns(int32_t from, const int32_t* firstRuns, const int32_t* secondRuns, int32_t count) {
  int32_t firstLeft = 0;
  for (int32_t i = 0; i < count; ++i) firstLeft += firstRuns[i];
  int32_t at = from;
  for (int32_t i = 0; i < count; ++i) {
    // The first runs still to place lie at `at`, the second runs behind them.
    firstLeft -= firstRuns[i];
    const int32_t secondAt = at + firstRuns[i] + firstLeft;
    // With no first runs left to jump over, the second run is already in place.
    if (secondRuns[i] > 0 && firstLeft > 0) {
      std::rotate(messages + at + firstRuns[i], messages + secondAt, messages + secondAt + secondRuns[i]);
    }
    at += firstRuns[i] + secondRuns[i];
  }
}

void DeliverReport(const StepMessage& m) {
  ReportProvider& reports = Reports();
  switch (m.report) {
    case StepReport::kMessage:
      reports.ShowMessage(m.text, m.colour);
      return;
    case StepReport::kSystem:
      reports.ShowMessageSystem(m.text);
      return;
    case StepReport::kPair:
      reports.ShowMessagePair(m.text, m.second, m.colour);
      return;
    case StepReport::kFailure:
      reports.ShowFailure(m.text);
      return;
  }
}

// The texts are copied during a step, so the caller's buffers need not outlive the call.
void ReportMessage(const char* text, uint32_t colour) { Report(StepReport::kMessage, text, nullptr, colour); }
void ReportMessageSystem(const char* text) { Report(StepReport::kSystem, text, nullptr, 0); }
void ReportMessagePair(const char* first, const char* second, uint32_t colour) {
  Report(StepReport::kPair, first, second, colour);
}
void ReportFailure(const char* text) { Report(StepReport::kFailure, text, nullptr, 0); }
