// All 17 kinds x 4 variants (with and without the fog lines) assembled,
// translated and drawn on the headless device: each program fills a small
// cell, and the pixel at its centre must match what the version 1.1
// semantics give for that point (a reference interpreter below), within 2
// per channel. Passes show the outputs one at a time: diffuse colour and
// alpha, specular colour, both texture coordinate sets (through a gradient
// texture) and the fog factor.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "gfx/batch.h"
#include "gfx/texture_device.h"
#include "gfx/texture_device_fixture.h"
#include "gfx/vsasm.h"
#include "platform/msgbox.h"

namespace {

struct V4 {
  float v[4] = {0, 0, 0, 0};
};

V4 Make(float x, float y, float z, float w) {
  V4 r;
  r.v[0] = x, r.v[1] = y, r.v[2] = z, r.v[3] = w;
  return r;
}

// Registers of one run.
struct VsRun {
  // The caller fills the inputs and the constants before a run. Everything below them is reset by
  // the interpreter, so one VsRun can serve several programs.
  V4 in[kVsInputCount];
  V4 c[kVsConstCount];
  V4 r[kVsTempCount];
  V4 pos, d[2], t[8];
  float fog = 1.0f;
};

// The swizzle picks the component first and the minus applies to what was picked. Whatever is
// neither an input nor a temporary is read as a constant, which suffices because the assembler
// refuses to read outputs.
V4 Read(const VsRun& s, const VsSource& src) {
  const V4& reg = src.type == VsRegType::Input ? s.in[src.index]
                  : src.type == VsRegType::Temp ? s.r[src.index]
                                                : s.c[src.index];
  V4 out;
  for (int i = 0; i < 4; ++i) out.v[i] = src.negate ? -reg.v[src.swizzle[i]] : reg.v[src.swizzle[i]];
  return out;
}

// Version 1.1 semantics, one instruction at a time.
void Interpret(const VsProgram& p, VsRun& s) {
  // Temporaries and outputs start from fixed values, so nothing carries over from an earlier run.
  // A program that leaves an output alone gives white diffuse, black specular and no fog.
  for (V4& r : s.r) r = V4();
  s.pos = V4();
  s.d[0] = Make(1, 1, 1, 1);
  s.d[1] = V4();
  for (V4& t : s.t) t = V4();
  s.fog = 1.0f;
  for (const VsInstruction& ins : p.code) {
    // The sources are copied before anything is written, so an instruction may use its destination
    // as a source and still see the old value in all four components.
    V4 a = ins.srcCount > 0 ? Read(s, ins.src[0]) : V4();
    // The second operand of m4x4 is only the first of four constants in a row. The switch reads
    // them by index, so it is not fetched as a vector here.
    V4 b = ins.srcCount > 1 && ins.op != VsOp::M4x4 ? Read(s, ins.src[1]) : V4();
    V4 c = ins.srcCount > 2 ? Read(s, ins.src[2]) : V4();
    V4 res;
    auto dot = [](const V4& x, const V4& y, int n) {
      float d = 0;
      for (int i = 0; i < n; ++i) d += x.v[i] * y.v[i];
      return d;
    };
    for (int i = 0; i < 4; ++i) {
      switch (ins.op) {
        case VsOp::Mov: res.v[i] = a.v[i]; break;
        case VsOp::Add: res.v[i] = a.v[i] + b.v[i]; break;
        case VsOp::Sub: res.v[i] = a.v[i] - b.v[i]; break;
        case VsOp::Mul: res.v[i] = a.v[i] * b.v[i]; break;
        case VsOp::Mad: res.v[i] = a.v[i] * b.v[i] + c.v[i]; break;
        case VsOp::Dp3: res.v[i] = dot(a, b, 3); break;
        case VsOp::Dp4: res.v[i] = dot(a, b, 4); break;
        case VsOp::Min: res.v[i] = std::min(a.v[i], b.v[i]); break;
        case VsOp::Max: res.v[i] = std::max(a.v[i], b.v[i]); break;
        case VsOp::Rsq: {
          // The assembler has already replicated the one component read, so element 0 holds it
          // whichever letter the text used. The sign is dropped, and 0 gives the largest float
          // instead of a division by zero.
          const float x = std::fabs(a.v[0]);
          res.v[i] = x == 0.0f ? FLT_MAX : 1.0f / std::sqrt(x);
          break;
        }
        case VsOp::M4x4: res.v[i] = dot(a, s.c[ins.src[1].index + i], 4); break;
      }
    }
    V4* dst = nullptr;
    switch (ins.dst.type) {
      case VsRegType::Temp: dst = &s.r[ins.dst.index]; break;
      case VsRegType::Pos: dst = &s.pos; break;
      case VsRegType::Colour: dst = &s.d[ins.dst.index]; break;
      case VsRegType::TexCoord: dst = &s.t[ins.dst.index]; break;
      // The continue goes on to the next instruction and skips the masked copy below, as fog is
      // one float and not a register of four.
      case VsRegType::Fog: s.fog = res.v[0]; continue;
      default: continue;
    }
    for (int i = 0; i < 4; ++i)
      if (ins.dst.mask & (1 << i)) dst->v[i] = res.v[i];
  }
  // Clamping once at the end is enough, because no instruction can read an output back. Texture
  // coordinates keep their full range.
  for (V4& d : s.d)
    for (float& x : d.v) x = std::clamp(x, 0.0f, 1.0f);
  s.fog = std::clamp(s.fog, 0.0f, 1.0f);
}

void SetRow(V4* c, int reg, float x, float y, float z, float w) { c[reg] = Make(x, y, z, w); }

// The constants of the frame; kind 14 takes its position from c80-c83 and
// its colour from c84.
void BaseConstants(V4* c) {
  // Cleared first, so that a constant not set below reads as 0 on the device and in the reference
  // alike.
  for (int i = 0; i < kVsConstCount; ++i) c[i] = V4();
  // c0 to c3 form the identity, so a vertex lands at the clip position it was given and cells can
  // be placed directly.
  for (int i = 0; i < 4; ++i) c[i].v[i] = 1.0f;  // clip position = model position
  SetRow(c, 6, 0.8f, 0.6f, 0.4f, 1.0f);
  SetRow(c, 7, 0, 0, 1, 1);
  SetRow(c, 8, 0.3f, 0.25f, 0.2f, 1.0f);
  SetRow(c, 9, 0.15f, 0.1f, 0.05f, 0.0f);
  SetRow(c, 10, 0.6f, 0.0f, 0.8f, 0.0f);
  SetRow(c, 12, 0.3f, 0, 0, 0.5f);
  SetRow(c, 13, 0, 0, 0, 0.95f);
  SetRow(c, 14, 0, 0, 1, 0);
  SetRow(c, 15, 0, 0, 0, 1);
  SetRow(c, 16, 0.1f, 0.1f, 0, 0);
  // A direction of unit length (0.36 + 0.64 = 1); the lighting test below takes its dot product
  // with the normal.
  SetRow(c, 17, 0.9f, 0.6f, 1, 1);
  SetRow(c, 30, 0.2f, -0.1f, -4.0f, 1.0f);
  SetRow(c, 31, 0.4f, 0, 0, 0.5f);
  SetRow(c, 32, 0, 0.4f, 0, 0.5f);
  SetRow(c, 33, 0, 0, 1, 0);
  SetRow(c, 34, 0, 0, 0, 1);
  SetRow(c, 35, 0.5f, 0.5f, 1, 1);
  SetRow(c, 36, 0.1f, 0.2f, 0.3f, 0.7f);
  SetRow(c, 80, 0.25f, 0, 0, 0.5f);
  SetRow(c, 81, 0, 0.25f, 0, 0.5f);
  SetRow(c, 82, 0, 0, 1, 0);
  SetRow(c, 83, 0, 0, 0, 1);
  SetRow(c, 84, 0.2f, 0.1f, 0, 0.4f);
  SetRow(c, 85, 0.05f, -0.2f, 0, 0.5f);
  SetRow(c, 86, 0, 0, 1, 0);
  SetRow(c, 87, 0, 0, 0, 1);
  SetRow(c, 90, -1.0f, 1.0f, 0.5f, 0.0f);  // fog from 0 to 1
  SetRow(c, 92, 1, 1, 1, 1);
  SetRow(c, 93, 0.5f, 0.5f, 0.5f, 1);
}

void ShadowConstants(V4* c) {
  // Kind 14 reads its position matrix here, so these rows become the identity. Each row is cleared
  // first, or the base values such as the 0.5 in w would remain and shift the cell.
  for (int i = 0; i < 4; ++i) c[80 + i] = V4(), c[80 + i].v[i] = 1.0f;
  SetRow(c, 84, 0.3f, 0.6f, 0.9f, 0.5f);
}

struct Program {
  int kind, variant;
  bool haze;
  // The same program twice: ir is what the interpreter runs and handle is what the device draws
  // with.
  VsProgram ir;
  uint32_t handle;
  int format;
};

constexpr int kCell = 4;
constexpr int kCols = static_cast<int>(TextureDeviceTest::kW) / kCell;

// The vertex of cell i at clip position (x, y): constant normal and colours
// for the cell, texture coordinates following the position.
struct CellVertex {
  // The vertices are filled by copying from the address of x, n or u, so x, y, z and u, v must
  // stay next to each other and in this order.
  float x, y, z;
  float n[3];
  uint32_t diffuse, specular;
  float u, v;
};

// Called with the corners when drawing and with the pixel centre when checking. The result must
// depend on nothing but the cell and the position, or the two sides would describe different
// vertices.
CellVertex CellAttributes(int i, float x, float y) {
  CellVertex cv;
  cv.x = x, cv.y = y;
  cv.z = 0.2f + 0.1f * static_cast<float>(i % 7);
  const float sx = 0.3f * std::sin(static_cast<float>(i)), sy = 0.3f * std::cos(static_cast<float>(i));
  // Even cells face away and odd cells towards +z, so lighting terms occur on both sides of zero.
  // The 1.0 in the length below is this value squared.
  const float sz = (i % 2) ? 1.0f : -1.0f;
  const float len = std::sqrt(sx * sx + sy * sy + 1.0f);
  cv.n[0] = sx / len, cv.n[1] = sy / len, cv.n[2] = sz / len;
  const uint32_t k = static_cast<uint32_t>(i) * 37u;
  // The parts are added, so each must fit its byte or it would carry into the next. Colours run
  // from 40 to 239, and alpha from 64 to 64 + 179 = 243.
  cv.diffuse = 0x40000000u + (((k * 3) % 200 + 40) << 16) + (((k * 5) % 200 + 40) << 8) + ((k * 7) % 200 + 40) +
               ((static_cast<uint32_t>(i) * 53u % 180u) << 24);
  cv.specular = 0x80000000u + (((k * 11) % 120 + 10) << 16) + (((k * 13) % 120 + 10) << 8) + ((k * 17) % 120 + 10);
  // Linear in the position, so interpolating between the corners gives the same value as
  // evaluating at the pixel centre.
  cv.u = 0.3f + 0.2f * x;
  cv.v = 0.6f - 0.25f * y;
  return cv;
}

V4 Colour(uint32_t argb) {
  // The packed word has alpha on top and then red, green, blue, while a register holds red first
  // and alpha in w.
  return Make(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
              static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f);
}

// The gradient's texels along one axis: never 0, so that no output hides
// another in the product below.
int GradientTexel(int i) { return 64 + i * 191 / 255; }

// Bilinear filtering of the gradient along one axis (clamped at the edges).
float Gradient(float t) {
  // Texel centres lie at half positions: t = 0.5 gives 127.5, an equal mix of texels 127 and 128.
  // At t = 0 the lower index would be -1, and the clamp repeats the edge texel.
  const float x = t * 256.0f - 0.5f;
  const float x0 = std::floor(x), f = x - x0;
  const int i0 = std::clamp(static_cast<int>(x0), 0, 255), i1 = std::clamp(static_cast<int>(x0) + 1, 0, 255);
  return (static_cast<float>(GradientTexel(i0)) * (1.0f - f) + static_cast<float>(GradientTexel(i1)) * f) / 255.0f;
}

class ShaderGoldenTest : public TextureDeviceTest {
 protected:
  static void SetUpTestSuite() {
    // The base suite comes first because the texture needs its device. The tear-down goes the
    // other way round and releases the texture while the device still exists.
    TextureDeviceTest::SetUpTestSuite();
    // Red follows u, green follows v, blue is full.
    RgbaImage g;
    g.Resize(256, 256);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        uint8_t* p = g.At(x, y);
        p[0] = static_cast<uint8_t>(GradientTexel(x)), p[1] = static_cast<uint8_t>(GradientTexel(y));
        p[2] = 255, p[3] = 255;
      }
    TexData d;
    ASSERT_TRUE(TexBuildFromImage(g, TEXFMT_A8R8G8B8, 1, &d));
    gradient_ = TexCreateDeviceTextureFrom(d);
    ASSERT_NE(gradient_, nullptr);
  }
  static void TearDownTestSuite() {
    if (gradient_) gradient_->Release();
    gradient_ = nullptr;
    TextureDeviceTest::TearDownTestSuite();
  }

