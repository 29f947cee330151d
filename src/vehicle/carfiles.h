// The player's selected setup and colour files of a car: "Setup Index " and
// "Colours Index " (-1 the named file, 0 and above a built-in set the caller
// copies in) with the selected names.
#pragma once

#include <cstdint>

struct CarSetup;
struct CarColours;

extern char gSelectedSetupName[16];
extern char gSelectedColoursName[16];

// 0 when the record holds the named file or is left to a built-in set; 1
// when the named file could not be read (the record zeroed, the first
// built-in set selected and the name emptied). A name that is not a plain
// file name counts as unreadable and opens nothing.
int32_t LoadSetupForCar(CarSetup* setup, const char* carCode);
int32_t LoadColoursForCar(CarColours* colours, const char* carCode);
