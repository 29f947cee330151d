// Player-profile and small-settings services the spine calls before they
// exist. Stand-ins with the least behaviour: the built-in defaults stay.
#pragma once

void SetProfileAndUnitDefaults();
struct PlayerProfile {
  static void Load(const char* name);
};
void LoadDriverNames();
void LoadFunctionKeyMessages();
