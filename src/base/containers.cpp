/*
 * Manages three owning heap structures and provides a few whole-file helpers. The id list and the
 * float pair table load from a DataFile: they read a count, check it against the bytes left and
 * only then allocate, so a refused count leaves them empty. Drawable nodes own their children
 * recursively, and teardown runs through DestroyTree, which needs the derived class's Free and so
 * must run before the node is deleted. The file helpers that read open through one function that
 * accepts regular files only.
 */
#include "base/containers.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/datafile.h"
#include "platform/files.h"

// ---------------------------------------------------------------------------
// Id list

void IdEntry::Init(uint16_t newId) {
  id = newId;
  flags = 0xFF;
  zero = 0;
}

IdList::~IdList() { Clear(); }

// The source is left with count 0 and a null array, so its destructor frees nothing.
IdList::IdList(IdList&& other) noexcept
    : count(std::exchange(other.count, 0)), entries(std::exchange(other.entries, nullptr)) {}

IdList& IdList::operator=(IdList&& other) noexcept {
  // On a self-move, Clear would free the very array that is about to be taken over.
  if (this != &other) {
    Clear();
    count = std::exchange(other.count, 0);
    entries = std::exchange(other.entries, nullptr);
  }
  return *this;
}

void IdList::Clear() {
  delete[] entries;
  entries = nullptr;
  count = 0;
}

void IdList::Assign(const IdList& other) {
  if (this == &other) return;
  Clear();
  // An empty source leaves this list cleared, with a null array rather than a zero-length one.
  if (other.count == 0 || !other.entries) return;
  entries = new IdEntry[other.count];
  std::memcpy(entries, other.entries, other.count * sizeof(IdEntry));
  count = other.count;
}

void IdList::Add(uint16_t id) {
  if (count == 0) return;
  auto* grown = new IdEntry[count + 1];
  std::memcpy(grown, entries, count * sizeof(IdEntry));
  grown[count].Init(id);
  // The old array is released only after its entries have been copied out.
  delete[] entries;
  entries = grown;
  ++count;
}

void IdList::Remove(uint16_t id) {
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i].id != id) continue;
    if (count == 1) {
      Clear();
      return;
    }
    // Order is not kept: removing 5 from 5, 8, 9 gives 9, 8. When the match is itself the last
    // entry, this is a self-assignment and only the count changes.
    entries[i] = entries[count - 1];
    --count;
  }
}

void IdList::SwapIds(uint16_t a, uint16_t b) {
  for (uint32_t i = 0; i < count; ++i) {
    // The else matters: with two separate tests, an a just turned into b would be turned straight
    // back.
    if (entries[i].id == a)
      entries[i].id = b;
    else if (entries[i].id == b)
      entries[i].id = a;
  }
}

void IdList::ReverseFlagBits() {
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t f = entries[i].flags;
    uint8_t r = 0;
    // Bit n moves to bit 7 - n, so 0x06 (bits 1 and 2) becomes 0x60 (bits 6 and 5).
    for (int bit = 0; bit < 8; ++bit)
      if (f & (1u << bit)) r |= static_cast<uint8_t>(0x80u >> bit);
    entries[i].flags = r;
  }
}

bool IdList::Read(DataFile& reader, int32_t version) {
  Clear();
  uint32_t n = reader.ReadU32();
  if (n == 0) return true;
  // Bounds both allocations below by what the file can really supply.
  if (!reader.HasBytes(n, 4)) return false;
  std::vector<uint8_t> raw(size_t{n} * 4);
  reader.ReadBlock(raw.data(), static_cast<int64_t>(raw.size()));
  entries = new IdEntry[n];
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* e = &raw[size_t{i} * 4];
    // Low byte first: the bytes 34 12 give the id 0x1234.
    entries[i].id = static_cast<uint16_t>(e[0] | (e[1] << 8));
    entries[i].flags = e[2];
    entries[i].zero = e[3];
  }
  count = n;
  // Three entries take 12 bytes plus this word; leaving it unread would shift every later read by
  // two bytes.
  if (version < 228 && (n & 1)) reader.ReadI16();  // padding word of the older files
  return true;
}

// ---------------------------------------------------------------------------
// Drawable node

DrawNode::DrawNode() { Init(); }

DrawNode::~DrawNode() {
  // The derived part of this node is already gone here, so its own Free cannot be called. The
  // children are still whole, and DestroyTree can be run on them before deletion.
  for (int32_t i = 0; i < childCount && children; ++i) {
    if (!children[i]) continue;
    children[i]->DestroyTree();
    delete children[i];
  }
  delete[] children;
}

