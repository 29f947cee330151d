// Worker threads with a stack size of their own.
#pragma once

#include <cstddef>

namespace plat {

// Starts body(argument) on a new detached thread with the given stack size.
// False when the thread cannot be started.
bool StartDetachedThread(void (*body)(void*), void* argument, size_t stackBytes);

}  // namespace plat
