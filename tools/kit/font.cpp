#include "kit/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "base/datafile.h"

namespace kit {

namespace {

constexpr int kGlyphs = 448;
constexpr double kEm = 7.0;         // glyph units per em
constexpr double kBaseline = 2.2;   // glyph units above the cell bottom
constexpr double kGap = 0.65;       // the drawing code's space after each glyph
constexpr int kCurveSteps = 8;

struct Pt {
  double x, y;
};
using Contour = std::vector<Pt>;

struct Glyph {
  std::vector<Pt> points;
  std::vector<uint32_t> triangles;  // 3 indices each
  uint8_t bitmap[100] = {};
};

// --- Outlines -------------------------------------------------------------

struct Decompose {
  std::vector<Contour> contours;
  double scale = 1.0;
  Pt last{0, 0};
  Pt Map(const FT_Vector* v) const { return {v->x * scale, v->y * scale + kBaseline}; }
};

int MoveTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decompose*>(user);
  d->contours.emplace_back();
  d->last = d->Map(to);
  d->contours.back().push_back(d->last);
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decompose*>(user);
  d->last = d->Map(to);
  d->contours.back().push_back(d->last);
  return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decompose*>(user);
  const Pt p0 = d->last, p1 = d->Map(control), p2 = d->Map(to);
  for (int i = 1; i <= kCurveSteps; ++i) {
    const double t = static_cast<double>(i) / kCurveSteps, u = 1 - t;
    d->contours.back().push_back({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                                  u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
  }
  d->last = p2;
  return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decompose*>(user);
  const Pt p0 = d->last, p1 = d->Map(c1), p2 = d->Map(c2), p3 = d->Map(to);
  for (int i = 1; i <= kCurveSteps; ++i) {
    const double t = static_cast<double>(i) / kCurveSteps, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
    d->contours.back().push_back({a * p0.x + b * p1.x + c * p2.x + e * p3.x, a * p0.y + b * p1.y + c * p2.y + e * p3.y});
  }
  d->last = p3;
  return 0;
}

struct Edge {
  Pt a, b;  // a.y != b.y
  int winding;
};

std::vector<Edge> EdgesOf(const std::vector<Contour>& contours) {
  std::vector<Edge> edges;
  for (const Contour& c : contours)
    for (size_t i = 0; i < c.size(); ++i) {
      const Pt a = c[i], b = c[(i + 1) % c.size()];
      if (a.y == b.y) continue;
      edges.push_back(a.y < b.y ? Edge{a, b, 1} : Edge{b, a, -1});
    }
  return edges;
}

double XAt(const Edge& e, double y) { return e.a.x + (e.b.x - e.a.x) * (y - e.a.y) / (e.b.y - e.a.y); }

// Nonzero winding of the point.
bool Inside(const std::vector<Edge>& edges, double x, double y) {
  int w = 0;
  for (const Edge& e : edges)
    if (y >= e.a.y && y < e.b.y && XAt(e, y) > x) w += e.winding;
  return w != 0;
}

struct PointIndex {
  std::map<std::pair<float, float>, uint32_t> index;
  Glyph* g;
  uint32_t operator()(double x, double y) {
    const std::pair<float, float> key{static_cast<float>(x), static_cast<float>(y)};
    auto it = index.find(key);
    if (it != index.end()) return it->second;
    const uint32_t n = static_cast<uint32_t>(g->points.size());
    g->points.push_back({key.first, key.second});
    index.emplace(key, n);
    return n;
  }
};

void AddTriangle(Glyph& g, PointIndex& pi, Pt a, Pt b, Pt c) {
  const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (area < 1e-6) return;  // counter-clockwise (y up) only; degenerate ones dropped
  g.triangles.push_back(pi(a.x, a.y));
  g.triangles.push_back(pi(b.x, b.y));
  g.triangles.push_back(pi(c.x, c.y));
}

// The filled area as trapezoids between consecutive turning heights (vertex
// heights and crossings), two triangles each, cut to the cell (0..9).
void Triangulate(const std::vector<Contour>& contours, Glyph& g) {
  const std::vector<Edge> edges = EdgesOf(contours);
  std::vector<double> ys = {0.0, 9.0};
  for (const Edge& e : edges) {
    ys.push_back(e.a.y);
    ys.push_back(e.b.y);
  }
  for (size_t i = 0; i < edges.size(); ++i)
    for (size_t j = i + 1; j < edges.size(); ++j) {
      const Edge &p = edges[i], &q = edges[j];
      const double lo = std::max(p.a.y, q.a.y), hi = std::min(p.b.y, q.b.y);
      if (lo >= hi) continue;
      const double d0 = XAt(p, lo) - XAt(q, lo), d1 = XAt(p, hi) - XAt(q, hi);
      if ((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0)) ys.push_back(lo + (hi - lo) * d0 / (d0 - d1));
    }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end(), [](double a, double b) { return b - a < 1e-9; }), ys.end());
  PointIndex pi{{}, &g};
  struct Cross {
    double mid, x0, x1;
    int winding;
  };
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    const double y0 = ys[k], y1 = ys[k + 1];
    if (y0 < 0.0 || y1 > 9.0) continue;
    const double ym = (y0 + y1) / 2;
    std::vector<Cross> cs;
    for (const Edge& e : edges)
      if (e.a.y <= ym && e.b.y > ym) cs.push_back({XAt(e, ym), XAt(e, y0), XAt(e, y1), e.winding});
    std::sort(cs.begin(), cs.end(), [](const Cross& a, const Cross& b) { return a.mid < b.mid; });
    int w = 0;
    const Cross* left = nullptr;
    for (const Cross& c : cs) {
      const int before = w;
      w += c.winding;
      if (before == 0 && w != 0) left = &c;
      if (before != 0 && w == 0 && left) {
        const Pt bl{left->x0, y0}, br{c.x0, y0}, tr{c.x1, y1}, tl{left->x1, y1};
        AddTriangle(g, pi, bl, br, tr);
        AddTriangle(g, pi, bl, tr, tl);
      }
    }
  }
}

