// A text block drawn as interface elements.
#include <gtest/gtest.h>

#include <cstring>

#include "base/textutil.h"
#include "ui/buttons.h"

namespace {

TEST(TextBlockDraw, NonEmptyLinesBecomeElementsOnTheirOwnRows) {
  TextBlock block;
  block.Clear();
  std::strcpy(block.lines[0], "first");
  std::strcpy(block.lines[2], "third");  // line 1 is empty but keeps its row
  std::strcpy(block.lines[3], "fourth");
  const UiColour look = {200, 200, 200, 0};
  // The element list is a global that AddButton appends to, so it is emptied first; otherwise the
  // count below would include earlier elements.
  ClearButtons();
  block.Draw(-0.85f, 0.85f, -0.73f, 0.06f, &look);
  ASSERT_EQ(gButtonCount, 3);
  const struct {
    const char* text;
    int row;
  } want[] = {{"first", 0}, {"third", 2}, {"fourth", 3}};
  for (int i = 0; i < 3; ++i) {
    const Button& b = gButtons[i];
    EXPECT_STREQ(reinterpret_cast<const char*>(b.text), want[i].text);
    EXPECT_FLOAT_EQ(b.x0, -0.85f);
    EXPECT_FLOAT_EQ(b.x1, 0.85f);
    // A row's place comes from its line index, not from how many elements precede it: "third" is
    // the second element but sits at -0.73 + 0.06 * 2 = -0.61.
    EXPECT_FLOAT_EQ(b.y0, -0.73f + 0.06f * static_cast<float>(want[i].row));
    EXPECT_FLOAT_EQ(b.y1, b.y0 + 0.06f);
    EXPECT_EQ(b.style, kStylePlainLabel);
    // The element keeps the caller's pointer, so the colour must outlive the list.
    EXPECT_EQ(b.look, &look);
    EXPECT_EQ(b.owner, nullptr);
  }
  block.Clear();
  ClearButtons();
  block.Draw(-0.85f, 0.85f, -0.73f, 0.06f, &look);
  EXPECT_EQ(gButtonCount, 0);
}

}  // namespace
