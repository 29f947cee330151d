/*
 * Keeps the table of elements that screens add, and turns mouse events into changes of the values
 * behind them. A button stores raw pointers and float or integer words whose meaning depends on
 * its style. HandleInterfaceMouse finds the element under the mouse: a slider or scroll track
 * starts a drag at the press, while an ordinary button waits for the release. Sliders and step
 * buttons write the target first and then call the owner's action. The drag and the typed-value
 * record hold their own copies, so they outlast a cleared table.
 */
#include "ui/buttons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/mainwindow.h"
#include "base/runstate.h"
#include "base/simmath.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "base/textutil.h"
#include "gfx/batch.h"
#include "gfx/display.h"
#include "services/sound.h"
#include "ui/elements_draw.h"
#include "ui/help.h"
#include "ui/modal.h"

Button gButtons[kMaxButtons];
int32_t gButtonCount = 0;
int32_t gBackButtonShown = 0;
// Set by a press on an ordinary button and kept until the release, when ClickRelease still reads
// it; 0 means no press is pending.
uint32_t gPressCode = 0;
float gPressX = 0, gPressY = 0;
// 0 no drag, 1 float slider, 2 byte or channel slider, 3 word slider, 4 scroll bar. The number
// also tells how wide the value behind gDrag.target is.
int32_t gDragState = 0;
// ClampSnapValue reads this global instead of a parameter, so it has to be set before the call; 0
// turns snapping off.
float gSnapStep = 0;
float gClipFloat = 0;
int32_t gClipInt = 0;
UiColour gClipColour = {0, 0, 0, 0};

