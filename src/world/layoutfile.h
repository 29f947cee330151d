// The layout file "VTLLYT": the header (magic, version 251 high byte first),
// then the body: i16 record count, the race-length byte, a flag byte (1 when
// written; bit 0 clear on a file from before its site was rescaled) and the
// 8-byte records, the placed layout objects in list order, then the circles.
// Files below version 246 hold i16 X, Y, Z (Z in 1/16 m), index and heading.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/datafile.h"
#include "world/layoutdata.h"

struct ScreenBase;

inline constexpr int32_t kLayoutFileVersion = 251;
inline constexpr int32_t kLayoutRecordsVersion = 246;
inline constexpr float kLayoutLegacyScale = 0.927f;
extern const char kLayoutFileMagic[];

// The layout file the host streams to its guests and the records left.
struct LayoutStream {
  DataFile file;
  int32_t version = 0;
  int32_t recordsLeft = 0;
  int32_t legacyScale = 0;  // the file's coordinates are scaled
  bool awaited = false;     // the last block has not come back yet
};
extern LayoutStream gLayoutSend;

// A layout name the file functions take: not empty, without a path
// separator, ".." or a control character.
bool LayoutNameAllowed(const char* name);
// "data\layout\<name>.lyt" (false for a name that is not allowed).
bool LayoutFilePath(const char* name, char* out, size_t size);

// Writes the current layout as "data\layout\<name>.lyt"; a refusal box goes
// to `screen` when one is given. On success state 1 and the name copied.
bool SaveLayout(const char* name, ScreenBase* screen);
// The body: count (layout objects + circles), race-length byte, flag 1, the
// records.
void WriteLayoutBody(DataFile& file);
// A layout file without records.
bool WriteEmptyLayout(const char* path);
// The head of a body: the record count, the race-length byte and whether
// the coordinates are scaled (flag bit 0 clear on the rescaled site). A
// count below 0 or beyond the bytes is refused with a message naming
// `fileName`.
struct LayoutBodyHead {
  int32_t count = 0;
  int32_t raceLength = 0;
  int32_t legacyScale = 0;
};
bool ReadLayoutBodyHead(DataFile& file, const char* fileName, LayoutBodyHead& out);
// One record in the file's form of `version`, the legacy scale applied.
LayoutObjectRecord ReadLayoutRecord(DataFile& file, int32_t version);
// Reads a body. A count below 0 or beyond the bytes is refused (a message
// naming `fileName`) before anything changes. With `setRaceLength` the
// race-length byte becomes the race length setting; with `add` the layout
// is cleared and every record added (without intersection test or checks),
// then the course derived quietly; without it the records are skipped.
bool ReadLayoutObjects(DataFile& file, int32_t version, bool setRaceLength, bool add, const char* fileName);
// A lesson's layout "data\training\<name>.lyt": 1 loaded, 0 missing or
// refused (missing: state 0, no name).
int32_t LoadTrainingLayout(const char* name);
// "data\layout\<track code>_*.lyt".
void MakeLayoutSearchPattern(char* out, size_t size);
// "data\layout\<trackCode>_*.lyt" for any track code.
void MakeLayoutSearchPatternFor(const char* trackCode, char* out, size_t size);
