// The game's own textures and materials: the plain white material and the
// common materials every screen may use.
#pragma once

struct Material;

// Untextured, vertex-coloured: meshes without a texture name and the flat
// views' plain skins. Made by LoadCommonTextures.
extern Material* gPlainWhiteMaterial;

// Makes the common materials; false when they cannot be made.
bool LoadCommonTextures();
