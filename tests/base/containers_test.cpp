/*
 * Tests small owning containers, a drawable node tree and file helpers. The id list and the float
 * pair table hold a count and a raw array; they are filled by hand or read from a DataFile opened
 * on a memory image, and a failed read must leave them empty. The node tests count Free and
 * destructor calls to show who releases what. The file tests work on real files in a temporary
 * folder.
 */
#include "base/containers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/datafile.h"
#include "base/fixedmath.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Id list

// A list built directly, since Add does not start a list.
void SetIds(IdList& list, std::initializer_list<std::pair<uint16_t, uint8_t>> items) {
  // Clear comes first so that a list used before gives up its old array. The list then owns the
  // new one, and count rises as the entries are stored, ending at the size of the array.
  list.Clear();
  list.entries = new IdEntry[items.size()];
  for (const auto& [id, flags] : items) list.entries[list.count++] = IdEntry{id, flags, 0};
}

std::vector<uint16_t> Ids(const IdList& list) {
  std::vector<uint16_t> out;
  for (uint32_t i = 0; i < list.count; ++i) out.push_back(list.entries[i].id);
  return out;
}

// Add does nothing while the list has no array. Once there is one, the new entry goes at the end
// with all flag bits set, and the existing entries keep their flags.
TEST(ContainersIdList, AddExtendsOnlyAListWithEntries) {
  IdList list;
  list.Add(5);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.entries, nullptr);

  SetIds(list, {{1, 0x00}, {2, 0x0F}});
  list.Add(9);
  ASSERT_EQ(list.count, 3u);
  EXPECT_EQ(Ids(list), (std::vector<uint16_t>{1, 2, 9}));
  EXPECT_EQ(list.entries[1].flags, 0x0F);
  EXPECT_EQ(list.entries[2].flags, 0xFF);
  EXPECT_EQ(list.entries[2].zero, 0);
}