void MakeBitmap(const std::vector<Contour>& contours, double advance, Glyph& g) {
  const std::vector<Edge> edges = EdgesOf(contours);
  const int width = std::min(9, static_cast<int>(std::lround(9.0 * advance / 7.0)));
  std::memset(g.bitmap, 0, sizeof g.bitmap);
  for (int row = 0; row < 11; ++row)
    for (int col = 0; col < width; ++col) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const double x = (col + (sx + 0.5) / 4.0) * 7.0 / 9.0;
          const double y = 9.0 - (row + (sy + 0.5) / 4.0) * 9.0 / 11.0;
          if (Inside(edges, x, y)) ++hits;
        }
      g.bitmap[row * width + col] = static_cast<uint8_t>(std::min(255, hits * 16));
    }
}

// A glyph from its outline; the advance point (not part of any triangle)
// carries the glyph's spacing.
Glyph Build(const std::vector<Contour>& contours, double advance) {
  Glyph g;
  Triangulate(contours, g);
  double inkRight = 0.0;
  for (const Pt& p : g.points) inkRight = std::max(inkRight, p.x);
  const double adv = std::max({advance, inkRight, 1.0});
  g.points.push_back({adv, 0.0});
  MakeBitmap(contours, adv, g);
  return g;
}

bool SameGeometry(const Glyph& a, const Glyph& b) {
  if (a.points.size() != b.points.size() || a.triangles != b.triangles) return false;
  for (size_t i = 0; i < a.points.size(); ++i)
    if (static_cast<float>(a.points[i].x) != static_cast<float>(b.points[i].x) ||
        static_cast<float>(a.points[i].y) != static_cast<float>(b.points[i].y))
      return false;
  return true;
}

// The mark of characters the font cannot show: a hollow box.
Glyph MissingBox() {
  const Contour outer = {{0.3, 2.2}, {3.7, 2.2}, {3.7, 7.2}, {0.3, 7.2}};
  const Contour inner = {{0.8, 2.7}, {0.8, 6.7}, {3.2, 6.7}, {3.2, 2.7}};
  return Build({outer, inner}, 4.0 - kGap + 0.65);
}

