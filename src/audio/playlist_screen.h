// The music playlist screen: edits the playlist's channels, tracks and
// weights in place and saves them to "data\ogg\radio.rad".
#pragma once

#include <cstdint>

#include "ui/screen.h"

struct PlaylistScreen {
  ScreenBase base;
  uint8_t modified;
  int32_t selectedChannel;
  int32_t selectedTrack;
  int32_t scroll;  // the first listed track, a multiple of 24
};

inline constexpr int32_t kPlaylistRows = 24;

// Opens the screen over its parent and gives it the input focus.
PlaylistScreen* OpenPlaylistScreen(ScreenBase* parent);

// The button actions, by number (tests press them as the mouse would).
enum PlaylistAction : int32_t {
  kPlSelectChannel = 1,
  kPlChannelNew,
  kPlChannelName,
  kPlChannelDelete,
  kPlSelectTrack,
  kPlSelectWeightChannel,
  kPlWeightDown,
  kPlWeightUp,
  kPlTrackNew,
  kPlTrackName,
  kPlTrackDelete,
  kPlPageLeft,
  kPlPageRight,
  kPlUndo,
  kPlSave,
  kPlClose,
};
void PlaylistScreenAction(void* owner, intptr_t action, intptr_t param);

// The least file list dialog: a text entry in choose mode over the files of
// a path format ("...\%s.ogg"), confirming with the chosen name.
void OpenFileListDialog(ScreenBase* screen, void (*callback)(ScreenBase*, const char*, uint32_t),
                        const char* pathFormat, const char* title, int32_t length, const char* initial);