// Remove fills a gap with the last entry, so the order is not kept, and it moves on without
// looking at what it moved in. Removing 5 from 5 1 5 2 5 3: the 3 replaces the first 5, then the
// last 5 replaces the one at index 2 and stays, giving 3 1 5 2.
TEST(ContainersIdList, RemoveTable) {
  struct Case {
    const char* name;
    std::vector<uint16_t> before;
    uint16_t id;
    std::vector<uint16_t> after;
  };
  const Case cases[] = {
      {"only entry clears the list", {7}, 7, {}},
      {"first of three: the last moves in", {1, 2, 3}, 1, {3, 2}},
      {"last entry", {1, 2, 3}, 3, {1, 2}},
      {"absent id", {1, 2, 3}, 4, {1, 2, 3}},
      {"the entry moved in is not examined again", {5, 1, 5}, 5, {5, 1}},
      {"matches further on go; a match moved in stays", {5, 1, 5, 2, 5, 3}, 5, {3, 1, 5, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdList list;
    list.Clear();
    list.entries = new IdEntry[c.before.size()];
    for (uint16_t id : c.before) list.entries[list.count++].Init(id);
    list.Remove(c.id);
    EXPECT_EQ(Ids(list), c.after);
    // A list that becomes empty also drops its array, which puts it back in the state where Add
    // has no effect.
    if (c.after.empty()) {
      EXPECT_EQ(list.entries, nullptr);
    }
  }
}

// SwapIds exchanges two ids wherever they occur and leaves the flags at their positions. Reversal
// mirrors the eight bits: 0x12 is 00010010 and becomes 01001000, which is 0x48, while 0xA5 reads
// the same both ways.
TEST(ContainersIdList, SwapReverseAndAssign) {
  IdList list;
  SetIds(list, {{1, 0x01}, {2, 0xF0}, {3, 0xA5}, {1, 0x12}});
  list.SwapIds(1, 2);
  EXPECT_EQ(Ids(list), (std::vector<uint16_t>{2, 1, 3, 2}));
  list.ReverseFlagBits();
  EXPECT_EQ(list.entries[0].flags, 0x80);
  EXPECT_EQ(list.entries[1].flags, 0x0F);
  EXPECT_EQ(list.entries[2].flags, 0xA5);
  EXPECT_EQ(list.entries[3].flags, 0x48);

  IdList copy;
  copy.Assign(list);
  ASSERT_EQ(copy.count, 4u);
  EXPECT_NE(copy.entries, list.entries);
  list.entries[0].id = 99;
  EXPECT_EQ(copy.entries[0].id, 2) << "the copy owns its own array";
  // Assigning a list to itself must keep its entries; releasing the old array before copying would
  // lose them.
  copy.Assign(copy);
  EXPECT_EQ(copy.count, 4u);
  IdList empty;
  copy.Assign(empty);
  EXPECT_EQ(copy.count, 0u);
  EXPECT_EQ(copy.entries, nullptr);
}

class ContainersReadTest : public ::testing::Test {
 protected:
  // A memory image: header of `version`, then the body.
  void Open(uint16_t version, const Bytes& body) {
    // Six characters and then the version with its high byte first, whereas the numbers in the
    // body are stored low byte first.
    image_ = {'V', 'T', 'L', 'T', 'S', 'T', static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version)};
    image_.insert(image_.end(), body.begin(), body.end());
    int32_t v = 0;
    reader_.OpenMemory(image_.data(), image_.size(), v);
    // A failed ASSERT leaves this helper only, not the test that called it.
    ASSERT_TRUE(reader_.IsOpen());
  }
  // Held as a member, declared before the reader, so the bytes outlive the reader that was opened
  // on them.
  Bytes image_;
  DataFile reader_;
};

// An entry takes four bytes after a four-byte count. In version 227 a list of three is followed by
// two padding bytes, making 4 + 12 + 2 = 18; with two or no entries, or from version 228 on,
// nothing follows. Missing the padding would shift all later fields.
TEST_F(ContainersReadTest, IdListPaddingWordOfOlderFiles) {
  struct Case {
    uint16_t version;
    uint32_t count;
    uint64_t consumed;
  };
  const Case cases[] = {{227, 3, 4 + 12 + 2}, {251, 3, 4 + 12}, {227, 2, 4 + 8}, {228, 1, 4 + 4}, {227, 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " count " << c.count);
    Bytes body = {static_cast<uint8_t>(c.count), 0, 0, 0};
    // The id is stored low byte first, so 0x30 + i followed by 0x12 reads as 0x1230 + i. Then come
    // the flags and a zero byte.
    for (uint32_t i = 0; i < c.count; ++i) body.insert(body.end(), {static_cast<uint8_t>(0x30 + i), 0x12, 0x81, 0});
    body.insert(body.end(), {0xEE, 0xEE, 0x55, 0x55});  // padding or the next field
    Open(c.version, body);
    IdList list;
    ASSERT_TRUE(list.Read(reader_, c.version));
    EXPECT_EQ(list.count, c.count);
    if (c.count == 0) {
      EXPECT_EQ(list.entries, nullptr);
    }
    for (uint32_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(list.entries[i].id, 0x1230 + i);
      EXPECT_EQ(list.entries[i].flags, 0x81);
    }
    EXPECT_EQ(body.size() - reader_.BytesLeft(), c.consumed);
  }
}

TEST_F(ContainersReadTest, CountsBeyondTheDataAreRefused) {
  // The count reads as 0x7FFFFFFF with eight bytes behind it. The list already holds an entry, to
  // show that a refused read also removes the old content.
  Open(251, {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8});
  IdList list;
  SetIds(list, {{4, 0}});
  EXPECT_FALSE(list.Read(reader_, 251));
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.entries, nullptr);

  Open(1, {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
  FloatPairTable table;
  EXPECT_FALSE(table.Read(reader_, 1)) << "3 pairs need 24 bytes, 23 are left";
  EXPECT_EQ(table.count, 0u);
  EXPECT_EQ(table.pairs, nullptr);
}

TEST_F(ContainersReadTest, FloatPairTableRead) {
  // Two pairs as little-endian floats: 00 00 80 3F is 1.0 and 00 00 00 BF is -0.5. The extra 0xAA
  // must be left unread.
  Open(1, {2, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0, 0xBF, 0, 0, 0x80, 0x40, 0xAA});
  FloatPairTable table;
  ASSERT_TRUE(table.Read(reader_, 1));
  ASSERT_EQ(table.count, 2u);
  EXPECT_EQ(table.pairs[0].x, 1.0f);
  EXPECT_EQ(table.pairs[0].y, 2.0f);
  EXPECT_EQ(table.pairs[1].x, -0.5f);
  EXPECT_EQ(table.pairs[1].y, 4.0f);
  EXPECT_EQ(reader_.BytesLeft(), 1u);
  table.Free();
  EXPECT_EQ(table.pairs, nullptr);
  table.Free();  // the owner may free again before a re-read
}

// ---------------------------------------------------------------------------
// Drawable node

struct TestNode : DrawNode {
  explicit TestNode(int32_t triangles, uint16_t nodeKind = 0) : triangles(triangles) { kind = nodeKind; }
  ~TestNode() override { ++destroyed; }
  int32_t TriangleCount() const override { return triangles; }
  void Free() override { ++freed; }
  int32_t triangles;
  static int destroyed;
  static int freed;
};
int TestNode::destroyed = 0;
int TestNode::freed = 0;

// Builds the child array with new[], the form that the node code releases. Children that are to be
// pruned or destroyed must come from new, as they are deleted.
void Attach(DrawNode& parent, std::vector<DrawNode*> kids) {
  parent.childCount = static_cast<int32_t>(kids.size());
  parent.children = new DrawNode*[kids.size()];
  for (size_t i = 0; i < kids.size(); ++i) parent.children[i] = kids[i];
}

class ContainersDrawNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to run before a node is constructed, because the constructor copies the default frame
    // into both of its frames.
    InitFixedConstants();
    TestNode::destroyed = TestNode::freed = 0;
  }
};

