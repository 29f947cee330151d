// The vertex-shader assembler: what it reads into the instruction list, what
// it refuses, and the GLSL it writes.
#include <gtest/gtest.h>

#include <string>

#include "gfx/shader.h"
#include "gfx/vsasm.h"

namespace {

// EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a value.
// After a failure the caller still gets whatever was assembled.
VsProgram Assemble(const std::string& text) {
  VsProgram p;
  std::string err;
  EXPECT_TRUE(VsAssemble(text, &p, &err)) << err;
  return p;
}

TEST(ShaderAsmTest, EveryGeneratedProgramAssembles) {
  // Each combination is generated as text and assembled on its own, and the message names the one
  // that failed.
  for (int haze = 0; haze < 2; ++haze)
    for (int kind = 0; kind < kShaderKinds; ++kind)
      for (int variant = 0; variant < kShaderVariants; ++variant) {
        VsProgram p;
        std::string err;
        EXPECT_TRUE(VsAssemble(GfxVertexShaderText(kind, variant, haze != 0), &p, &err))
            << "kind " << kind << " variant " << variant << " haze " << haze << ": " << err;
      }
}

TEST(ShaderAsmTest, OperandsSwizzlesMasksAndNegation) {
  // The first two moves only give r0 and r1 a value, since reading a temporary that was never
  // written is refused. They are erased below, so that index 0 is the mad.
  VsProgram p = Assemble(
      "; a comment before the version\n"
      "VS.1.1\n"
      "mov r0,c1\n"
      "mov r1,c2\n"
      "\n"
      "mad r2.xyz,r0.x,c9,r1 ; trailing comment\n"
      "sub oD0.xz, r2.xyz, -v6.wzyx\n"
      "m4x4 oPos,v0,c0\n"
      "mov oFog,c95.x\n"
      "rsq r3.w, r1\n");
  ASSERT_EQ(p.code.size(), 7u);
  p.code.erase(p.code.begin(), p.code.begin() + 2);
  const VsInstruction& mad = p.code[0];
  EXPECT_EQ(mad.op, VsOp::Mad);
  EXPECT_EQ(mad.line, 6);
  // Bit 0 is x, bit 1 y, bit 2 z and bit 3 w, so .xyz is 7 and the .xz further down is 1 + 4 = 5.
  EXPECT_EQ(mad.dst.mask, 0x7);
  EXPECT_EQ(mad.src[0].type, VsRegType::Temp);
  for (uint8_t c : mad.src[0].swizzle) EXPECT_EQ(c, 0);  // .x replicates
  EXPECT_EQ(mad.src[1].type, VsRegType::Const);
  EXPECT_EQ(mad.src[1].index, 9);

  const VsInstruction& sub = p.code[1];
  EXPECT_EQ(sub.dst.type, VsRegType::Colour);
  EXPECT_EQ(sub.dst.mask, 0x5);
  // .xyz repeats its last component: xyzz.
  EXPECT_EQ(sub.src[0].swizzle[3], 2);
  EXPECT_TRUE(sub.src[1].negate);
  // .wzyx reverses the register: x of the result comes from component 3 and w from component 0.
  EXPECT_EQ(sub.src[1].swizzle[0], 3);
  EXPECT_EQ(sub.src[1].swizzle[3], 0);

  EXPECT_EQ(p.code[2].op, VsOp::M4x4);
  EXPECT_EQ(p.code[2].dst.type, VsRegType::Pos);
  EXPECT_EQ(p.code[3].dst.type, VsRegType::Fog);
  // The fog output has a single component, so a destination without a mask still gets only x.
  EXPECT_EQ(p.code[3].dst.mask, 0x1);
  // A scalar instruction without a swizzle reads w.
  for (uint8_t c : p.code[4].src[0].swizzle) EXPECT_EQ(c, 3);
  // One bit for each input register read: v6 by the sub and v0 by the m4x4. The mask belongs to
  // the whole program, so erasing instructions above does not change it.
  EXPECT_EQ(p.inputsRead, (1u << 0) | (1u << 6));
}

// In the third text r0 has only x, which is enough because the next move writes only x. The rsq
// has no swizzle and so reads w, the one component of r1 that was written.
TEST(ShaderAsmTest, ReadsThatVersionOneAllows) {
  // One input register read twice; only the components a write mask, a dot
  // product or a scalar instruction reads need to have been written.
  for (const char* text : {"vs.1.1\nadd oD0,v6,v6\n", "vs.1.1\nmov r0.xyz,c0\ndp3 oPos,r0,c1\n",
                           "vs.1.1\nmov r0.x,c0\nmov oD0.x,r0\nmov r1.w,c2\nrsq oT0,r1\n"})
    Assemble(text);
}

// Messages quote a name as the text spells it, with lines counted from 1; a text that ends too
// early is reported at the line after its last. In the m4x4 case with c93 the matrix would need
// c93 to c96, one past the last constant, c95.
TEST(ShaderAsmTest, BadTextIsRefusedWithItsLineAndReason) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"vs.1.1\nmov r0,v0\nfoo r0,r1\n", "line 3: unknown instruction 'foo'"},
      {"mov oPos,v0\n", "line 1: shader text must begin with vs.1.1"},
      {"vs.2.0\nmov oPos,v0\n", "line 1: shader text must begin with vs.1.1"},
      {"vs.1.1\n", "line 2: shader has no instructions"},
      {"", "line 1: shader text must begin with vs.1.1"},
      {"vs.1.1\nvs.1.1\n", "line 2: second version line 'vs.1.1'"},
      {"vs.1.1\nmov r0\n", "line 2: mov takes 2 operands, 1 given"},
      {"vs.1.1\nmad r0,r1,r2\n", "line 2: mad takes 4 operands, 3 given"},
      {"vs.1.1\nmov r0,,v1\n", "line 2: mov takes 2 operands, 3 given"},
      {"vs.1.1\nmov r12,v0\n", "line 2: temporary register 'r12' out of range"},
      {"vs.1.1\nmov r0,c96\n", "line 2: constant register 'c96' out of range"},
      {"vs.1.1\nmov r0,v16\n", "line 2: input register 'v16' out of range"},
      {"vs.1.1\nmov od2,v0\n", "line 2: colour output register 'od2' out of range"},
      {"vs.1.1\nmov ot8,v0\n", "line 2: texture output register 'ot8' out of range"},
      {"vs.1.1\nmov x0,v0\n", "line 2: unknown register 'x0'"},
      {"vs.1.1\nmov r,v0\n", "line 2: bad register 'r'"},
      {"vs.1.1\nmov r1x,v0\n", "line 2: bad register 'r1x'"},
      {"vs.1.1\nmov v0,r0\n", "line 2: register 'v0' cannot be written"},
      {"vs.1.1\nmov c3,r0\n", "line 2: register 'c3' cannot be written"},
      {"vs.1.1\nmov r0,opos\n", "line 2: output register 'opos' cannot be read"},
      {"vs.1.1\nmov r0.zx,v0\n", "line 2: write mask '.zx' out of order"},
      {"vs.1.1\nmov r0.xq,v0\n", "line 2: bad write mask '.xq'"},
      {"vs.1.1\nmov r0.,v0\n", "line 2: empty write mask in 'r0.'"},
      {"vs.1.1\nmov r0,v0.xyzwx\n", "line 2: bad swizzle in 'v0.xyzwx'"},
      {"vs.1.1\nmov r0,v0.rgba\n", "line 2: bad swizzle '.rgba'"},
      {"vs.1.1\nmov ofog.y,v0\n", "line 2: oFog takes only the x component"},
      {"vs.1.1\nadd r0,c1,c2\n", "line 2: only one constant register may be read by an instruction"},
      {"vs.1.1\nm4x4 r0,v0,c93\n", "line 2: m4x4 matrix runs past the constant registers"},
      {"vs.1.1\nm4x4 r0,v0,r1\n", "line 2: m4x4 takes its matrix from constant registers"},
      {"vs.1.1\nm4x4 r0,v0,c0.x\n", "line 2: m4x4 matrix cannot take a swizzle or a minus"},
      {"vs.1.1\nm4x4 r0,r0,c0\n", "line 2: m4x4 cannot write the register it reads"},
      {"vs.1.1\nm4x4 r0,c8,c0\n", "line 2: only one constant register may be read by an instruction"},
      {"vs.1.1\nrsq r0,r1.xy\n", "line 2: rsq reads a single component"},
      {"vs.1.1\nmov r0,-\n", "line 2: unknown register ''"},
      {"vs.1.1\nadd r0,v0,v1\n", "line 2: only one input register may be read by an instruction"},
      {"vs.1.1\nmad r0,v3,c1,-v5\n", "line 2: only one input register may be read by an instruction"},
      {"vs.1.1\nmov r1,r0\n", "line 2: temporary r0.x is read before it is written"},
      {"vs.1.1\nmov r0.xyz,c0\nmov oPos,r0\n", "line 3: temporary r0.w is read before it is written"},
      {"vs.1.1\nmov r0.x,c0\ndp3 oPos,r0,c1\n", "line 3: temporary r0.y is read before it is written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VsProgram p;
    std::string err;
    EXPECT_FALSE(VsAssemble(c.text, &p, &err));
    // The whole message is compared, so a change of wording in the assembler has to be made in
    // this table too.
    EXPECT_EQ(err, c.error);
  }
  // A null character inside the text.
  VsProgram p;
  std::string err;
  // The length is given because a string built from the literal alone would end at the null. It is
  // 7 characters for the first line, 9 for the move, the null and the newline: 18.
  EXPECT_FALSE(VsAssemble(std::string("vs.1.1\nmov r0,v0\0\n", 18), &p, &err));
  EXPECT_EQ(err, "line 2: null character in shader text");
}