void DrawNode::Init() {
  localFrame = gDefaultFrame;
  viewFrame = gDefaultFrame;
  lodNear = lodFar = radius = 0;
  childCount = 0;
  kind = 0;
  firstAlphaPart = 255;
  alphaTest = 0;
  children = nullptr;
}

void DrawNode::DestroyTree() {
  // Free is virtual and reaches the derived class, which is why this must run before the
  // destructor does.
  Free();
  for (int32_t i = 0; i < childCount && children; ++i) {
    if (!children[i]) continue;
    children[i]->DestroyTree();
    delete children[i];
  }
  delete[] children;
  children = nullptr;
  childCount = 0;
}

void DrawNode::PruneChildren() {
  if (!children) return;
  int32_t kept = 0;
  for (int32_t i = 0; i < childCount; ++i) {
    DrawNode* c = children[i];
    // Null slots are kept and still counted, so code walking the children has to test for them.
    bool keep = !c || (c->kind >= 6 && c->kind <= 9) || c->TriangleCount() != 0;
    if (keep) {
      // kept never exceeds i, so compacting in place cannot overwrite a child not yet looked at.
      children[kept++] = c;
    } else {
      c->DestroyTree();
      delete c;
    }
  }
  childCount = kept;
  if (kept == 0) {
    delete[] children;
    children = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Float pair table

FloatPairTable::~FloatPairTable() { delete[] pairs; }

void FloatPairTable::Init() {
  count = 0;
  pairs = nullptr;
}

void FloatPairTable::Free() {
  delete[] pairs;
  pairs = nullptr;
}

bool FloatPairTable::Read(DataFile& reader, int32_t /*version*/) {
  delete[] pairs;
  pairs = nullptr;
  count = 0;
  uint32_t n = reader.ReadU32();
  if (n == 0) return true;
  if (!reader.HasBytes(n, 8)) return false;
  pairs = new FloatPair[n];
  for (uint32_t i = 0; i < n; ++i) {
    pairs[i].x = reader.ReadF32();
    pairs[i].y = reader.ReadF32();
  }
  count = n;
  return true;
}

// ---------------------------------------------------------------------------
// Whole-file utilities

namespace {

// A regular file opened for binary reading, or null.
FILE* OpenForReading(const std::string& path) {
  FILE* f = plat::OpenFile(path, "rb");
  if (!f) return nullptr;
  struct stat st;
  // A folder can be opened for reading on Linux, so the open alone does not prove this is a file.
  if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

// unique_ptr calls its deleter only for a non-null pointer, so fclose is never handed null.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

}  // namespace

bool FileExists(const std::string& path) {
  FilePtr f(OpenForReading(path));
  return f != nullptr;
}

bool CanAppendToFile(const std::string& path) {
  FilePtr f(plat::OpenFile(path, "ab"));
  return f != nullptr;
}

uint32_t GetFileSize(const std::string& path) {
  FilePtr f(OpenForReading(path));
  if (!f) return 0;
  struct stat st;
  if (::fstat(::fileno(f.get()), &st) != 0) return 0;
  // A file of 5368709120 bytes (5 GiB) is reported as 1073741824.
  return static_cast<uint32_t>(static_cast<uint64_t>(st.st_size));
}

uint32_t GetFileMinutes(const std::string& path) {
  return static_cast<uint32_t>(plat::FileTimeMinutes(path));
}

bool CopyFileBytes(const std::string& from, const std::string& to) {
  std::vector<uint8_t> data;
  {
    // The scope closes this handle before the file is read; it serves only to refuse what is not a
    // regular file.
    FilePtr f(OpenForReading(from));
    if (!f) return false;
  }
  if (!plat::ReadWholeFile(from, data)) return false;
  return plat::WriteWholeFile(to, data.data(), data.size());
}

int32_t CompareFiles(const std::string& a, const std::string& b) {
  FilePtr fa(OpenForReading(a));
  FilePtr fb(OpenForReading(b));
  if (!fa || !fb) return 0;
  // Both are read in step; the first difference, or one end without the
  // other, decides.
  uint8_t bufA[16384];
  uint8_t bufB[16384];
  for (;;) {
    size_t na = std::fread(bufA, 1, sizeof bufA, fa.get());
    size_t nb = std::fread(bufB, 1, sizeof bufB, fb.get());
    // The lengths are compared first, so memcmp sees only bytes both reads filled. For files of
    // 20000 and 16384 bytes with a common start, the first round matches and the second finds 3616
    // against 0.
    if (na != nb || std::memcmp(bufA, bufB, na) != 0) return 2;
    if (na == 0) return 1;
  }
}
