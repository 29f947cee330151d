// Frames a second of the two immediate draw paths at 1280 x 720, each beside
// the same scene drawn with plain GL calls in a context of its own in the
// same run: 768 alpha-blended 32-pixel textured quads through the 2-D batch,
// and 200,000 pre-lit textured triangles through the 3-D batch with world,
// view and projection. One frame in flight in both (a fence per frame).
// Each benchmark reports both rates and "ratio" (the batch's over plain GL's);
// the 2-D one runs three times and reports the median as well.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "bench_device.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/material.h"
#include "gfx/states.h"
#include "gfx/texture.h"
#include "gfx/transform.h"
#include "platform/gldevice.h"
#include "platform/window.h"

namespace {

// Builds two fixed vertex scenes in memory and times how fast the same vertices reach the screen
// by two routes. SetUpPlain brings up the device first and then the plain GL window, so both
// contexts exist before RunInterleaved starts switching between them. A plain state function sets
// pipeline state once per block, and its frame function relies on that state still being bound.
// The batch frames set their own state and copy the scene through the batch vertex by vertex.
// Whichever side is drawing must have its context current, because the GL calls act on the current
// one.
constexpr int kW = 1280, kH = 720;
// The plain 2-D path draws with 16-bit indices: 768 quads use vertices 0 to 3071. Beyond 16,384
// quads the indices would wrap.
constexpr int kQuads2D = 768;
// Keep this a multiple of the 500 columns in MakeScenes. The draw call takes its index count from
// here, while the vertices come from rows times columns: 200 x 500 = 100,000.
constexpr int kQuads3D = 100000;  // 200,000 triangles

// Uploaded to GL as raw bytes. PlainAttributes hard-codes the colour at byte 16 and the texture
// coordinates at byte 20, so a change of layout must be made there too.
struct Vertex2D {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
// Raw layout again, with the colour at byte 12, the texture coordinates at byte 16 and 24 bytes in
// all.
struct Vertex3D {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// A fixed seed gives the same scenes in every run, so figures from different runs compare.
uint32_t gSeed = 12345;
uint32_t Next() {
  // A linear congruential step that wraps at 32 bits. The low bits of such a generator repeat
  // quickly, so the return drops eight of them and leaves a 24-bit value.
  gSeed = gSeed * 1103515245u + 12345u;
  return gSeed >> 8;
}

std::vector<Vertex2D> gScene2D;  // 4 a quad, pixels
std::vector<Vertex3D> gScene3D;  // 4 a quad, world

// Appends to both scenes without clearing them, so a second call would double the vertices while
// the plain draw counts stayed the same. SetUpDevice guards against that.
void MakeScenes() {
  for (int i = 0; i < kQuads2D; ++i) {
    // x runs from 0 to 1247 and y from 0 to 687, so a 32-pixel quad ends at 1279 and 719 at the
    // most and no part of it is clipped.
    const float x = static_cast<float>(Next() % (kW - 32)), y = static_cast<float>(Next() % (kH - 32));
    // Alpha 0x80 is about half, so overlapping quads really blend; the low 24 bits are a random
    // colour.
    const uint32_t c = 0x80000000u | (Next() & 0xFFFFFFu);
    gScene2D.push_back({x, y, 0, 1, c, 0, 0});
    gScene2D.push_back({x + 32, y, 0, 1, c, 1, 0});
    gScene2D.push_back({x + 32, y + 32, 0, 1, c, 1, 1});
    gScene2D.push_back({x, y + 32, 0, 1, c, 0, 1});
  }
  // A wall of small quads 20 m ahead that fills the view, with some depth.
  const int cols = 500, rows = kQuads3D / cols;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const float x = -20.0f + 40.0f * static_cast<float>(c) / cols;
      const float y = 12.0f - 24.0f * static_cast<float>(r) / rows;
      const float z = 20.0f + static_cast<float>(Next() % 100) / 100.0f;
      // One and a half times the grid step: columns are 0.08 apart and quads 0.12 wide, rows 0.12
      // apart and quads 0.18 high. Neighbours overlap, which leaves no gaps and gives the depth
      // test work to do.
      const float w = 40.0f / cols * 1.5f, h = 24.0f / rows * 1.5f;
      const uint32_t col = 0xFF000000u | (Next() & 0xFFFFFFu);
      gScene3D.push_back({x, y, z, col, 0, 0});
      gScene3D.push_back({x + w, y, z, col, 1, 0});
      gScene3D.push_back({x + w, y - h, z, col, 1, 1});
      gScene3D.push_back({x, y - h, z, col, 0, 1});
    }
}

std::vector<uint8_t> BlobTexels() {  // 32 x 32, B G R A bytes: a soft round spot
  std::vector<uint8_t> t(32 * 32 * 4);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // The centre lies between texels 15 and 16, which keeps the spot symmetric.
      const float dx = (static_cast<float>(x) - 15.5f) / 16, dy = (static_cast<float>(y) - 15.5f) / 16;
      // Falls off with the squared distance. Texel (15, 15) gives about 0.998, stored as 254; a
      // corner gives 1 - 1.88, which the clamp turns into 0.
      const float a = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
      uint8_t* p = &t[static_cast<size_t>(y * 32 + x) * 4];
      p[0] = 255, p[1] = 255, p[2] = 255, p[3] = static_cast<uint8_t>(a * 255);
    }
  return t;
}

// The projection both paths use: left-handed, x scale 1, y scale the
// aspect, depth 0..1 from 1 m to 100 m.
plat::Matrix Projection() {
  plat::Matrix m{};
  // With the -q below, depth is (z * q - q) / z: z = 1 gives 0, and z = 100 gives 99q / 100 = 1.
  const float q = 100.0f / 99.0f;
  m.m[0][0] = 1.0f;
  m.m[1][1] = static_cast<float>(kW) / kH;
  m.m[2][2] = q;
  // Copies z into w for the perspective divide; the matrix is laid out for row vectors.
  m.m[2][3] = 1.0f;
  m.m[3][2] = -q;
  return m;
}

// --- the program's layer

plat::Window* gDeviceWindow = nullptr;
NamedTexture gBlob;
Material gBlobMaterial;

bool gDeviceReady = false;

// Frees what SetUpDevice made, when another family needs the device.
void ReleaseDevice() {
  // Makes a second release, or one before any successful set-up, do nothing.
  if (!gDeviceReady) return;
  gDeviceReady = false;
  // The texture goes before the device that made it is closed.
  if (gBlob.texture) gBlob.texture->Release();
  gBlob.texture = nullptr;
  CloseBenchDevice(gDeviceWindow);
  gDeviceWindow = nullptr;
}

bool SetUpDevice() {
  if (gDeviceReady) return true;
  // Outlives ReleaseDevice: a reopened device gets a new texture but keeps the scenes already
  // built.
  static bool scenes = false;
  if (!scenes) MakeScenes();
  scenes = true;
  // Claimed before opening, with the function that gives this family's device up again.
  ClaimBenchDevice(ReleaseDevice);
  gDeviceWindow = OpenBenchDevice(kW, kH);
  if (!gDeviceWindow) return false;
  plat::DeviceTexture* t = nullptr;
  if (gD3DDevice->CreateTexture(32, 32, 1, 0, plat::kFmtA8R8G8B8, plat::kPoolManaged, &t) != plat::kOk) return false;
  plat::LockedRect lr;
  t->LockRect(0, &lr, nullptr, 0);
  const std::vector<uint8_t> texels = BlobTexels();
  // A single copy of 4096 bytes, which relies on locked rows lying 32 x 4 = 128 bytes apart.
  std::memcpy(lr.bits, texels.data(), texels.size());
  t->UnlockRect(0);
  gBlob.texture = t;
  gBlobMaterial.texture = &gBlob;
  gBlobMaterial.preLit = 1;
  // Set last, so a failed step above leaves the flag false and the next call tries again.
  gDeviceReady = true;
  return true;
}

// Must run before any batch call that follows plain GL work, since SetUpPlain and RunInterleaved
// make the other context current.
void UseDeviceContext() {
  SDL_GL_MakeCurrent(gD3DDevice->window(), static_cast<SDL_GLContext>(gD3DDevice->glContext()));
}

// --- plain GL in a context of its own

struct PlainGl {
  plat::Window* window = nullptr;
  SDL_GLContext context = nullptr;
  // Both tests share one vertex array, one vertex buffer and one texture; the programs and index
  // buffers are separate.
  GLuint program2D = 0, program3D = 0, vao = 0, vbo = 0, ibo2D = 0, ibo3D = 0, texture = 0;
  GLint sizeLoc = -1, mvpLoc = -1;
  GLsync fences[2] = {};
  // The slot the next PlainPresent fills; the other slot holds the fence of the frame before.
  int fence = 0;
};
PlainGl gPlain;

GLuint Compile(GLenum kind, const char* src) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  return s;
}

