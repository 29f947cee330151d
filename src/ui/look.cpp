/*
 * Describes the interface's standard titles, rows and corner buttons as AddButton calls, and keeps
 * the palette they are drawn with. Colours travel between interface_cfg.txt and gInterfaceColours
 * through an array of packed words, while the two opacities are read straight into the palette and
 * then turned into alpha words. The row functions take their horizontal positions and height from
 * the shared gRowLayout, which DrawScreenTitle selects, so a screen draws its title before its
 * rows. A button carries four general-purpose words whose meaning depends on its style: a pointer,
 * a number, a float or a second action.
 */
#include "ui/look.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "base/keyedtext.h"
#include "base/texts.h"
#include "ui/elements_draw.h"
#include "ui/modal.h"
#include "ui/msglines.h"

InterfaceColours gInterfaceColours;
// The alpha words of the default opacities: 0.40 gives 102 (0x66) and 0.30 gives 76.5, rounded to
// 77 (0x4D).
uint32_t gButtonAlpha = 0x66000000u, gBigAlpha = 0x4D000000u;
UiColour gLookGrey = {148, 148, 148, 0};
UiColour gLookBlack = {0, 0, 0, 0};
UiColour gLookLightGrey = {200, 200, 200, 0};
UiColour gLookGreen = {0, 255, 0, 0};

namespace {

constexpr int kColourCount = 20;
// Staging area for the configuration keys, with red in the low byte. It is not kept in step with
// gInterfaceColours, so one of the two conversions below must run after either side changes.
uint32_t gColourWords[kColourCount];

// Gives the palette member for a word index. The order here must match the gColourWords indices in
// kKeys, or a colour would be loaded and saved under another's name. A new colour needs an entry
// in both places and a larger kColourCount. The index is not checked and must be 0 to 19.
UiColour* ColourAt(int i) {
  InterfaceColours& c = gInterfaceColours;
  UiColour* list[kColourCount] = {&c.bigCol,        &c.buttonCol,     &c.titleGrey,    &c.bigText,
                                  &c.textUnselected, &c.textSelected, &c.textUnavailable, &c.textString,
                                  &c.buttonGreen,   &c.buttonRed,     &c.buttonAlt,    &c.smallMapLight,
                                  &c.smallMapDark,  &c.carLapAhead,   &c.carAhead,     &c.aiAhead,
                                  &c.ownCar,        &c.aiBehind,      &c.carBehind,    &c.carLapBehind};
  return list[i];
}

// Opacity keys point into the palette itself, colour keys at the staging words. That is why
// reading needs WordsToColours afterwards and writing needs ColoursToWords first.
const KeyedTextKey kKeys[] = {
    FloatKey("Big Opacity ", &gInterfaceColours.bigOpacity, 0.0f, 1.0f, 0.30f, 2),
    ColourKey("Big Col ", &gColourWords[0], 5, 0, 0),
    FloatKey("Button Opacity ", &gInterfaceColours.buttonOpacity, 0.0f, 1.0f, 0.40f, 2),
    ColourKey("Button Col ", &gColourWords[1], 200, 200, 200),
    ColourKey("Title Grey ", &gColourWords[2], 218, 255, 87),
    ColourKey("Big Text ", &gColourWords[3], 186, 200, 204),
    ColourKey("Text Unselected ", &gColourWords[4], 0, 0, 0),
    ColourKey("Text Selected ", &gColourWords[5], 255, 255, 255),
    ColourKey("Text Unavailable ", &gColourWords[6], 114, 114, 111),
    ColourKey("Text String ", &gColourWords[7], 48, 166, 236),
    ColourKey("Button Green ", &gColourWords[8], 117, 179, 77),
    ColourKey("Button Red ", &gColourWords[9], 210, 98, 32),
    ColourKey("Button Alt ", &gColourWords[10], 180, 180, 30),
    ColourKey("Small Map Light ", &gColourWords[11], 208, 208, 208),
    ColourKey("Small Map Dark ", &gColourWords[12], 48, 48, 48),
    ColourKey("Car Lap Ahead ", &gColourWords[13], 255, 255, 192),
    ColourKey("Car Ahead ", &gColourWords[14], 224, 224, 32),
    ColourKey("AI Ahead ", &gColourWords[15], 32, 176, 240),
    ColourKey("Own Car ", &gColourWords[16], 32, 224, 32),
    ColourKey("AI Behind ", &gColourWords[17], 48, 48, 240),
    ColourKey("Car Behind ", &gColourWords[18], 255, 160, 0),
    ColourKey("Car Lap Behind ", &gColourWords[19], 208, 96, 0),
};

// Unpacks from the low byte upwards: 0x0057FFDA becomes r 218, g 255, b 87, x 0.
void WordsToColours() {
  for (int i = 0; i < kColourCount; ++i) {
    const uint32_t w = gColourWords[i];
    *ColourAt(i) = UiColour{static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16),
                            static_cast<uint8_t>(w >> 24)};
  }
}