namespace {

using sim::kPi;

// The running drag.
struct DragRecord {
  // Written through on later mouse events, so the value must stay alive until the drag ends.
  void* target = nullptr;
  float startFloat = 0;
  int32_t startInt = 0;
  float fmin = 0, fmax = 0;
  int32_t imin = 0, imax = 0;
  int32_t span = 0;       // pixels across the slider, or the thumb's length
  int32_t startCoord = 0;  // x (sliders) or y (scroll bar) at the press
  int32_t lastCoord = 0;
  int32_t visible = 0;
  void* owner = nullptr;
  ButtonAction action = nullptr;
} gDrag;

// The slider whose value is being typed into the entry box.
struct TypedValueRecord {
  // Copied from the button because the table may be refilled before the user confirms the entry.
  void* target = nullptr;
  uint8_t style = 0;
  uint8_t extra = 0;
  uint8_t minByte = 0, maxByte = 0;
  float fmin = 0, fmax = 0;
  float step = 0;
  void* owner = nullptr;
  ButtonAction action = nullptr;
} gTyped;

char* gEditBuffer = nullptr;
int32_t gEditSize = 0;

// The edges count as inside, so a point on the border of two touching elements hits both and the
// search order decides.
bool Inside(const Button& b, float x, float y) { return x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1; }

int32_t RoundI(float f) { return static_cast<int32_t>(std::lround(f)); }

void PlayClick() {
  Sound().PlayUiSound(UiSound::kClick);
}

// One screen is 2 units wide, three screens are 6. A slider 0.5 units wide on a 1920 pixel display
// spans 480 pixels.
int32_t SliderSpan(const Button& b) {
  const float factor = gTripleScreen ? 1.0f / 6.0f : 0.5f;
  return RoundI((b.x1 - b.x0) * static_cast<float>(gDisplayWidth) * factor);
}

void CallAction(void* owner, ButtonAction action, intptr_t a, intptr_t b) {
  if (action) action(owner, a, b);
}

// A scaled word (extra set) uses the whole range 0..65534, and its text and param1 are only the
// displayed limits. Otherwise those two floats are the limits of the stored number itself.
void Word16Bounds(const Button& b, int32_t* lo, int32_t* hi) {
  if (b.extra) {
    *lo = 0, *hi = 65534;
  } else {
    *lo = RoundI(WordFloat(b.text)), *hi = RoundI(WordFloat(b.param1));
  }
}

// The typed value of a slider's entry box.
void TypedValueEntered(ScreenBase* /*parent*/, const char* text, uint32_t /*user*/) {
  if (!text || !*text || !gTyped.target) return;
  float number = ParseFloat(text);
  ScreenBase* owner = static_cast<ScreenBase*>(gTyped.owner);
  float lo = gTyped.fmin, hi = gTyped.fmax;
  // The limits are in stored units, so the typed number is converted before it is compared: 2.5 on
  // a milli slider becomes 2500, and 90 on an angle slider about 1.571 radians.
  if (gTyped.style == kStyleMilliSlider) number *= 1000.0f;
  if (gTyped.style == kStyleAngleSlider) number *= kPi / 180.0f;
  if (number < lo) {
    ShowMessageBox(owner, Tx(TX_3a_valtoolo));
    return;
  }
  if (number > hi) {
    ShowMessageBox(owner, Tx(TX_3a_valtoohi));
    return;
  }
  switch (gTyped.style) {
    case kStyleFloatSlider: case kStyleMilliSlider: case kStyleAngleSlider: {
      // The step of the slider that opened the box is put in force for this one call, then the
      // current one is restored.
      const float saved = gSnapStep;
      gSnapStep = gTyped.step;
      *static_cast<float*>(gTyped.target) = ClampSnapValue(lo, number, hi);
      gSnapStep = saved;
      break;
    }
    case kStyleByteSlider: {
      const float range = hi - lo;
      // The displayed range is mapped onto the byte range. With 0..100 shown for bytes 0..200, a
      // typed 25 gives t = 0.25 and stores 50; an empty displayed range stores minByte.
      const float t = range != 0.0f ? (number - lo) / range : 0.0f;
      const int32_t v = RoundI(t * static_cast<float>(gTyped.maxByte - gTyped.minByte) + gTyped.minByte);
      *static_cast<uint8_t*>(gTyped.target) = static_cast<uint8_t>(std::clamp(v, 0, 255));
      break;
    }
    case kStyleWordSlider: {
      int32_t v;
      if (gTyped.extra) {
        const float range = hi - lo;
        // With 0..10 shown, a typed 5 stores 32767.
        v = range != 0.0f ? RoundI((number - lo) * 65534.0f / range) : 0;
      } else {
        v = RoundI(number);
      }
      *static_cast<uint16_t*>(gTyped.target) = static_cast<uint16_t>(std::clamp(v, 0, 65535));
      break;
    }
    default: return;
  }
  CallAction(gTyped.owner, gTyped.action, 0, 0);
}

void OpenTypedValue(const Button& b, float shown, float lo, float hi) {
  const char* format = WordPtr<const char>(b.param2);
  // A slider without a format or an owner has no typed entry.
  if (!format || !b.owner) return;
  gTyped.target = WordPtr<void>(b.target);
  gTyped.style = b.style;
  gTyped.extra = b.extra;
  gTyped.minByte = b.minByte, gTyped.maxByte = b.maxByte;
  gTyped.fmin = lo, gTyped.fmax = hi;
  // Matters to the float styles, whose press handler has just set gSnapStep; the byte and word
  // styles never read it.
  gTyped.step = gSnapStep;
  gTyped.owner = b.owner;
  gTyped.action = b.action;
  char value[64];
  // The format comes from the button and must take exactly one double.
  std::snprintf(value, sizeof value, format, static_cast<double>(shown));
  char prompt[128];
  FormatTranslated(prompt, sizeof prompt, Tx(TX_3a_newvalfx), {value});
  ShowTextEntry(static_cast<ScreenBase*>(b.owner), TypedValueEntered, prompt, 16, 0, nullptr, 0, TextEntryMode::kPlain,
                nullptr);
}

// Styles 25-31 and 44 for one press code.
void HandleValueControl(const Button& b, uint32_t press, const MouseEvent* ev) {
  // A release arrives as press 0 and changes nothing. Code 1 starts a drag, 2 opens the entry box,
  // 6 copies the value and 10 pastes it.
  if (!press) return;
  void* target = WordPtr<void>(b.target);
  switch (b.style) {
    case kStyleFloatSlider: case kStyleMilliSlider: case kStyleAngleSlider: {
      float* v = static_cast<float*>(target);
      const float lo = WordFloat(b.text), hi = WordFloat(b.param1);
      // Stays in force after the press, since DragStep snaps with it on the following mouse
      // events.
      gSnapStep = StepFromFormat(WordPtr<const char>(b.param2), b.style);
      if (press == 1) {
        if (!v) return;
        gDragState = 1;
        gDrag = DragRecord{};
        // The start value serves twice: DragStep computes from it, and CancelSliderDrag puts it
        // back.
        gDrag.target = v, gDrag.startFloat = *v, gDrag.fmin = lo, gDrag.fmax = hi;
        gDrag.span = SliderSpan(b), gDrag.startCoord = gDrag.lastCoord = ev->x;
        gDrag.owner = b.owner, gDrag.action = b.action;
      } else if (press == 2) {
        if (!v) return;
        float shown = *v;
        // The reverse of the conversion in TypedValueEntered: stored 2500 is shown as 2.5, and
        // radians are shown as degrees.
        if (b.style == kStyleMilliSlider) shown *= 0.001f;
        if (b.style == kStyleAngleSlider) shown *= 57.295776f;
        OpenTypedValue(b, shown, lo, hi);
      } else if (press == 6) {
        if (v) gClipFloat = *v;
      } else if (press == 10) {
        // The copied value may come from a slider with other limits, so pasting snaps and clamps
        // it to this one's.
        if (!v) return;
        *v = ClampSnapValue(lo, gClipFloat, hi);
        CallAction(b.owner, b.action, 10, 0);
      }
      return;
    }
    case kStyleChannelSlider: case kStyleByteSlider: case kStyleWordSlider: {
      if (!target) return;
      int32_t lo, hi;
      // The same two words hold integers for a channel slider but displayed floats for a byte
      // slider, whose stored limits are in minByte and maxByte.
      if (b.style == kStyleChannelSlider) lo = WordI32(b.text), hi = WordI32(b.param1);
      else if (b.style == kStyleByteSlider) lo = b.minByte, hi = b.maxByte;
      else Word16Bounds(b, &lo, &hi);
      const bool word = b.style == kStyleWordSlider;
      const int32_t value = word ? *static_cast<uint16_t*>(target) : *static_cast<uint8_t*>(target);
      if (press == 1) {
        gDragState = word ? 3 : 2;
        gDrag = DragRecord{};
        gDrag.target = target, gDrag.startInt = value, gDrag.imin = lo, gDrag.imax = hi;
        gDrag.span = SliderSpan(b), gDrag.startCoord = gDrag.lastCoord = ev->x;
        gDrag.owner = b.owner, gDrag.action = b.action;
      } else if (press == 2) {
        if (b.style == kStyleByteSlider) {
          const float smin = WordFloat(b.text), smax = WordFloat(b.param1);
          const int32_t r = b.maxByte - b.minByte;
          // The reverse of the typed mapping: byte 50 of 0..200 with 0..100 shown gives 25. Equal
          // byte limits would divide by zero, so the lower displayed value is used.
          const float shown = r != 0 ? smin + (smax - smin) * static_cast<float>(value - b.minByte) / r : smin;
          OpenTypedValue(b, shown, smin, smax);
        } else if (word) {
          const float fmin = WordFloat(b.text), fmax = WordFloat(b.param1);
          const float shown = b.extra ? fmin + (fmax - fmin) * static_cast<float>(value) / 65534.0f
                                      : static_cast<float>(value);
          OpenTypedValue(b, shown, fmin, fmax);
        }
      } else if (press == 6) {
        // The raw stored number is copied, not the displayed one, and byte, channel and word
        // sliders share it.
        gClipInt = value;
      } else if (press == 10) {
        // std::clamp requires ordered limits, so reversed ones fall back to lo.
        const int32_t v = hi >= lo ? std::clamp(gClipInt, lo, hi) : lo;
        if (word) *static_cast<uint16_t*>(target) = static_cast<uint16_t>(std::clamp(v, 0, 65535));
        else *static_cast<uint8_t*>(target) = static_cast<uint8_t>(std::clamp(v, 0, 255));
        CallAction(b.owner, b.action, 10, 0);
      }
      return;
    }
    case kStyleScrollTrack: {
      if (press != 1 || !target) return;
      // Here the words are the first visible row, the row after the last visible one, and the
      // total.
      const int32_t first = WordI32(b.text), last = WordI32(b.param1), total = WordI32(b.param2);
      const int32_t visible = last - first;
      gDragState = 4;
      gDrag = DragRecord{};
      gDrag.target = target, gDrag.startInt = *static_cast<int32_t*>(target);
      gDrag.visible = visible, gDrag.imax = total - visible;
      // The thumb's length in pixels: a track 1.0 units high showing 20 of 100 rows on a 1080
      // pixel display gives 108. An empty list gives 0, which DragStep ignores.
      gDrag.span = total > 0 ? RoundI((b.y1 - b.y0) * 0.5f * static_cast<float>(visible) / total *
                                      static_cast<float>(gDisplayHeight))
                             : 0;
      gDrag.startCoord = gDrag.lastCoord = ev->y;
      gDrag.owner = b.owner, gDrag.action = b.action;
      return;
    }
    case kStyleColourSwatch: {
      // Pasting writes through the look pointer, so a swatch's colour must be a writable object.
      UiColour* colour = const_cast<UiColour*>(b.look);
      if (!colour) return;
      if (press == 6) {
        gClipColour = *colour;
      } else if (press == 10) {
        *colour = gClipColour;
        CallAction(b.owner, b.action, 10, 0);
      }
      return;
    }
    default: return;
  }
}

void DragStep(const MouseEvent* ev) {
  if (gDragState == 4) {
    if (gDrag.span == 0) return;
    // Moving by one thumb length scrolls one visible page: 108 pixels give 20 rows in the example
    // above, and 5 pixels still give none. The scroll bar calls no action.
    const int32_t rows = (ev->y - gDrag.startCoord) * gDrag.visible / gDrag.span;
    if (rows != 0) {
      // A list shorter than its window has a negative imax, which would be an invalid upper limit
      // for the clamp.
      const int32_t hi = std::max(gDrag.imax, 0);
      *static_cast<int32_t*>(gDrag.target) = std::clamp(gDrag.startInt + rows, 0, hi);
    }
    return;
  }
  if (ev->x == gDrag.lastCoord) return;
  gDrag.lastCoord = ev->x;
  if (gDrag.span == 0) return;
  // Measured from the press and not from the last event, so rounding and snapping errors do not
  // add up during the drag.
  const int32_t dx = ev->x - gDrag.startCoord;
  bool changed = false;
  if (gDragState == 1) {
    float* v = static_cast<float*>(gDrag.target);
    // Dragging 120 pixels of a 480 pixel span over the range 0..1 adds 0.25 to the start value
    // before snapping.
    const float nv = ClampSnapValue(
        gDrag.fmin, gDrag.startFloat + (gDrag.fmax - gDrag.fmin) * static_cast<float>(dx) / gDrag.span, gDrag.fmax);
    changed = nv != *v;
    *v = nv;
  } else {
    // Multiplied before the integer division, to keep small movements: 240 of 480 pixels over
    // 0..255 adds 127.
    int32_t nv = gDrag.startInt + dx * (gDrag.imax - gDrag.imin) / gDrag.span;
    nv = gDrag.imax >= gDrag.imin ? std::clamp(nv, gDrag.imin, gDrag.imax) : gDrag.imin;
    if (gDragState == 2) {
      uint8_t* v = static_cast<uint8_t*>(gDrag.target);
      const uint8_t b = static_cast<uint8_t>(std::clamp(nv, 0, 255));
      changed = b != *v;
      *v = b;
    } else {
      uint16_t* v = static_cast<uint16_t*>(gDrag.target);
      const uint16_t w = static_cast<uint16_t>(std::clamp(nv, 0, 65535));
      changed = w != *v;
      *v = w;
    }
  }
  // The action is skipped while snapping or clamping leaves the value as it was.
  if (changed) CallAction(gDrag.owner, gDrag.action, 0, 0);
}

void StepByte(const Button& b, int32_t delta) {
  uint8_t* v = WordPtr<uint8_t>(b.target);
  if (!v) return;
  // The limit applies in the direction of the step: an up button carries the maximum, a down
  // button the minimum. 250 + 10 with limit 255 gives 255.
  const int32_t limit = WordI32(b.param2);
  int32_t n = *v + delta;
  n = delta > 0 ? std::min(n, limit) : std::max(n, limit);
  *v = static_cast<uint8_t>(std::clamp(n, 0, 255));
}

void StepWord(const Button& b, int32_t delta) {
  uint16_t* v = WordPtr<uint16_t>(b.target);
  if (!v) return;
  // With param1 zero the word is a plain number limited by param2; otherwise it stands for
  // 0.5..7.5 and param2 is not used.
  if (b.param1 == 0) {
    const int32_t limit = WordI32(b.param2);
    int32_t n = *v + delta;
    n = delta > 0 ? std::min(n, limit) : std::max(n, limit);
    *v = static_cast<uint16_t>(std::clamp(n, 0, 65535));
    return;
  }
  // Steps by 0.001 in the scaled value, about 9.4 raw units: 32767 is 4.0, one step up is 4.001,
  // stored as 32776.
  float f = 0.5f + 7.0f * static_cast<float>(*v) / 65534.0f;
  f = static_cast<float>(std::lround(f * 999.99994f) + delta) * 0.001f;
  f = std::clamp(f, 0.5f, 7.5f);
  *v = static_cast<uint16_t>(std::clamp(RoundI((f - 0.5f) * 65534.0f / 7.0f), 0, 65534));
}

// Returns false when nothing was written, so that ClickRelease leaves out the action.
bool StepFloat(const Button& b, int32_t delta) {
  float* v = WordPtr<float>(b.target);
  const float step = WordFloat(b.param1);
  if (!v || step == 0.0f) return false;  // no step: the button does nothing
  const float limit = WordFloat(b.param2);
  // Rounds to a whole number of steps before adding, so a value off the grid lands on it: 0.27
  // with step 0.1 goes up to 0.4.
  float n = static_cast<float>(std::lround(*v / step) + delta) * step;
  n = delta > 0 ? std::min(n, limit) : std::max(n, limit);
  *v = n;
  return true;
}

void ClickRelease(const Button& b) {
  const uint32_t press = gPressCode;
  // Press codes with bit 2 set, such as 2, 6 and 10, make the step buttons move ten steps at once.
  const int32_t step = (press & 2) ? 10 : 1;
  switch (b.style) {
    case kStyleButton: case kStyleSwatch: case kStyleLabelLeft: case kStyleLabelCentre: case kStyleLabelRight:
    case kStyleVertical: case kStyleGlyph:
      CallAction(b.owner, b.action, static_cast<intptr_t>(press), WordInt(b.target));
      return;
    case kStyleTextField: case kStylePasswordField:
      StartTextFieldEdit(b.owner, WordI32(b.param1), WordPtr<char>(b.target), WordPtr<const char>(b.param2),
                         b.style == kStyleTextField ? TextEntryMode::kPlain : TextEntryMode::kPassword);
      return;
    case kStyleCycle: case kStyleFlag: case kStyleChoice:
      // Passes param1 and the target's address, the form that ButtonCycleValue, ButtonToggleBits
      // and ButtonSetValue take.
      CallAction(b.owner, b.action, WordInt(b.param1), WordInt(b.target));
      // For these styles param2 is an optional second action, run after the first so that it finds
      // the changed value.
      if (b.param2) reinterpret_cast<ButtonAction>(b.param2)(b.owner, 0, 0);
      return;
    case kStyleByteUp: StepByte(b, step); break;
    case kStyleByteDown: StepByte(b, -step); break;
    case kStyleWordUp: StepWord(b, step); break;
    case kStyleWordDown: StepWord(b, -step); break;
    // These step styles break out of the switch to reach the shared action call at the end; the
    // other styles return.
    case kStyleFloatUp: if (!StepFloat(b, step)) return; break;
    case kStyleFloatDown: if (!StepFloat(b, -step)) return; break;
    case kStyleScrollUp: case kStyleScrollDown: {
      int32_t* pos = WordPtr<int32_t>(b.target);
      if (!pos) return;
      if (b.style == kStyleScrollUp) {
        *pos = std::max(*pos - 1, 0);
      } else {
        // The last start row is the total less the visible rows: 100 rows with 10 to 30 visible
        // gives 80. The outer max keeps a short list at 0.
        const int32_t hi = WordI32(b.param2) - (WordI32(b.param1) - WordI32(b.text));
        *pos = std::max(std::min(*pos + 1, hi), 0);
      }
      return;
    }
    case kStyleIntButton: case kStyleFloatButton:
      CallAction(b.owner, b.action, static_cast<intptr_t>(press), WordInt(b.param1));
      return;
    default:
      CallAction(b.owner, b.action, WordInt(b.param1), WordInt(b.target));
      return;
  }
  CallAction(b.owner, b.action, 0, 0);  // the step buttons
}

void FieldEdited(ScreenBase*, const char* text, uint32_t) {
  if (!gEditBuffer || gEditSize <= 0 || !text) return;
  // gEditSize counts the terminating zero, so a buffer of 16 takes at most 15 bytes of text.
  const size_t n = std::min(std::strlen(text), static_cast<size_t>(gEditSize - 1));
  std::memcpy(gEditBuffer, text, n);
  gEditBuffer[n] = '\0';
}

}  // namespace

