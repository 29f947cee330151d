// Programs: the vertex programs of the caller and the GLSL programs made
// from the fixed-function state, cached by the state that shapes them.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gldevice.h"
#include "platform/gldevice_internal.h"

namespace plat {

namespace {

const char* kUniformBlock =
    "layout(std140) uniform Fixed {\n"
    "  mat4 uWorldView;\n"
    "  mat4 uProj;\n"
    "  mat4 uWorldViewProj;\n"
    "  vec4 uViewport;\n"   // x, y, width, height of the viewport in target pixels
    "  vec4 uTarget;\n"     // half-pixel offset x and y in clip units, y flip, 0
    "  vec4 uFog;\n"        // start, end, density, 0
    "  vec4 uFogColour;\n"
    "  vec4 uTFactor;\n"
    "  vec4 uAlphaRef;\n"   // reference 0..255 in x
    "  vec4 c[96];\n"
    "};\n";

GLuint CompileShader(GLenum kind, const std::string& text) {
  GLuint s = glCreateShader(kind);
  const char* src = text.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
    std::fprintf(stderr, "shader compile failed: %s\n%s\n", log, text.c_str());
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

Result Device::SetVertexShader(uint32_t handle) {
  if ((handle & kVertexShaderHandleBit) && !vertexPrograms_.count(handle)) return kErrInvalidCall;
  if (handle != vertexShader_) {
    vertexShader_ = handle;
    programDirty_ = layoutDirty_ = true;
  }
  return kOk;
}

Result Device::CreateVertexShader(const VertexProgramDesc& desc, uint32_t* handle) {
  if (!handle) return kErrInvalidCall;
  for (const VertexElement& e : desc.declaration)
    if (e.reg > 15 || e.type > kDeclColour) return kErrInvalidCall;
  const uint32_t h = kVertexShaderHandleBit | nextVertexProgram_++;
  vertexPrograms_[h].desc = desc;
  *handle = h;
  return kOk;
}

Result Device::DeleteVertexShader(uint32_t handle) {
  auto it = vertexPrograms_.find(handle);
  if (it == vertexPrograms_.end()) return kErrInvalidCall;
  vertexPrograms_.erase(it);
  for (auto p = programs_.begin(); p != programs_.end();) {
    if (!p->first.empty() && p->first[0] == handle) {
      if (program_ == p->second) program_ = nullptr;
      if (usedProgram_ == p->second->program) usedProgram_ = 0;
      glDeleteProgram(p->second->program);
      delete p->second;
      p = programs_.erase(p);
    } else {
      ++p;
    }
  }
  if (vertexShader_ == handle) vertexShader_ = 0;
  programDirty_ = layoutDirty_ = true;
  return kOk;
}

Result Device::SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) {
  if (!data || reg >= 96 || count > 96 - reg) return kErrInvalidCall;
  std::memcpy(constants_[reg], data, static_cast<size_t>(count) * 16);
  uniformsDirty_ = true;
  return kOk;
}

Result Device::GetVertexShaderConstant(uint32_t reg, void* data, uint32_t count) const {
  if (!data || reg >= 96 || count > 96 - reg) return kErrInvalidCall;
  std::memcpy(data, constants_[reg], static_cast<size_t>(count) * 16);
  return kOk;
}

namespace {

// Which stages the pixel stage runs: up to the first disabled colour
// operation.
int ActiveStages(const uint32_t (*ts)[kStageStateCount]) {
  int n = 0;
  while (n < kMaxStages && ts[n][TSS_COLOROP] != kTopDisable && ts[n][TSS_COLOROP] != 0) ++n;
  return n;
}

std::string ArgExpr(uint32_t arg, int stage) {
  std::string base;
  switch (arg & kTaSelectMask) {
    case kTaDiffuse: base = "diffuse"; break;
    case kTaCurrent: base = stage == 0 ? "diffuse" : "current"; break;
    case kTaTexture: base = "tex"; break;
    case kTaTFactor: base = "uTFactor"; break;
    case kTaSpecular: base = "specular"; break;
    case kTaTemp: base = "temp"; break;
    default: base = "current"; break;
  }
  if (arg & kTaAlphaReplicate) base = "vec4(" + base + ".a)";
  if (arg & kTaComplement) base = "(vec4(1.0) - " + base + ")";
  return base;
}

// The expression of an operation on the argument vectors a0, a1, a2, by
// component set c (".rgb" or ".a").
std::string OpExpr(uint32_t op, const char* c, bool alpha) {
  auto a = [&](int i) { return std::string("a") + char('0' + i) + c; };
  const std::string t = alpha ? "float" : "vec3";
  switch (op) {
    case kTopSelectArg1: return a(1);
    case kTopSelectArg2: return a(2);
    case kTopModulate: return a(1) + " * " + a(2);
    case kTopModulate2x: return a(1) + " * " + a(2) + " * 2.0";
    case kTopModulate4x: return a(1) + " * " + a(2) + " * 4.0";
    case kTopAdd: return a(1) + " + " + a(2);
    case kTopAddSigned: return a(1) + " + " + a(2) + " - 0.5";
    case kTopAddSigned2x: return "(" + a(1) + " + " + a(2) + " - 0.5) * 2.0";
    case kTopSubtract: return a(1) + " - " + a(2);
    case kTopAddSmooth: return a(1) + " + " + a(2) + " - " + a(1) + " * " + a(2);
    case kTopBlendDiffuseAlpha: return "mix(" + a(2) + ", " + a(1) + ", diffuse.a)";
    case kTopBlendTextureAlpha: return "mix(" + a(2) + ", " + a(1) + ", tex.a)";
    case kTopBlendFactorAlpha: return "mix(" + a(2) + ", " + a(1) + ", uTFactor.a)";
    case kTopBlendTextureAlphaPm: return a(1) + " + " + a(2) + " * (1.0 - tex.a)";
    case kTopBlendCurrentAlpha: return "mix(" + a(2) + ", " + a(1) + ", current.a)";
    case kTopModulateAlphaAddColor:
      return alpha ? a(1) : "a1.rgb + a1.a * a2.rgb";
    case kTopModulateColorAddAlpha:
      return alpha ? a(1) : "a1.rgb * a2.rgb + a1.a";
    case kTopModulateInvAlphaAddColor:
      return alpha ? a(1) : "(1.0 - a1.a) * a2.rgb + a1.rgb";
    case kTopModulateInvColorAddAlpha:
      return alpha ? a(1) : "(vec3(1.0) - a1.rgb) * a2.rgb + a1.a";
    case kTopDotProduct3: return t + "(clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0))";
    case kTopMultiplyAdd: return a(0) + " + " + a(1) + " * " + a(2);
    case kTopLerp: return "mix(" + a(2) + ", " + a(1) + ", " + a(0) + ")";
    case kTopPremodulate: return a(1);
    default: return std::string("current") + c;  // bump mapping and unknown operations pass through
  }
}

// Arguments lie in 0..1; only operations that can leave it are clamped.
bool StaysInRange(uint32_t op) {
  switch (op) {
    case kTopSelectArg1: case kTopSelectArg2: case kTopModulate: case kTopAddSmooth: case kTopBlendDiffuseAlpha:
    case kTopBlendTextureAlpha: case kTopBlendFactorAlpha: case kTopBlendCurrentAlpha: case kTopPremodulate:
    case kTopDotProduct3: case kTopLerp: case kTopDisable: case 0: return true;
    default: return false;
  }
}

// Each line of `list` with the qualifier in front.
std::string Declare(const std::string& qualifier, const std::string& list) {
  std::string out;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    out += qualifier + " " + list.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return out;
}

// The device state that shapes one generated program.
struct ProgramShape {
  const uint32_t* rs = nullptr;                          // render states
  const uint32_t (*ts)[kStageStateCount] = nullptr;      // stage states
  bool textured[kMaxStages] = {};
  int stages = 0;
  const VertexProgramDesc* caller = nullptr;            // the caller's vertex program, or null
  uint32_t fvf = 0;                                      // the vertex format without one
  uint32_t fogMode = 0;
  bool fogOn = false;
  // Which texture coordinate sets the pixel stage reads, and which of them
  // it divides by a projection (four components; two otherwise).
  bool usesSet[kMaxStages] = {}, projectedSet[kMaxStages] = {};
  // Specular and fog travel to the pixel stage only when it reads them.
  bool readsSpecular = false;
  std::string varyings;