TEST_F(ContainersDrawNodeTest, ConstructionDefaults) {
  TestNode n(0);
  EXPECT_EQ(std::memcmp(&n.localFrame, &gDefaultFrame, sizeof(FixedFrame)), 0);
  EXPECT_EQ(std::memcmp(&n.viewFrame, &gDefaultFrame, sizeof(FixedFrame)), 0);
  // 65536 is 1.0 in 16.16 fixed point, so the default frame is shown to be filled in and not
  // merely equal to another zeroed one.
  EXPECT_EQ(n.localFrame.m.m[0][0], 65536);
  EXPECT_EQ(n.firstAlphaPart, 255);
  EXPECT_EQ(n.alphaTest, 0);
  EXPECT_EQ(n.lodNear | n.lodFar | n.radius | n.childCount, 0);
  EXPECT_EQ(n.children, nullptr);
}

TEST_F(ContainersDrawNodeTest, PruneKeepsNodesWithTrianglesAndKindsSixToNine) {
  TestNode root(1);
  auto* a = new TestNode(0);
  auto* b = new TestNode(5);
  auto* c = new TestNode(0);
  auto* keptKind = new TestNode(0, 7);
  auto* gone = new TestNode(0, 10);
  Attach(root, {a, b, c, keptKind, gone});
  // The child has triangles of its own, yet it goes with its parent: pruning looks at a node's own
  // count, not at what lies below it. That makes four nodes released: a, its child, c and gone.
  Attach(*a, {new TestNode(3)});  // a's subtree goes with it
  root.PruneChildren();
  ASSERT_EQ(root.childCount, 2);
  EXPECT_EQ(root.children[0], b);
  EXPECT_EQ(root.children[1], keptKind);
  EXPECT_EQ(TestNode::destroyed, 4);
  EXPECT_EQ(TestNode::freed, 4);

  b->triangles = 0;
  auto* only = new TestNode(0);
  TestNode lone(1);
  Attach(lone, {only});
  // When the last child goes, the array goes too and the pointer becomes null.
  lone.PruneChildren();
  EXPECT_EQ(lone.childCount, 0);
  EXPECT_EQ(lone.children, nullptr);
}