// Inverts pixel = (unit + offset) * scale: with scale 960 and offset 1, pixel 1440 is unit 0.5. A
// zero scale yields 0 instead of a division by zero.
void PixelsToUnits(int32_t px, int32_t py, float* ux, float* uy) {
  const Transform2D& t = g2DTransform;
  *ux = t.scaleX != 0.0f ? static_cast<float>(px) / t.scaleX - t.offsetX : 0.0f;
  *uy = t.scaleY != 0.0f ? static_cast<float>(py) / t.scaleY - t.offsetY : 0.0f;
}

// Returns null when the table is full, so callers check before setting extra fields. Target, text
// and look are kept as pointers, not copied, and must outlive the entry.
Button* AddButton(void* owner, float x0, float y0, float x1, float y1, uintptr_t target, uintptr_t text,
                  uintptr_t param1, uintptr_t param2, uint8_t style, const UiColour* look, ButtonAction action) {
  if (gButtonCount >= kMaxButtons) return nullptr;
  Button& b = gButtons[gButtonCount++];
  b.x0 = x0, b.y0 = y0, b.x1 = x1, b.y1 = y1;
  b.target = target, b.text = text, b.param1 = param1, b.param2 = param2;
  b.style = style;
  // Slots are reused after ClearButtons, so the fields without a parameter are reset here.
  b.extra = b.minByte = b.maxByte = 0;
  b.codePage = static_cast<uint8_t>(UiCodePageIndex());
  b.look = look;
  b.owner = owner;
  b.action = action;
  return &b;
}

