// Small shared containers: the id list, the base of the drawable node trees
// and the float pair table; and the whole-file utilities.
#pragma once

#include <cstdint>
#include <string>

#include "base/fixedmath.h"

struct DataFile;

// ---------------------------------------------------------------------------
// Id list: a compact list of 16-bit ids with a flag byte each (track paths,
// the track world, object meshes). File form of an entry: u16 id, u8 flags,
// u8 zero.
// ---------------------------------------------------------------------------
struct IdEntry {
  uint16_t id;
  uint8_t flags;
  uint8_t zero;

  void Init(uint16_t newId);  // id, flags 0xFF, last byte 0
};

// Owns its array, which holds exactly `count` entries after Assign, Add and
// Read (Remove lowers the count without shrinking it). Copies are made with
// Assign, never by copying the record.
struct IdList {
  uint32_t count = 0;
  IdEntry* entries = nullptr;  // null when empty

  IdList() = default;
  ~IdList();
  IdList(const IdList&) = delete;
  IdList& operator=(const IdList&) = delete;
  IdList(IdList&& other) noexcept;
  IdList& operator=(IdList&& other) noexcept;

  void Clear();                      // frees the array; count 0
  void Assign(const IdList& other);  // a copy of the other
  // Appends (id, flags 0xFF) to a list that has entries; a list with no
  // entries stays empty.
  void Add(uint16_t id);
  // Going through the entries in order, each entry with this id is replaced by
  // the last entry and the count lowered; the entry moved into its place is
  // not examined again. Removing the only entry clears the list.
  void Remove(uint16_t id);
  void SwapIds(uint16_t a, uint16_t b);  // every a becomes b and every b becomes a
  void ReverseFlagBits();                // bit 0 <-> bit 7 and so on, in every entry
  // u32 count, then count entries of 4 bytes; files older than version 228
  // carry one more 16-bit word after an odd count, which is read and dropped.
  // False (and an empty list) when the count exceeds the bytes left.
  bool Read(DataFile& reader, int32_t version);
};

// ---------------------------------------------------------------------------
// Drawable node: the common part of the render and collision mesh nodes. The
// derived classes supply the operations; this base uses two of them.
// ---------------------------------------------------------------------------
struct DrawNode {
  FixedFrame localFrame;
  FixedFrame viewFrame;
  int32_t lodNear = 0;
  int32_t lodFar = 0;
  int32_t radius = 0;
  int32_t childCount = 0;
  uint16_t kind = 0;  // set by the mesh readers; kinds 6 to 9 are never pruned
  uint8_t firstAlphaPart = 255;  // none
  uint8_t alphaTest = 0;
  // Heap array (new DrawNode*[childCount]) of heap-allocated children (new),
  // owned by the node; null when there are none.
  DrawNode** children = nullptr;

  DrawNode();  // Init()
  // Destroys children that are still attached (DestroyTree is the proper
  // release; this only keeps a forgotten one from leaking the subtree).
  virtual ~DrawNode();
  DrawNode(const DrawNode&) = delete;
  DrawNode& operator=(const DrawNode&) = delete;

  virtual int32_t TriangleCount() const = 0;
  virtual void Free() = 0;  // releases the node's own arrays

  // What the constructor sets: both frames from gDefaultFrame, no children,
  // kind 0, firstAlphaPart 255, the rest zero. The derived classes' reset
  // operations start with it; it frees nothing (run DestroyTree first).
  void Init();
  // Free(), then for each child in order its DestroyTree and its deletion,
  // then the children array; childCount 0.
  void DestroyTree();
  // Destroys, deletes and removes (the others keep their order) every direct
  // child whose kind is not 6 to 9 and whose triangle count is 0; when no
  // child is left the array is freed.
  void PruneChildren();
};

// ---------------------------------------------------------------------------
// Float pair table: the base of font glyphs, collision shapes and wheel mesh
// data. File form: u32 count, then count x (f32, f32), little-endian.
// ---------------------------------------------------------------------------
struct FloatPair {
  float x;
  float y;
};

struct FloatPairTable {
  uint32_t count = 0;
  FloatPair* pairs = nullptr;

  FloatPairTable() = default;
  virtual ~FloatPairTable();  // frees the pair array
  FloatPairTable(const FloatPairTable&) = delete;
  FloatPairTable& operator=(const FloatPairTable&) = delete;

  void Init();  // count 0, no pairs, nothing freed (for the derived initialisers)
  // The release step of the table; the derived classes free their own arrays
  // as well. Frees the pair array (the pointer becomes null, the count is kept).
  virtual void Free();
  // u32 count, then count pairs of two ReadF32; the version is not used. A
  // previous pair array is freed. False (and an empty table) when the count
  // exceeds the bytes left.
  bool Read(DataFile& reader, int32_t version);
};

// ---------------------------------------------------------------------------
// Whole-file utilities. Paths are program paths (relative to the program's
// folder, backslashes allowed).
// ---------------------------------------------------------------------------
bool FileExists(const std::string& path);        // opens for binary reading
bool CanAppendToFile(const std::string& path);   // opens for appending; creates a missing file empty
uint32_t GetFileSize(const std::string& path);   // low 32 bits of the size; 0 when it does not open
// Last-write time in whole minutes since 1 January 1601; 0 when not found.
uint32_t GetFileMinutes(const std::string& path);
// Whole source into memory, then written to the destination; false when the
// source does not open or the destination cannot be written (then it is left
// as it was).
bool CopyFileBytes(const std::string& from, const std::string& to);
// 1 when both files hold the same bytes, 2 when they differ (a file that is a
// prefix of the other differs), 0 when either does not open.
int32_t CompareFiles(const std::string& a, const std::string& b);