// Five nodes are freed but four are deleted: DestroyTree empties the node it is called on and
// leaves deleting it to the caller, so it also suits a root that is not on the heap.
TEST_F(ContainersDrawNodeTest, DestroyTreeReleasesEveryNode) {
  auto* root = new TestNode(1);
  auto* mid = new TestNode(1);
  Attach(*root, {mid, new TestNode(1)});
  Attach(*mid, {new TestNode(1), new TestNode(1)});
  root->DestroyTree();
  EXPECT_EQ(TestNode::freed, 5);
  EXPECT_EQ(TestNode::destroyed, 4);
  EXPECT_EQ(root->childCount, 0);
  EXPECT_EQ(root->children, nullptr);
  delete root;
  EXPECT_EQ(TestNode::destroyed, 5);
}

// ---------------------------------------------------------------------------
// File utilities

class ContainersFilesTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    std::string p = dir_ / name;
    testsupport::WriteFileText(p, text);
    return p;
  }
  testsupport::TempDir dir_;
};

TEST_F(ContainersFilesTest, ExistenceSizeAndTime) {
  std::string f = Write("a.bin", "12345");
  std::string missing = dir_ / "missing.bin";
  EXPECT_TRUE(FileExists(f));
  EXPECT_FALSE(FileExists(missing));
  EXPECT_FALSE(FileExists(dir_.path())) << "a folder is not a file";
  EXPECT_EQ(GetFileSize(f), 5u);
  EXPECT_EQ(GetFileSize(missing), 0u);
  EXPECT_EQ(GetFileMinutes(missing), 0u);
  // Minutes since 1601: a file written now lies after 2020 (212,000,000 minutes).
  EXPECT_GT(GetFileMinutes(f), 212000000u);

  std::string log = dir_ / "new.log";
  // The check tries the file for real, so a missing one is created empty, while an existing one
  // keeps its content. It cannot create a missing folder.
  EXPECT_TRUE(CanAppendToFile(log));
  EXPECT_TRUE(FileExists(log)) << "the test creates a missing file";
  EXPECT_EQ(GetFileSize(log), 0u);
  EXPECT_TRUE(CanAppendToFile(f));
  EXPECT_EQ(GetFileSize(f), 5u);
  EXPECT_FALSE(CanAppendToFile(dir_ / "no_folder/x.log"));
}

TEST_F(ContainersFilesTest, CopyAndCompare) {
  // The length is given because the text contains zero bytes; without it the string would end
  // after "data".
  std::string a = Write("a.bin", std::string("data\0with\0zeros", 15));
  std::string copy = dir_ / "copy.bin";
  ASSERT_TRUE(CopyFileBytes(a, copy));
  EXPECT_EQ(testsupport::ReadFileText(copy), testsupport::ReadFileText(a));
  // The failed copy must also leave its target alone: the same file is compared with a below and
  // still has to be equal.
  EXPECT_FALSE(CopyFileBytes(dir_ / "missing.bin", copy));
  EXPECT_FALSE(CopyFileBytes(a, dir_ / "no_folder/x.bin"));

  struct Case {
    const char* name;
    std::string other;
    // 1 means equal content, 2 different content, and 0 that one of the two could not be read as a
    // file.
    int32_t expected;
  };
  std::string big(100000, 'x');
  std::string bigA = Write("big_a.bin", big);
  // Replaces the byte at 70000 and keeps the length, so comparing sizes alone cannot find the
  // difference.
  std::string bigB = Write("big_b.bin", big.substr(0, 70000) + "y" + big.substr(70001));
  const Case cases[] = {
      {"a copy", copy, 1},
      {"one byte more", Write("longer.bin", std::string("data\0with\0zeros!", 16)), 2},
      {"one byte less", Write("shorter.bin", std::string("data\0with\0zero", 14)), 2},
      {"one byte changed", Write("changed.bin", std::string("data\0with\0zerOs", 15)), 2},
      {"missing", dir_ / "missing.bin", 0},
      {"a folder", dir_.path(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareFiles(a, c.other), c.expected) << c.name;
    EXPECT_EQ(CompareFiles(c.other, a), c.expected) << c.name << " (swapped)";
  }
  EXPECT_EQ(CompareFiles(bigA, bigB), 2) << "a difference past the first block";
  EXPECT_EQ(CompareFiles(bigA, bigA), 1);
  // Two empty files are equal, and the result is not confused with the 0 for a missing one.
  std::string e1 = Write("e1", ""), e2 = Write("e2", "");
  EXPECT_EQ(CompareFiles(e1, e2), 1);
}

}  // namespace