Button* AddButtonDefaultCodePage(void* owner, float x0, float y0, float x1, float y1, uintptr_t target,
                                 uintptr_t text, uintptr_t param1, uintptr_t param2, uint8_t style,
                                 const UiColour* look, ButtonAction action) {
  Button* b = AddButton(owner, x0, y0, x1, y1, target, text, param1, param2, style, look, action);
  if (b) b->codePage = 0;
  return b;
}

void AddWordSliderButton(void* owner, float x0, float y0, float x1, float y1, uint16_t* target, float minimum,
                         float maximum, const char* format, uint8_t scaled, const UiColour* look,
                         ButtonAction action) {
  Button* b = AddButton(owner, x0, y0, x1, y1, PtrWord(target), FloatWord(minimum), FloatWord(maximum),
                        PtrWord(format), kStyleWordSlider, look, action);
  // Non-zero means the word's 0..65534 is spread over minimum..maximum; zero means it holds the
  // number itself.
  if (b) b->extra = scaled;
}

void AddSliderButton(void* owner, float x0, float y0, float x1, float y1, uint8_t* target, float shownMin,
                     float shownMax, const char* format, uint8_t minByte, uint8_t maxByte, const UiColour* look,
                     ButtonAction action) {
  Button* b = AddButton(owner, x0, y0, x1, y1, PtrWord(target), FloatWord(shownMin), FloatWord(shownMax),
                        PtrWord(format), kStyleByteSlider, look, action);
  // The bytes limit what is stored, while shownMin and shownMax are what the user reads and types.
  if (b) b->minByte = minByte, b->maxByte = maxByte;
}

