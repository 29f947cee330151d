// Materials: a texture, an optional second texture and four flags that choose
// the vertex layout, the lighting and the brightening of the texture. Equal
// materials are one record: asking twice for the same content gives the same
// material.
#pragma once

#include <cstdint>
#include <set>

struct NamedTexture;

struct Material {
  NamedTexture* texture = nullptr;        // stage 0
  NamedTexture* secondTexture = nullptr;  // layer or environment texture (second pass)
  uint8_t unregistered = 0;  // 1 while the record is not (or no longer) the registry's copy
  uint8_t lightMapped = 0;   // lit per object: sun, ambient and the track light map
  uint8_t preLit = 0;        // vertex colours carry the lighting; no normal
  uint8_t brighten = 0;      // texture brightened twofold
  uint8_t noTexCoords = 0;   // vertices without texture coordinates
  // The textures' identities, kept so that ordering never reads a texture
  // record (one may go before its materials).
  uint64_t textureKey = 0, secondTextureKey = 0;

  // Takes the record out of the registry unless it is unregistered.
  void Release();
};

// Content order: texture, then second texture (by identity: the order the
// textures were made), then brighten, lightMapped, preLit, noTexCoords.
struct MaterialLess {
  bool operator()(const Material* a, const Material* b) const;
};
using MaterialRegistry = std::set<Material*, MaterialLess>;
extern MaterialRegistry gMaterialRegistry;
extern Material* gDefaultMaterial;  // no texture, preLit
extern Material* gCurrentMaterial;  // last selected by a batch or a model part

// Vertex formats of materials (the draw layer's format numbers).
inline constexpr int kMaterialFormatPlain = 1;    // position, normal, diffuse
inline constexpr int kMaterialFormatLit = 4;      // position, normal, diffuse, 1 texture set
inline constexpr int kMaterialFormatPreLit = 10;  // position, diffuse, specular, 1 texture set
int GfxFormatForMaterial(const Material* material);
int GfxFormatForMaterialFlags(int lightMapped, int preLit, int noTexCoords);

// The registered equal material, or this one newly registered.
Material* GfxCreateMaterial(NamedTexture* texture, int brighten, int lightMapped, int preLit, int noTexCoords,
                            NamedTexture* secondTexture);
Material* GfxFindMaterial(NamedTexture* texture, int brighten, int lightMapped, int preLit, int noTexCoords,
                          NamedTexture* secondTexture);
// The texture by GfxFindTexture (an empty name: none); none when the name is
// not registered.
Material* GfxFindMaterialByName(const char* textureName, int brighten, int lightMapped, int preLit,
                                int noTexCoords, NamedTexture* secondTexture);
// The texture by GfxGetTexture (loading it when needed; empty name: none),
// then found or made.
Material* GfxGetMaterial(const char* textureName, int brighten, int lightMapped, int preLit, int noTexCoords,
                         NamedTexture* secondTexture);
// Removes and frees the first registered material of a texture; 1 when there
// was one.
int GfxDeleteMaterialOfTexture(NamedTexture* texture);
// Makes gDefaultMaterial (at device creation) unless it exists.
void GfxCreateDefaultMaterial();
// Unbinds all textures, frees every material; gDefaultMaterial is made again
// when asked.
void GfxReleaseMaterials(int recreateDefault);
// Whether the material is one the registry still holds (compared by address
// only: a released material is never read).
bool GfxMaterialRegistered(const Material* material);
// Takes one material out of the registry and frees it (for a material that
// only its one holder uses, such as the logo's or the background's).
void GfxFreeMaterial(Material* material);