GLuint Link(const char* vs, const char* fs) {
  GLuint p = glCreateProgram();
  GLuint a = Compile(GL_VERTEX_SHADER, vs), b = Compile(GL_FRAGMENT_SHADER, fs);
  glAttachShader(p, a);
  glAttachShader(p, b);
  glLinkProgram(p);
  // Still attached, so GL only marks the shaders here and frees them together with the program.
  glDeleteShader(a);
  glDeleteShader(b);
  return p;
}

bool SetUpPlain() {
  static bool done = false, ok = false;
  // Checked before the cached result, because the device may have been released since the plain
  // side was built.
  if (!SetUpDevice()) return false;
  if (done) return ok;
  // Set before the work starts, so a failed attempt is remembered and not repeated.
  done = true;
  std::string err;
  gPlain.window = plat::OpenWindow("plain", 0, 0, kW, kH, plat::kWindowOpenGl | plat::kWindowHidden, &err);
  if (!gPlain.window) return false;
  gPlain.context = SDL_GL_CreateContext(plat::SdlWindow(gPlain.window));
  if (!gPlain.context) return false;
  SDL_GL_MakeCurrent(plat::SdlWindow(gPlain.window), gPlain.context);
  // Applies to the current context, so it has to follow MakeCurrent; otherwise the display's
  // refresh could cap the plain rate.
  SDL_GL_SetSwapInterval(0);
  const char* fs =
      "#version 330 core\nin vec4 vColour; in vec2 vTex; uniform sampler2D uTex; out vec4 o;\n"
      "void main() { o = texture(uTex, vTex) * vColour; }\n";
  // Turns pixels into clip space: half a pixel is added so that whole coordinates land on pixel
  // centres, and y is flipped. The top row, y = 0, becomes 1 - 0.5 / 720 * 2, about 0.9986. The
  // fourth position component is ignored.
  gPlain.program2D = Link(
      "#version 330 core\nlayout(location=0) in vec4 aPos; layout(location=2) in vec4 aColour;\n"
      "layout(location=4) in vec2 aTex; uniform vec2 uSize; out vec4 vColour; out vec2 vTex;\n"
      "void main() { gl_Position = vec4((aPos.x + 0.5) / uSize.x * 2.0 - 1.0, 1.0 - (aPos.y + 0.5) / uSize.y * 2.0,"
      " aPos.z * 2.0 - 1.0, 1.0); vColour = aColour; vTex = aTex; }\n",
      fs);
  // The matrix yields depth 0 to w while GL clips to -w to w, hence 2z - w: at 1 m that is 0 - 1 =
  // -1, at 100 m it is 200 - 100 = 100, equal to w.
  gPlain.program3D = Link(
      "#version 330 core\nlayout(location=0) in vec3 aPos; layout(location=2) in vec4 aColour;\n"
      "layout(location=4) in vec2 aTex; uniform mat4 uMvp; out vec4 vColour; out vec2 vTex;\n"
      "void main() { vec4 c = uMvp * vec4(aPos, 1.0); gl_Position = vec4(c.xy, 2.0 * c.z - c.w, c.w);"
      " vColour = aColour; vTex = aTex; }\n",
      fs);
  gPlain.sizeLoc = glGetUniformLocation(gPlain.program2D, "uSize");
  gPlain.mvpLoc = glGetUniformLocation(gPlain.program3D, "uMvp");
  glGenVertexArrays(1, &gPlain.vao);
  glBindVertexArray(gPlain.vao);
  glGenBuffers(1, &gPlain.vbo);
  std::vector<uint16_t> q16;
  for (int i = 0; i < kQuads2D; ++i) {
    const uint16_t b = static_cast<uint16_t>(i * 4);
    // Two triangles a quad, sharing the corners 0 and 2.
    for (uint16_t k : {0, 1, 2, 2, 3, 0}) q16.push_back(static_cast<uint16_t>(b + k));
  }
  std::vector<uint32_t> q32;
  for (uint32_t i = 0; i < static_cast<uint32_t>(kQuads3D); ++i)
    for (uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u}) q32.push_back(i * 4 + k);
  glGenBuffers(1, &gPlain.ibo2D);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gPlain.ibo2D);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(q16.size() * 2), q16.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &gPlain.ibo3D);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gPlain.ibo3D);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(q32.size() * 4), q32.data(), GL_STATIC_DRAW);
  glGenTextures(1, &gPlain.texture);
  glBindTexture(GL_TEXTURE_2D, gPlain.texture);
  const std::vector<uint8_t> texels = BlobTexels();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
  // The default minifying filter expects mipmaps, and with just one level uploaded the texture
  // would count as incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  UseDeviceContext();
  ok = true;
  return ok;
}

