/*
 * Holds the one hook and calls it when it is set.
 */
#include "gfx/worlddrawhook.h"

WorldDrawHook gWorldDrawHook;

void RunWorldDrawHook() {
  if (gWorldDrawHook.draw) gWorldDrawHook.draw(gWorldDrawHook.owner);
}
