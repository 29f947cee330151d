// The engine record as stored: the engine block of a car definition and the
// engine file "data\engine\<name>.eng" (magic "VTLENG", version 251), which
// carries an engine with its sound.
//
// Record, little-endian, as written (inner version 12):
//   u32 flags & 15 (bit 0 turbo, 1 second V8 firing order, 2 speed fields
//       present, 3 inner version present)
//   u8 inner version, u8 0 x 3
//   f32 displacement, u8 cylinders, u8 layout, u16 0
//   f32 maximum boost, torque scale, curve width factor, maximum engine
//       speed, peak-torque speed factor            (36 bytes: the header)
//   8 wave slots (vehicle/waveslot.h)
//   f32 x 29: the sound words 8 to 36
// Older records are read by their inner version 0..12: without bit 3 there is
// no inner-version byte (version 0), without bit 2 no curve width factor and
// rev limit; versions below 2 carry a dropped u32 after the header and a
// dropped f32 before the waves; 4, 6, 7 or 8 waves; and a list of sound words
// that grew with the versions.
#pragma once

#include <cstdint>
#include <string>

struct DataFile;
struct Engine;
struct ScreenBase;

inline constexpr int32_t kEngineFileVersion = 251;
inline constexpr int32_t kEngineInnerVersionCurrent = 12;

// Writes the record; with `headerOnly` only the 36-byte header. Sets the
// record marks (bits 2 and 3) in what it writes, since it writes those
// fields. Without a turbo, wave slots 1 and 5 are freed and cleared first.
void WriteEngine(Engine& engine, DataFile& file, int32_t headerOnly);

// Reads a record into `engine` and its sound part into `soundTarget` (may be
// `engine` itself or null for none). With `headerOnly`, a record above inner
// version 7 ends after the header. 1 on success; 0, with neither record
// changed, when the inner version is above 12, the record is cut short or a
// wave cannot be read ("Could not read engine" or the wave's own message).
int32_t ReadEngine(Engine& engine, DataFile& file, Engine* soundTarget, int32_t headerOnly);

// The sound part alone (the sound name cleared, the waves and the words of
// that inner version) into `soundTarget`; 0, with the target unchanged, on
// failure.
int32_t ReadEngineSound(Engine& soundTarget, DataFile& file, int32_t innerVersion);

// "data\engine\<name>.eng"; 0 when the name is not a plain file name of at
// most 31 characters, or the file cannot be opened or read. The DataFile
// layer reports an open failure over `screen` when one is given.
int32_t SaveEngineFile(Engine& engine, const char* name, ScreenBase* screen);
int32_t LoadEngineFile(Engine& engine, const char* name, ScreenBase* screen, Engine* soundTarget);
// The same on a path of the caller's (the content kit writes into any folder).
int32_t SaveEngineFileAt(Engine& engine, const std::string& path, ScreenBase* screen);

// The path of an engine file, or "" when the name cannot be a file name.
std::string EngineFilePath(const char* name);
