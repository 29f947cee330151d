/*
 * Thin layer over the dynamic loader, plus a query for a window's X11 id.
 */
#include "platform/library.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "platform/window.h"

namespace plat {

void* OpenLibrary(const char* path) {
  // dlopen takes a null path to mean the running program itself, so it is turned away here.
  // RTLD_NOW makes unresolved functions fail the load instead of a later call.
  if (!path || !path[0]) return nullptr;
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* LibrarySymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

void CloseLibrary(void* library) {
  if (library) dlclose(library);
}

uint64_t NativeWindowId(Window* window) {
  SDL_Window* sdl = SdlWindow(window);
  if (!sdl) return 0;
  SDL_SysWMinfo info;
  // SDL reads this version to learn which struct layout the caller was built with.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(sdl, &info) != SDL_TRUE) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return static_cast<uint64_t>(info.info.x11.window);
#endif
  return 0;
}

}  // namespace plat