void ColoursToWords() {
  for (int i = 0; i < kColourCount; ++i) {
    const UiColour& c = *ColourAt(i);
    // Each byte is widened to unsigned before its shift, so an x of 128 or more does not run into
    // the sign bit of an int.
    gColourWords[i] = static_cast<uint32_t>(c.r) | static_cast<uint32_t>(c.g) << 8 |
                      static_cast<uint32_t>(c.b) << 16 | static_cast<uint32_t>(c.x) << 24;
  }
}

// Limits the opacity to 0..1 and puts it in the top byte, leaving the colour bytes zero. 0.5 gives
// 127.5, which lround takes to 128, hence 0x80000000.
uint32_t AlphaWord(float opacity) {
  const float o = opacity < 0.0f ? 0.0f : (opacity > 1.0f ? 1.0f : opacity);
  return static_cast<uint32_t>(std::lround(o * 255.0f)) << 24;
}

// Only a null text selects the default; an empty one is kept.
const char* OrDefault(const char* text, TextId id) { return text ? text : Tx(id); }

// The label has no owner and no action, so the owner argument goes unused.
void AddLabel(void* /*owner*/, const char* label, float y) {
  const RowLayout& l = *gRowLayout;
  AddButton(nullptr, l.labelX0, y, l.labelX1, y + l.rowHeight, 0, PtrWord(label), 0, 0, kStyleLabel,
            &gInterfaceColours.textUnselected, nullptr);
}

// A null topic means the row has no help button. Otherwise the label and the topic travel in the
// button's words for OpenHelpChild.
void AddHelp(void* owner, const char* label, float y, const char* topic) {
  if (!topic) return;
  const RowLayout& l = *gRowLayout;
  AddButton(owner, l.helpX0, y, l.helpX1, y + l.rowHeight, PtrWord(label), 0, PtrWord(topic), 0, kStyleHelp,
            &gInterfaceColours.textUnselected, OpenHelpChild);
}

