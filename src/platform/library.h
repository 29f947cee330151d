// Shared libraries loaded at run time from a path the caller has checked
// (the loader never searches for a bare name here: callers pass absolute
// paths), and the window system's own id of a window for libraries that ask
// for one.
#pragma once

#include <cstdint>

namespace plat {

struct Window;

// The library's handle, or null when it does not load.
void* OpenLibrary(const char* path);
// An exported symbol, or null.
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);

// The window system's id of the window (an X11 window); 0 when there is none
// or the video driver has no such id (offscreen, Wayland).
uint64_t NativeWindowId(Window* window);

}  // namespace plat