  void UploadConstants(const V4* c) {
    for (int i = 0; i < kVsConstCount; ++i) dev().SetVertexShaderConstant(static_cast<uint32_t>(i), c[i].v, 1);
  }

  // One pixel stage shows every output at once: the gradient at oT0 times
  // oD0 on stage 0, times the gradient at oT1 on stage 1, plus oD1
  // (specular), faded to black by oFog, blended by oD0's alpha over black.
  void SetPixelStage(bool fog) {
    using namespace plat;
    dev().SetRenderState(RS_ZENABLE, 0);
    dev().SetRenderState(RS_CULLMODE, kCullNone);
    dev().SetRenderState(RS_ALPHATESTENABLE, 0);
    dev().SetRenderState(RS_ALPHABLENDENABLE, 1);
    dev().SetRenderState(RS_SRCBLEND, kBlendSrcAlpha);
    // The target is cleared to black, so blending amounts to multiplying the colour by the diffuse
    // alpha. That brings the alpha into the visible channels.
    dev().SetRenderState(RS_DESTBLEND, kBlendInvSrcAlpha);
    dev().SetRenderState(RS_SPECULARENABLE, 1);
    dev().SetRenderState(RS_FOGENABLE, fog ? 1 : 0);
    // Black fog only scales the colour by the fog factor, which the check can repeat with one
    // multiplication.
    dev().SetRenderState(RS_FOGCOLOR, 0);
    // Stage 1 takes the result of stage 0 as its second argument, and stage 2 is disabled to end
    // the chain.
    for (uint32_t s = 0; s < 3; ++s) {
      dev().SetTexture(s, s < 2 ? gradient_ : nullptr);
      dev().SetTextureStageState(s, TSS_COLOROP, s < 2 ? kTopModulate : kTopDisable);
      dev().SetTextureStageState(s, TSS_COLORARG1, kTaTexture);
      dev().SetTextureStageState(s, TSS_COLORARG2, s == 0 ? kTaDiffuse : kTaCurrent);
      // Alpha is taken from the diffuse colour alone, so neither the texture's alpha nor stage 1
      // changes it.
      dev().SetTextureStageState(s, TSS_ALPHAOP, s == 0 ? kTopSelectArg1 : kTopDisable);
      dev().SetTextureStageState(s, TSS_ALPHAARG1, kTaDiffuse);
      dev().SetTextureStageState(s, TSS_TEXCOORDINDEX, s);
      dev().SetTextureStageState(s, TSS_ADDRESSU, kTaddressClamp);
      dev().SetTextureStageState(s, TSS_ADDRESSV, kTaddressClamp);
      dev().SetTextureStageState(s, TSS_MINFILTER, kTexfLinear);
      dev().SetTextureStageState(s, TSS_MAGFILTER, kTexfLinear);
      dev().SetTextureStageState(s, TSS_MIPFILTER, kTexfNone);
      dev().SetTextureStageState(s, TSS_TEXTURETRANSFORMFLAGS, 0);
    }
  }

