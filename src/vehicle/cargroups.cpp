/*
 * Defines the fixed table that pairs group names with car bit masks.
 */
#include "vehicle/cargroups.h"

const CarGroup gCarGroups[kCarGroupCount] = {
    {"ALL", 0xFFFFF}, {"ROAD", 0x77F}, {"RACE", 0xFF800},
    {"TOURING", 0x1F}, {"SPORT", 0x760}, {"OPEN", 0x3C00},
};