// Builds one row from four buttons: the label with its number, the slider, and a step button at
// each end. The label gets a copy of the number (0 when value is null), while the other three get
// the pointer so that they can work on the caller's float.
void SliderRow(void* owner, const char* format, float y, float* value, float minimum, float maximum,
               ButtonAction action, uint8_t labelStyle, uint8_t sliderStyle) {
  const RowLayout& l = *gRowLayout;
  AddButton(nullptr, l.labelX0, y, l.labelX1, y + l.rowHeight, FloatWord(value ? *value : 0.0f), PtrWord(format), 0,
            0, labelStyle, &gInterfaceColours.textUnselected, nullptr);
  // The 0.03 taken off each end is exactly the width of the step buttons: a value span of 0.05 to
  // 0.65 leaves the slider 0.08 to 0.62.
  AddButton(owner, l.valueX0 + 0.03f, y + 0.005f, l.valueX1 - 0.03f, y + l.rowHeight - 0.005f, PtrWord(value),
            FloatWord(minimum), FloatWord(maximum), PtrWord(format), sliderStyle, &gInterfaceColours.bigText, action);
  // The step comes from the number format and slider style, so changing a row's format can also
  // change how far one press moves it. The down button carries the minimum as its limit, the up
  // button the maximum.
  const float step = StepFromFormat(format, sliderStyle);
  AddButton(owner, l.valueX0, y + 0.005f, l.valueX0 + 0.03f, y + l.rowHeight - 0.005f, PtrWord(value), 0,
            FloatWord(step), FloatWord(minimum), kStyleFloatDown, &gInterfaceColours.textUnselected, action);
  AddButton(owner, l.valueX1 - 0.03f, y + 0.005f, l.valueX1, y + l.rowHeight - 0.005f, PtrWord(value), 0,
            FloatWord(step), FloatWord(maximum), kStyleFloatUp, &gInterfaceColours.textUnselected, action);
}

}  // namespace

const RowLayout kRowLayouts[kRowLayoutCount] = {
    {-0.85f, -0.1f, 0.05f, 0.65f, 0.7f, 0.8f, 0.1f},   {0.1f, 0.85f, 0.05f, 0.65f, 0.7f, 0.8f, 0.12f},
    {-0.95f, -0.35f, -0.2f, 0.1f, 0.15f, 0.25f, 0.1f}, {0.65f, 0.95f, -0.25f, 0.25f, 0.3f, 0.4f, 0.12f},
    {-0.85f, -0.3f, -0.3f, 0.2f, 0.25f, 0.35f, 0.08f}, {-0.65f, -0.2f, -0.2f, 0.2f, 0.25f, 0.35f, 0.06f},
    {-1.0f, -0.65f, -0.65f, -0.3f, -0.3f, -0.2f, 0.05f}, {-1.0f, -0.25f, -0.2f, 0.1f, 0.15f, 0.25f, 0.1f},
    {0.2f, 0.6f, 0.6f, 1.0f, -0.2f, -0.1f, 0.06f},     {-0.85f, -0.5f, -0.5f, -0.15f, 0.25f, 0.35f, 0.05f},
    {0.15f, 0.5f, 0.5f, 0.85f, 0.9f, 1.0f, 0.05f},     {0.25f, 0.85f, 0.6f, 1.0f, -0.2f, -0.1f, 0.08f},
    {-0.95f, -0.65f, -0.65f, -0.25f, 0.0f, 0.0f, 0.06f}, {-0.2f, 0.1f, 0.1f, 0.5f, 0.0f, 0.0f, 0.06f},
};
// Points at an entry from the start, so rows drawn before any title still have a layout.
const RowLayout* gRowLayout = &kRowLayouts[0];

// An index outside the table selects layout 0, so gRowLayout stays a valid pointer. The choice
// holds until the next call.
void SelectRowLayout(int n) { gRowLayout = &kRowLayouts[n >= 0 && n < kRowLayoutCount ? n : 0]; }

// Resets the palette and its opacities but not the two alpha words; those follow when
// ApplyInterfaceColours runs.
void SetInterfaceDefaults() {
  KeyedTextFile::SetDefaults(kKeys);
  WordsToColours();
}

// To be called after an opacity changes, since the alpha words are separate copies.
void ApplyInterfaceColours() {
  gButtonAlpha = AlphaWord(gInterfaceColours.buttonOpacity);
  gBigAlpha = AlphaWord(gInterfaceColours.bigOpacity);
}

// The order matters: the file fills the staging words, the palette is unpacked from them, and the
// alpha words are derived from the opacities just read.
void ReadInterfaceConfig() {
  KeyedTextFile::Read("interface_cfg.txt", kKeys);
  WordsToColours();
  ApplyInterfaceColours();
}

