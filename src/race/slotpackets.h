// The game packets that carry the race's own records whole: a driver's
// information record (3 the join request, 4 the record itself) and a
// participant's join record (5). Built and read field by field, as the rest
// of the catalogue (net/catalogue.h).
#pragma once

#include <cstdint>

#include "race/racestate.h"

// Each fills `out` and gives the packet's length.
int32_t BuildJoinRequest(const PlayerInfo& info, uint8_t out[68]);
int32_t BuildPlayerInfo(const PlayerInfo& info, uint8_t out[68]);
int32_t BuildJoinRecordPacket(const RaceSlot& slot, uint32_t checkValue, uint8_t out[kJoinRecordBytes]);
// False when the packet is not a 3 or 4 of the table's length; the name and
// helmet skin name come out ended inside their fields.
bool ReadPlayerInfoPacket(const uint8_t* packet, int32_t length, PlayerInfo& out);
