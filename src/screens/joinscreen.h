// The join screen: the form that chooses a host (typed address and port,
// or a host name), the password, and the join's progress from the connect
// to the first frame blocks of the session (mp/guestjoin.h runs the
// protocol). The entry screen's Multiplayer row and "/mp <address> <port>"
// open it. A join that ends in the session closes it into the race setup
// screen; a fatal error closes it once its box is answered. One such screen
// exists at a time.
#pragma once

#include <cstdint>

#include "mp/guestjoin.h"
#include "ui/screen.h"

struct JoinScreen {
  ScreenBase base;  // first: the record is reached as its head
  GuestJoin join;
  int32_t showHelp = 0;
  int32_t tornDown = 0;
};

extern JoinScreen* gJoinScreen;

// Join screen actions.
enum : int32_t { kJoinActionBack = 0, kJoinActionConnect = 1, kJoinActionCancel = 2, kJoinActionToggleBy = 3 };

// Opens the screen over `parent` (which gets it as its child) and gives it
// the focus. `address` null: the typed host or address of the form.
JoinScreen* OpenJoinScreen(ScreenBase* parent, const char* address, const char* name, const char* port, int32_t mode);
// The entry screen's join by address from the command line (the address and
// port of "/mp"): the screen opens and connects at once.
JoinScreen* OpenDirectJoin(ScreenBase* parent, const char* address, const char* port);
ScreenBase* JoinScreenFrame(ScreenBase* screen);
void JoinScreenInput(ScreenBase* screen, int32_t kind, void* data);
void JoinScreenAction(JoinScreen* screen, int32_t action);
