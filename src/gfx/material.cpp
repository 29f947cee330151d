/*
 * Keeps one record for each distinct material content in an ordered registry and hands out shared
 * pointers to it. Make builds the record that GfxCreateMaterial inserts or discards and that
 * GfxFindMaterial uses as a search key. There is no use count, so freeing a material leaves its
 * other holders with a dead pointer. Free clears the two global pointers but not the registry
 * entry, which its callers remove themselves.
 */
#include "gfx/material.h"

#include <tuple>

#include "gfx/texture.h"

MaterialRegistry gMaterialRegistry;
Material* gDefaultMaterial = nullptr;
Material* gCurrentMaterial = nullptr;

namespace {

uint64_t Identity(const NamedTexture* t) { return t ? t->serial : 0; }

Material Make(NamedTexture* texture, int brighten, int lightMapped, int preLit, int noTexCoords,
              NamedTexture* secondTexture) {
  Material m;
  m.texture = texture;
  m.secondTexture = secondTexture;
  m.textureKey = Identity(texture);
  m.secondTextureKey = Identity(secondTexture);
  // The flags are ordered as numbers, so 1 and 2 would make different materials.
  m.brighten = static_cast<uint8_t>(brighten);
  m.lightMapped = static_cast<uint8_t>(lightMapped);
  m.preLit = static_cast<uint8_t>(preLit);
  m.noTexCoords = static_cast<uint8_t>(noTexCoords);
  return m;
}

void Free(Material* m) {
  if (gCurrentMaterial == m) gCurrentMaterial = nullptr;
  if (gDefaultMaterial == m) gDefaultMaterial = nullptr;
  delete m;
}

}  // namespace

// These fields must not change while a record is registered, or the set can no longer find it.
bool MaterialLess::operator()(const Material* a, const Material* b) const {
  return std::make_tuple(a->textureKey, a->secondTextureKey, a->brighten, a->lightMapped, a->preLit,
                         a->noTexCoords) <
         std::make_tuple(b->textureKey, b->secondTextureKey, b->brighten, b->lightMapped, b->preLit, b->noTexCoords);
}

void Material::Release() {
  if (unregistered) return;
  auto it = gMaterialRegistry.find(this);
  // The search goes by content and can find an equal record that is not this one; that one must
  // stay.
  if (it != gMaterialRegistry.end() && *it == this) gMaterialRegistry.erase(it);
  unregistered = 1;
}

// noTexCoords counts only without a light map: (0, 1, 1) is plain, but (1, 0, 1) is lit.
int GfxFormatForMaterialFlags(int lightMapped, int preLit, int noTexCoords) {
  if (lightMapped == 0 && noTexCoords != 0) return kMaterialFormatPlain;
  return preLit ? kMaterialFormatPreLit : kMaterialFormatLit;
}

int GfxFormatForMaterial(const Material* material) {
  if (!material) material = gDefaultMaterial;
  // The same format the default material would give.
  if (!material) return kMaterialFormatPreLit;
  return GfxFormatForMaterialFlags(material->lightMapped, material->preLit, material->noTexCoords);
}

Material* GfxCreateMaterial(NamedTexture* texture, int brighten, int lightMapped, int preLit, int noTexCoords,
                            NamedTexture* secondTexture) {
  auto* m = new Material(Make(texture, brighten, lightMapped, preLit, noTexCoords, secondTexture));
  auto [it, inserted] = gMaterialRegistry.insert(m);
  if (inserted) return m;
  // An equal one exists: the new record goes (unregistered, so that its
  // release leaves the registry's copy alone).
  m->unregistered = 1;
  m->Release();
  delete m;
  return *it;
}

Material* GfxFindMaterial(NamedTexture* texture, int brighten, int lightMapped, int preLit, int noTexCoords,
                          NamedTexture* secondTexture) {
  Material key = Make(texture, brighten, lightMapped, preLit, noTexCoords, secondTexture);
  auto it = gMaterialRegistry.find(&key);
  return it == gMaterialRegistry.end() ? nullptr : *it;
}

Material* GfxFindMaterialByName(const char* textureName, int brighten, int lightMapped, int preLit,
                                int noTexCoords, NamedTexture* secondTexture) {
  NamedTexture* t = nullptr;
  if (textureName && *textureName) {
    t = GfxFindTexture(textureName);
    // Going on with a null texture would search for the material without a texture instead.
    if (!t) return nullptr;
  }
  return GfxFindMaterial(t, brighten, lightMapped, preLit, noTexCoords, secondTexture);
}

Material* GfxGetMaterial(const char* textureName, int brighten, int lightMapped, int preLit, int noTexCoords,
                         NamedTexture* secondTexture) {
  NamedTexture* t = (textureName && *textureName) ? GfxGetTexture(textureName) : nullptr;
  if (Material* m = GfxFindMaterial(t, brighten, lightMapped, preLit, noTexCoords, secondTexture)) return m;
  return GfxCreateMaterial(t, brighten, lightMapped, preLit, noTexCoords, secondTexture);
}

int GfxDeleteMaterialOfTexture(NamedTexture* texture) {
  if (!texture) return 0;  // never the materials without a texture (the default among them)
  // Frees one material a call and looks only at the first texture, so a texture with several
  // materials needs calls until 0 comes back. Returning at once matters, as erase ends the
  // iterator.
  for (auto it = gMaterialRegistry.begin(); it != gMaterialRegistry.end(); ++it) {
    if ((*it)->texture != texture) continue;
    Material* m = *it;
    gMaterialRegistry.erase(it);
    Free(m);
    return 1;
  }
  return 0;
}

void GfxReleaseMaterials(int recreateDefault) {
  GfxUnbindTexture(nullptr);
  gCurrentMaterial = nullptr;
  // The set holds dead pointers until the clear, which works because neither the walk nor clear
  // compares records.
  for (Material* m : gMaterialRegistry) Free(m);
  gMaterialRegistry.clear();
  gDefaultMaterial = nullptr;
  if (recreateDefault) GfxCreateDefaultMaterial();
}

bool GfxMaterialRegistered(const Material* material) {
  if (!material) return false;
  // A walk instead of find, which would read the fields of a record that may be gone.
  for (const Material* m : gMaterialRegistry)
    if (m == material) return true;
  return false;
}

void GfxFreeMaterial(Material* material) {
  if (!material) return;
  // Release comes first, since it still reads the record to take it out of the registry.
  material->Release();
  Free(material);
}

void GfxCreateDefaultMaterial() {
  // If an equal material is already registered, the default becomes that shared record.
  if (!gDefaultMaterial) gDefaultMaterial = GfxCreateMaterial(nullptr, 0, 0, 1, 0, nullptr);
}
