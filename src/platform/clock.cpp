/*
 * Serves time readings and sleeps through one replaceable source, the system clock unless another
 * is installed. The civil times for the present start from that source's Unix seconds, so a fake
 * clock moves them too. The timer period is separate state that no sleep consults.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace plat {

namespace {

class SystemClock final : public ClockSource {
 public:
  uint32_t NowMs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
  }
  void Sleep(uint32_t ms) override {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    if (ms == 0) left.tv_nsec = 1;  // gives up the processor once
    // nanosleep writes the time remaining back into left, so a sleep cut short by a signal resumes
    // with the rest instead of starting over.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
  int64_t UnixSeconds() override { return static_cast<int64_t>(std::time(nullptr)); }
};

SystemClock gSystemClock;
ClockSource* gSource = nullptr;  // null: the system clock
uint32_t gTimerPeriod = 0;

ClockSource& Source() { return gSource ? *gSource : gSystemClock; }

CivilTime FromTm(const std::tm& t) {
  CivilTime c;
  // std::tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  c.year = t.tm_year + 1900;
  c.month = t.tm_mon + 1;
  c.day = t.tm_mday;
  c.hour = t.tm_hour;
  c.minute = t.tm_min;
  c.second = t.tm_sec;
  c.weekday = t.tm_wday;
  return c;
}

}  // namespace

uint32_t TimeMs() { return Source().NowMs(); }
void SleepMs(uint32_t ms) { Source().Sleep(ms); }
int64_t UnixTimeSeconds() { return Source().UnixSeconds(); }

bool GetTimerCaps(TimerCaps* caps) {
  if (caps) *caps = TimerCaps{};
  return true;
}

bool BeginTimerPeriod(uint32_t ms) {
  const TimerCaps caps;
  if (ms < caps.minPeriodMs || ms > caps.maxPeriodMs) return false;
  gTimerPeriod = ms;
  return true;
}

bool EndTimerPeriod(uint32_t ms) {
  // Only the latest period is kept: after beginning 5 and then 10, ending 5 fails and ending 10
  // succeeds.
  if (gTimerPeriod == 0 || gTimerPeriod != ms) return false;
  gTimerPeriod = 0;
  return true;
}

uint32_t CurrentTimerPeriod() { return gTimerPeriod; }

CivilTime UtcTimeOf(int64_t unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  std::tm out{};
  if (!gmtime_r(&t, &out)) return CivilTime{};
  return FromTm(out);
}

CivilTime LocalTimeOf(int64_t unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  std::tm out{};
  if (!localtime_r(&t, &out)) return CivilTime{};
  return FromTm(out);
}

CivilTime UtcTime() { return UtcTimeOf(UnixTimeSeconds()); }
CivilTime LocalTime() { return LocalTimeOf(UnixTimeSeconds()); }

ClockSource* SetClockSource(ClockSource* source) {
  ClockSource* old = gSource;
  gSource = source;
  return old;
}

FakeClock::FakeClock(uint32_t startMs, int64_t unixSecondsAtStart)
    : nowMs(startMs), unixSeconds(unixSecondsAtStart), previous_(SetClockSource(this)) {}

// Puts back whatever source was there at construction, so nested fake clocks must be destroyed in
// reverse order.
FakeClock::~FakeClock() { SetClockSource(previous_); }

void FakeClock::Sleep(uint32_t ms) {
  sleeps.push_back(ms);
  Advance(ms);
}

void FakeClock::Advance(uint32_t ms) {
  nowMs += ms;  // unsigned: wraps at 2^32
  // Kept in 64 bits, so the wall clock derived from it runs on when nowMs wraps.
  elapsedMs += ms;
}

}  // namespace plat
