// Session and intro services the spine calls before the race code exists.
// Stand-ins: the intro is a screen that stays current until an exit is
// requested, and there is never an in-game session.
#pragma once

struct ScreenBase;

ScreenBase* StartIntro();          // the first screen of the main loop
void PollControlsOutsideSession();
// True while the frame is paced at the menu rate: the race is stopped (game
// mode 1) or the session has no car to view.
bool SessionWantsMenuPacing();
void ShowSpeedNotice();  // "Time x %.3f" after the speed safety reset the speed