  // Draws every program of the list in its cell and checks the centre
  // pixels against the reference.
  void DrawAndCheck(const std::vector<Program>& list, bool fog) {
    dev().Clear(0, nullptr, plat::kClearTarget, 0xFF000000u, 1.0f, 0);
    SetPixelStage(fog);
    V4 base[kVsConstCount], shadow[kVsConstCount];
    BaseConstants(base);
    BaseConstants(shadow);
    ShadowConstants(shadow);
    UploadConstants(base);
    const float W = static_cast<float>(kW), H = static_cast<float>(kH);
    for (size_t i = 0; i < list.size(); ++i) {
      const Program& p = list[i];
      const int cx = static_cast<int>(i) % kCols, cy = static_cast<int>(i) / kCols;
      // Kind 14 needs other values in c80 to c84. The base set is uploaded again right after its
      // draw, because programs drawn later expect it.
      if (p.kind == 14) UploadConstants(shadow);
      GfxSetVertexShader(p.handle);
      // The cell's corners in clip space (pixel edges at half pixels).
      const float x0 = 2.0f * (static_cast<float>(cx * kCell) - 0.5f) / W - 1.0f;
      const float x1 = 2.0f * (static_cast<float>(cx * kCell + kCell) - 0.5f) / W - 1.0f;
      const float y0 = 1.0f - 2.0f * (static_cast<float>(cy * kCell) - 0.5f) / H;
      const float y1 = 1.0f - 2.0f * (static_cast<float>(cy * kCell + kCell) - 0.5f) / H;
      // Two triangles that share the diagonal from the upper left to the lower right and fill the
      // whole cell, so the pixel read back is well away from an edge.
      const float corner[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x1, y1}, {x0, y1}, {x0, y0}};
      const uint32_t fvf = GfxFormatFvf(p.format);
      const std::vector<plat::VertexElement> decl = GfxShaderDeclaration(fvf);
      const uint32_t stride = plat::FvfStride(fvf);
      std::vector<uint8_t> bytes(stride * 6);
      for (int k = 0; k < 6; ++k) {
        CellVertex cv = CellAttributes(static_cast<int>(i), corner[k][0], corner[k][1]);
        uint8_t* dst = &bytes[static_cast<size_t>(stride) * k];
        for (const plat::VertexElement& e : decl) {
          // The register number of an element selects the attribute: 0 position, 3 normal, 5
          // diffuse, 6 specular. What remains is the texture coordinates.
          const void* src = e.reg == 0 ? static_cast<const void*>(&cv.x)
                            : e.reg == 3 ? static_cast<const void*>(cv.n)
                            : e.reg == 5 ? static_cast<const void*>(&cv.diffuse)
                            : e.reg == 6 ? static_cast<const void*>(&cv.specular)
                                         : static_cast<const void*>(&cv.u);
          // A packed colour takes 4 bytes. The float types are numbered from 0 for one float, so
          // the type plus one is the number of floats to copy.
          const size_t n = e.type == plat::kDeclColour ? 4 : 4 * (e.type + 1);
          std::memcpy(dst + e.offset, src, n);
        }
      }
      ASSERT_EQ(dev().DrawPrimitiveUP(plat::kPtTriangleList, 2, bytes.data(), stride), plat::kOk);
      if (p.kind == 14) UploadConstants(base);
    }
    // The frame is read once, after the last draw, and the second loop then compares cell by cell
    // with the same layout.
    std::vector<uint8_t> px = Frame();
    for (size_t i = 0; i < list.size(); ++i) {
      const Program& p = list[i];
      const int cx = static_cast<int>(i) % kCols, cy = static_cast<int>(i) / kCols;
      // Half a cell is 2, so in cell column 1 the pixel is 1 x 4 + 2 = 6, with a neighbour inside
      // the cell on each side.
      const int sx = cx * kCell + kCell / 2, sy = cy * kCell + kCell / 2;
      // The reference at the sampled pixel's centre.
      const float x = 2.0f * static_cast<float>(sx) / W - 1.0f, y = 1.0f - 2.0f * static_cast<float>(sy) / H;
      CellVertex cv = CellAttributes(static_cast<int>(i), x, y);
      VsRun run;
      // An input the vertex format does not supply reads as (0, 0, 0, 1), the same default the
      // GLSL translation writes.
      for (V4& in : run.in) in = Make(0, 0, 0, 1);
      for (const plat::VertexElement& e : GfxShaderDeclaration(GfxFormatFvf(p.format))) {
        if (e.reg == 0) run.in[0] = Make(cv.x, cv.y, cv.z, 1);
        if (e.reg == 3) run.in[3] = Make(cv.n[0], cv.n[1], cv.n[2], 1);
        if (e.reg == 5) run.in[5] = Colour(cv.diffuse);
        if (e.reg == 6) run.in[6] = Colour(cv.specular);
        if (e.reg == 8) run.in[8] = Make(cv.u, cv.v, 0, 1);
      }
      BaseConstants(run.c);
      if (p.kind == 14) ShadowConstants(run.c);
      Interpret(p.ir, run);
      // The third factor is 1 because the gradient's blue is full everywhere; blue therefore shows
      // the colours without the texture coordinates.
      const float tex0[3] = {Gradient(run.t[0].v[0]), Gradient(run.t[0].v[1]), 1.0f};
      const float tex1[3] = {Gradient(run.t[1].v[0]), Gradient(run.t[1].v[1]), 1.0f};
      const uint8_t* got = Pixel(px, sx, sy);
      for (int k = 0; k < 3; ++k) {
        // These steps follow the order of the pixel stage: texture 0, texture 1, specular, fog,
        // then the blend. The clamp after each sum or product is part of the result, as moving it
        // to the end would let values above 1 through.
        float c = std::clamp(tex0[k] * run.d[0].v[k], 0.0f, 1.0f);
        c = std::clamp(tex1[k] * c, 0.0f, 1.0f);
        c = std::clamp(c + run.d[1].v[k], 0.0f, 1.0f);
        if (fog) c *= run.fog;
        c *= run.d[0].v[3];
        EXPECT_NEAR(got[k], c * 255.0f, 2.0)
            << "kind " << p.kind << " variant " << p.variant << " haze " << p.haze << " channel " << k;
      }
    }
  }

  // Builds the programs through the cache with the fog lines or without.
  static std::vector<Program> BuildAll(bool haze, bool firstVariantOnly) {
    std::vector<Program> programs;
    // The cache is indexed by kind and variant only, not by haze. Programs built earlier with the
    // other setting would be found and used again unless they are released.
    GfxReleaseVertexShaders();
    gHazeEnabled = haze ? 1 : 0;
    for (int kind = 0; kind < kShaderKinds; ++kind)
      for (int variant = 0; variant < (firstVariantOnly ? 1 : kShaderVariants); ++variant) {
        // Bit 0 of the variant chooses pre-lit vertices and bit 1 is the second flag, which
        // arrives as 0 or 2. Together they give the cache column read below.
        BuildVertexShader(kind, variant & 1, variant & 2);
        Program p;
        p.kind = kind, p.variant = variant, p.haze = haze;
        p.handle = gVertexShaderCache[kind][variant];
        // A failed build leaves a plain FVF code in the cache, and that code lacks this bit. The
        // check makes sure a real program is drawn.
        EXPECT_TRUE(p.handle & plat::kVertexShaderHandleBit) << "kind " << kind << " variant " << variant;
        EXPECT_EQ(gCurrentVertexShader, p.handle);
        std::string err;
        // The reference assembles the same text by itself, so it does not depend on what the
        // device made of it.
        EXPECT_TRUE(VsAssemble(GfxVertexShaderText(kind, variant, haze), &p.ir, &err)) << err;
        // The format must supply the inputs its program reads: kind 8 has one of its own, odd
        // variants are pre-lit and the others carry a normal.
        p.format = kind == 8 ? kMaterialFormatPlain : ((variant & 1) ? kMaterialFormatPreLit : kMaterialFormatLit);
        programs.push_back(std::move(p));
      }
    gHazeEnabled = 0;
    return programs;
  }

  void TearDown() override {
    // The cached programs are released and the current shader forgotten before the base class
    // tears down, so the next test does not start from a handle that is gone.
    GfxReleaseVertexShaders();
    GfxForgetVertexShader();
    TextureDeviceTest::TearDown();
  }

  static plat::DeviceTexture* gradient_;
};