TEST(ShaderAsmTest, GlslWritesMaskedResultsAndReadsUndeclaredInputsAsDefaults) {
  VsProgram p =
      Assemble("vs.1.1\nmov r0,c1\nmov r1,c2\nmad r2.xz,r0.x,c9,-r1.w\ndp3 oD1.w,v3,c7\nrsq r3,r2.z\nmov oT1.y,v9\n");
  // The second argument has one bit for each input the vertex declaration supplies. Only v3 is
  // supplied here, although the program also reads v9.
  const std::string glsl = VsToGlsl(p, (1u << 3));
  EXPECT_NE(glsl.find("vec4 r0 = vec4(0.0);"), std::string::npos);
  // The full result goes to t_ first, and only the components of the write mask are copied on. The
  // negated operand is put in brackets so that its minus cannot run into the operator before it.
  EXPECT_NE(glsl.find("t_ = r0.xxxx * c[9] + (-r1.wwww);\nr2.xz = t_.xz;\n"), std::string::npos);
  EXPECT_NE(glsl.find("t_ = vec4(dot((v3).xyz, (c[7]).xyz));\noD1.w = t_.w;\n"), std::string::npos);
  // A single-component source is replicated, and the helper takes its x. Without a mask all four
  // components of r3 are written.
  EXPECT_NE(glsl.find("t_ = vec4(vsRsq((r2.zzzz).x));\nr3 = t_;\n"), std::string::npos);
  // v9 is not in the declaration.
  EXPECT_NE(glsl.find("t_ = vec4(0.0, 0.0, 0.0, 1.0);\noT1.y = t_.y;\n"), std::string::npos);
  // The name must not appear at all: GLSL does not compile with an undeclared identifier. The
  // default (0, 0, 0, 1) stands in its place.
  EXPECT_EQ(glsl.find("v9"), std::string::npos);
  EXPECT_NE(std::string(VsGlslHelpers()).find("float vsRsq(float a)"), std::string::npos);
}

}  // namespace
