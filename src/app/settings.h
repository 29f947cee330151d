// Saving the settings: every settings file of the program in one call.
#pragma once

// "cfg.txt", "card_cfg.txt", "interface_cfg.txt" and the driver's profile,
// in this order (shut-down and the option screens). False when any of them
// could not be written; the others are written all the same.
bool SaveConfig();
