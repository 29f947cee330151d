// The world-draw hook: one (owner, function) pair the main pass of the 3-D
// scene calls after the world and its moved bodies are drawn. A screen that
// draws into the world (the layout editor) saves the pair it finds, puts
// its own in and gives the saved pair back when it closes.
#pragma once

using WorldDrawFn = void (*)(void* owner);

struct WorldDrawHook {
  void* owner = nullptr;
  WorldDrawFn draw = nullptr;
};
extern WorldDrawHook gWorldDrawHook;

// Calls the hook's function with its owner; nothing without a function.
void RunWorldDrawHook();