class FontSource {
 public:
  bool Open(const std::string& path, std::string* err) {
    if (FT_Init_FreeType(&lib_) != 0) {
      if (err) *err = "cannot start FreeType";
      return false;
    }
    if (FT_New_Face(lib_, path.c_str(), 0, &face_) != 0) {
      if (err) *err = "cannot open the font " + path;
      return false;
    }
    return true;
  }
  ~FontSource() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  // False when the font has no glyph for the code point.
  bool Make(uint32_t codePoint, Glyph* out) {
    const FT_UInt index = FT_Get_Char_Index(face_, codePoint);
    if (index == 0 && codePoint != 32) return false;
    if (FT_Load_Glyph(face_, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
    Decompose d;
    d.scale = kEm / face_->units_per_EM;
    if (face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_Outline_Funcs funcs{};
      funcs.move_to = MoveTo;
      funcs.line_to = LineTo;
      funcs.conic_to = ConicTo;
      funcs.cubic_to = CubicTo;
      if (FT_Outline_Decompose(&face_->glyph->outline, &funcs, &d) != 0) return false;
    }
    *out = Build(d.contours, face_->glyph->metrics.horiAdvance * d.scale - kGap);
    return true;
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

// The Unicode code point of one byte of a Windows code page; 0 when the code
// page leaves the byte undefined (or uses it as a lead byte).
uint32_t CodePoint(const char* codePage, int byte) {
  iconv_t cd = iconv_open("UTF-32LE", codePage);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char in[1] = {static_cast<char>(byte)};
  uint8_t outBuf[8] = {};
  char* inp = in;
  char* outp = reinterpret_cast<char*>(outBuf);
  size_t inLeft = 1, outLeft = sizeof outBuf;
  const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || outLeft != 4) return 0;
  return outBuf[0] | outBuf[1] << 8 | outBuf[2] << 16 | static_cast<uint32_t>(outBuf[3]) << 24;
}

struct TableSpec {
  uint32_t number;
  const char* iconvName;
};
// Tables 0..6 in the order of their escape letters L E T B J C G.
constexpr TableSpec kTables[7] = {{1252, "CP1252"}, {1250, "CP1250"}, {1254, "CP1254"}, {1257, "CP1257"},
                                  {932, "CP932"},   {1251, "CP1251"}, {1253, "CP1253"}};

// Glyphs the program reaches by number (character - 32) whose slot code page
// 1252 leaves free or whose character the table moves elsewhere.
struct FixedGlyph {
  int character;
  uint32_t codePoint;  // 0: the missing-glyph box
};
constexpr FixedGlyph kFixedGlyphs[] = {
    {0x7F, 0},       // the missing-glyph mark
    {0x81, 0},       //
    {0x8D, 0x2191},  // the start arrow of map outlines and the map's car arrows
    {0x8F, 0x25B2},  // up
    {0x90, 0x25BC},  // down
    {0x91, 0x2713},  // the tick of the dashboards
    {0x9D, 0},       //
};

struct FontBuild {
  std::vector<Glyph> glyphs;
  std::map<uint32_t, uint16_t> byCodePoint;
  FontSource* source;

  // The glyph for a code point: an existing one, one of the same shape, or a
  // new one while there is room; the box otherwise.
  uint16_t For(uint32_t cp) {
    if (cp == 0) return 95;
    auto it = byCodePoint.find(cp);
    if (it != byCodePoint.end()) return it->second;
    Glyph g;
    uint16_t n = 95;
    if (source->Make(cp, &g)) {
      for (size_t i = 0; i < glyphs.size(); ++i)
        if (SameGeometry(glyphs[i], g)) {
          n = static_cast<uint16_t>(i);
          break;
        }
      if (n == 95 && glyphs.size() < kGlyphs) {
        n = static_cast<uint16_t>(glyphs.size());
        glyphs.push_back(std::move(g));
      }
    }
    byCodePoint.emplace(cp, n);
    return n;
  }
};

}  // namespace

bool WriteFontFile(const std::string& hostPath, std::string* err, const std::string& sourcePath) {
  FontSource source;
  if (!source.Open(sourcePath, err)) return false;
  FontBuild b;
  b.source = &source;
  // Glyphs 0..223 are the characters 32..255 of code page 1252.
  b.glyphs.resize(224);
  for (int c = 32; c < 256; ++c) {
    const FixedGlyph* fixed = nullptr;
    for (const FixedGlyph& f : kFixedGlyphs)
      if (f.character == c) fixed = &f;
    Glyph& g = b.glyphs[c - 32];
    const uint32_t cp = fixed ? fixed->codePoint : CodePoint("CP1252", c);
    if (cp == 0 || !source.Make(cp, &g)) g = MissingBox();
    if (!fixed && cp) b.byCodePoint.emplace(cp, static_cast<uint16_t>(c - 32));
  }
  uint16_t tables[7][224];
  for (int t = 0; t < 7; ++t)
    for (int c = 32; c < 256; ++c) {
      uint16_t glyph;
      if (c == 0x7F)
        glyph = 95;
      else if (t == 0)
        glyph = CodePoint("CP1252", c) ? b.For(CodePoint("CP1252", c)) : static_cast<uint16_t>(c - 32);
      else
        glyph = b.For(CodePoint(kTables[t].iconvName, c));
      tables[t][c - 32] = glyph;
    }
  // Table 7, the digit glyphs: texts raised by 112 (times, clocks, frame
  // rates) and gauge and gear digits raised by 96 find the tabular digits
  // and their punctuation; the plain ASCII range stays as it is.
  uint16_t digits[224];
  for (int c = 32; c < 256; ++c) {
    const int base = c < 128 ? c : c < 154 ? c - 96 : c - 112;
    digits[c - 32] = static_cast<uint16_t>(base - 32);
  }
  while (b.glyphs.size() < kGlyphs) b.glyphs.emplace_back();

  DataFile f;
  f.OpenWrite(nullptr, hostPath, "QMCHAR", 248);
  if (!f.IsOpen()) {
    if (err) *err = "cannot write " + hostPath;
    return false;
  }
  f.WriteU32(kGlyphs);
  for (const Glyph& g : b.glyphs) {
    f.WriteU32(static_cast<uint32_t>(g.points.size()));
    for (const Pt& p : g.points) {
      f.WriteF32(static_cast<float>(p.x));
      f.WriteF32(static_cast<float>(p.y));
    }
    f.WriteU32(0);  // edges
    f.WriteU32(static_cast<uint32_t>(g.triangles.size() / 3));
    for (uint32_t i : g.triangles) f.WriteU32(i);
    f.WriteU32(0);  // strokes
    f.WriteBytes(g.bitmap, 100);
  }
  f.WriteU32(8);
  for (int t = 0; t < 8; ++t) {
    f.WriteU32(t < 7 ? kTables[t].number : 0);
    for (int c = 0; c < 224; ++c) {
      f.WriteU16(t < 7 ? tables[t][c] : digits[c]);
      f.WriteU8(0);
      f.WriteU8(0);
    }
  }
  if (!f.Close()) {
    if (err) *err = "cannot write " + hostPath;
    return false;
  }
  return true;
}

}  // namespace kit
