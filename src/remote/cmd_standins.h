// Remote-control services the command line and the text commands call before
// the remote-control server exists. Stand-ins with the least behaviour: the
// link never opens.
#pragma once

#include <cstdint>

void ExolinkOpen();        // on the port of gExolinkPortText
void ExolinkShowStatus();  // the link's status line
int IsExolinkId(int code); // 1 for the id of a remote-control program; 0 for code 0
void ExolinkSendMessageOut(int connectionId, int playerId, int userType, int prefixLength, const char* text);

struct Kinecast {
  static void Close();
};
struct Dialcast {
  static void Close();
};
