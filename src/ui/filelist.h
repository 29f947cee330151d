// Sorted folder listings behind every file chooser: one or two wildcard
// patterns, names without their extension (unless the pattern ends in '*'),
// by name or newest first, with the last-write time and date texts.
#pragma once

#include <cstdint>

#include "ui/buttons.h"

struct FileListEntry {
  char name[64];
  char displayName[32];
  char timeText[12];
  char dateText[12];
  uint64_t fileTime;  // minutes since 1601 UTC
  uint8_t flag;       // 1: found by the second pattern
};

struct FileList {
  int32_t selected = -1;
  int32_t count = 0;
  int32_t scroll = 0;
  int32_t nameLimit = 64;
  FileListEntry* entries = nullptr;

  FileList() = default;
  ~FileList();
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;

  void Clear();
  // order 0 by name, 2 newest first keeping only car-code names, other
  // values newest first.
  void Scan(const char* pattern, int32_t order, int32_t nameLimitIn, const char* excludedPrefix, int asciiOnly,
            const char* secondPattern, int skipDuplicates);
  int32_t FindNewest() const;
  void MarkAll();
  void ReadLanguageNames();
  void RemoveByName(const char* text);
  void SelectByName(const char* text);
  int32_t FindByPrefix(const char* text) const;
  float Draw(void* owner, ButtonAction action, float x0, float y, float x1, float rowHeight, int32_t visibleRows,
             int32_t highlighted);
};