// Lets one frame run ahead by waiting for the frame before, not the one just swapped. The first
// call finds no older fence and stores its own in slot 0; the second waits on slot 0, empties it
// and fills slot 1; the third waits on slot 1.
void PlainPresent() {
  SDL_GL_SwapWindow(plat::SdlWindow(gPlain.window));
  GLsync mine = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  const int prev = gPlain.fence ^ 1;
  if (gPlain.fences[prev]) {
    // The limit is in nanoseconds, five seconds here. The flush bit makes sure the fence has been
    // sent to the GPU, so that the wait can end.
    glClientWaitSync(gPlain.fences[prev], GL_SYNC_FLUSH_COMMANDS_BIT, 5000000000ull);
    glDeleteSync(gPlain.fences[prev]);
    gPlain.fences[prev] = nullptr;
  }
  if (gPlain.fences[gPlain.fence]) glDeleteSync(gPlain.fences[gPlain.fence]);
  gPlain.fences[gPlain.fence] = mine;
  gPlain.fence = prev;
}

void PlainAttributes(GLsizei stride, bool rhw) {
  glBindVertexArray(gPlain.vao);
  // Bound before the pointer calls, since each of them records the buffer bound at that moment.
  // The binding also stays for the uploads in the frame functions.
  glBindBuffer(GL_ARRAY_BUFFER, gPlain.vbo);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(2);
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(0, rhw ? 4 : 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  const uintptr_t colourAt = rhw ? 16 : 12;
  // The colour is a 0xAARRGGBB integer, which lies in memory as B, G, R, A on a little-endian
  // machine; GL_BGRA puts the channels back in order.
  glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(colourAt));
  glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(colourAt + 4));
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void PlainState2D() {
  glViewport(0, 0, kW, kH);
  glDisable(GL_DEPTH_TEST);
  // Also masks the depth part of the clear in PlainFrame2D.
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(gPlain.program2D);
  glUniform2f(gPlain.sizeLoc, kW, kH);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gPlain.texture);
  PlainAttributes(sizeof(Vertex2D), true);
  // The index binding belongs to the vertex array, so this follows PlainAttributes, which binds
  // that array.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gPlain.ibo2D);
}

