// The main road of single play through the whole program: the kit's data, an
// "autoexec" holding "/sp", the offscreen window and a clock that moves only
// when the script moves it. Every line is typed as a keyboard types it (T,
// then each character as its key with its text, then Enter): three computer
// drivers come with "/ai", the local driver leaves the grid by its "-"
// button, the race length steps down to one lap and "/ready" starts the
// race. The computer drivers race the lap; the results table and the
// finishing lines follow the order they crossed the line in, and once the
// session is stopped the setup screen's rows come back.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program_script.h"
#include "platform/clock.h"
#include "race/gamesession.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "screens/setupscreen.h"
#include "services/screens.h"
#include "services/session.h"
#include "support/test_support.h"
#include "ui/buttons.h"
#include "ui/msglines.h"
#include "vehicle/car.h"

namespace {

using namespace programscript;

struct Script {
  plat::FakeClock* clock = nullptr;
  int frame = 0;
  int phase = 0;
  int wait = 0;
  std::deque<Events> pending;  // one entry a frame
  int aiTyped = 0;
  bool lengthOk = false;
  bool localRemoved = false;
  bool raced = false;
  bool rowsBack = false;
  int32_t cars = 0;
  uint32_t lastSequence = 0;
  std::vector<std::string> lines;  // every message line, in order
  std::string results;             // "name:time;" in table order
  std::string crossings;           // the drivers in the order they took the line
};
Script* gScript = nullptr;

void CollectLines(Script& d) {
  for (int32_t i = 0; i < gMessageLineCount && i < kMessageLineCount; ++i) {
    const MessageLine& m = gMessageLines[i];
    // Sequence numbers are bytes: a line is new when it is ahead of the last
    // one taken by less than half the range.
    const uint8_t ahead = static_cast<uint8_t>(m.sequence - static_cast<uint8_t>(d.lastSequence));
    if (ahead == 0 || ahead > 127) continue;
    d.lines.emplace_back(m.text);
    d.lastSequence = m.sequence;
  }
}

std::string SlotName(const RaceSlot& slot) { return std::string(slot.info.name, strnlen(slot.info.name, 24)); }

bool SetupIdle() { return Screens().IsSetupScreenIdle() && !gGameSession; }

// Runs after each frame's drawing, before the picture is shown.
void ScriptFrame(void*) {
  Script& d = *gScript;
  ++d.frame;
  CollectLines(d);
  d.clock->Advance(d.phase == 5 ? 200 : 40);
  if (!d.pending.empty()) {
    PushEvents(d.pending.front());
    d.pending.pop_front();
    return;
  }
  if (d.wait > 0) {
    --d.wait;
    return;
  }
  switch (d.phase) {
    case 0:  // the setup screen of "/sp" with the local driver on its grid
      if (SetupIdle() && gRaceState.HasLocalDriver() && !AnyLocalJoinPending()) d.phase = 1;
      break;
    case 1:  // three "/ai" lines, each once the last driver has joined
      if (gRaceState.slotCount == 1 + d.aiTyped && !AnyLocalJoinPending()) {
        if (d.aiTyped == 3) {
          d.phase = 2;
          break;
        }
        TypeLine(d.pending, "/ai");
        ++d.aiTyped;
        d.wait = 10;
      }
      break;
    case 2: {  // the local driver's "-", then the race length down to one lap
      int32_t local = -1;
      if (gRaceState.FindLocalDriverSlot(&local) && local >= 0 && local < gRaceState.slotCount) {
        Click(FindButton(RemoveGridDriver, GridRowValue(local)));
        d.wait = 5;
        break;
      }
      d.localRemoved = true;
      if (gHostRace.raceLength > 1) {
        Click(FindButton(StepRaceLength, 0));
        d.wait = 2;
        break;
      }
      if (gHostRace.wind != 0 || gHostRace.qualMinutes != 0) {
        Click(FindButton(gHostRace.wind ? StepWind : StepQualifyingTime, 0));
        d.wait = 2;
        break;
      }
      d.lengthOk = gHostRace.raceLength == 1 && gRaceState.slotCount == 3;
      TypeLine(d.pending, "/ready");
      d.phase = 3;
      break;
    }
    case 3:  // the race starts
      if (gGameSession) {
        d.cars = 0;
        for (int32_t i = 0; i < gRaceState.slotCount; ++i) d.cars += gRaceState.slots[i].car != nullptr;
        d.phase = 5;
      }
      break;
    case 5:  // the lap, until every finish is announced
      if (!gGameSession) break;
      for (int32_t i = 0; i < gRaceState.slotCount; ++i) {
        const RaceSlot& slot = gRaceState.slots[i];
        if (slot.car && slot.car->race.lapsCompleted >= 1 && d.crossings.find(SlotName(slot)) == std::string::npos)
          d.crossings += SlotName(slot) + ";";
      }
      if (gRaceState.resultCount == 3 && (gRaceState.results[2].resultFlags & 2)) {
        d.raced = true;
        for (int32_t i = 0; i < gRaceState.resultCount; ++i) {
          const ResultRecord& r = gRaceState.results[i];
          d.results += std::string(r.name, strnlen(r.name, sizeof r.name)) + ":" + std::to_string(r.raceTime) + ";";
        }
        Session().RequestEndRace();  // what the race menu and the end-race key ask for
        d.phase = 6;
      }
      break;
    case 6:  // stopped: the rows of the setup screen are drawn again
      if (SetupIdle() && gGameMode == GameMode::kRaceStopped && gSessionKind == 0) {
        d.rowsBack = HasClickable("add AI driver") && HasClickable("GO") && CountButtonText("ai (L)") == 3;
        d.phase = 7;
      }
      break;
    default:
      break;
  }
  if (d.frame >= 9200) SetQuitFlag();  // a run whose exit hangs ends all the same
  if (d.frame == 9000 || d.phase == 7) {  // the script never ends a run that hangs
    PushClose();
    d.phase = 8;
  }
}

// The program in this process, in a scratch folder; prints what it saw.
TEST(MainRoadChild, DISABLED_ThreeComputerDriversRaceOneLap) {
  testsupport::SampleData dir;
  plat::FakeClock clock(1000);
  Script script;
  script.clock = &clock;
  gScript = &script;
  EXPECT_EQ(programscript::RunKitProgram(dir, "/sp\n", "Start Windowed 1\n", ScriptFrame), 0);
  gScript = nullptr;
  std::printf("mainroad: phase=%d frame=%d length=%d removed=%d cars=%d raced=%d rows=%d\n", script.phase,
              script.frame, script.lengthOk ? 1 : 0, script.localRemoved ? 1 : 0, script.cars,
              script.raced ? 1 : 0, script.rowsBack ? 1 : 0);
  std::printf("results=%s\ncrossings=%s\n", script.results.c_str(), script.crossings.c_str());
  for (const std::string& line : script.lines) std::printf("line=%s\n", line.c_str());
}

struct Outcome {
  int phase = 0, frame = 0, length = 0, removed = 0, cars = 0, raced = 0, rows = 0;
  std::vector<std::string> results, crossings, lines;
};

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t end; (end = s.find(';', at)) != std::string::npos; at = end + 1) out.push_back(s.substr(at, end - at));
  return out;
}

