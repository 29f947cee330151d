/*
 * Stores an engine's description and sound as a versioned byte record, alone or inside a named
 * file, and reads it back. Reading fills scratch copies and touches the engine only once the whole
 * read has succeeded. The inner version decides how many waves and which sound words follow the
 * header. What Build derives is not stored and keeps its old values after a read.
 */
#include "vehicle/enginefile.h"

#include <cstring>
#include <vector>

#include "base/datafile.h"
#include "base/report.h"
#include "base/textsafe.h"
#include "base/colours.h"
#include "vehicle/engine.h"

namespace {

constexpr const char* kEngineMagic = "VTLENG";
constexpr int32_t kEngineNameLength = 31;

int32_t RefuseEngine() {
  Reports().ShowMessage("Could not read engine", UiPaletteFailureColour());
  return 0;
}

// The description part of the record, read into a scratch copy first.
struct EngineHeader {
  uint32_t flags;
  float displacement;
  int32_t cylinders;
  int32_t layout;
  float maxBoost, torqueScale, curveWidthFactor, maxSpeed, peakTorqueSpeedFactor;
};

// Seeds the scratch header from the engine, so the curve width factor and rev limit survive a
// record that does not carry them.
EngineHeader HeaderOf(const Engine& e) {
  return {e.flags, e.displacement, e.cylinders, e.layout, e.maxBoost, e.torqueScale, e.curveWidthFactor,
          e.maxSpeed, e.peakTorqueSpeedFactor};
}

void Apply(const EngineHeader& h, Engine& e) {
  e.flags = h.flags;
  e.displacement = h.displacement;
  e.cylinders = h.cylinders;
  e.layout = h.layout;
  e.maxBoost = h.maxBoost;
  e.torqueScale = h.torqueScale;
  e.curveWidthFactor = h.curveWidthFactor;
  e.maxSpeed = h.maxSpeed;
  e.peakTorqueSpeedFactor = h.peakTorqueSpeedFactor;
}

// The sound part, read into scratch and committed whole.
struct EngineSound {
  EngineSoundParams params;
  WaveSlot waves[kWaveSlotCount];
  int32_t waveCount = 0;
};

// Slots from this count up are not read, and CommitSound leaves them alone in the target: a
// version 6 record replaces slots 0 to 5 and keeps 6 and 7.
int32_t WaveCount(int32_t iv) {
  if (iv < 6) return 4;
  if (iv == 6) return 6;
  if (iv == 7) return 7;
  return 8;
}

// The sound words of an inner version in file order: a word index, or -1 for
// a value that is read and dropped.
std::vector<int32_t> WordList(int32_t iv) {
  std::vector<int32_t> list;
  auto words = [&](int32_t first, int32_t last) {
    for (int32_t i = first; i <= last; ++i) list.push_back(i);
  };
  auto drop = [&](int32_t n) { list.insert(list.end(), static_cast<size_t>(n), -1); };
  // The order here is the file order, so a moved line would put later values into the wrong words.
  // Version 12 gives 29 entries, words 8 to 36 with no drops; version 0 gives 11, of which two are
  // dropped and words 8, 10 to 14, 17, 18 and 30 are kept.
  words(8, 8);
  if (iv > 11) words(9, 9);
  words(10, 14);
  if (iv > 8) words(15, 15);
  if (iv < 6) drop(1);
  if (iv > 4) words(16, 16);
  words(17, 18);
  if (iv > 5) words(19, 20);
  if (iv > 4) {
    if (iv < 8) drop(3);
    words(21, 21);
  }
  if (iv > 2) words(22, 24);
  if (iv > 5) words(25, 25);
  if (iv > 6) words(26, 27);
  if (iv > 7) words(28, 29);
  if (iv < 10) drop(1);
  words(30, 30);
  if (iv > 8) words(31, 31);
  if (iv > 5) words(32, 33);
  if (iv >= 11) words(34, 36);
  return list;
}

bool ReadSoundScratch(EngineSound& s, DataFile& file, int32_t iv) {
  if (iv < 2) {
    if (!file.HasBytes(4)) return RefuseEngine() != 0;
    file.ReadF32();
  }
  s.waveCount = WaveCount(iv);
  for (int32_t i = 0; i < s.waveCount; ++i)
    if (!s.waves[i].Read(file)) return false;
  const std::vector<int32_t> list = WordList(iv);
  if (!file.HasBytes(list.size(), 4)) return RefuseEngine() != 0;
  for (int32_t index : list) {
    const float v = file.ReadF32();
    if (index >= 0) s.params.words[index] = v;
  }
  return true;
}

// Runs last, when nothing is left to read that could fail. Words missing from the record were
// seeded from the target and so copy back unchanged; the name is cleared as the record holds none,
// and the tuning bytes are not touched.
void CommitSound(EngineSound& s, Engine& target) {
  std::memcpy(target.sound.words, s.params.words, sizeof target.sound.words);
  std::memset(target.sound.name, 0, sizeof target.sound.name);
  for (int32_t i = 0; i < s.waveCount; ++i) target.waves[i] = std::move(s.waves[i]);
}

EngineSound SoundScratchOf(const Engine& target) {
  EngineSound s;
  s.params = target.sound;
  return s;
}

}  // namespace