plat::DeviceTexture* ShaderGoldenTest::gradient_ = nullptr;

TEST_F(ShaderGoldenTest, EveryKindAndVariantDrawsItsOutputs) {
  std::vector<Program> programs = BuildAll(false, false);
  ASSERT_EQ(programs.size(), 68u);
  DrawAndCheck(programs, false);
}

// With haze the programs also write the fog factor (first variant of each
// kind; every one of them assembles in the assembler's tests).
TEST_F(ShaderGoldenTest, HazeProgramsDrawTheirFogFactor) {
  std::vector<Program> programs = BuildAll(true, true);
  ASSERT_EQ(programs.size(), 17u);
  DrawAndCheck(programs, true);
}

// The reference itself, against the lighting written out by hand.
TEST(ShaderReferenceTest, InterpreterGivesTheLightingFormulas) {
  VsProgram p;
  std::string err;
  ASSERT_TRUE(VsAssemble(GfxVertexShaderText(0, 0, false), &p, &err)) << err;
  VsRun run;
  BaseConstants(run.c);
  run.in[0] = Make(0.1f, 0.2f, 0.5f, 1);
  run.in[3] = Make(0.0f, 0.6f, 0.8f, 1);
  run.in[5] = Make(0.5f, 0.4f, 0.9f, 0.3f);
  run.in[8] = Make(0.25f, 0.75f, 0, 1);
  Interpret(p, run);
  // The constants are those of the base set: 0.8 x 0.8 = 0.64 for the sun, and the maximum with 0
  // keeps a normal that faces away from darkening the result.
  const float sun = std::max(0.0f, 0.6f * 0.0f + 0.0f * 0.6f + 0.8f * 0.8f);  // n . c10
  const float up = 0.8f;                                                      // n . c7
  const float amb[3] = {0.3f + up * 0.15f, 0.25f + up * 0.1f, 0.2f + up * 0.05f};
  const float sunc[3] = {0.8f, 0.6f, 0.4f};
  const float dif[3] = {0.5f, 0.4f, 0.9f};
  // For red: (0.3 + 0.8 x 0.15 + 0.64 x 0.8) x 0.5 = (0.42 + 0.512) x 0.5 = 0.466.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(run.d[0].v[k], std::min(1.0f, (amb[k] + sun * sunc[k]) * dif[k]), 1e-6);
  EXPECT_FLOAT_EQ(run.d[0].v[3], 0.3f);
  EXPECT_FLOAT_EQ(run.t[0].v[1], 0.75f);
  EXPECT_FLOAT_EQ(run.pos.v[0], 0.1f);

  // Kind 3 variant 1 (pre-lit): diffuse minus specular, and two projections.
  ASSERT_TRUE(VsAssemble(GfxVertexShaderText(3, 1, false), &p, &err)) << err;
  // Only the specular input is new; the position and diffuse colour stay from the first run. Red
  // becomes 0.5 - 0.1 = 0.4 and green 0.4 - 0.3 = 0.1.
  run.in[6] = Make(0.1f, 0.3f, 0.2f, 1);
  Interpret(p, run);
  EXPECT_FLOAT_EQ(run.d[0].v[0], 0.4f);
  EXPECT_NEAR(run.d[0].v[1], 0.1f, 1e-6);
  // The first projection uses row c80: 0.025 + 0.5 = 0.525. The second uses c85 for its v: 0.005 -
  // 0.04 + 0.5 = 0.465.
  EXPECT_FLOAT_EQ(run.t[0].v[0], 0.25f * 0.1f + 0.5f);
  EXPECT_FLOAT_EQ(run.t[1].v[1], 0.05f * 0.1f - 0.2f * 0.2f + 0.5f);
}

