// What the parts of the graphics device share inside this layer: the GL
// form of the texture formats, the bit casts of float states, the device
// that is alive, the program record and the size of the uniform block.
// Included by the gldevice*.cpp files only.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <cstring>

#include "platform/gldevice.h"

namespace plat {

inline float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
inline uint32_t BitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// GL upload form of a texture format.
struct GlFormat {
  GLenum internal = 0, format = 0, type = 0;
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  bool renderable = false;
};

bool TextureFormatSupported(uint32_t format);
GlFormat GlFormatOf(uint32_t format);

// The one device there may be (null when there is none).
extern Device* gLiveDevice;

struct Device::Program {
  GLuint program = 0;
};

// Floats of the uniform block "Fixed" of the generated shaders (kUniformBlock
// in gldevice_programs.cpp).
inline constexpr int kUniformFloats = 16 + 16 + 16 + 4 * 6 + 96 * 4;

}  // namespace plat
