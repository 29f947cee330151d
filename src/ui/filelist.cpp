/*
 * Lists the files that match one or two wildcard patterns in a sorted array and draws that array
 * as rows of buttons. Scan empties the list, lets Collect gather the names of both patterns,
 * filters them and inserts the survivors one by one at their sorted place. The other methods loop
 * up to count, so they do nothing harmful on an emptied list. Names are compared without regard to
 * ASCII case, in the form Collect left them.
 */
#include "ui/filelist.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/texts.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "ui/look.h"

namespace {

// The size must be at least 1, since one byte is kept for the terminator: a 40-character name in a
// 32-byte field keeps 31.
void CopyCut(char* out, size_t size, const char* text) {
  const size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

int Lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Bytes compare as unsigned, so accented characters sort after the ASCII ones. Testing x alone
// ends the loop, because x equals y at that point.
int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int x = Lower(static_cast<unsigned char>(*a)), y = Lower(static_cast<unsigned char>(*b));
    if (x != y || !x) return x - y;
  }
}

bool StartsNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (Lower(static_cast<unsigned char>(*text)) != Lower(static_cast<unsigned char>(*prefix))) return false;
  return true;
}

// Windows file time (100 ns since 1601 UTC) of a Unix time in seconds.
uint64_t WindowsFileTime(int64_t unixSeconds, int32_t nanoseconds) {
  // 11644473600 seconds lie between 1601 and 1970. Unix time 0 with 250 ns gives
  // 116444736000000000 + 2.
  return static_cast<uint64_t>(unixSeconds + 11644473600LL) * 10000000ull + static_cast<uint64_t>(nanoseconds / 100);
}

struct Found {
  std::string name;  // the list name
  int64_t unixTime;
  int32_t nanoseconds;
  uint8_t flag;
};

// The limit counts the terminator, so 64 keeps at most 63 bytes. Only the last extension goes:
// "a.b.txt" is listed as "a.b". Null or empty patterns add nothing, which makes the second pattern
// optional.
void Collect(const char* pattern, uint8_t flag, int32_t limit, std::vector<Found>& out) {
  if (!pattern || !*pattern) return;
  const std::string p = pattern;
  const size_t slash = p.find_last_of('\\');
  const std::string folder = slash == std::string::npos ? "." : p.substr(0, slash);
  const std::string spec = slash == std::string::npos ? p : p.substr(slash + 1);
  const bool keepExtension = !p.empty() && p.back() == '*';
  for (const plat::FolderEntry& e : plat::ListFolder(folder, spec)) {
    if (e.isFolder) continue;
    const size_t copied = std::min(e.name.size(), static_cast<size_t>(limit > 1 ? limit - 1 : 0));
    std::string name = e.name.substr(0, copied);
    if (!keepExtension) {
      const size_t dot = e.name.find_last_of('.', copied);
      if (dot != std::string::npos) name = name.substr(0, std::min(dot, name.size()));
    }
    out.push_back(Found{name, e.unixTime, e.nanoseconds, flag});
  }
}

}  // namespace

FileList::~FileList() { Clear(); }

void FileList::Clear() {
  delete[] entries;
  entries = nullptr;
  count = 0;
  selected = -1;
}

void FileList::Scan(const char* pattern, int32_t order, int32_t nameLimitIn, const char* excludedPrefix,
                    int asciiOnly, const char* secondPattern, int skipDuplicates) {
  Clear();
  nameLimit = nameLimitIn < 64 ? (nameLimitIn > 1 ? nameLimitIn : 1) : 64;
  std::vector<Found> found;
  Collect(pattern, 0, nameLimit, found);
  Collect(secondPattern, 1, nameLimit, found);
  // Order 2 looks at the name's shape alone; the excluded prefix and the ASCII test are not
  // applied to it.
  auto keep = [&](const std::string& n) {
    if (order == 2) return n.size() >= 5 && n.size() <= 19 && n[3] == '_';
    if (excludedPrefix && StartsNoCase(n.c_str(), excludedPrefix)) return false;
    if (asciiOnly)
      for (unsigned char c : n)
        if (c >= 127) return false;
    return true;
  };
  // Duplicates are still counted here, so the array may be larger than needed but never has to
  // grow during the insertions.
  int32_t counted = 0;
  for (const Found& f : found) counted += keep(f.name) ? 1 : 0;
  if (counted == 0) return;
  entries = new FileListEntry[static_cast<size_t>(counted)];
  std::memset(entries, 0, sizeof(FileListEntry) * static_cast<size_t>(counted));
  for (const Found& f : found) {
    if (count >= counted) break;
    if (!keep(f.name)) continue;
    // The first one found stays. A name present under both patterns therefore keeps flag 0, as the
    // first pattern was collected first.
    if (skipDuplicates && order != 2) {
      bool dup = false;
      for (int32_t i = 0; i < count && !dup; ++i) dup = CompareNoCase(entries[i].name, f.name.c_str()) == 0;
      if (dup) continue;
    }
    FileListEntry e{};
    std::snprintf(e.name, sizeof e.name, "%s", f.name.c_str());
    CopyCut(e.displayName, sizeof e.displayName, f.name.c_str());
    const plat::CivilTime t = plat::UtcTimeOf(f.unixTime);
    std::snprintf(e.timeText, sizeof e.timeText, "%.2d:%.2d.%.2d", t.hour % 100, t.minute % 100, t.second % 100);
    std::snprintf(e.dateText, sizeof e.dateText, "%d/%d/%.2d", t.day % 100, t.month % 100, t.year % 100);
    e.fileTime = WindowsFileTime(f.unixTime, f.nanoseconds);
    e.flag = f.flag;
    int32_t at = 0;
    // Stops at the first entry that is not ahead of the new one, so an equal entry ends up behind
    // the newcomer: times 30, 20 plus another 20 puts it at index 1.
    for (; at < count; ++at) {
      if (order == 0 ? CompareNoCase(entries[at].name, e.name) >= 0 : entries[at].fileTime <= e.fileTime) break;
    }
    std::memmove(&entries[at + 1], &entries[at], sizeof(FileListEntry) * static_cast<size_t>(count - at));
    entries[at] = e;
    ++count;
  }
}

