#include "remote/cmd_standins.h"

void ExolinkOpen() {}
void ExolinkShowStatus() {}
int IsExolinkId(int) { return 0; }
void ExolinkSendMessageOut(int, int, int, int, const char*) {}
void Kinecast::Close() {}
void Dialcast::Close() {}