bool WriteInterfaceConfig() {
  // Without this step the file would get the words of the last load or reset instead of the
  // current colours.
  ColoursToWords();
  KeyedTextFile::Write("interface_cfg.txt", kKeys);  // a file that cannot be made is skipped
  return true;
}

// Besides adding the title, this sets up state for what follows: the row layout, and the message
// top at the title bar's lower edge, -0.83.
void DrawScreenTitle(const char* title, int layout, float rightX, int table0) {
  SelectRowLayout(layout);
  gMessageTop = -0.83f;
  Button* b = AddButton(nullptr, -1.0f, -1.0f, rightX, -0.83f, 0, PtrWord(title), 0, 0, kStyleTitle,
                        &gInterfaceColours.titleGrey, nullptr);
  // AddButton can return null, hence the check. A nonzero table0 replaces the code page chosen by
  // AddButton with 0.
  if (b && table0) b->codePage = 0;
}

// The wider form of DrawBackButton, 0.35 instead of 0.25, with the caller's colour. Both raise
// gBackButtonShown.
void DrawBackButtonWithLook(void* owner, intptr_t target, ButtonAction action, const char* text,
                            const UiColour* look) {
  AddButton(owner, -1.0f, 0.83f, -0.65f, 1.0f, IntWord(target), PtrWord(OrDefault(text, TX_3a_backbutt)), 0, 0,
            kStyleStrong, look, action);
  gBackButtonShown = 1;
}

void DrawBackButton(void* owner, intptr_t target, ButtonAction action, const char* text) {
  AddButton(owner, -1.0f, 0.83f, -0.75f, 1.0f, IntWord(target), PtrWord(OrDefault(text, TX_3a_backbutt)), 0, 0,
            kStyleStrong, &gInterfaceColours.buttonRed, action);
  gBackButtonShown = 1;
}

// Takes the place and the red colour of the back button, and so raises gBackButtonShown as well; a
// screen uses one or the other.
void DrawOkButton(void* owner, intptr_t target, ButtonAction action) {
  DrawBackButton(owner, target, action, Tx(TX_3a_capitlok));
}

// The right edge stays at 1.0 and the extra width grows to the left: 0.1 moves the left edge from
// 0.75 to 0.65.
void DrawBottomRightButton(void* owner, intptr_t target, ButtonAction action, const char* text,
                           float extraWidth) {
  AddButton(owner, 0.75f - extraWidth, 0.83f, 1.0f, 1.0f, IntWord(target), PtrWord(OrDefault(text, TX_3a_capitlgo)),
            0, 0, kStyleStrong, &gInterfaceColours.buttonGreen, action);
}

void DrawCornerButton(void* owner, intptr_t target, ButtonAction action, const char* text, const UiColour* look) {
  AddButton(owner, 0.7f, 0.83f, 0.95f, 0.95f, IntWord(target), PtrWord(text), 0, 0, kStylePage, look, action);
}

// Both arrows share one action, which tells them apart by the first word: 0 for the left one, 1
// for the right one.
void DrawPageArrows(void* owner, ButtonAction action) {
  AddButton(owner, -0.15f, 0.83f, 0.0f, 0.95f, 0, PtrWord("\x8B"), 0, 0, kStylePage,
            &gInterfaceColours.textUnselected, action);
  AddButton(owner, 0.0f, 0.83f, 0.15f, 0.95f, 1, PtrWord("\x9B"), 0, 0, kStylePage,
            &gInterfaceColours.textUnselected, action);
}

// Fills the label column rather than the value column, which stays free for other buttons at the
// same y.
void DrawRowLabelButton(void* owner, const char* text, float y, intptr_t target, ButtonAction action) {
  const RowLayout& l = *gRowLayout;
  AddButton(owner, l.labelX0, y, l.labelX1, y + l.rowHeight, IntWord(target), PtrWord(text), 0, 0, kStylePage,
            &gInterfaceColours.bigText, action);
}

