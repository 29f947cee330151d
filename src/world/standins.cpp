/*
 * Gives three world services empty bodies, so calling them changes nothing.
 */
#include "world/standins.h"

void CreatePlainEnvironmentTexture() {}
void ReleaseEnvironmentTexture() {}
void InitFlagCloth() {}
