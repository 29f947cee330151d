/*
 * Keeps the remote-control output flag, which shutdown sets back to 0.
 */
#include "remote/standins.h"

int32_t gExolinkActive = 0;

void ExolinkShutdown() { gExolinkActive = 0; }