void DrawRowButtonWithValue(void* owner, const char* text, const char* value, float y, intptr_t target,
                            ButtonAction action) {
  const RowLayout& l = *gRowLayout;
  AddButton(owner, l.labelX0, y, l.labelX1, y + l.rowHeight, IntWord(target), PtrWord(text), 0, 0,
            kStyleLeftButton, &gInterfaceColours.bigText, action);
  if (value) {
    // The value box lies over the last 0.15 of the row button, a sixth of the height in from its
    // top and bottom: a row 0.06 high leaves about 0.04. It has no action of its own.
    const float inset = l.rowHeight * 0.167f;
    AddButton(nullptr, l.labelX1 - 0.15f, y + inset, l.labelX1, y + l.rowHeight - inset, 0, PtrWord(value),
              IntWord(-1), 0, kStyleCentred, &gInterfaceColours.textUnselected, nullptr);
  }
}

// Uses a single button for all the values: ButtonCycleValue gets the value's address, the whole
// slot table and the count. The optional second action is carried as an integer in the fourth
// word.
void DrawCycleRow(void* owner, const char* label, float y, int32_t* value, int32_t count,
                  const char* const* const* slots, ButtonAction second, const char* helpTopic) {
  const RowLayout& l = *gRowLayout;
  AddLabel(owner, label, y);
  AddButton(owner, l.valueX0, y, l.valueX1, y + l.rowHeight, PtrWord(value), PtrWord(slots), IntWord(count),
            reinterpret_cast<uintptr_t>(second), kStyleCycle, &gInterfaceColours.textUnselected, ButtonCycleValue);
  AddHelp(owner, label, y, helpTopic);
}

void DrawTextRow(void* owner, const char* label, float y, const char* text) {
  const RowLayout& l = *gRowLayout;
  AddLabel(owner, label, y);
  AddButton(nullptr, l.valueX0, y, l.valueX1, y + l.rowHeight, 0, PtrWord(text), 0, 0, kStyleButton,
            &gInterfaceColours.textUnavailable, nullptr);
}

// Gives each value its own button, all of equal width. A slot is the address of a text pointer,
// not the text itself. With no slots or a count of 0 or less, only the label and help remain; with
// a null value no choice is shown as selected.
void DrawChoiceRow(void* owner, const char* label, float y, int32_t* value, int32_t count,
                   const char* const* const* slots, ButtonAction second, const char* helpTopic, int orderMode) {
  const RowLayout& l = *gRowLayout;
  AddLabel(owner, label, y);
  if (count > 0 && slots) {
    // Three choices across 0.05 to 0.65 are 0.2 wide each.
    const float w = (l.valueX1 - l.valueX0) / static_cast<float>(count);
    for (int32_t k = 0; k < count; ++k) {
      // Mode 1 reverses only the positions: of three choices the leftmost is number 2, and
      // pressing it still stores 2.
      const int32_t i = orderMode == 1 ? count - 1 - k : k;
      const bool selected = value && *value == i;
      // In mode 2 the selected choice gets the clearing action, so a value can be switched off
      // again by pressing it.
      ButtonAction action = (orderMode == 2 && selected) ? ButtonClearValue : ButtonSetValue;
      // The second action is normally left off the choice already selected; mode 3 keeps it there,
      // so that it can be triggered again.
      ButtonAction secondHere = (selected && orderMode != 3) ? nullptr : second;
      AddButton(owner, l.valueX0 + w * k, y, l.valueX0 + w * (k + 1), y + l.rowHeight, PtrWord(value),
                PtrWord(slots[i]), IntWord(i), reinterpret_cast<uintptr_t>(secondHere), kStyleChoice,
                selected ? &gInterfaceColours.textSelected : &gInterfaceColours.textUnselected, action);
    }
  }
  AddHelp(owner, label, y, helpTopic);
}

