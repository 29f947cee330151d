// The program's clocks: the millisecond frame clock, the timer period, short
// sleeps and the wall clock.
//
// The millisecond clock is a 32-bit counter that wraps after about 49.7 days;
// users always take differences as unsigned 32-bit values (now - then), which
// stay right across the wrap.
//
// Every clock reading and every sleep goes through one replaceable source, so
// frame timing can be tested with a clock that moves only when told to.
#pragma once

#include <cstdint>
#include <vector>

namespace plat {

// Milliseconds of a steady clock, truncated to 32 bits.
uint32_t TimeMs();
// Sleeps about ms milliseconds (0 gives up the processor once).
void SleepMs(uint32_t ms);
// Seconds since 1970 UTC.
int64_t UnixTimeSeconds();

// The timer period: the smallest and largest period the sleeps honour. On
// this system sleeps are precise to about a millisecond without asking, so
// setting a period only records it.
struct TimerCaps {
  uint32_t minPeriodMs = 1;
  uint32_t maxPeriodMs = 1000000;
};
bool GetTimerCaps(TimerCaps* caps);  // always true
bool BeginTimerPeriod(uint32_t ms);  // false outside the caps' range
bool EndTimerPeriod(uint32_t ms);    // false when that period was not begun
uint32_t CurrentTimerPeriod();       // 0 when none is set

// A broken-down wall-clock time.
struct CivilTime {
  int32_t year = 1970;
  int32_t month = 1;    // 1..12
  int32_t day = 1;      // 1..31
  int32_t hour = 0;     // 0..23
  int32_t minute = 0;   // 0..59
  int32_t second = 0;   // 0..60
  int32_t weekday = 4;  // 0 Sunday .. 6 Saturday
};
CivilTime UtcTime();
CivilTime LocalTime();
// The same for a given Unix time.
CivilTime UtcTimeOf(int64_t unixSeconds);
CivilTime LocalTimeOf(int64_t unixSeconds);

// Where TimeMs, SleepMs and UnixTimeSeconds come from.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual uint32_t NowMs() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  virtual int64_t UnixSeconds() = 0;
};
// Installs a source; null puts the system clock back. Returns the previous
// source (null for the system clock). Main thread only.
ClockSource* SetClockSource(ClockSource* source);

// A clock for tests: stands still until advanced; a sleep advances it by the
// time asked for and is recorded. Installs itself for its lifetime.
class FakeClock : public ClockSource {
 public:
  explicit FakeClock(uint32_t startMs = 0, int64_t unixSeconds = 0);
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  uint32_t NowMs() override { return nowMs; }
  void Sleep(uint32_t ms) override;
  int64_t UnixSeconds() override { return unixSeconds + static_cast<int64_t>(elapsedMs / 1000); }

  void Advance(uint32_t ms);  // the millisecond clock wraps as the real one does

  uint32_t nowMs;
  int64_t unixSeconds;          // wall clock at construction (moves with Advance)
  uint64_t elapsedMs = 0;       // total advance since construction
  std::vector<uint32_t> sleeps;  // every SleepMs, in order

 private:
  ClockSource* previous_;
};

}  // namespace plat
