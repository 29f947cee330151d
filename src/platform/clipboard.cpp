/*
 * Exchanges text with SDL's clipboard once its video subsystem is up; text read is copied into a
 * string before SDL's buffer is freed.
 */
#include "platform/clipboard.h"

#include <SDL.h>

namespace plat {

bool SetClipboardText(const std::string& text) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  return SDL_SetClipboardText(text.c_str()) == 0;
}

std::string GetClipboardText() {
  if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return std::string();
  char* t = SDL_GetClipboardText();
  if (!t) return std::string();
  std::string s = t;
  SDL_free(t);
  return s;
}

}  // namespace plat