// The mask goes in as a plain word and tells ButtonToggleBits which bits of the value this row
// controls, so several rows can share one value.
void DrawFlagRow(void* owner, const char* label, float y, uint32_t* value, uint32_t mask,
                 const char* const* const* slots, ButtonAction second) {
  const RowLayout& l = *gRowLayout;
  AddLabel(owner, label, y);
  AddButton(owner, l.valueX0, y, l.valueX1, y + l.rowHeight, PtrWord(value), PtrWord(slots), mask,
            reinterpret_cast<uintptr_t>(second), kStyleFlag, &gInterfaceColours.textUnselected, ButtonToggleBits);
}

void DrawTextFieldRow(void* owner, const char* label, float y, char* buffer, int32_t maxLength,
                      const char* helpTopic) {
  const RowLayout& l = *gRowLayout;
  AddLabel(owner, label, y);
  // The field works on the caller's buffer, whose address fills the first two words; the label
  // goes along in the fourth. Unlike the password row, this one is added through the default code
  // page variant.
  AddButtonDefaultCodePage(owner, l.valueX0, y, l.valueX1, y + l.rowHeight, PtrWord(buffer), PtrWord(buffer),
                           IntWord(maxLength), PtrWord(label), kStyleTextField, &gInterfaceColours.textString,
                           nullptr);
  AddHelp(owner, label, y, helpTopic);
}

void DrawPasswordRow(void* owner, const char* label, float y, char* buffer, int32_t maxLength,
                     const char* helpTopic) {
  const RowLayout& l = *gRowLayout;
  AddLabel(owner, label, y);
  AddButton(owner, l.valueX0, y, l.valueX1, y + l.rowHeight, PtrWord(buffer), PtrWord(buffer), IntWord(maxLength),
            PtrWord(label), kStylePasswordField, &gInterfaceColours.textString, nullptr);
  AddHelp(owner, label, y, helpTopic);
}

// The left arrow sends target and the right one target + 1, so a caller must keep both numbers
// free: with target 4, the next row starts at 6. The number between them is passed by value and
// has no action.
void DrawArrowRow(void* owner, const char* label, const char* format, float y, intptr_t target, int32_t value,
                  ButtonAction action, const char* helpTopic) {
  const RowLayout& l = *gRowLayout;
  AddLabel(owner, label, y);
  AddButton(owner, l.valueX0, y, l.valueX0 + 0.1f, y + l.rowHeight, IntWord(target), PtrWord("\x8B"), 0, 0,
            kStyleButton, &gInterfaceColours.textUnselected, action);
  AddButton(nullptr, l.valueX0 + 0.1f, y, l.valueX1 - 0.1f, y + l.rowHeight, IntWord(value), PtrWord(format), 0, 0,
            kStyleIntButton, &gInterfaceColours.textUnselected, nullptr);
  AddButton(owner, l.valueX1 - 0.1f, y, l.valueX1, y + l.rowHeight, IntWord(target + 1), PtrWord("\x9B"), 0, 0,
            kStyleButton, &gInterfaceColours.textUnselected, action);
  AddHelp(owner, label, y, helpTopic);
}

// A null action still shows the button, but in the unavailable colour.
void DrawActionRow(void* owner, const char* label, float y, const char* text, intptr_t target,
                   ButtonAction action, const char* helpTopic) {
  const RowLayout& l = *gRowLayout;
  AddButton(nullptr, l.labelX0, y, l.labelX1, y + l.rowHeight, 0, PtrWord(label), 0, 0, kStyleNumberLeft,
            &gInterfaceColours.textUnselected, nullptr);
  AddButton(owner, l.valueX0, y, l.valueX1, y + l.rowHeight, IntWord(target), PtrWord(text), 0, 0, kStylePage,
            action ? &gInterfaceColours.bigText : &gInterfaceColours.textUnavailable, action);
  AddHelp(owner, label, y, helpTopic);
}

