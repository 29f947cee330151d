// Addresses as the multiplayer code and the text commands judge them.
#pragma once

// An address on the local network: 10.x.x.x, 127.0.0.1, 172.16-31.x.x and
// 192.168.x.x, written as four decimal numbers and nothing else.
bool IsLanAddress(const char* text);