void ClearButtons() {
  // Old entries stay in memory but are out of reach, and earlier pointers from AddButton will soon
  // refer to other elements.
  gButtonCount = 0;
  gBackButtonShown = 0;
}

uint32_t IsButtonPressed(const Button* b) {
  if (!b || !gPressCode || !b->owner) return 0;
  float x, y;
  PixelsToUnits(gMouseHoverX, gMouseHoverY, &x, &y);
  // Compares positions, not button addresses, so the pressed look survives a rebuild of the table.
  // Moving off the button while holding turns it off.
  return Inside(*b, gPressX, gPressY) && Inside(*b, x, y) ? 1 : 0;
}

uint32_t CancelSliderDrag() {
  // A scroll bar drag is not undone and reports 0.
  if (gDragState < 1 || gDragState > 3) return 0;
  if (gDragState == 1) *static_cast<float*>(gDrag.target) = gDrag.startFloat;
  else if (gDragState == 2) *static_cast<uint8_t*>(gDrag.target) = static_cast<uint8_t>(gDrag.startInt);
  else *static_cast<uint16_t*>(gDrag.target) = static_cast<uint16_t>(gDrag.startInt);
  // Cleared before the action runs, so the action finds no drag in progress; it is called so the
  // owner can follow the restored value.
  gDragState = 0;
  CallAction(gDrag.owner, gDrag.action, 0, 0);
  return 1;
}

