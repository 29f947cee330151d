// Track-world services the spine calls before the track world exists.
// Stand-ins with the least behaviour.
#pragma once

void CreatePlainEnvironmentTexture();  // fallback 8 x 8 reflection texture
void ReleaseEnvironmentTexture();
void InitFlagCloth();  // the 16 x 24 grid of cloth points of flags
