// The vertex-shader texts: a header, then the fragments of the kind.
#include <cstdio>
#include <string>

#include "gfx/shader.h"

namespace {

// Fragments are simply joined, so each one must end with a newline.
const char kHeader[] = "vs.1.1\nm4x4 oPos,v0,c0\n";
// Output registers cannot be read back, so the position goes through r0 to give the fog its depth;
// r0 is free again afterwards.
const char kHeaderHaze[] = "vs.1.1\nm4x4 r0,v0,c0\nmov oPos,r0\nmad oFog,r0.z,c90.x,c90.y\n";

// Colour = v5 * (max(N.sun, 0) * c6 + N.axis * c9 + c8). c8 is first copied to r1 because a
// version 1.1 instruction may read only one constant register.
const char kSunAmbientLit[] =
    "dp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\ndp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyz,r0.x,c9,r1\n"
    "mad r4.xyz,r3.x,c6.xyz,r2.xyz\nmul oD0.xyz,r4.xyz,v5.xyz\nmov oD0.w,v5.w\n";
const char kSunAmbientPreLit[] = "mov oD0,v5\n";
const char kSunLit[] = "dp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\nmul r4.xyz,c6.xyz,r3.x\nmul oD0.xyz,r4.xyz,v5.xyz\nmov oD0.w,v5.w\n";
// Takes the v6 share out of v5, leaving the rest for oD0 while Ambient can put v6 in oD1: 0.8 and
// 0.3 give 0.5 and 0.3. The copy to r2 is needed because one instruction may read only one input
// register.
const char kSunPreLit[] = "mov r2,v5\nsub oD0.xyz, r2.xyz, v6.xyz\nmov oD0.w,v5.w\n";
const char kTex0[] = "mov oT0,v8\n";
// Stage 1 reuses the first texture set, v8, since kind 12 fills stage 0 from the light-map
// projection.
const char kTex1[] = "mov oT1,v8\n";
const char kLightMap0[] = "m4x4 r5,v0,c12\nmax r5,r5,c16\nmin oT0,r5,c17\n";
const char kProject0[] = "m4x4 oT0,v0,c80\n";
const char kProject1[] = "m4x4 oT1,v0,c84\n";
const char kWhite[] = "mov oD0,c92\n";
// r8 runs from vertex to eye, the reverse of kEnvMap, so the reflected vector comes out negated.
// The final colour is c36.w times the transformed z clamped to 0..1; only the alpha of the first
// mov survives.
const char kChrome[] =
    "mov oD0, c36\nsub r8, c30, v0\nmov r8.w,c92.x\n\n; Create r3, normalized vector from eye to vertex\n"
    "dp3 r3.w, r8, r8\nrsq r3.w, r3.w\nmul r3, r8, r3.w\n\nmov r9, v3\n; Calculate E - 2*(E dot N)*N\n"
    "dp3 r4, r3, r9\nadd r4, r4, r4\nmul r9, r9, r4\nadd r3, r3, -r9\nmov r3.w,c92.x\nm4x4 r4,r3,c31\n"
    "mov oT0,r4\nmin r3.z,r4.z,c92.z\nmax r3.z,r3.z,c95.z\nmul oD0.xyz,c36.w,r3.z\nmov oT0.w, c92.x\n\n";
// The eye-to-vertex vector is scaled by c35 before it is normalised, so the scale bends the
// reflection direction and not its length.
const char kEnvMap[] =
    "mov oD0,v5\n; --- ENV MAP CODE\nsub r8, v0, c30\nmul r8,r8,c35\nmov r8.w,c92.x\n"
    "; Create r3, normalized vector from eye to vertex\ndp3 r3.w, r8, r8\nrsq r3.w, r3.w\nmul r3, r8, r3.w\n\n"
    "mov r9, v3\n; Calculate E - 2*(E dot N)*N\ndp3 r4, r3, r9\nadd r4, r4, r4\nmul r9, r9, r4\n"
    "add r3, r3, -r9\nmov r3.w,c92.x\nm4x4 oT0,r3,c31\nmov oT0.w, c92.x\n\n";
// The shadow texts are whole programs with their own version line. Here c84 is a plain colour, not
// the first row of a projection.
const char kShadowHaze[] =
    "vs.1.1\nm4x4 oPos,v0,c80\nmov oFog,c95.x\n;mov oPos.xy,v0.xy\n;mov oPos.zw,c84\nmov oT0,c95\nmov oD0,c84\n";
const char kShadow[] = "vs.1.1\nm4x4 oPos,v0,c80\n;mov oPos.xy,v0.xy\n;mov oPos.zw,c84\nmov oT0,c95\nmov oD0,c84\n";

// Ambient(d): the format strings of the four variants, "%s" the text so far
// and both "%d" the output colour register.
const char* const kAmbient[4] = {
    "%sdp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul oD%d.xyz,v5,r2\nmov oD%d.w,c92.w\n",
    "%smov oD%d,v6\n",
    "%sdp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul r2,v5,r2\nadd oD%d.xyz,r2,r2\nmov oD%d.w,c92.w\n",
    "%sadd oD%d,v6,v6\n",
};
// Second index is the output register. The oD1 forms write only xyz, leaving its alpha unset.
const char* const kAmbientHaze[4][2] = {
    {"%sdp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul oD%d.xyz,v5,r2\n",
     "%sdp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul oD%d.xyz,v5,r2\n"},
    {"%smov oD0,v6\n", "%smov oD1.xyz,v6\n"},
    {"%sdp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul r2,v5,r2\nadd oD%d.xyz,r2,r2\n",
     "%sdp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul r2,v5,r2\nadd oD%d.xyz,r2,r2\n"},
    {"%sadd oD0,v6,v6\n", "%sadd oD1.xyz,v6,v6\n"},
};
const char kAmbientHazeAlpha[] = "%s\nmov oD%d.w,c92.w\n";

// Fills a format string of the form "%s..." with the text so far and the
// register (every %d); the result replaces the text.
void AppendFormat(std::string* text, const char* format, int d) {
  // Text beyond 511 characters would be cut, so only the short ambient formats go through here.
  char buf[512];
  // Formats with fewer than two %d are fine, as printf ignores surplus arguments.
  std::snprintf(buf, sizeof buf, format + 2, d, d);  // past the leading "%s"
  *text += buf;
}

// Uses only r0 to r2, so it can follow the sun fragments or kChrome; d must be 0 or 1, as it
// indexes the haze table.
void Ambient(std::string* text, int variant, int d, bool haze) {
  if (!haze) {
    AppendFormat(text, kAmbient[variant], d);
    return;
  }
  AppendFormat(text, kAmbientHaze[variant][d], d);
  // The pre-lit variants already write alpha from v6, so only the lit ones need it set to 1.
  if (d == 0 && (variant == 0 || variant == 2)) AppendFormat(text, kAmbientHazeAlpha, d);
}

}  // namespace