std::string EngineFilePath(const char* name) {
  if (!IsPlainFileName(name, kEngineNameLength)) return std::string();
  return std::string("data\\engine\\") + name + ".eng";
}

void WriteEngine(Engine& engine, DataFile& file, int32_t headerOnly) {
  file.WriteU32((engine.flags & 15u) | kEngineSpeedFields | kEngineInnerVersion);
  file.WriteU8(kEngineInnerVersionCurrent);
  file.WriteU8(0);
  file.WriteU8(0);
  file.WriteU8(0);
  file.WriteF32(engine.displacement);
  file.WriteU8(static_cast<uint32_t>(engine.cylinders));
  file.WriteU8(static_cast<uint32_t>(engine.layout));
  file.WriteU16(0);
  file.WriteF32(engine.maxBoost);
  file.WriteF32(engine.torqueScale);
  file.WriteF32(engine.curveWidthFactor);
  file.WriteF32(engine.maxSpeed);
  file.WriteF32(engine.peakTorqueSpeedFactor);
  if (headerOnly) return;
  // This changes the engine in memory as well as the record. The two slots are still written, so a
  // full record has eight slots with or without a turbo.
  if (!(engine.flags & kEngineTurbo)) {
    engine.waves[1].Free(true);
    engine.waves[5].Free(true);
  }
  for (const WaveSlot& w : engine.waves) w.Write(file);
  for (int32_t i = EngineSoundParams::kFirstWord; i <= EngineSoundParams::kLastWord; ++i)
    file.WriteF32(engine.sound.words[i]);
}

int32_t ReadEngine(Engine& engine, DataFile& file, Engine* soundTarget, int32_t headerOnly) {
  EngineHeader h = HeaderOf(engine);
  if (!file.HasBytes(4)) return RefuseEngine();
  h.flags = file.ReadU32();
  int32_t iv = 0;
  if (h.flags & kEngineInnerVersion) {
    if (!file.HasBytes(4)) return RefuseEngine();
    iv = file.ReadU8();
    if (iv > kEngineInnerVersionCurrent) return RefuseEngine();
    file.ReadU8();
    file.ReadU8();
    file.ReadU8();
  } else {
    h.flags |= kEngineInnerVersion;
  }
  // Must be taken before the next line sets the mark, or an old record would seem to carry the two
  // speed fields.
  const bool speedFields = (h.flags & kEngineSpeedFields) != 0;
  h.flags |= kEngineSpeedFields;
  // 28 bytes for a current record, which with the 8 already read make the 36-byte header; 24 for
  // version 0 without the speed fields.
  const uint64_t rest = 4 + 4 + 4 + 4 + (speedFields ? 8 : 0) + 4 + (iv < 2 ? 4 : 0);
  if (!file.HasBytes(rest)) return RefuseEngine();
  h.displacement = file.ReadF32();
  h.cylinders = file.ReadU8();
  h.layout = file.ReadU8();
  file.ReadI16();
  h.maxBoost = file.ReadF32();
  h.torqueScale = file.ReadF32();
  if (speedFields) {
    h.curveWidthFactor = file.ReadF32();
    h.maxSpeed = file.ReadF32();
  }
  h.peakTorqueSpeedFactor = file.ReadF32();
  if (iv < 2) file.ReadU32();

  // Records up to version 7 go on to the sound even with headerOnly, provided a sound target is
  // given.
  if (headerOnly && iv > 7) {
    Apply(h, engine);
    return 1;
  }
  if (soundTarget) {
    EngineSound s = SoundScratchOf(*soundTarget);
    if (!ReadSoundScratch(s, file, iv)) return 0;
    // The header waits for the sound, so a wave that fails to read leaves both engines as they
    // were.
    Apply(h, engine);
    CommitSound(s, *soundTarget);
  } else {
    Apply(h, engine);
  }
  return 1;
}

// The version must be the one the data was written with, since it sets the wave count and the word
// list; below 2 a dropped value comes first.
int32_t ReadEngineSound(Engine& soundTarget, DataFile& file, int32_t innerVersion) {
  EngineSound s = SoundScratchOf(soundTarget);
  if (!ReadSoundScratch(s, file, innerVersion)) return 0;
  CommitSound(s, soundTarget);
  return 1;
}

int32_t SaveEngineFileAt(Engine& engine, const std::string& path, ScreenBase* screen) {
  DataFile f;
  f.OpenWrite(screen, path, kEngineMagic, kEngineFileVersion);
  if (!f.IsOpen()) return 0;
  WriteEngine(engine, f, 0);
  // Success rests on Close, so it is known only once the file is finished.
  return f.Close() ? 1 : 0;
}

int32_t SaveEngineFile(Engine& engine, const char* name, ScreenBase* screen) {
  const std::string path = EngineFilePath(name);
  if (path.empty()) return 0;
  return SaveEngineFileAt(engine, path, screen);
}

int32_t LoadEngineFile(Engine& engine, const char* name, ScreenBase* screen, Engine* soundTarget) {
  const std::string path = EngineFilePath(name);
  if (path.empty()) return 0;
  DataFile f;
  int32_t version = 0;
  f.OpenRead(screen, path, kEngineMagic, version, kEngineFileVersion, false);
  if (!f.IsOpen()) return 0;
  const int32_t ok = ReadEngine(engine, f, soundTarget, 0);
  f.Close();
  return ok;
}
