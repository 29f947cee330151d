/*
 * Builds vertex programs on demand and caches them by kind and variant. BuildVertexShader gets the
 * text, has it assembled, translated to GLSL and paired with an input declaration, then selects
 * the cached value. When a build fails, the format's FVF code takes the program's place in the
 * cache, so a non-zero code also keeps the message box from returning at each use.
 * GfxReleaseVertexShaders empties the cache, and the next use builds again.
 */
#include "gfx/shader.h"

#include "base/debuglog.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/material.h"
#include "gfx/states.h"
#include "gfx/vsasm.h"
#include "platform/gldevice.h"
#include "platform/msgbox.h"

uint32_t gVertexShaderCache[kShaderKinds][kShaderVariants] = {};

// Offsets accumulate in FVF field order, which the vertex data must share: untransformed position,
// normal, diffuse and one texture set land at 0, 12, 24 and 28.
std::vector<plat::VertexElement> GfxShaderDeclaration(uint32_t fvf) {
  std::vector<plat::VertexElement> d;
  uint32_t offset = 0;
  const bool transformed = (fvf & plat::kFvfPositionMask) == plat::kFvfXyzRhw;
  d.push_back({0, transformed ? plat::kDeclFloat4 : plat::kDeclFloat3, offset});
  offset += transformed ? 16 : 12;
  if (fvf & plat::kFvfNormal) {
    d.push_back({3, plat::kDeclFloat3, offset});
    offset += 12;
  }
  if (fvf & plat::kFvfDiffuse) {
    d.push_back({5, plat::kDeclColour, offset});
    offset += 4;
  }
  if (fvf & plat::kFvfSpecular) {
    d.push_back({6, plat::kDeclColour, offset});
    offset += 4;
  }
  const uint32_t sets = (fvf & plat::kFvfTexCountMask) >> plat::kFvfTexCountShift;
  // Input registers end at v15, so at most eight sets are declared.
  for (uint32_t i = 0; i < sets && 8 + i < 16; ++i) {
    d.push_back({8 + i, plat::kDeclFloat2, offset});
    offset += 8;
  }
  return d;
}

uint32_t AssembleVertexShader(const std::string& text, const std::vector<plat::VertexElement>& declaration,
                              int format) {
  const uint32_t fvf = GfxFormatFvf(format);
  VsProgram program;
  std::string err;
  if (text.empty() || !VsAssemble(text, &program, &err)) {
    if (!err.empty()) DebugLogf("Vertex shader : %s", err.c_str());
    plat::ShowMessageBox("Could not compile vertex shader", text.empty() ? "D3DERR_INVALIDCALL" : "D3DXERR_INVALIDDATA",
                         plat::kBoxOk);
    return fvf;
  }
  plat::VertexProgramDesc desc;
  desc.declaration = declaration;
  desc.stride = plat::FvfStride(fvf);
  // One bit per declared input register: v0, v5 and v8 give 0x121.
  uint16_t declared = 0;
  for (const plat::VertexElement& e : declaration)
    if (e.reg < 16) declared = static_cast<uint16_t>(declared | (1u << e.reg));
  desc.helpers = VsGlslHelpers();
  desc.body = VsToGlsl(program, declared);
  uint32_t handle = 0;
  plat::Result rc = gD3DDevice ? gD3DDevice->CreateVertexShader(desc, &handle) : plat::kErrInvalidCall;
  if (rc != plat::kOk) {
    const char* why = rc == plat::kErrOutOfMemory        ? "E_OUTOFMEMORY"
                      : rc == plat::kErrOutOfVideoMemory ? "D3DERR_OUTOFVIDEOMEMORY"
                      : rc == plat::kErrInvalidCall      ? "D3DERR_INVALIDCALL"
                                                         : "UNKNOWN ERROR";
    plat::ShowMessageBox("Could not create vertex shader", why, plat::kBoxOk);
    return fvf;
  }
  return handle;
}

void BuildVertexShader(int kind, int preLit, int brighten) {
  if (kind < 0 || kind >= kShaderKinds) return;
  const int variant = (preLit ? 1 : 0) + (brighten ? 2 : 0);
  uint32_t& slot = gVertexShaderCache[kind][variant];
  if (slot == 0) {
    // Haze is fixed into the program here but is not part of the cache index, so a change of
    // gHazeEnabled reaches a cached program only after a release.
    const std::string text = GfxVertexShaderText(kind, variant, gHazeEnabled != 0);
    const int format = kind == 8 ? kMaterialFormatPlain : GfxFormatForMaterialFlags(0, preLit ? 1 : 0, 0);
    slot = AssembleVertexShader(text, GfxShaderDeclaration(GfxFormatFvf(format)), format);
  }
  GfxSetVertexShader(slot);
}

void GfxReleaseVertexShaders() {
  for (auto& kind : gVertexShaderCache) {
    for (uint32_t& slot : kind) {
      // A slot may hold an FVF code, which is no device object and must not be deleted.
      if ((slot & plat::kVertexShaderHandleBit) && gD3DDevice) gD3DDevice->DeleteVertexShader(slot);
      slot = 0;
    }
  }
  gCurrentMaterial = nullptr;
}
