// The engine files as the engine-sound editor reaches them: reading and
// writing an engine file, loading a car's chosen engine sound and the
// sound-parameter defaults. The program installs the provider at start-up
// (it also reaches the player's choice records); the null object reads and
// writes nothing and leaves the parameters as they are.
#pragma once

#include <cstdint>

#include "base/provider.h"

class Car;
struct Engine;
struct EngineSoundParams;
struct ScreenBase;

class EngineFileProvider {
 public:
  virtual ~EngineFileProvider() = default;
  // Reads the engine file "data\engine\<name>.eng" into the scratch record
  // and its sound into the car's engine record; true on success.
  virtual bool LoadEngineFile(Engine& scratch, const char* name, ScreenBase* screen, Engine& carEngine) = 0;
  // Writes the engine file of that name; true unless it failed.
  virtual bool SaveEngineFile(Engine& engine, const char* name, int32_t flag, ScreenBase* screen) = 0;
  // Loads the car's chosen engine sound (or its default file).
  virtual void LoadEngineSound(Car& car) = 0;
  virtual void SetDefaults(EngineSoundParams& params) = 0;
  // The car's chosen engine-sound name in the player's choice record (an
  // empty text for the default); null when the car has no choice record.
  virtual char* EngineSoundChoice(const char* carCode) = 0;
};

class NullEngineFiles : public EngineFileProvider {
 public:
  bool LoadEngineFile(Engine&, const char*, ScreenBase*, Engine&) override { return false; }
  bool SaveEngineFile(Engine&, const char*, int32_t, ScreenBase*) override { return false; }
  void LoadEngineSound(Car&) override {}
  void SetDefaults(EngineSoundParams&) override {}
  char* EngineSoundChoice(const char*) override { return nullptr; }
};

template <>
EngineFileProvider& Provider<EngineFileProvider>::Null();
inline EngineFileProvider& EngineFiles() { return Provider<EngineFileProvider>::Get(); }