// Differs from DrawAngleSliderRow only in the two styles passed on, which choose how the number is
// shown and also affect the step.
void DrawSliderRow(void* owner, const char* format, float y, float* value, float minimum, float maximum,
                   ButtonAction action) {
  SliderRow(owner, format, y, value, minimum, maximum, action, kStyleNumberLeft, kStyleFloatSlider);
}

void DrawAngleSliderRow(void* owner, const char* format, float y, float* value, float minimum, float maximum,
                        ButtonAction action) {
  SliderRow(owner, format, y, value, minimum, maximum, action, kStyleNumberAngle, kStyleAngleSlider);
}

// Takes two row heights, so the next row belongs at y + 2 * rowHeight. The swatch fills the left
// half of the value column, the three sliders the right half. A null colour leaves just the label.
void DrawColourRow(void* owner, const char* label, float y, UiColour* colour, int32_t minimum, int32_t maximum,
                   ButtonAction action) {
  // Static because the buttons are given addresses of these tints, which must stay valid after the
  // return.
  static const UiColour kTints[3] = {{230, 110, 90, 0}, {100, 220, 60, 0}, {120, 150, 220, 0}};
  const RowLayout& l = *gRowLayout;
  AddLabel(owner, label, y);
  if (!colour) return;
  const float h = l.rowHeight * 2.0f;
  const float mid = (l.valueX0 + l.valueX1) * 0.5f;
  AddButton(owner, l.valueX0, y, mid, y + h, 0, 0, 0, 0, kStyleColourSwatch, colour, action);
  uint8_t* channels[3] = {&colour->r, &colour->g, &colour->b};
  // Each slider gets the address of one colour byte. With a row height of 0.06 the three share
  // 0.12, 0.04 each.
  for (int i = 0; i < 3; ++i)
    AddButton(owner, mid, y + h * i / 3.0f, l.valueX1, y + h * (i + 1) / 3.0f, PtrWord(channels[i]),
              IntWord(minimum), IntWord(maximum), 0, kStyleChannelSlider, &kTints[i], action);
}

void DrawScrollBar(void* owner, float listX0, float x0, float y0, float x1, float y1, int32_t* position,
                   int32_t visible, int32_t total) {
  const float h = y1 - y0;
  const int32_t first = position ? *position : 0;
  // The range runs from the first visible entry to one past the last: position 5 with 10 visible
  // gives 5 and 15. A null position counts as 0.
  const uintptr_t a = IntWord(first), b = IntWord(first + visible), t = IntWord(total);
  const UiColour* look = &gInterfaceColours.textUnselected;
  if (h >= 0.081f) {
    const float upEnd = h < 0.121f ? y0 + h * 0.5f : y0 + 0.04f;
    AddButtonDefaultCodePage(owner, x0, y0, x1, upEnd, PtrWord(position), a, b, t, kStyleScrollUp, look, nullptr);
    if (h >= 0.121f)
      AddButtonDefaultCodePage(nullptr, x0, y0 + 0.04f, x1, y1 - 0.04f, PtrWord(position), a, b, t,
                               kStyleScrollTrack, look, nullptr);
  }
  // Repeats the height cases of the up button, so that the two meet in the middle or leave exactly
  // the track's space.
  const float downStart = h >= 0.121f ? y1 - 0.04f : (h >= 0.081f ? y0 + h * 0.5f : y0);
  AddButtonDefaultCodePage(owner, x0, downStart, x1, y1, PtrWord(position), a, b, t, kStyleScrollDown, look, nullptr);
  // The wheel area covers the list as well as the bar, from listX0 to x1, and shares the bar's
  // position and range.
  AddButton(nullptr, listX0, y0, x1, y1, PtrWord(position), a, b, t, kStyleWheelArea, &gLookGrey, nullptr);
}
