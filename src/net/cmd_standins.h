// Multiplayer services the command line, the status files and the text
// commands call before the networking code exists. Stand-ins with the least
// behaviour: no session (this copy plays alone as its own host), no
// connections, nothing sent; the networking issues move each one to its
// real home.
#pragma once

#include <cstddef>
#include <cstdint>

struct RaceSlot;

extern int32_t gMultiplayerOn;    // a multiplayer session is active
extern int32_t gIsHost;           // 1 host or single player, 0 guest
extern int32_t gConnectedToHost;  // a guest's connection to its host is up
extern int32_t gGuestConnecting;  // a guest is in the join sequence
extern int32_t gDedicatedHost;    // this copy runs as a dedicated host
extern int32_t gConnectionCount;  // game connections in use (0 is the host)
extern int32_t gAllowedCarMask;   // the host's allowed cars, bit i = car i
extern int32_t gRestartMinDelay;  // seconds
extern int32_t gRestartEndDelay;  // seconds
extern char gDirectJoinAddress[16];
extern char gDirectJoinPort[8];
extern int32_t gStartModeWord;    // 3 = direct join

inline constexpr int kMaxConnections = 48;
extern char gConnectionNames[kMaxConnections][24];  // the user name of each game connection
const char* ConnectionName(int index);  // "" for an index not in use
int32_t LocalPlayerId();
void SetAllowedCars(int32_t mask);
void LoadWelcomeText(const char* fileName);
// The current track code ("%s%d%c": site letters, configuration, 'R').
void TrackCode(char* out, size_t size);
int32_t SettingRaceLaps(int32_t raceLength);
int32_t SettingRaceHours(int32_t raceLength);
const char* JoinedHostName();

// 0 not a host command, 2 failed (HostCommandReplyText holds why), other
// values handled.
int32_t ExecuteHostCommand(const char* line, int32_t flags);
const char* HostCommandReplyText();

void SendImmediatePacket(int connection, const uint8_t* packet, int length);
int32_t SettledConnectionCount();
void QueueGamePacket(const uint8_t* packet, int length);
// True for the host; otherwise at most one chat line or "me" per 501 ms.
bool MessageFloodCheck();
void SendPlayerFlags(RaceSlot* slot);
void SendPlayerUpdate();
void SendAiJoinRequest(int nameIndex);
void TryJoinRace();
void GuestLeave();
void SendSpectateRequest(int playerId);
// The refusal text of an action while a guest connects or the track
// changes; null when the action may go ahead.
const char* CheckActionBlocked(const char* action);
void MprStashCommandPacket(uint32_t frame, int playerId, int length, const uint8_t* packet);
// 10.x.x.x, 127.0.0.1, 172.16-31.x.x and 192.168.x.x.
bool IsLanAddress(const char* text);
