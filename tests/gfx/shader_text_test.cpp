// The generated shader texts, character for character.
#include <gtest/gtest.h>

#include <string>

#include "gfx/shader.h"

namespace {

// The short header sends the transformed position straight to oPos. Every piece ends in a newline,
// so whole texts can be built by plain concatenation.
const std::string kHeader = "vs.1.1\nm4x4 oPos,v0,c0\n";
// The haze header keeps the position in r0 first, because oPos can only be written and the fog
// line has to read z. Fog is r0.z * c90.x + c90.y: with c90.x = -1/300 and c90.y = 4/3, z 100
// gives 1 and z 400 gives 0.
const std::string kHazeHeader = "vs.1.1\nm4x4 r0,v0,c0\nmov oPos,r0\nmad oFog,r0.z,c90.x,c90.y\n";
const std::string kSunAmbient =
    "dp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\ndp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyz,r0.x,c9,r1\n"
    "mad r4.xyz,r3.x,c6.xyz,r2.xyz\nmul oD0.xyz,r4.xyz,v5.xyz\nmov oD0.w,v5.w\n";
// The blanks after some commas belong to the expected text. Tidying them here would make the
// comparison fail.
const std::string kSunPreLit = "mov r2,v5\nsub oD0.xyz, r2.xyz, v6.xyz\nmov oD0.w,v5.w\n";
const std::string kSun = "dp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\nmul r4.xyz,c6.xyz,r3.x\nmul oD0.xyz,r4.xyz,v5.xyz\nmov oD0.w,v5.w\n";
// The coordinate is held between c16 and c17: max applies the lower bound, then min the upper one.
const std::string kLightMap0 = "m4x4 r5,v0,c12\nmax r5,r5,c16\nmin oT0,r5,c17\n";

// Each row gives the complete text for one kind, variant and haze setting. Lines starting with a
// semicolon are assembler comments, yet they are compared like the rest.
TEST(ShaderTextTest, KindsAndVariantsAreTheirFragments) {
  struct Case {
    int kind, variant;
    bool haze;
    std::string text;
  } cases[] = {
      {0, 0, true, kHazeHeader + kSunAmbient + "mov oT0,v8\n"},
      {0, 1, false, kHeader + "mov oD0,v5\nmov oT0,v8\n"},
      // Three lines in all: the short header and the filled fragment.
      {5, 1, false, kHeader + "mov oD0,v6\n"},
      {5, 0, false,
       kHeader + "dp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul oD0.xyz,v5,r2\nmov oD0.w,c92.w\n"},
      // With haze the alpha line of Ambient(0) follows an empty line.
      {5, 2, true,
       kHazeHeader + "dp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul r2,v5,r2\nadd oD0.xyz,r2,r2\n" +
           "\nmov oD0.w,c92.w\n"},
      {1, 3, true, kHazeHeader + kSunPreLit + "add oD1.xyz,v6,v6\nm4x4 oT0,v0,c80\n"},
      {1, 3, false, kHeader + kSunPreLit + "add oD1,v6,v6\nm4x4 oT0,v0,c80\n"},
      {2, 0, true,
       kHazeHeader + kSun + "dp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul oD1.xyz,v5,r2\n" +
           "m4x4 oT0,v0,c80\nm4x4 oT1,v0,c84\n"},
      {4, 2, false, kHeader + "m4x4 oT0,v0,c80\nm4x4 oT1,v0,c84\nmov oD0,c92\n"},
      {12, 1, false, kHeader + kLightMap0 + kSunPreLit + "mov oT1,v8\n"},
      {14, 0, true,
       "vs.1.1\nm4x4 oPos,v0,c80\nmov oFog,c95.x\n;mov oPos.xy,v0.xy\n;mov oPos.zw,c84\nmov oT0,c95\nmov oD0,c84\n"},
      {14, 3, false, "vs.1.1\nm4x4 oPos,v0,c80\n;mov oPos.xy,v0.xy\n;mov oPos.zw,c84\nmov oT0,c95\nmov oD0,c84\n"},
      {15, 0, false, kHeader + "m4x4 oT0,v0,c80\nmov oD0,c92\n"},
      {16, 0, false, kHeader + kSun + "mov oT0,v8\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " variant " << c.variant << " haze " << c.haze);
    EXPECT_EQ(GfxVertexShaderText(c.kind, c.variant, c.haze), c.text);
  }
}

// The size check must come first: for a tail longer than s the unsigned subtraction would wrap,
// and compare would throw for a position past the end.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ShaderTextTest, ReflectionFragmentsEndWithTheirTexts) {
  const std::string chrome = GfxVertexShaderText(13, 0, false);
  // The 12 is the length of "mov oD0, c36", so header and first instruction are compared together.
  EXPECT_EQ(chrome.substr(0, kHeader.size() + 12), kHeader + "mov oD0, c36");
  EXPECT_NE(chrome.find("\n; Create r3, normalized vector from eye to vertex\ndp3 r3.w, r8, r8\nrsq r3.w, r3.w\n"),
            std::string::npos);
  EXPECT_TRUE(EndsWith(chrome, "\nmov oT0,r4\nmin r3.z,r4.z,c92.z\nmax r3.z,r3.z,c95.z\nmul oD0.xyz,c36.w,r3.z\nmov oT0.w, c92.x\n\n"));
  // Kind 11 follows the reflection with Ambient(1).
  EXPECT_EQ(GfxVertexShaderText(11, 1, false), chrome + "mov oD1,v6\n");

  const std::string env = GfxVertexShaderText(8, 2, false);
  // The 38 characters are 11 for the colour line, 19 for the comment line and 8 for "sub r8, ",
  // newlines included.
  EXPECT_EQ(env.substr(kHeader.size(), 38), "mov oD0,v5\n; --- ENV MAP CODE\nsub r8, ");
  EXPECT_TRUE(EndsWith(env, "\nadd r3, r3, -r9\nmov r3.w,c92.x\nm4x4 oT0,r3,c31\nmov oT0.w, c92.x\n\n"));
}

// Kind 17 is one past the highest kind in the table above, and variant 4 one past the highest
// variant. The haze case shows that not even a header is returned.
TEST(ShaderTextTest, OutOfRangeGivesNoText) {
  EXPECT_EQ(GfxVertexShaderText(17, 0, false), "");
  EXPECT_EQ(GfxVertexShaderText(-1, 0, false), "");
  EXPECT_EQ(GfxVertexShaderText(3, 4, true), "");
}

}  // namespace