std::string GfxVertexShaderText(int kind, int variant, bool haze) {
  if (kind < 0 || kind >= kShaderKinds || variant < 0 || variant >= kShaderVariants) return std::string();
  // Returned before the header is added, which would otherwise give a second version line.
  if (kind == 14) return haze ? kShadowHaze : kShadow;
  const bool preLit = (variant & 1) != 0;
  const char* sunAmbient = preLit ? kSunAmbientPreLit : kSunAmbientLit;
  const char* sun = preLit ? kSunPreLit : kSunLit;
  std::string t = haze ? kHeaderHaze : kHeader;
  switch (kind) {
    case 0: t += sunAmbient, t += kTex0; break;
    // oD0 already holds the sun light, so the ambient goes to oD1.
    case 1: t += sun, Ambient(&t, variant, 1, haze), t += kProject0; break;
    case 2: t += sun, Ambient(&t, variant, 1, haze), t += kProject0, t += kProject1; break;
    case 3: t += sun, t += kProject0, t += kProject1; break;
    case 4: t += kProject0, t += kProject1, t += kWhite; break;
    // Without a sun fragment the ambient is the main colour and takes oD0.
    case 5: Ambient(&t, variant, 0, haze); break;
    case 6: t += sun, t += kTex0, t += kProject1; break;
    case 7: Ambient(&t, variant, 0, haze), t += kTex0; break;
    case 8: t += kEnvMap; break;
    case 9: t += kLightMap0, t += sun; break;
    case 10: t += kLightMap0, t += sun, t += kProject1; break;
    case 11: t += kChrome, Ambient(&t, variant, 1, haze); break;
    case 12: t += kLightMap0, t += sun, t += kTex1; break;
    case 13: t += kChrome; break;
    case 15: t += kProject0, t += kWhite; break;
    case 16: t += sun, t += kTex0; break;
  }
  return t;
}
