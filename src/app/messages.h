// The main window and its message dispatch.
//
// The window procedure does no work of its own: it looks each message up in
// a small table of handlers (at most 64, searched in the order they were
// added) and calls the first one for that message, or leaves the message to
// the default processing. The handlers turn key, character and mouse
// messages into input events for the focus screen, keep the key-state table
// that the driving controls read, serve the program-wide hot keys, follow
// activation and size changes, and take files handed over by a second copy
// of the program.
//
// The window and input state the handlers keep is in base/mainwindow.h.
#pragma once

#include <cstdint>

#include "base/mainwindow.h"
#include "base/runstate.h"
#include "platform/window.h"

// ---------------------------------------------------------------------------
// Dispatch

using MessageHandler = int64_t (*)(plat::Window* window, uint32_t message, uint64_t first, int64_t second);

// Ctrl+C: the mouse clip of the window mode on or off, with its message line.
void ToggleMouseClip();

// Fills the handler table (emptied first) and sets the mouse position to (0, 0).
void InstallMessageHandlers();
// Adds an entry; beyond the 64th the entry is dropped. Returns 1.
int AddMessageHandler(uint32_t message, MessageHandler handler);
int64_t MainWindowProc(plat::Window* window, uint32_t message, uint64_t first, int64_t second);

// Runs the key-down and the key-up handler for a key with the given modifier
// flags, then puts the flags back. Returns the key-up handler's result.
int64_t SimulateKeyPress(int ctrl, int shift, int alt, int virtualKey);

// Hands a file of another copy (kind 1..4, its name) to the window procedure
// as the private message; returns the answer for the other copy.
int32_t DeliverHandOff(HandOffKind kind, const char* name);

// One pass of the message pump (main loop): every waiting message is
// dispatched to MainWindowProc; key messages are translated into characters
// only while the focus screen takes characters (keysOnly 0). A quit message
// is not dispatched: the function then returns true once the rest is done.
bool PumpWindowMessages();
// A key pressed and released in the same pass of the pump reads as held
// until this runs, once the frame has read the keys.
void ReleaseTappedKeys();

// The handlers (also called directly by tests and by SimulateKeyPress).
int64_t OnActivate(plat::Window* window, uint32_t message, uint64_t first, int64_t second);
int64_t OnPaint(plat::Window* window, uint32_t message, uint64_t first, int64_t second);
int64_t OnKeyDown(plat::Window* window, uint32_t message, uint64_t first, int64_t second);
int64_t OnKeyUp(plat::Window* window, uint32_t message, uint64_t first, int64_t second);
int64_t OnChar(plat::Window* window, uint32_t message, uint64_t first, int64_t second);
int64_t OnMouse(plat::Window* window, uint32_t message, uint64_t first, int64_t second);
// first: file kind; second: the name as a const char* (null: none).
int64_t OnAtomCommand(plat::Window* window, uint32_t message, uint64_t first, int64_t second);
