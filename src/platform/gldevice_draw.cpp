// Drawing: the fixed state and samplers sent to GL, the vertex layout, the
// uniforms, and the draw calls.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "platform/gldevice.h"
#include "platform/gldevice_internal.h"

namespace plat {

namespace {

// Turns device state into GL calls and issues the draws. A draw call checks its arguments, derives
// a vertex count from the primitive count, then runs PrepareDraw, which sends the fixed state,
// samplers, program and uniforms whose dirty flags are set. SetupVertexLayout follows, pointing
// the attributes at the stream or at the buffer of caller-supplied vertices, and then GL draws.
// Records of what was last applied let unchanged state be skipped, so code that changes GL state
// elsewhere must keep those records and flags in step.
GLenum CompareFunc(uint32_t v) {
  switch (v) {
    case kCmpNever: return GL_NEVER;
    case kCmpLess: return GL_LESS;
    case kCmpEqual: return GL_EQUAL;
    case kCmpLessEqual: return GL_LEQUAL;
    case kCmpGreater: return GL_GREATER;
    case kCmpNotEqual: return GL_NOTEQUAL;
    case kCmpGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// Values without a case become GL_ONE. That includes the two "both" source modes, which
// ApplyFixedState replaces afterwards because they fix the source and destination factors
// together.
GLenum BlendFactor(uint32_t v) {
  switch (v) {
    case kBlendZero: return GL_ZERO;
    case kBlendOne: return GL_ONE;
    case kBlendSrcColor: return GL_SRC_COLOR;
    case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha: return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha: return GL_DST_ALPHA;
    case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor: return GL_DST_COLOR;
    case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case kBlendSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

// The saturating operations map to GL_INCR and GL_DECR, which stop at the ends of the range; the
// plain ones map to the wrapping forms, where 255 + 1 gives 0 in an 8-bit buffer.
GLenum StencilOp(uint32_t v) {
  switch (v) {
    case kStencilZero: return GL_ZERO;
    case kStencilReplace: return GL_REPLACE;
    case kStencilIncrSat: return GL_INCR;
    case kStencilDecrSat: return GL_DECR;
    case kStencilInvert: return GL_INVERT;
    case kStencilIncr: return GL_INCR_WRAP;
    case kStencilDecr: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum AddressMode(uint32_t v) {
  switch (v) {
    case kTaddressMirror: return GL_MIRRORED_REPEAT;
    case kTaddressClamp: return GL_CLAMP_TO_EDGE;
    case kTaddressBorder: return GL_CLAMP_TO_BORDER;
    case kTaddressMirrorOnce: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Drawing

void Device::ApplyFixedState() {
  const uint32_t* rs = renderStates_;
  const bool hasDepth = targetDepth_ != nullptr;
  // A test that always passes and writes nothing is no test: the rasteriser
  // then leaves the depth buffer alone.
  const bool depthIdle = rs[RS_ZFUNC] == kCmpAlways && !rs[RS_ZWRITEENABLE];
  // GL also stops depth writes while the depth test is disabled, so an always-passing test with
  // writes on must still enable it.
  if (rs[RS_ZENABLE] && hasDepth && !depthIdle) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(CompareFunc(rs[RS_ZFUNC]));
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(rs[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  if (rs[RS_ALPHABLENDENABLE]) {
    glEnable(GL_BLEND);
    GLenum src = BlendFactor(rs[RS_SRCBLEND]), dst = BlendFactor(rs[RS_DESTBLEND]);
    // These modes override both factors, so whatever RS_DESTBLEND holds is ignored.
    if (rs[RS_SRCBLEND] == kBlendBothSrcAlpha) src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
    if (rs[RS_SRCBLEND] == kBlendBothInvSrcAlpha) src = GL_ONE_MINUS_SRC_ALPHA, dst = GL_SRC_ALPHA;
    glBlendFunc(src, dst);
    GLenum eq = GL_FUNC_ADD;
    switch (rs[RS_BLENDOP]) {
      case kBlendOpSubtract: eq = GL_FUNC_SUBTRACT; break;
      case kBlendOpRevSubtract: eq = GL_FUNC_REVERSE_SUBTRACT; break;
      case kBlendOpMin: eq = GL_MIN; break;
      case kBlendOpMax: eq = GL_MAX; break;
      default: break;
    }
    glBlendEquation(eq);
  } else {
    glDisable(GL_BLEND);
  }
  const bool flipped = target_ && target_->TopDown();
  if (rs[RS_CULLMODE] == kCullCw || rs[RS_CULLMODE] == kCullCcw) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Culling counter-clockwise triangles keeps the clockwise ones; drawing
    // into a top-down target mirrors the winding GL sees.
    bool frontCw = rs[RS_CULLMODE] == kCullCcw;
    if (flipped) frontCw = !frontCw;
    // Example: kCullCcw gives GL_CW as front on an ordinary target and GL_CCW on a top-down one.
    // This must agree with the y flip that UploadUniforms puts in the shader's uTarget.z, or the
    // wrong side disappears.
    glFrontFace(frontCw ? GL_CW : GL_CCW);
  } else {
    glDisable(GL_CULL_FACE);
  }
  glPolygonMode(GL_FRONT_AND_BACK, rs[RS_FILLMODE] == kFillPoint       ? GL_POINT
                                   : rs[RS_FILLMODE] == kFillWireframe ? GL_LINE
                                                                       : GL_FILL);
  if (rs[RS_STENCILENABLE] && hasDepth) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(CompareFunc(rs[RS_STENCILFUNC]), static_cast<GLint>(rs[RS_STENCILREF] & 0xFF),
                  rs[RS_STENCILMASK] & 0xFF);
    glStencilOp(StencilOp(rs[RS_STENCILFAIL]), StencilOp(rs[RS_STENCILZFAIL]), StencilOp(rs[RS_STENCILPASS]));
    glStencilMask(rs[RS_STENCILWRITEMASK] & 0xFF);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
  const uint32_t cw = rs[RS_COLORWRITEENABLE];
  // Bits 0 to 3 are red, green, blue and alpha: a value of 7 writes colour and leaves the target's
  // alpha as it was.
  glColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0);
  if (rs[RS_ZBIAS]) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    // The negative sign pulls surfaces towards the viewer: a bias of 2 gives -2 units, that is,
    // two of the smallest resolvable depth steps. The slope factor is 0, so the tilt of the
    // polygon adds nothing.
    glPolygonOffset(0.0f, -static_cast<float>(rs[RS_ZBIAS]));
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  if (rs[RS_DITHERENABLE]) glEnable(GL_DITHER);
  else glDisable(GL_DITHER);
  const Viewport& v = viewport_;
  // GL counts rows from the bottom, so an ordinary target needs the viewport's y mirrored: height
  // 480, y 20 and viewport height 100 give 480 - 120 = 360. Top-down targets take y as it is, and
  // so does a null target, which must not be dereferenced here.
  const GLint gy = flipped || !target_ ? static_cast<GLint>(v.y)
                                       : static_cast<GLint>(target_->height_) - static_cast<GLint>(v.y + v.height);
  glViewport(static_cast<GLint>(v.x), gy, static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
  glDepthRange(v.minZ, v.maxZ);
}

void Device::ApplySamplers() {
  for (int s = 0; s < kMaxStages; ++s) {
    DeviceTexture* t = textures_[s];
    const uint32_t name = t ? t->texture_ : 0;
    if (appliedTexture_[s] != name) {
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(s));
      glBindTexture(GL_TEXTURE_2D, name);
      appliedTexture_[s] = name;
    }
    // A stage without a texture keeps its sampler object and the record of it unchanged, so both
    // still match when a texture returns.
    if (!t) continue;
    const uint32_t* ts = stageStates_[s];
    // Filter values above kTexfLinear are treated as linear too.
    const bool magLinear = ts[TSS_MAGFILTER] >= kTexfLinear;
    const bool minLinear = ts[TSS_MINFILTER] >= kTexfLinear;
    GLint minf = minLinear ? GL_LINEAR : GL_NEAREST;
    if (t->levelCount_ == 1) {
      // One level: no level to choose, and no level of detail to work out per pixel.
    } else if (ts[TSS_MIPFILTER] == kTexfPoint) {
      // The first part of the GL name filters within a level, the last part between levels. If the
      // mip filter is neither point nor linear, minf stays without a mipmap part and GL samples
      // the base level.
      minf = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    } else if (ts[TSS_MIPFILTER] >= kTexfLinear) {
      minf = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
    // The level-of-detail controls stay at GL's defaults unless used: the
    // rasteriser then skips the level-of-detail work for single-level textures.
    const float bias = t->levelCount_ > 1 ? FloatOf(ts[TSS_MIPMAPLODBIAS]) : 0.0f;
    // The state names the most detailed level allowed, which for GL is a lower limit on the level
    // of detail: 2 keeps levels 0 and 1 out of use. -1000 is GL's default limit.
    const float minLod = ts[TSS_MAXMIPLEVEL] ? static_cast<float>(ts[TSS_MAXMIPLEVEL]) : -1000.0f;
    // Floats are stored as their bits so that one memcmp can compare the whole set. A new sampler
    // parameter must join this array, or a change to it alone would be skipped.
    const uint32_t want[7] = {static_cast<uint32_t>(AddressMode(ts[TSS_ADDRESSU])),
                              static_cast<uint32_t>(AddressMode(ts[TSS_ADDRESSV])),
                              static_cast<uint32_t>(magLinear ? GL_LINEAR : GL_NEAREST),
                              static_cast<uint32_t>(minf),
                              BitsOf(bias),
                              BitsOf(minLod),
                              ts[TSS_BORDERCOLOR]};
    if (appliedSamplerValid_[s] && std::memcmp(want, appliedSampler_[s], sizeof want) == 0) continue;
    std::memcpy(appliedSampler_[s], want, sizeof want);
    appliedSamplerValid_[s] = true;
    const GLuint smp = samplers_[s];
    glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, static_cast<GLint>(want[0]));
    glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, static_cast<GLint>(want[1]));
    glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(want[2]));
    glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, minf);
    glSamplerParameterf(smp, GL_TEXTURE_LOD_BIAS, bias);
    glSamplerParameterf(smp, GL_TEXTURE_MIN_LOD, minLod);
    const uint32_t bc = ts[TSS_BORDERCOLOR];
    // The colour is packed with alpha in the top byte, then red, green, blue: 0xFF800000 becomes
    // red 128/255 and alpha 1, in the RGBA order GL expects.
    const float border[4] = {static_cast<float>((bc >> 16) & 255) / 255.0f,
                             static_cast<float>((bc >> 8) & 255) / 255.0f, static_cast<float>(bc & 255) / 255.0f,
                             static_cast<float>((bc >> 24) & 255) / 255.0f};
    glSamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, border);
  }
}

// Rebuilds the attribute pointers when the buffer, stride, shader handle or base offset differs
// from the last build, or when layoutDirty_ forces it. The early return binds nothing, so it
// relies on vao_ still being the bound vertex array.
void Device::SetupVertexLayout(uint32_t baseOffset) {
  const bool vsProgram = (vertexShader_ & kVertexShaderHandleBit) != 0;
  DeviceVertexBuffer* vb = stream_;
  if (!layoutDirty_ && layoutBuffer_ == vb && layoutStride_ == streamStride_ && layoutShader_ == vertexShader_ &&
      layoutOffset_ == baseOffset)
    return;
  layoutDirty_ = false;
  layoutBuffer_ = vb;
  layoutStride_ = streamStride_;
  layoutShader_ = vertexShader_;
  layoutOffset_ = baseOffset;
  glBindVertexArray(vao_);
  // glVertexAttribPointer captures the buffer bound at that moment, so this must come before the
  // attributes. A null stream means the vertices are in upBuffer_, where DrawPrimitiveUP puts
  // them.
  glBindBuffer(GL_ARRAY_BUFFER, vb ? vb->buffer_ : upBuffer_);
  bool enabled[16] = {};
  const GLsizei stride = static_cast<GLsizei>(streamStride_);
  auto attrib = [&](GLuint loc, GLint size, GLenum type, bool normalised, uint32_t offset) {
    glEnableVertexAttribArray(loc);
    glVertexAttribPointer(loc, size, type, normalised ? GL_TRUE : GL_FALSE, stride,
                          reinterpret_cast<const void*>(static_cast<uintptr_t>(baseOffset + offset)));
    enabled[loc] = true;
  };
  if (vsProgram) {
    auto it = vertexPrograms_.find(vertexShader_);
    if (it != vertexPrograms_.end())
      for (const VertexElement& e : it->second.desc.declaration) {
        // GL_BGRA as the size swaps red and blue, so a colour stored as bytes B, G, R, A arrives
        // as RGBA. GL accepts it for unsigned bytes only when normalised.
        if (e.type == kDeclColour) attrib(e.reg, GL_BGRA, GL_UNSIGNED_BYTE, true, e.offset);
        else attrib(e.reg, static_cast<GLint>(e.type + 1), GL_FLOAT, false, e.offset);
      }
  } else {
    const uint32_t fvf = vertexShader_;
    // Fields are packed in the fixed order of the tests below, so each present field must advance
    // `off` even if no attribute reads it. Example: position, normal, diffuse and one texture set
    // lie at 0, 12, 24 and 28. The locations must match those declared in FixedVertexMain.
    uint32_t off = 0;
    const uint32_t pos = fvf & kFvfPositionMask;
    if (pos == kFvfXyzRhw) {
      attrib(0, 4, GL_FLOAT, false, 0);
      off = 16;
    } else {
      attrib(0, 3, GL_FLOAT, false, 0);
      // Formats above plain xyz carry extra floats after the position, which are stepped over: pos
      // 6 gives 12 + 4 * 1 = 16.
      off = pos == kFvfXyz ? 12 : 12 + 4 * ((pos - 4) / 2);
    }
    if (fvf & kFvfNormal) attrib(1, 3, GL_FLOAT, false, off), off += 12;
    if (fvf & kFvfPointSize) off += 4;
    if (fvf & kFvfDiffuse) attrib(2, GL_BGRA, GL_UNSIGNED_BYTE, true, off), off += 4;
    if (fvf & kFvfSpecular) attrib(3, GL_BGRA, GL_UNSIGNED_BYTE, true, off), off += 4;
    const uint32_t sets = (fvf & kFvfTexCountMask) >> kFvfTexCountShift;
    for (uint32_t i = 0; i < sets && i < 8; ++i) attrib(4 + i, 2, GL_FLOAT, false, off), off += 8;
  }
  // Arrays left enabled by an earlier layout would still be fetched from their old buffer, so
  // unused locations are turned off.
  for (GLuint loc = 0; loc < 16; ++loc)
    if (!enabled[loc]) glDisableVertexAttribArray(loc);
}

// Fills the block in the exact order of "Fixed" in the generated shaders: three matrices (48
// floats), six vec4 (24) and 96 constants (384), 456 floats in total. A change to the order or
// size must be made here, in kUniformBlock and in kUniformFloats together.
void Device::UploadUniforms() {
  if (!uniformsDirty_) return;
  uniformsDirty_ = false;
  float u[kUniformFloats];
  const Matrix wv = Multiply(world_, view_);
  const Matrix wvp = Multiply(wv, projection_);
  std::memcpy(u, wv.m, 64);
  std::memcpy(u + 16, projection_.m, 64);
  std::memcpy(u + 32, wvp.m, 64);
  float* p = u + 48;
  const Viewport& v = viewport_;
  p[0] = static_cast<float>(v.x), p[1] = static_cast<float>(v.y);
  // At least 1, because the shader divides by the width and height for pre-transformed vertices.
  p[2] = static_cast<float>(std::max(1u, v.width)), p[3] = static_cast<float>(std::max(1u, v.height));
  p += 4;
  const bool flipped = target_ && target_->TopDown();
  // Clip space is 2 units wide, so half a pixel is 1 / width: 1/640 for a width of 640. The y term
  // is negative because pixel rows run down while clip y runs up.
  p[0] = 1.0f / static_cast<float>(std::max(1u, v.width));
  p[1] = -1.0f / static_cast<float>(std::max(1u, v.height));
  p[2] = flipped ? -1.0f : 1.0f;
  p[3] = 0.0f;
  p += 4;
  // These states hold the bits of a float in an integer, so they are reinterpreted, not converted.
  p[0] = FloatOf(renderStates_[RS_FOGSTART]), p[1] = FloatOf(renderStates_[RS_FOGEND]);
  p[2] = FloatOf(renderStates_[RS_FOGDENSITY]), p[3] = 0.0f;
  p += 4;
  auto colour = [](float* o, uint32_t c) {
    o[0] = static_cast<float>((c >> 16) & 255) / 255.0f;
    o[1] = static_cast<float>((c >> 8) & 255) / 255.0f;
    o[2] = static_cast<float>(c & 255) / 255.0f;
    o[3] = static_cast<float>((c >> 24) & 255) / 255.0f;
  };
  colour(p, renderStates_[RS_FOGCOLOR]);
  p += 4;
  colour(p, renderStates_[RS_TEXTUREFACTOR]);
  p += 4;
  // Kept as 0..255 because the pixel stage rounds its alpha to that scale before comparing.
  p[0] = static_cast<float>(renderStates_[RS_ALPHAREF] & 0xFF), p[1] = p[2] = p[3] = 0.0f;
  p += 4;
  std::memcpy(p, constants_, sizeof constants_);
  // New storage every time: the draws already queued keep theirs and
  // nothing waits for them.
  glBindBuffer(GL_UNIFORM_BUFFER, ubo_);
  glBufferData(GL_UNIFORM_BUFFER, sizeof u, u, GL_STREAM_DRAW);
}

// Brings GL up to date for one draw; false means that nothing may be drawn, because the device is
// lost, there is no target or the program is unusable. Vertex layout is left to the caller.
bool Device::PrepareDraw() {
  if (lossState_ || !target_) return false;
  if (targetDirty_) BindTarget();
  if (fixedDirty_) {
    fixedDirty_ = false;
    ApplyFixedState();
  }
  if (samplersDirty_) {
    samplersDirty_ = false;
    ApplySamplers();
  }
  Program* p = CurrentProgram();
  // A failed build stays cached with program 0, so draws with that state keep ending here without
  // compiling again.
  if (!p || !p->program) return false;
  // CurrentProgram has already put a newly built program in use and recorded it, so this switch is
  // for cached ones.
  if (usedProgram_ != p->program) {
    usedProgram_ = p->program;
    glUseProgram(p->program);
  }
  UploadUniforms();
  return true;
}

namespace {

// Lists use fresh vertices for each primitive, strips and fans share them: four triangles take 12
// vertices as a list and 6 as a strip. Callers check the range of `type` first, since unknown
// values would fall through to triangles.
GLenum PrimitiveMode(uint32_t type, uint32_t primCount, uint32_t* vertexCount) {
  switch (type) {
    case kPtPointList: *vertexCount = primCount; return GL_POINTS;
    case kPtLineList: *vertexCount = primCount * 2; return GL_LINES;
    case kPtLineStrip: *vertexCount = primCount + 1; return GL_LINE_STRIP;
    case kPtTriangleStrip: *vertexCount = primCount + 2; return GL_TRIANGLE_STRIP;
    case kPtTriangleFan: *vertexCount = primCount + 2; return GL_TRIANGLE_FAN;
    default: *vertexCount = primCount * 3; return GL_TRIANGLES;
  }
}

}  // namespace

Result Device::DrawIndexedPrimitive(uint32_t type, uint32_t, uint32_t, uint32_t startIndex, uint32_t primCount) {
  // Drawing nothing succeeds before the other checks, even with no stream set.
  if (primCount == 0) return kOk;
  if (!stream_ || !indices_ || streamStride_ == 0) return kErrInvalidCall;
  if (type < kPtPointList || type > kPtTriangleFan) return kErrInvalidCall;
  uint32_t count = 0;
  const GLenum mode = PrimitiveMode(type, primCount, &count);
  const uint32_t isz = indices_->format_ == kFmtIndex32 ? 4 : 2;
  if (static_cast<uint64_t>(startIndex + count) * isz > indices_->shadow_.size()) return kErrInvalidCall;
  if (!PrepareDraw()) return kErrInvalidCall;
  SetupVertexLayout(0);
  // The index buffer binding is part of the vertex array object, so it must follow
  // SetupVertexLayout, which binds vao_ when it rebuilds.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->buffer_);
  // GL takes the start as a byte offset: index 6 with 16-bit indices is offset 12. The base vertex
  // is added to each index as it is fetched.
  glDrawElementsBaseVertex(mode, static_cast<GLsizei>(count), isz == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * isz),
                           static_cast<GLint>(baseVertexIndex_));
  ++stats_.draws;
  stats_.primitives += primCount;
  return kOk;
}

Result Device::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primCount) {
  if (primCount == 0) return kOk;
  if (!stream_ || streamStride_ == 0 || type < kPtPointList || type > kPtTriangleFan) return kErrInvalidCall;
  uint32_t count = 0;
  const GLenum mode = PrimitiveMode(type, primCount, &count);
  if (static_cast<uint64_t>(startVertex + count) * streamStride_ > stream_->shadow_.size()) return kErrInvalidCall;
  if (!PrepareDraw()) return kErrInvalidCall;
  SetupVertexLayout(0);
  // The start vertex goes to GL here, so the layout keeps offset 0 and can be reused by draws that
  // begin elsewhere in the same buffer.
  glDrawArrays(mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
  ++stats_.draws;
  stats_.primitives += primCount;
  return kOk;
}

Result Device::DrawPrimitiveUP(uint32_t type, uint32_t primCount, const void* vertices, uint32_t stride) {
  if (primCount == 0) return kOk;
  if (!vertices || stride == 0 || type < kPtPointList || type > kPtTriangleFan) return kErrInvalidCall;
  uint32_t count = 0;
  const GLenum mode = PrimitiveMode(type, primCount, &count);
  const uint32_t bytes = count * stride;
  glBindBuffer(GL_COPY_WRITE_BUFFER, upBuffer_);
  glBufferData(GL_COPY_WRITE_BUFFER, bytes, vertices, GL_STREAM_DRAW);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  // A null stream makes SetupVertexLayout choose upBuffer_. The caller's stream and indices are
  // not restored, so later buffer draws are refused until they are set again.
  stream_ = nullptr;
  indices_ = nullptr;
  streamStride_ = stride;
  layoutDirty_ = true;
  if (!PrepareDraw()) return kErrInvalidCall;
  SetupVertexLayout(0);
  glDrawArrays(mode, 0, static_cast<GLsizei>(count));
  streamStride_ = 0;
  // Forces the next draw to rebuild its pointers instead of reusing the ones aimed at upBuffer_.
  layoutDirty_ = true;
  ++stats_.draws;
  stats_.primitives += primCount;
  return kOk;
}

}  // namespace plat