TEST_F(ShaderGoldenTest, FailedProgramsFallBackToTheFormatsFvfCodeOnce) {
  plat::RecordingMessageBoxes boxes;
  gHazeEnabled = 0;
  const std::vector<plat::VertexElement> decl = GfxShaderDeclaration(0x1C2);
  // The code returned follows the format in the third argument and not the declaration: the same
  // declaration gives 0x1C2 for pre-lit and 0x152 for lit.
  EXPECT_EQ(AssembleVertexShader("vs.1.1\nfoo r0,v0\n", decl, kMaterialFormatPreLit), 0x1C2u);
  EXPECT_EQ(AssembleVertexShader("", decl, kMaterialFormatLit), 0x152u);
  ASSERT_EQ(boxes.calls.size(), 2u);
  EXPECT_EQ(boxes.calls[0].caption, "Could not compile vertex shader");
  EXPECT_EQ(boxes.calls[0].text, "D3DXERR_INVALIDDATA");
  // An empty text is reported as an invalid call, while a text that does not assemble is reported
  // as invalid data.
  EXPECT_EQ(boxes.calls[1].text, "D3DERR_INVALIDCALL");

  // A device that refuses the program: the create box, the FVF code in the
  // cache, and no second box until the cache is emptied.
  GfxReleaseVertexShaders();
  // Without a device the creation must fail although the text is good. The pointer is put back
  // before the checks, since the rebuild at the end needs it.
  plat::Device* saved = gD3DDevice;
  gD3DDevice = nullptr;
  BuildVertexShader(5, 1, 0);
  BuildVertexShader(5, 1, 0);
  gD3DDevice = saved;
  // Two boxes from the assembly above and one from the first build. The second build finds the FVF
  // code in the cache and does not try again.
  ASSERT_EQ(boxes.calls.size(), 3u);
  EXPECT_EQ(boxes.calls[2].caption, "Could not create vertex shader");
  EXPECT_EQ(boxes.calls[2].text, "D3DERR_INVALIDCALL");
  EXPECT_EQ(gVertexShaderCache[5][1], 0x1C2u);
  EXPECT_EQ(gCurrentVertexShader, 0x1C2u);
  GfxReleaseVertexShaders();
  EXPECT_EQ(gVertexShaderCache[5][1], 0u);
  // With the cache emptied and the device back, the same kind is built as a real program, and the
  // number of boxes stays at three.
  BuildVertexShader(5, 1, 0);
  EXPECT_TRUE(gVertexShaderCache[5][1] & plat::kVertexShaderHandleBit);
  EXPECT_EQ(boxes.calls.size(), 3u);
  GfxReleaseVertexShaders();
  GfxForgetVertexShader();
}

