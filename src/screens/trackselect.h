// The track selection screen: a site from the site table (its picture in the
// right-hand column), one of its configurations, optionally reversed, an
// environment and, for the host or a single player, one of the track's saved
// layouts. Each configuration with a map outline is drawn as a small map, the
// chosen one on top with its start arrow and lap length. Over the entry
// screen (single player and hot lapping without a track) the choice is
// applied here; over the race setup screen it goes to the host as game
// packet 10. One such screen exists at a time.
#pragma once

#include <cstdint>

#include "ui/buttons.h"
#include "ui/filelist.h"
#include "ui/screen.h"
#include "world/trackselection.h"

struct Material;

inline constexpr int32_t kTrackSelectOutlines = 8;
inline constexpr uint32_t kTrackSelectSendWaitMs = 1500;

struct TrackSelectScreen {
  ScreenBase base;  // first: the record is reached as its head
  uint32_t sendToHost = 0;  // opened by the race setup screen
  uint32_t hotLapping = 0;  // the race to come is hot lapping: no layouts
  char bottomText[64] = {};
  uint32_t waitUntil = 0;   // ms; the "Loading track" label shows until then
  int32_t applyState = 0;   // 0 choosing, 1 OK pressed, 2 applying
  int32_t okApplies = 0;    // this frame's OK button applies a changed choice
  UiColour outlineColour = {224, 224, 224, 0};
  char environmentTexts[4][32] = {};
  MapOutlineBounds bounds;
  TrackSelection selection;
  MapOutline outlines[kTrackSelectOutlines];  // index = configuration - 1
  Material* greyPictures[7] = {};
  Material* colourPicture = nullptr;
  char layoutLabel[48] = {};
  char defaultLayout[8] = {};  // the track code and "_"
  int32_t selectedLayout = -1;
  FileList layouts;
};

// The open screen, else null.
extern TrackSelectScreen* gTrackSelectScreen;

// Opens the screen over `parent` (send-to-host 1 from the race setup screen)
// with the session's track, and gives it the focus.
TrackSelectScreen* OpenTrackSelectScreen(ScreenBase* parent, uint32_t sendToHost, uint32_t hotLapping);
ScreenBase* TrackSelectFrame(ScreenBase* screen);
void TrackSelectInput(ScreenBase* screen, int32_t kind, void* data);

// The session's track as a selection (type 10).
TrackSelection MakeSessionTrackSelection();
// The choice becomes the session's track; another site (or none loaded)
// loads it, the same site takes the configuration and the environment.
void ApplyTrackSelectionLocally(const TrackSelection& selection);

// When the screen is open: the session's track taken in again.
void RefreshTrackSelectScreen();
// After a graphics reset: the colour picture forgotten; the grey pictures
// loaded again while the screen is active, else forgotten.
void ResetTrackSelectPictures();

// The screen's steps, as its buttons call them.
void TrackSelectRefreshFromSession(TrackSelectScreen* s);
// Another site (by row) chosen: configuration its default, forward, the
// first environment, its picture and outlines; the site already chosen
// changes nothing.
void TrackSelectLoadMapPaths(TrackSelectScreen* s, int32_t site);
// 1 when a layout list is offered (host or single player, not hot lapping):
// the default empty file made when missing, the list scanned, the newest
// selected (none when the default is newest), the default not listed.
int32_t TrackSelectScanLayouts(TrackSelectScreen* s);
// -1 clears (the default file written again), else the entry is copied onto
// itself to become the newest; then the list is scanned again and, for the
// loaded track, the choice is loaded.
void TrackSelectSelectLayout(TrackSelectScreen* s, int32_t index);
// With answer 0 the question is asked; with 1 the selected file is deleted.
void TrackSelectDeleteLayout(TrackSelectScreen* s, int32_t answer);
void TrackSelectSelectConfig(TrackSelectScreen* s, int32_t id);  // 2 x configuration + reversed
void TrackSelectSelectEnvironment(TrackSelectScreen* s, int32_t index);
void TrackSelectConfirm(TrackSelectScreen* s, int32_t id);  // 0 cancel, 1 OK
// Packet 10 to the host and the 1500 ms wait, or the local choice.
void TrackSelectApply(TrackSelectScreen* s);