void PlainFrame2D() {
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(gScene2D.size() * sizeof(Vertex2D));
  glClearColor(0.125f, 0.19f, 0.25f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Fresh storage each frame, so the upload need not wait for a GPU still reading the last frame's
  // vertices.
  glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, gScene2D.data());
  glDrawElements(GL_TRIANGLES, kQuads2D * 6, GL_UNSIGNED_SHORT, nullptr);
  PlainPresent();
}

void BatchFrame2D() {
  GfxBeginScene();
  GfxClear(0xFF203040u, 3);
  GfxSetBlendMode(1, 0, 0, 0);
  GfxBegin2D(&gBlobMaterial);
  for (size_t i = 0; i < gScene2D.size(); i += 4) {
    uint16_t idx[4];
    for (int k = 0; k < 4; ++k) {
      const Vertex2D& v = gScene2D[i + static_cast<size_t>(k)];
      // The batch hands back the index of the vertex it stored, and GfxQuad joins the four.
      idx[k] = GfxVertex2DPixels(v.x, v.y, v.u, v.v, v.colour);
    }
    GfxQuad(idx[0], idx[1], idx[2], idx[3]);
  }
  GfxFlush2D();
  GfxPresent();
}

void PlainState3D() {
  glViewport(0, 0, kW, kH);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glUseProgram(gPlain.program3D);
  const plat::Matrix mvp = Projection();  // world and view are identity
  // No transpose: a row-vector matrix stored by rows has the same bytes as the column-vector
  // matrix GL expects by columns.
  glUniformMatrix4fv(gPlain.mvpLoc, 1, GL_FALSE, &mvp.m[0][0]);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gPlain.texture);
  PlainAttributes(sizeof(Vertex3D), false);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gPlain.ibo3D);
}

