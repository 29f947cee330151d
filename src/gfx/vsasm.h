// The vertex-shader assembler: version 1.1 shader text (one instruction a
// line, ';' comments) into an instruction list, and that list into the GLSL
// body the device runs in place of its transform stage.
//
// Instructions: mov, add, sub, mul, mad, dp3, dp4, min, max, rsq and the
// macro m4x4. Registers: inputs v0-v15, temporaries r0-r11, constants c0-c95,
// outputs oPos, oFog, oD0-oD1 and oT0-oT7. Sources take a swizzle of one to
// four of x, y, z, w (a short one repeats its last component) and a leading
// minus; destinations take a write mask of x, y, z, w in that order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class VsOp : uint8_t { Mov, Add, Sub, Mul, Mad, Dp3, Dp4, Min, Max, Rsq, M4x4 };
enum class VsRegType : uint8_t { Input, Temp, Const, Pos, Fog, Colour, TexCoord };

inline constexpr int kVsInputCount = 16;
inline constexpr int kVsTempCount = 12;
inline constexpr int kVsConstCount = 96;
inline constexpr int kVsColourCount = 2;
inline constexpr int kVsTexCoordCount = 8;

struct VsSource {
  VsRegType type = VsRegType::Temp;
  uint8_t index = 0;
  uint8_t swizzle[4] = {0, 1, 2, 3};  // component read for x, y, z, w
  bool negate = false;
};

struct VsDest {
  VsRegType type = VsRegType::Temp;
  uint8_t index = 0;
  uint8_t mask = 0xF;  // bit 0 x .. bit 3 w
};

struct VsInstruction {
  VsOp op = VsOp::Mov;
  VsDest dst;
  VsSource src[3];
  uint8_t srcCount = 0;
  int line = 0;  // in the text, from 1
};

struct VsProgram {
  uint8_t major = 1, minor = 1;
  std::vector<VsInstruction> code;
  uint16_t inputsRead = 0;  // bit n: v<n> is read
};

// Assembles shader text. False with "line %d: ..." in *err for anything the
// assembler does not know or a version 1.1 shader may not do.
bool VsAssemble(const std::string& text, VsProgram* out, std::string* err);

// The GLSL body for the device (see plat::VertexProgramDesc): `declaredInputs`
// has bit n set for each input register the vertex declaration supplies; an
// undeclared input reads as (0, 0, 0, 1). Colour outputs are clamped to 0..1
// and the fog factor too, as the rasteriser takes them.
std::string VsToGlsl(const VsProgram& program, uint16_t declaredInputs);
// The functions the body calls, placed before main().
const char* VsGlslHelpers();