  const char* SetType(int i) const { return projectedSet[i] ? "vec4" : "vec2"; }
  std::string SetValue(int i, const std::string& v4) const { return projectedSet[i] ? v4 : v4 + ".xy"; }
};

// The cache key: everything that shapes the generated text.
std::vector<uint32_t> ProgramKey(uint32_t vertexShader, const ProgramShape& shape) {
  const uint32_t* rs = shape.rs;
  std::vector<uint32_t> key;
  key.reserve(4 + static_cast<size_t>(shape.stages) * 11);
  key.push_back(vertexShader);
  key.push_back((rs[RS_FOGENABLE] ? 1u : 0u) | (rs[RS_SPECULARENABLE] ? 2u : 0u) |
                (rs[RS_ALPHATESTENABLE] ? 4u : 0u) | (rs[RS_ALPHAFUNC] & 15u) << 4 | (shape.fogMode & 3u) << 8 |
                (rs[RS_RANGEFOGENABLE] ? 1u : 0u) << 10);
  for (int s = 0; s < shape.stages; ++s) {
    const uint32_t* ts = shape.ts[s];
    key.push_back(ts[TSS_COLOROP] | ts[TSS_ALPHAOP] << 8 | ts[TSS_RESULTARG] << 16 |
                  (shape.textured[s] ? 1u : 0u) << 24);
    key.push_back(ts[TSS_COLORARG0] | ts[TSS_COLORARG1] << 8 | ts[TSS_COLORARG2] << 16);
    key.push_back(ts[TSS_ALPHAARG0] | ts[TSS_ALPHAARG1] << 8 | ts[TSS_ALPHAARG2] << 16);
    key.push_back((ts[TSS_TEXCOORDINDEX] & 7u) | (ts[TSS_TEXTURETRANSFORMFLAGS] & 0x1FFu) << 8);
  }
  return key;
}

// What the pixel stage reads from the vertex stage: the coordinate sets,
// the specular colour, the fog factor; the varyings that carry them.
void FindPixelStageInputs(ProgramShape* shape) {
  for (int s = 0; s < shape->stages; ++s)
    if (shape->textured[s]) {
      const uint32_t set = shape->ts[s][TSS_TEXCOORDINDEX] & 7u;
      shape->usesSet[set] = true;
      if (shape->ts[s][TSS_TEXTURETRANSFORMFLAGS] & kTtffProjected) shape->projectedSet[set] = true;
    }
  shape->readsSpecular = shape->rs[RS_SPECULARENABLE] != 0;
  for (int s = 0; s < shape->stages; ++s)
    for (uint32_t t : {TSS_COLORARG0, TSS_COLORARG1, TSS_COLORARG2, TSS_ALPHAARG0, TSS_ALPHAARG1, TSS_ALPHAARG2})
      if ((shape->ts[s][t] & kTaSelectMask) == kTaSpecular) shape->readsSpecular = true;
  shape->varyings = "vec4 vD0;\n";
  if (shape->readsSpecular) shape->varyings += "vec4 vD1;\n";
  if (shape->fogOn) shape->varyings += "float vFog;\n";
  for (int i = 0; i < kMaxStages; ++i)
    if (shape->usesSet[i]) shape->varyings += std::string(shape->SetType(i)) + " vT" + std::to_string(i) + ";\n";
}

// The inputs and main() of a vertex stage that runs the caller's program
// body, up to the clip position.
std::string CallerVertexMain(const ProgramShape& shape) {
  const VertexProgramDesc& d = *shape.caller;
  std::string vs;
  bool declared[16] = {};
  for (const VertexElement& e : d.declaration) declared[e.reg] = true;
  for (int r = 0; r < 16; ++r)
    if (declared[r])
      vs += "layout(location = " + std::to_string(r) + ") in vec4 v" + std::to_string(r) + ";\n";
    else
      vs += "const vec4 v" + std::to_string(r) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
  vs += d.helpers + "\nvoid main() {\n";
  vs += "  vec4 oPos = vec4(0.0), oD0 = vec4(1.0), oD1 = vec4(0.0);\n";
  vs += "  vec4 oT0 = vec4(0.0), oT1 = vec4(0.0), oT2 = vec4(0.0), oT3 = vec4(0.0);\n";
  vs += "  vec4 oT4 = vec4(0.0), oT5 = vec4(0.0), oT6 = vec4(0.0), oT7 = vec4(0.0);\n";
  vs += "  float oFog = 1.0;\n";
  vs += "  {\n" + d.body + "\n  }\n";
  vs += "  vec4 clip = oPos;\n  vD0 = clamp(oD0, 0.0, 1.0);\n";
  if (shape.readsSpecular) vs += "  vD1 = clamp(oD1, 0.0, 1.0);\n";
  if (shape.fogOn) vs += "  vFog = oFog;\n";
  for (int i = 0; i < kMaxStages; ++i)
    if (shape.usesSet[i])
      vs += "  vT" + std::to_string(i) + " = " + shape.SetValue(i, "oT" + std::to_string(i)) + ";\n";
  return vs;
}

// The clip position and fog factor of fixed-function vertices: transformed
// ones in target pixels, or untransformed ones through the matrices with
// the vertex fog of the fog mode.
std::string FixedVertexClipAndFog(const ProgramShape& shape) {
  const uint32_t fvf = shape.fvf;
  const bool rhw = (fvf & kFvfPositionMask) == kFvfXyzRhw;
  const std::string fogFromSpecular = (fvf & kFvfSpecular) != 0 ? "aSpecular.a" : "1.0";
  std::string vs;
  if (rhw) {
    // Pixels of the target (centres on whole numbers), depth 0..1, 1/w.
    vs += "  float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;\n";
    vs += "  vec2 ndc = vec2((aPos.x - uViewport.x) / uViewport.z * 2.0 - 1.0,\n"
          "                  1.0 - (aPos.y - uViewport.y) / uViewport.w * 2.0);\n";
    vs += "  vec4 clip = vec4(ndc * w, aPos.z * w, w);\n";
    if (shape.fogOn) vs += "  vFog = " + fogFromSpecular + ";\n";
    return vs;
  }
  const uint32_t mode = shape.fogMode & 3u;
  if (!shape.fogOn) {
    vs += "  vec4 clip = uWorldViewProj * vec4(aPos, 1.0);\n";
  } else if (mode == kFogNone) {
    vs += "  vec4 clip = uWorldViewProj * vec4(aPos, 1.0);\n";
    vs += "  vFog = " + fogFromSpecular + ";\n";
  } else {
    vs += "  vec4 eye = uWorldView * vec4(aPos, 1.0);\n  vec4 clip = uProj * eye;\n";
    vs += shape.rs[RS_RANGEFOGENABLE] ? "  float d = length(eye.xyz);\n" : "  float d = eye.z;\n";
    if (mode == kFogLinear)
      vs += "  vFog = uFog.y != uFog.x ? (uFog.y - d) / (uFog.y - uFog.x) : 1.0;\n";
    else if (mode == kFogExp)
      vs += "  vFog = exp(-uFog.z * d);\n";
    else
      vs += "  vFog = exp(-(uFog.z * d) * (uFog.z * d));\n";
  }
  return vs;
}

// The inputs and main() of a vertex stage for fixed-function vertices of
// the vertex format, up to the clip position.
std::string FixedVertexMain(const ProgramShape& shape) {
  const uint32_t fvf = shape.fvf;
  const bool hasDiffuse = (fvf & kFvfDiffuse) != 0, hasSpecular = (fvf & kFvfSpecular) != 0;
  const uint32_t texSets = (fvf & kFvfTexCountMask) >> kFvfTexCountShift;
  const bool rhw = (fvf & kFvfPositionMask) == kFvfXyzRhw;
  std::string vs = std::string("layout(location = 0) in ") + (rhw ? "vec4" : "vec3") + " aPos;\n";
  if (hasDiffuse) vs += "layout(location = 2) in vec4 aDiffuse;\n";
  if (hasSpecular) vs += "layout(location = 3) in vec4 aSpecular;\n";
  for (uint32_t i = 0; i < texSets && i < 8; ++i)
    if (shape.usesSet[i])
      vs += "layout(location = " + std::to_string(4 + i) + ") in vec2 aTex" + std::to_string(i) + ";\n";
  vs += "void main() {\n";
  vs += hasDiffuse ? "  vD0 = aDiffuse;\n" : "  vD0 = vec4(1.0);\n";
  if (shape.readsSpecular) vs += hasSpecular ? "  vD1 = aSpecular;\n" : "  vD1 = vec4(0.0);\n";
  for (int i = 0; i < kMaxStages; ++i)
    if (shape.usesSet[i])
      vs += "  vT" + std::to_string(i) + " = " +
            shape.SetValue(i, static_cast<uint32_t>(i) < texSets ? "vec4(aTex" + std::to_string(i) + ", 0.0, 1.0)"
                                                                 : std::string("vec4(0.0, 0.0, 0.0, 1.0)")) +
            ";\n";
  vs += FixedVertexClipAndFog(shape);
  return vs;
}

// The GLSL text of the vertex stage.
std::string VertexStageText(const ProgramShape& shape) {
  std::string vs = "#version 330 core\n";
  vs += kUniformBlock;
  // Passes drawn again at depth EQUAL need the same position from every
  // program that draws the same vertices.
  vs += "invariant gl_Position;\n";
  vs += Declare("out", shape.varyings);
  vs += shape.caller ? CallerVertexMain(shape) : FixedVertexMain(shape);
  // Half a pixel to match pixel centres on whole coordinates, the target's
  // row order, and depth 0..w to GL's -w..w.
  vs += "  gl_Position = vec4(clip.x + clip.w * uTarget.x, (clip.y + clip.w * uTarget.y) * uTarget.z,\n"
        "                     2.0 * clip.z - clip.w, clip.w);\n}\n";
  return vs;
}

// One texture stage of the pixel stage: its texture sample, its colour and
// alpha operations, and the result into current or temp.
std::string TextureStageText(const ProgramShape& shape, int s) {
  const uint32_t* ts = shape.ts[s];
  const std::string ss = std::to_string(s);
  std::string fs;
  if (shape.textured[s]) {
    const uint32_t set = ts[TSS_TEXCOORDINDEX] & 7u;
    const uint32_t ttff = ts[TSS_TEXTURETRANSFORMFLAGS];
    std::string coord = "vT" + std::to_string(set) + ".xy";
    if (ttff & kTtffProjected) {
      const uint32_t count = ttff & 0xFF;
      const char* div = count == 3 ? ".z" : count == 2 ? ".y" : ".w";
      coord = "(vT" + std::to_string(set) + ".xy / vT" + std::to_string(set) + div + ")";
    }
    fs += "  tex = texture(uTex" + ss + ", " + coord + ");\n";
  } else {
    fs += "  tex = vec4(1.0);\n";
  }
  const bool dp3 = ts[TSS_COLOROP] == kTopDotProduct3;
  fs += "  a0 = " + ArgExpr(ts[TSS_COLORARG0], s) + "; a1 = " +
        ArgExpr(ts[TSS_COLORARG1], s) + "; a2 = " + ArgExpr(ts[TSS_COLORARG2], s) +
        ";\n";
  fs += "  vec3 rc" + ss + " = " + OpExpr(ts[TSS_COLOROP], ".rgb", false) + ";\n";
  uint32_t aop = ts[TSS_ALPHAOP];
  if (aop == kTopDisable || aop == 0) {
    fs += "  float ra" + ss + " = current.a;\n";
  } else if (dp3) {
    fs += "  float ra" + ss + " = rc" + ss + ".r;\n";
  } else {
    fs += "  a0 = " + ArgExpr(ts[TSS_ALPHAARG0], s) + "; a1 = " +
          ArgExpr(ts[TSS_ALPHAARG1], s) + "; a2 = " + ArgExpr(ts[TSS_ALPHAARG2], s) +
          ";\n";
    fs += "  float ra" + ss + " = " + OpExpr(aop, ".a", true) + ";\n";
  }
  const char* dst = ts[TSS_RESULTARG] == kTaTemp ? "temp" : "current";
  const std::string result = "vec4(rc" + ss + ", ra" + ss + ")";
  if (StaysInRange(ts[TSS_COLOROP]) && StaysInRange(aop))
    fs += std::string("  ") + dst + " = " + result + ";\n";
  else
    fs += std::string("  ") + dst + " = clamp(" + result + ", 0.0, 1.0);\n";
  return fs;
}

// After the texture stages: the specular sum, the fog and the alpha test.
std::string PixelStageTail(const ProgramShape& shape) {
  const uint32_t* rs = shape.rs;
  std::string fs;
  if (rs[RS_SPECULARENABLE]) fs += "  current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
  if (shape.fogOn) fs += "  current.rgb = mix(uFogColour.rgb, current.rgb, clamp(vFog, 0.0, 1.0));\n";
  if (rs[RS_ALPHATESTENABLE] && rs[RS_ALPHAFUNC] != kCmpAlways) {
    static const char* kCmp[] = {"", "false", "a8 < r", "a8 == r", "a8 <= r", "a8 > r", "a8 != r", "a8 >= r", "true"};
    const uint32_t f = std::min<uint32_t>(rs[RS_ALPHAFUNC], 8u);
    fs += "  float a8 = floor(current.a * 255.0 + 0.5), r = uAlphaRef.x;\n";
    fs += std::string("  if (!(") + (f == 0 ? "true" : kCmp[f]) + ")) discard;\n";
  }
  return fs;
}

// The GLSL text of the pixel stage.
std::string PixelStageText(const ProgramShape& shape) {
  std::string fs = "#version 330 core\n";
  fs += kUniformBlock;
  fs += Declare("in", shape.varyings);
  for (int s = 0; s < shape.stages; ++s)
    if (shape.textured[s]) fs += "uniform sampler2D uTex" + std::to_string(s) + ";\n";
  fs += "out vec4 fragColour;\nvoid main() {\n";
  fs += std::string("  vec4 diffuse = vD0, specular = ") + (shape.readsSpecular ? "vD1" : "vec4(0.0)") +
        ", current = vD0, temp = vec4(0.0);\n";
  fs += "  vec4 tex, a0, a1, a2;\n";
  for (int s = 0; s < shape.stages; ++s) fs += TextureStageText(shape, s);
  fs += PixelStageTail(shape);
  fs += "  fragColour = current;\n}\n";
  return fs;
}

// The linked program of the two stages, in use, its uniform block on
// binding 0 and sampler uTex<s> on unit s; 0 when a stage does not compile
// or the program does not link.
GLuint BuildProgram(const std::string& vs, const std::string& fs, int stages) {
  GLuint vsh = CompileShader(GL_VERTEX_SHADER, vs);
  GLuint fsh = vsh ? CompileShader(GL_FRAGMENT_SHADER, fs) : 0;
  GLuint linked = 0;
  if (vsh && fsh) {
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vsh);
    glAttachShader(prog, fsh);
    glLinkProgram(prog);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (ok) {
      linked = prog;
      GLuint block = glGetUniformBlockIndex(prog, "Fixed");
      if (block != GL_INVALID_INDEX) glUniformBlockBinding(prog, block, 0);
      glUseProgram(prog);
      for (int s = 0; s < stages; ++s) {
        GLint loc = glGetUniformLocation(prog, ("uTex" + std::to_string(s)).c_str());
        if (loc >= 0) glUniform1i(loc, s);
      }
    } else {
      char log[2048] = {};
      glGetProgramInfoLog(prog, sizeof log - 1, nullptr, log);
      std::fprintf(stderr, "program link failed: %s\n", log);
      glDeleteProgram(prog);
    }
  }
  if (vsh) glDeleteShader(vsh);
  if (fsh) glDeleteShader(fsh);
  return linked;
}

}  // namespace

Device::Program* Device::CurrentProgram() {
  if (!programDirty_ && program_) return program_;
  ProgramShape shape;
  shape.rs = renderStates_;
  shape.ts = stageStates_;
  shape.stages = ActiveStages(stageStates_);
  for (int s = 0; s < kMaxStages; ++s) shape.textured[s] = textures_[s] != nullptr;
  const bool vsProgram = (vertexShader_ & kVertexShaderHandleBit) != 0;
  shape.fvf = vsProgram ? 0 : vertexShader_;
  shape.fogMode = renderStates_[RS_FOGTABLEMODE] ? renderStates_[RS_FOGTABLEMODE] : renderStates_[RS_FOGVERTEXMODE];
  shape.fogOn = renderStates_[RS_FOGENABLE] != 0;
  const std::vector<uint32_t> key = ProgramKey(vertexShader_, shape);
  programDirty_ = false;
  auto found = programs_.find(key);
  if (found != programs_.end()) {
    program_ = found->second;
    return program_;
  }

  if (vsProgram) shape.caller = &vertexPrograms_[vertexShader_].desc;
  FindPixelStageInputs(&shape);
  auto* p = new Program();
  p->program = BuildProgram(VertexStageText(shape), PixelStageText(shape), shape.stages);
  if (p->program) usedProgram_ = p->program;
  ++stats_.programsBuilt;
  programs_[key] = p;
  program_ = p;
  return p;
}

}  // namespace plat