TEST(ShaderDeclarationTest, DeclarationFollowsTheFvfCode) {
  // Registers follow the meaning of an element and not its place, so they may skip numbers, while
  // offsets are packed without gaps. For 0x152 the position takes 12 bytes, the normal 12 and the
  // colour 4, which puts the texture coordinates at 28.
  struct Case {
    uint32_t fvf;
    std::vector<std::array<uint32_t, 3>> elements;  // reg, type, offset
  } cases[] = {
      {0x1C2, {{0, plat::kDeclFloat3, 0}, {5, plat::kDeclColour, 12}, {6, plat::kDeclColour, 16}, {8, plat::kDeclFloat2, 20}}},
      {0x152, {{0, plat::kDeclFloat3, 0}, {3, plat::kDeclFloat3, 12}, {5, plat::kDeclColour, 24}, {8, plat::kDeclFloat2, 28}}},
      {0x52, {{0, plat::kDeclFloat3, 0}, {3, plat::kDeclFloat3, 12}, {5, plat::kDeclColour, 24}}},
      {0x2D2,
       {{0, plat::kDeclFloat3, 0},
        {3, plat::kDeclFloat3, 12},
        {5, plat::kDeclColour, 24},
        {6, plat::kDeclColour, 28},
        {8, plat::kDeclFloat2, 32},
        {9, plat::kDeclFloat2, 40}}},
      {0x144, {{0, plat::kDeclFloat4, 0}, {5, plat::kDeclColour, 16}, {8, plat::kDeclFloat2, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fvf);
    std::vector<plat::VertexElement> d = GfxShaderDeclaration(c.fvf);
    // This has to stop the test on a mismatch, because the loop indexes both lists by the size of
    // one.
    ASSERT_EQ(d.size(), c.elements.size());
    for (size_t i = 0; i < d.size(); ++i) {
      EXPECT_EQ(d[i].reg, c.elements[i][0]);
      EXPECT_EQ(d[i].type, c.elements[i][1]);
      EXPECT_EQ(d[i].offset, c.elements[i][2]);
    }
  }
}

}  // namespace