std::string After(const std::string& out, const std::string& key) {
  const size_t at = out.find(key);
  if (at == std::string::npos) return "";
  return out.substr(at + key.size(), out.find('\n', at) - at - key.size());
}

TEST(MainRoad, ThreeComputerDriversRaceOneLapAndTheSetupRowsReturn) {
  const std::string out = testsupport::RunTestInChildProcess("MainRoadChild.DISABLED_ThreeComputerDriversRaceOneLap");
  Outcome o;
  const size_t at = out.find("mainroad: ");
  ASSERT_NE(at, std::string::npos) << out;
  std::sscanf(out.c_str() + at, "mainroad: phase=%d frame=%d length=%d removed=%d cars=%d raced=%d rows=%d", &o.phase,
              &o.frame, &o.length, &o.removed, &o.cars, &o.raced, &o.rows);
  for (const std::string& r : Split(After(out, "results="))) o.results.push_back(r.substr(0, r.rfind(':')));
  o.crossings = Split(After(out, "crossings="));
  for (size_t p = 0; (p = out.find("line=", p)) != std::string::npos; p += 5)
    o.lines.push_back(out.substr(p + 5, out.find('\n', p) - p - 5));

  EXPECT_EQ(o.removed, 1);  // the local driver's "-"
  EXPECT_EQ(o.length, 1);   // one lap, three computer drivers on the grid
  EXPECT_EQ(o.cars, 3);     // the session put their three cars on the track
  ASSERT_EQ(o.raced, 1) << "stopped at frame " << o.frame << " in step " << o.phase << "\n" << out;
  // The table follows the order in which the cars took the line.
  ASSERT_EQ(o.results.size(), 3u);
  EXPECT_EQ(o.results, o.crossings);
  // ... and so do the lines, in that order.
  const std::string expected[3] = {o.results[0] + "^8 won the race", o.results[1] + "^8 finished 2nd",
                                   o.results[2] + "^8 finished 3rd"};
  size_t next = 0;
  for (const std::string& line : o.lines)
    if (next < 3 && line == expected[next]) ++next;
  EXPECT_EQ(next, 3u) << out;
  // No line typed as keys went astray (the T that opened the line is not in it).
  for (const std::string& line : o.lines) EXPECT_EQ(line.find("Unknown command"), std::string::npos) << line;
  EXPECT_EQ(o.rows, 1) << out;
}

}  // namespace