int32_t HandleInterfaceMouse(ScreenBase* /*screen*/, const MouseEvent* ev) {
  if (!ev || gExitState != ExitState::kRunning || !RunModeHasGraphics()) return 0;
  // A running drag takes the mouse events wherever the pointer is, ahead of the button search.
  if (gDragState != 0) {
    if (ev->rightHeld) {
      CancelSliderDrag();
      return 1;
    }
    if (ev->leftHeld) {
      DragStep(ev);
      return gDragState;
    }
    gDragState = 0;
    return 0;
  }
  if (!ev->press && !ev->release && !ev->wheel) return 0;
  if (gButtonCount == 0) {
    // A release must end the pending press even with an empty table, or the press would count for
    // later buttons.
    if (ev->release) gPressCode = 0;
    ClearButtons();
    return 0;
  }
  float x, y;
  PixelsToUnits(ev->x, ev->y, &x, &y);
  if (ev->wheel) {
    // The first wheel area added under the mouse gets the event, even if its target is null. Wheel
    // value 1 moves up, others down.
    for (int32_t i = 0; i < gButtonCount; ++i) {
      const Button& b = gButtons[i];
      if (b.style != kStyleWheelArea || !Inside(b, x, y)) continue;
      int32_t* pos = WordPtr<int32_t>(b.target);
      if (!pos) return 1;
      if (ev->wheel == 1) {
        *pos = std::max(*pos - 1, 0);
      } else {
        const int32_t hi = WordI32(b.param2) - (WordI32(b.param1) - WordI32(b.text));
        *pos = std::max(std::min(*pos + 1, hi), 0);
      }
      return 1;
    }
    if (!ev->press && !ev->release) return 0;
  }
  // Searched from the newest entry back, so where elements overlap the one added last gets the
  // event first.
  for (int32_t i = gButtonCount - 1; i >= 0; --i) {
    const Button& b = gButtons[i];
    if (!Inside(b, x, y)) continue;
    const uint8_t s = b.style;
    if ((s >= kStyleFloatSlider && s <= kStyleScrollTrack) || s == kStyleColourSwatch) {
      HandleValueControl(b, ev->press, ev);
      // Styles after kStyleAngleSlider let the search go on to the elements beneath, so the call
      // can still return 0 after handling them.
      if (s <= kStyleAngleSlider) return 1;
      continue;
    }
    // Elements without an owner, such as plain labels, let the mouse through to what lies below.
    if (s == kStyleWheelArea || !b.owner) continue;
    if (ev->press) {
      PlayClick();
      gPressCode = ev->press;
      gPressX = x, gPressY = y;
      return 1;
    }
    // Letting go on another element than the pressed one cancels the click, but the event still
    // counts as used.
    if (!gPressCode || !Inside(b, gPressX, gPressY)) {
      gPressCode = 0;
      return 1;
    }
    const Button copy = b;  // the action may add or clear elements
    ClickRelease(copy);
    gPressCode = 0;
    return 1;
  }
  if (ev->release) gPressCode = 0;
  // Reached when no element ended the search; nothing can be clicked until buttons are added
  // again.
  ClearButtons();
  return 0;
}

