/*
 * Gives four start-up calls empty bodies, so they change nothing.
 */
#include "core/standins.h"

void SetProfileAndUnitDefaults() {}
void PlayerProfile::Load(const char*) {}
void LoadDriverNames() {}
void LoadFunctionKeyMessages() {}
