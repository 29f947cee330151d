// Vertex shaders of the layer: 17 kinds, each in four variants (bit 0 the
// vertex colours carry the lighting, bit 1 the texture is brightened), written
// as version 1.1 text from fixed fragments, assembled at first use and kept
// until the next device reset.
//
// Constant registers the programs read (four floats each): c0-c3 the
// transposed world x view x projection; c6 sun colour; c7 hemisphere axis;
// c8 ambient at the horizon; c9 ambient gradient; c10 sun direction in model
// space; c12-c15 light-map projection; c16, c17 its clamp; c30 eye position
// in model space; c31-c34 environment-map matrix; c35 environment scale; c36
// environment colour; c80-c83, c84-c87 shadow or screen projections; c90 fog;
// c92 (1, 1, 1, 1); c93 (0.5, 0.5, 0.5, 1); c95 (0, 0, 0, 0). Inputs: v0
// position, v3 normal, v5 diffuse, v6 specular, v8 and v9 texture sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {
struct VertexElement;
}

inline constexpr int kShaderKinds = 17;
inline constexpr int kShaderVariants = 4;

// The text of a kind and variant, with or without the fog lines; empty for a
// kind or variant out of range.
std::string GfxVertexShaderText(int kind, int variant, bool haze);

// The cache: a device handle, the FVF code a failed build fell back to, or 0.
extern uint32_t gVertexShaderCache[kShaderKinds][kShaderVariants];

// Selects the program of a kind and variant, building it first when the
// cache has none; always ends with GfxSetVertexShader of the cached value.
void BuildVertexShader(int kind, int preLit, int brighten);
// Assembles the text and creates the device program: its handle, or the
// format's FVF code after the message box of the failure.
uint32_t AssembleVertexShader(const std::string& text, const std::vector<plat::VertexElement>& declaration,
                              int format);
// The input declaration of a vertex of an FVF code: v0 position, v3 normal,
// v5 diffuse, v6 specular, v8 upwards one per texture set.
std::vector<plat::VertexElement> GfxShaderDeclaration(uint32_t fvf);
// Deletes every cached program and forgets the current material.
void GfxReleaseVertexShaders();