float StepFromFormat(const char* format, uint8_t style) {
  if (!format) return 0.0f;
  const char* p = std::strchr(format, '%');
  // Only the plain form "%.2f" is understood: it gives 0.01, or 10 on a milli slider. Other forms,
  // such as "%d", give 0 and so no snapping.
  if (!p || p[1] != '.' || p[2] < '0' || p[2] > '9') return 0.0f;
  const int d = p[2] - '0';
  float base = 1.0f;
  if (style == kStyleMilliSlider) base = 1000.0f;
  else if (style == kStyleAngleSlider) base = kPi * 0.0055555557f;
  for (int i = 0; i < d; ++i) base *= 0.1f;
  return base;
}

float ClampSnapValue(float minimum, float value, float maximum) {
  // Snapping comes before the limits, so the result can never leave them: 0.28 with step 0.1 snaps
  // to 0.3, and a maximum of 0.25 then wins.
  if (gSnapStep != 0.0f) value = static_cast<float>(std::lround(value / gSnapStep)) * gSnapStep;
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  return value;
}

void ButtonCycleValue(void*, intptr_t count, intptr_t value) {
  int32_t* v = reinterpret_cast<int32_t*>(value);
  if (!v || count <= 0) return;
  *v = static_cast<int32_t>((static_cast<int64_t>(*v) + 1) % count);
  // The remainder of a negative value is negative or zero, so such values restart at 0; the 64-bit
  // sum above cannot overflow.
  if (*v < 0) *v = 0;
}
void ButtonToggleBits(void*, intptr_t mask, intptr_t value) {
  if (uint32_t* v = reinterpret_cast<uint32_t*>(value)) *v ^= static_cast<uint32_t>(mask);
}
void ButtonSetValue(void*, intptr_t newValue, intptr_t value) {
  if (uint32_t* v = reinterpret_cast<uint32_t*>(value)) *v = static_cast<uint32_t>(newValue);
}
void ButtonClearValue(void*, intptr_t, intptr_t value) {
  // Clearing writes all ones, which is -1 as a signed number; a following ButtonCycleValue then
  // gives 0.
  if (uint32_t* v = reinterpret_cast<uint32_t*>(value)) *v = 0xFFFFFFFFu;
}
void OpenHelpChild(void* owner, intptr_t topic, intptr_t title) {
  ScreenBase* s = static_cast<ScreenBase*>(owner);
  if (!s) return;
  // Title and topic travel through the action's integers as text pointers, so both texts must
  // still exist at the click.
  s->SetChild(OpenHelpScreen(s, reinterpret_cast<const char*>(title), reinterpret_cast<const char*>(topic), 0));
}

void StartTextFieldEdit(void* owner, int32_t maxLength, char* buffer, const char* prompt, TextEntryMode mode) {
  if (!buffer || maxLength <= 0) return;
  // One buffer is remembered at a time, and FieldEdited writes to it later, so it must outlive the
  // entry box.
  gEditBuffer = buffer;
  gEditSize = maxLength;
  ShowTextEntry(static_cast<ScreenBase*>(owner), FieldEdited, prompt ? prompt : "", maxLength, 0, buffer, 0,
                mode, nullptr);
}

void TextBlock::Draw(float x0, float x1, float y, float lineHeight, const UiColour* look) const {
  const int count = CountLines();
  for (int i = 0; i < count; ++i) {
    // Empty lines add no element but keep their height, as the position is computed from the
    // index.
    if (!lines[i][0]) continue;
    const float top = y + lineHeight * static_cast<float>(i);
    // The label points into this block's own text, so the block must live as long as the table
    // entry.
    AddButton(nullptr, x0, top, x1, top + lineHeight, 0, PtrWord(lines[i]), 0, 0, kStylePlainLabel, look, nullptr);
  }
}