void PlainFrame3D() {
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(gScene3D.size() * sizeof(Vertex3D));
  glClearColor(0.125f, 0.19f, 0.25f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, gScene3D.data());
  glDrawElements(GL_TRIANGLES, kQuads3D * 6, GL_UNSIGNED_INT, nullptr);
  PlainPresent();
}

void BatchFrame3D() {
  GfxBeginScene();
  GfxClear(0xFF203040u, 3);
  GfxSetBlendMode(0, 1, 1, 0);
  // Has to produce the same matrix as Projection(), or the two sides would cover different pixels.
  GfxSetProjection(2.0f, 1.0f, 100.0f);
  GfxSetViewMatrix(nullptr);
  GfxSetWorldIdentity();
  GfxBegin3D(&gBlobMaterial);
  for (size_t i = 0; i < gScene3D.size(); i += 4) {
    uint16_t idx[4];
    for (int k = 0; k < 4; ++k) {
      const Vertex3D& v = gScene3D[i + static_cast<size_t>(k)];
      idx[k] = GfxVertex3D(v.x, v.y, v.z, v.u, v.v, v.colour);
    }
    GfxQuad(idx[0], idx[1], idx[2], idx[3]);
  }
  GfxFlush3D();
  GfxPresent();
}

// Each iteration draws a block of frames with plain GL, then the same number
// through the batch, timing each side; load that comes and goes hits both.
void RunInterleaved(benchmark::State& state, const char* name, int block, void (*plainState)(), void (*plainFrame)(),
                    void (*batchFrame)()) {
  if (!SetUpPlain()) {
    state.SkipWithError("no GL");
    return;
  }
  double plainSeconds = 0, batchSeconds = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    SDL_GL_MakeCurrent(plat::SdlWindow(gPlain.window), gPlain.context);
    plainState();
    plainFrame();  // warm: the context switch is not timed
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < block; ++i) plainFrame();
    // Waits for the GPU, so the block's whole cost falls inside its own timing and none spills
    // into the other side's.
    glFinish();
    auto t1 = std::chrono::steady_clock::now();
    plainSeconds += Seconds(t0, t1);
    UseDeviceContext();
    // An untimed frame here too, so both sides start warm.
    batchFrame();
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < block; ++i) batchFrame();
    glFinish();
    t1 = std::chrono::steady_clock::now();
    batchSeconds += Seconds(t0, t1);
    frames += block;
  }
  const double plainFps = static_cast<double>(frames) / plainSeconds;
  const double batchFps = static_cast<double>(frames) / batchSeconds;
  state.counters["plain_gl_fps"] = plainFps;
  state.counters["batch_fps"] = batchFps;
  // Equals plain seconds over batch seconds: 20 frames in 10 ms against 12.5 ms give 2000 and 1600
  // fps, a ratio of 0.8. Below 1 the batch is slower.
  state.counters["ratio"] = batchFps / plainFps;
  std::printf("%s: plain GL %.1f fps, batch %.1f fps, ratio %.3f\n", name, plainFps, batchFps,
              batchFps / plainFps);
}

void BM_Quads2D(benchmark::State& state) { RunInterleaved(state, "768 quads, 2-D", 20, PlainState2D, PlainFrame2D, BatchFrame2D); }
void BM_Triangles3D(benchmark::State& state) {
  // Blocks of 3 frames instead of 20, because a frame here has about 130 times the triangles.
  RunInterleaved(state, "200,000 triangles, 3-D", 3, PlainState3D, PlainFrame3D, BatchFrame3D);
}

}  // namespace

// Three runs in one process: the median ratio is the figure to read.
BENCHMARK(BM_Quads2D)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0)->Repetitions(3);
BENCHMARK(BM_Triangles3D)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(6.0);
