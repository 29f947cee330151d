// The session's connections as the race setup screen lists them in
// multiplayer, and the actions on a connection's row (the in-race
// connections panel attaches the same ones): a message to its player, kick
// or ban (at once for an admin, by a vote otherwise), the host panel, car
// setups sent or saved, a team-mate's car taken over, a driver's car viewed.
// Actions are (owner screen, mouse buttons, value); bit 0 of the buttons is
// the left button. Each checks its value against the connections in use and
// does nothing outside them or for a row that has changed.
#pragma once

#include <cstdint>

struct ScreenBase;

// Rows from `top` down (0.05 high, x 24/n above 24 connections): the name,
// kick and ban (or "options" on the host's row) and the state.
void DrawConnectionList(ScreenBase* screen, float top, float bottom);

// The value of a row's buttons for connection `index`: the index with the
// connection's id in bits 8..15, so that a click on a row that shows
// another connection since it was drawn does nothing (-1 outside the
// connections in use).
intptr_t ConnectionRowValue(int32_t index);

// Value: a row's value (ConnectionRowValue).
void ConnPanelNameClick(void* owner, intptr_t buttons, intptr_t index);
void ConnPanelKick(void* owner, intptr_t buttons, intptr_t index);
void ConnPanelBan(void* owner, intptr_t buttons, intptr_t index);
void ConnPanelOptions(void* owner, intptr_t buttons, intptr_t index);
void ConnPanelOfferTakeOver(void* owner, intptr_t buttons, intptr_t index);
void ConnPanelTakeOverBlocked(void* owner, intptr_t buttons, intptr_t index);
void ConnPanelRequestTakeOver(void* owner, intptr_t buttons, intptr_t index);
void ConnPanelSaveDriverSetup(void* owner, intptr_t buttons, intptr_t index);
// Value: connection id.
void ConnPanelSendSetup(void* owner, intptr_t buttons, intptr_t connectionId);
void ConnPanelViewDriver(void* owner, intptr_t buttons, intptr_t connectionId);

// The answers of the kick question and the ban entry (the connection they
// are about is kept in the race setup screen).
void ConnPanelKickConfirmed(ScreenBase* screen, uint32_t a, uint32_t b);
void ConnPanelBanConfirmed(ScreenBase* screen, const char* days, uint32_t userValue);
// Saves the held setup as "data\setups\<car>_<name>.set" (never over an
// existing file) while a session runs.
void SaveDriverSetupAs(ScreenBase* screen, const char* name, uint32_t userValue);
