// Remote-control services the spine calls before the remote-control server
// exists. Stand-ins with the least behaviour: no sockets are opened.
#pragma once

#include <cstdint>

extern int32_t gExolinkActive;  // 1 while the remote-control output is open

void ExolinkShutdown();  // closes every remote-control socket (none yet)
