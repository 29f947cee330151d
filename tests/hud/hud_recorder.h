// A HUD canvas that keeps every draw call, for the gauge and dashboard
// tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hud/overlay.h"

namespace hudtest {

// Records the draw calls a HUD piece makes, so that a test can read them back as data.
// RecordingCanvas makes the Recorder the current canvas; text, rectangles, quads and lights then
// land in one vector per kind, in call order, while circles are dropped. The vectors grow until
// Clear, so a test that draws twice clears them in between.
struct TextCall {
  std::string text;
  float x, y, w, h;
  uint32_t colour;
  int32_t page;
};
struct QuadCall {
  HudPoint p[4];
  uint32_t colour;
  int32_t glyph;
};
struct LightCall {
  float x, y, half;
  uint32_t colour;
  bool glow;
};
struct RectCall {
  float x0, y0, x1, y1;
  uint32_t colour;
};

class Recorder : public HudCanvas {
 public:
  std::vector<TextCall> texts;
  std::vector<QuadCall> quads;
  std::vector<LightCall> lights;
  std::vector<RectCall> rects;
  float Measure(const char* text, float width, int32_t) override {
    return static_cast<float>(std::strlen(text)) * width;
  }
  void Text(HudTextKind, const char* text, float x, float y, float w, float h, uint32_t argb, int32_t page) override {
    texts.push_back({text, x, y, w, h, argb, page});
  }
  void Rect(float x0, float y0, float x1, float y1, uint32_t argb) override { rects.push_back({x0, y0, x1, y1, argb}); }
  void Circle(int32_t, float, float, float, uint32_t) override {}
  using HudCanvas::Quad;
  void Quad(const HudVertex c[4], int32_t glyph) override {
    // The quad's colour is taken from corner 0; the colours of the other corners are not kept.
    quads.push_back({{{c[0].x, c[0].y}, {c[1].x, c[1].y}, {c[2].x, c[2].y}, {c[3].x, c[3].y}}, c[0].argb, glyph});
  }
  void Light(float x, float y, float half, uint32_t argb, bool glow) override { lights.push_back({x, y, half, argb, glow}); }
  void Begin() override {}
  void End() override {}
  void Clear() {
    texts.clear();
    quads.clear();
    lights.clear();
    rects.clear();
  }
  int32_t QuadsOf(uint32_t colour) const {
    int32_t n = 0;
    for (const QuadCall& q : quads) n += q.colour == colour;
    return n;
  }
  std::vector<std::string> TextsOf(uint32_t colour) const {
    std::vector<std::string> out;
    for (const TextCall& t : texts)
      if (t.colour == colour) out.push_back(t.text);
    return out;
  }
  // The characters drawn one by one on the line at y, in order.
  std::string LineAt(float y) const {
    std::string out;
    // The comparison is exact, so y has to come out as the very float the drawing code passed.
    for (const TextCall& t : texts)
      if (t.y == y) out += t.text;
    return out;
  }
};

// Installs a recorder as the HUD canvas for the scope.
struct RecordingCanvas {
  Recorder rec;
  RecordingCanvas() { SetHudCanvas(&rec); }
  // Runs before rec is destroyed, so the HUD isn't left with a dead canvas.
  ~RecordingCanvas() { SetHudCanvas(nullptr); }
};

// Undoes the digit glyphs' raise of 112.
inline std::string Plain(const std::string& s) {
  std::string out = s;
  // A raised '0' is 48 + 112 = 160, negative in a signed char; the unsigned step brings it back to
  // 48.
  for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) - 112);
  return out;
}

}  // namespace hudtest