// Returns 0 for an empty list too, so check count before using the index. Between equal times the
// lower index wins.
int32_t FileList::FindNewest() const {
  if (count < 2) return 0;
  int32_t best = 0;
  for (int32_t i = 1; i < count; ++i)
    if (entries[i].fileTime > entries[best].fileTime) best = i;
  return best;
}

void FileList::MarkAll() {
  for (int32_t i = 0; i < count; ++i) entries[i].flag = 1;
}

// An entry whose header cannot be read, or whose language name is empty, shows its file name
// instead.
void FileList::ReadLanguageNames() {
  for (int32_t i = 0; i < count; ++i) {
    char name[kLanguageNameSize] = "";
    if (ReadLanguageHeader(entries[i].name, name, nullptr, 0, nullptr) && name[0])
      std::snprintf(entries[i].displayName, sizeof entries[i].displayName, "%s", name);
    else
      CopyCut(entries[i].displayName, sizeof entries[i].displayName, entries[i].name);
  }
}

// Moves the kept entries down in place, which preserves their order; the array is freed once none
// is left.
void FileList::RemoveByName(const char* text) {
  if (!text) return;
  int32_t w = 0;
  for (int32_t i = 0; i < count; ++i)
    if (CompareNoCase(entries[i].name, text) != 0) entries[w++] = entries[i];
  count = w;
  if (count == 0) Clear();
}

// Cuts the text at its first dot, so "abc.def.txt" looks for "abc". No match leaves selected at
// -1.
void FileList::SelectByName(const char* text) {
  selected = -1;
  if (!text) return;
  std::string t = text;
  const size_t dot = t.find('.');
  if (dot != std::string::npos) t.resize(dot);
  for (int32_t i = 0; i < count; ++i)
    if (CompareNoCase(entries[i].name, t.c_str()) == 0) selected = i;
}

int32_t FileList::FindByPrefix(const char* text) const {
  if (!text) return -1;
  for (int32_t i = 0; i < count; ++i)
    if (StartsNoCase(entries[i].name, text)) return i;
  return -1;
}

float FileList::Draw(void* owner, ButtonAction action, float x0, float y, float x1, float rowHeight,
                     int32_t visibleRows, int32_t highlighted) {
  float rowEnd = x1;
  if (visibleRows < 0) visibleRows = 0;
  if (count > visibleRows) {
    // Keeps the last page full: 20 entries in 8 rows allow a scroll of 12 at most.
    if (scroll > count - visibleRows) scroll = count - visibleRows;
    if (scroll < 0) scroll = 0;
    DrawScrollBar(owner, x0, x1 - 0.03f, y, x1, y + rowHeight * static_cast<float>(visibleRows), &scroll,
                  visibleRows, count);
    rowEnd = x1 - 0.03f;
  } else {
    scroll = 0;
  }
  float bottom = y;
  for (int32_t i = 0; i < visibleRows && scroll + i < count; ++i) {
    const int32_t k = scroll + i;
    const float top = y + rowHeight * static_cast<float>(i);
    // The button carries the index in the whole list, not the row on screen, so the action can use
    // it whatever the scroll.
    AddButtonDefaultCodePage(owner, x0, top, rowEnd, top + rowHeight, IntWord(k), PtrWord(entries[k].name), 0, 0,
                             kStyleButton,
                             k == highlighted ? &gInterfaceColours.textSelected : &gInterfaceColours.textUnselected,
                             action);
    bottom = top + rowHeight;
  }
  return bottom;
}
