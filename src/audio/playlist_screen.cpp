/*
 * Lets the user edit gPlaylist in place: the channels, the tracks and the weight of each track in
 * each channel. Frame runs a child dialog first and, when the screen is not busy, has Draw lay out
 * the buttons from the current playlist. A press goes through OnPress to PlaylistScreenAction,
 * which changes the playlist or opens a dialog whose callback finishes the change. The modified
 * flag is shared by these paths and decides whether Close asks before leaving. Channel 0 is fixed:
 * it can be neither renamed nor deleted.
 */
#include "audio/playlist_screen.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "audio/music.h"
#include "base/config.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "base/textutil.h"
#include "ui/buttons.h"
#include "ui/font.h"
#include "ui/look.h"
#include "ui/modal.h"

namespace {

PlaylistScreen gScreen;
const char* const kWeightTexts[4] = {"-", "1", "2", "3"};
const char kLeftArrow[] = "\x8B";
const char kRightArrow[] = "\x9B";
constexpr float kRow = 0.06f;
// Kept at namespace scope so that the pointer handed to the file dialog still points to live text
// after PlaylistScreenAction returns.
std::string gOggPattern;

const char* kRadioFile = "data\\ogg\\radio.rad";

// An element's target holds the action and its parameter (action x 1024 + parameter).
void OnPress(void* owner, intptr_t, intptr_t target) { PlaylistScreenAction(owner, target / 1024, target % 1024); }

// Packs action and parameter into one number, so the parameter must stay below 1024. The largest
// is a weight cell, 63 * 8 + 7 = 511. Track 5, channel 2 gives 6 * 1024 + 42 = 6186, which OnPress
// splits back into action 6 and parameter 42.
void Add(PlaylistScreen* s, float x0, float y0, float x1, float y1, const char* text, intptr_t action,
         intptr_t param, const UiColour* look, bool userText = false) {
  // User texts (channel and track names) are not translations.
  if (userText)
    AddButtonDefaultCodePage(s, x0, y0, x1, y1, IntWord(action * 1024 + param), PtrWord(text), 0, 0, kStyleButton,
                             look, OnPress);
  else
    AddButton(s, x0, y0, x1, y1, IntWord(action * 1024 + param), PtrWord(text), 0, 0, kStyleButton, look, OnPress);
}

const UiColour* Look(bool highlighted) {
  return highlighted ? &gInterfaceColours.textSelected : &gInterfaceColours.textUnselected;
}

void CloseNow(ScreenBase* screen, uint32_t, uint32_t) { screen->Close(); }

// The cast from ScreenBase relies on base being the first member of PlaylistScreen. The selection
// is checked again because this runs after the dialog was opened, and snprintf cuts the text to 31
// bytes plus the terminator.
void RenameChannel(ScreenBase* screen, const char* text, uint32_t) {
  auto* s = reinterpret_cast<PlaylistScreen*>(screen);
  const int32_t c = s->selectedChannel;
  if (c <= 0 || c >= gPlaylist.channelCount || !text) return;
  std::snprintf(gPlaylist.channels[c], sizeof gPlaylist.channels[c], "%s", text);
  s->modified = 1;
}

// Fills the gap with the last channel instead of shifting the rest, so the order of channels can
// change. With 4 channels, deleting 1 moves channel 3 to slot 1 and each track's weight moves with
// it; slot 3 is zeroed and the count becomes 3.
void DeleteChannel(ScreenBase* screen, uint32_t, uint32_t) {
  auto* s = reinterpret_cast<PlaylistScreen*>(screen);
  Playlist& p = gPlaylist;
  const int32_t c = s->selectedChannel;
  if (c <= 0 || c >= p.channelCount) return;
  const int32_t last = p.channelCount - 1;
  std::memcpy(p.channels[c], p.channels[last], sizeof p.channels[c]);
  std::memset(p.channels[last], 0, sizeof p.channels[last]);
  for (int32_t t = 0; t < p.trackCount; ++t) {
    p.tracks[t].weights[c] = p.tracks[t].weights[last];
    p.tracks[t].weights[last] = 0;
  }
  --p.channelCount;
  s->selectedChannel = 0;
  s->modified = 1;
}

void ChooseTrackFile(ScreenBase* screen, const char* text, uint32_t) {
  auto* s = reinterpret_cast<PlaylistScreen*>(screen);
  if (!text || s->selectedTrack < 0 || s->selectedTrack >= gPlaylist.trackCount) return;
  PlaylistTrack& t = gPlaylist.tracks[s->selectedTrack];
  std::snprintf(t.name, sizeof t.name, "%s", text);
  s->modified = 1;
}

void Close(PlaylistScreen* s) {
  if (s->modified)
    ShowQuestionBox(&s->base, CloseNow, Tx(TX_3a_exitnosv), Tx(TX_3a_chmblost), 0, 0, 0);
  else
    s->base.Close();
}

void Draw(PlaylistScreen* s) {
  Playlist& p = gPlaylist;
  DrawScreenTitle(Tx(TX_3a_channels), 0, 1.0f, 0);
  // The channel column.
  AddButton(nullptr, -0.65f, -0.75f, -0.35f, -0.69f, 0, PtrWord(Tx(TX_3a_channels)), 0, 0, kStyleLabel,
            &gInterfaceColours.titleGrey, nullptr);
  for (int32_t c = 0; c < p.channelCount; ++c) {
    const float y = -0.69f + kRow * static_cast<float>(c);
    Add(s, -0.65f, y, -0.35f, y + kRow, p.channels[c], kPlSelectChannel, c, Look(c == s->selectedChannel), true);
  }
  Add(s, -0.65f, -0.15f, -0.55f, -0.09f, Tx(TX_3a_sml_newt), kPlChannelNew, 0, &gInterfaceColours.textUnselected);
  Add(s, -0.55f, -0.15f, -0.45f, -0.09f, Tx(TX_3a_sml_name), kPlChannelName, 0, &gInterfaceColours.textUnselected);
  Add(s, -0.45f, -0.15f, -0.35f, -0.09f, Tx(TX_3a_sml_delt), kPlChannelDelete, 0, &gInterfaceColours.buttonRed);

  // The track list.
  const float x0 = 0.9f - static_cast<float>(p.channelCount + 1) * 0.08f;
  // The list grows to the left from a fixed right edge at 0.9. One 0.08 column per channel is
  // reserved, plus one for the arrow pair of the selected channel: 3 channels give x0 = 0.9 - 4 *
  // 0.08 = 0.58, and the names start at 0.08.
  AddButton(nullptr, x0 - 0.5f, -0.95f, 0.9f, -0.89f, 0, PtrWord(Tx(TX_3a_msctrcks)), 0, 0, kStyleLabel,
            &gInterfaceColours.titleGrey, nullptr);
  for (int32_t row = 0; row < kPlaylistRows; ++row) {
    const int32_t t = s->scroll + row;
    if (t >= p.trackCount) break;
    const float y = -0.89f + kRow * static_cast<float>(row);
    Add(s, x0 - 0.5f, y, x0, y + kRow, p.tracks[t].name, kPlSelectTrack, t, Look(t == s->selectedTrack), true);
    float x = x0;
    for (int32_t c = 0; c < p.channelCount; ++c) {
      // Weights above 3 are shown as 3, because kWeightTexts has only four entries.
      const uint8_t w = p.tracks[t].weights[c] > 3 ? 3 : p.tracks[t].weights[c];
      Add(s, x, y, x + 0.08f, y + kRow, kWeightTexts[w], kPlSelectWeightChannel, t * kMaxChannels + c,
          Look(c == s->selectedChannel));
      x += 0.08f;
      if (c == s->selectedChannel) {
        Add(s, x, y, x + 0.04f, y + kRow, kLeftArrow, kPlWeightDown, t, &gInterfaceColours.textUnselected);
        Add(s, x + 0.04f, y, x + 0.08f, y + kRow, kRightArrow, kPlWeightUp, t, &gInterfaceColours.textUnselected);
        x += 0.08f;
      }
    }
  }
  // Bottom edge of a full page, -0.89 + 24 * 0.06 = 0.55, so the buttons keep their place when the
  // page is short.
  const float under = -0.89f + kRow * kPlaylistRows;
  const float third = (0.9f - (x0 - 0.5f)) / 3.0f;
  Add(s, x0 - 0.5f, under, x0 - 0.5f + third, under + kRow, Tx(TX_3a_sml_newt), kPlTrackNew, 0,
      &gInterfaceColours.textUnselected);
  Add(s, x0 - 0.5f + third, under, x0 - 0.5f + 2 * third, under + kRow, Tx(TX_3a_sml_name), kPlTrackName, 0,
      &gInterfaceColours.textUnselected);
  Add(s, x0 - 0.5f + 2 * third, under, 0.9f, under + kRow, Tx(TX_3a_sml_delt), kPlTrackDelete, 0,
      &gInterfaceColours.buttonRed);

  const float middle = (x0 - 0.5f + 0.9f) / 2.0f;
  Add(s, middle - 0.15f, 0.83f, middle, 0.95f, kLeftArrow, kPlPageLeft, 0, &gInterfaceColours.textUnselected);
  Add(s, middle, 0.83f, middle + 0.15f, 0.95f, kRightArrow, kPlPageRight, 0, &gInterfaceColours.textUnselected);
  Add(s, -0.7f, 0.83f, -0.45f, 0.95f, Tx(TX_3a_sml_undo), kPlUndo, 0, &gInterfaceColours.textUnselected);
  Add(s, -0.4f, 0.83f, -0.15f, 0.95f, Tx(TX_3a_sml_save), kPlSave, 0, &gInterfaceColours.textUnselected);
  DrawBackButton(s, kPlClose * 1024, OnPress, nullptr);
}

ScreenBase* Frame(ScreenBase* screen) {
  auto* s = reinterpret_cast<PlaylistScreen*>(screen);
  if (!screen->active) return nullptr;
  screen->RunChild();
  // Draw is skipped while the screen is busy, so its buttons are not added behind a dialog.
  if (screen->IsBusy()) return screen;
  Draw(s);
  return screen;
}

void Input(ScreenBase* screen, int32_t kind, void* data) {
  auto* s = reinterpret_cast<PlaylistScreen*>(screen);
  if (kind == kInputKey && data) {
    const int32_t code = *static_cast<int32_t*>(data);
    switch (code) {
      case 13: case 27: case 81: case 88: Close(s); return;
      case kKeyPageUp: PlaylistScreenAction(s, kPlPageLeft, 0); return;
      case kKeyPageDown: PlaylistScreenAction(s, kPlPageRight, 0); return;
      default: break;
    }
  }
  ScreenBase::DefaultInput(screen, kind, data);
}

}  // namespace

void OpenFileListDialog(ScreenBase* screen, void (*callback)(ScreenBase*, const char*, uint32_t),
                        const char* pathFormat, const char* title, int32_t length, const char* initial) {
  ShowTextEntry(screen, callback, title, length, 0, initial, 0, TextEntryMode::kChooseFile, pathFormat);
}

// The screen is one static object, so opening it again returns the same pointer with flag,
// selection and scroll reset. The parent may be null; the screen is then not attached as a child
// but still gets the focus.
PlaylistScreen* OpenPlaylistScreen(ScreenBase* parent) {
  PlaylistScreen& s = gScreen;
  s.base.Init(parent, Frame, Input, nullptr, 1);
  s.modified = 0;
  s.selectedChannel = 0;
  s.selectedTrack = 0;
  s.scroll = 0;
  if (parent) parent->SetChild(&s.base);
  SetFocusScreen(&s.base);
  return &s;
}

void PlaylistScreenAction(void* owner, intptr_t action, intptr_t param) {
  auto* s = static_cast<PlaylistScreen*>(owner);
  Playlist& p = gPlaylist;
  const int32_t n = static_cast<int32_t>(param);
  // Selection, paging, undo, save and close return from this first switch, so they do not reach
  // the line below that marks the playlist as modified.
  switch (action) {
    case kPlSelectChannel:
      if (n >= 0 && n < p.channelCount) s->selectedChannel = n;
      return;
    case kPlSelectTrack:
      if (n >= 0 && n < p.trackCount) s->selectedTrack = n;
      return;
    case kPlSelectWeightChannel:
      // The parameter is track * 8 + channel, so the remainder is the channel: 42 gives channel 2.
      // The selected track is left alone.
      if (n % kMaxChannels < p.channelCount) s->selectedChannel = n % kMaxChannels;
      return;
    case kPlClose:
      Close(s);
      return;
    case kPlPageLeft:
      s->scroll = s->scroll - kPlaylistRows < 0 ? 0 : s->scroll - kPlaylistRows;
      return;
    case kPlPageRight:
      // Moves on only if the next page has a track. With 50 tracks scroll goes 0, 24, 48 and stops
      // there, as 72 is past the end.
      if (s->scroll + kPlaylistRows < p.trackCount) s->scroll += kPlaylistRows;
      return;
    case kPlUndo:
      p.Load(kRadioFile);
      s->modified = 0;
      s->selectedChannel = 0;
      s->selectedTrack = 0;
      return;
    case kPlSave:
      // The flag is cleared only after a successful write; when Save refuses, Close still asks.
      if (p.Save(kRadioFile, &s->base)) {
        ShowMessageBox(&s->base, "Saved radio.rad");
        s->modified = 0;
      }
      return;
    default:
      break;
  }
  // Every other action is a change.
  s->modified = 1;
  switch (action) {
    case kPlChannelNew:
      if (p.channelCount < kMaxChannels) {
        char* name = p.channels[p.channelCount];
        std::memset(name, 0, 32);
        FormatTranslated(name, 32, Tx(TX_3a_chanlnum), {std::to_string(p.channelCount + 1).c_str()});
        PrefixCodepageEscape(name, 32, gCodePageIndex);
        // The new column starts at weight 0 for each track. channelCount is still the old count
        // here, and so the index of the new slot; it grows only when the selection is set.
        for (int32_t t = 0; t < p.trackCount; ++t) p.tracks[t].weights[p.channelCount] = 0;
        s->selectedChannel = p.channelCount++;
      }
      break;
    case kPlChannelName:
      if (s->selectedChannel == 0)
        ShowMessageBox(&s->base, Tx(TX_3a_norenstp));
      else if (s->selectedChannel < p.channelCount)
        ShowTextEntry(&s->base, RenameChannel, Tx(TX_3a_newnmchn), 32, 0, p.channels[s->selectedChannel], 0,
                      TextEntryMode::kPlain, nullptr);
      break;
    case kPlChannelDelete:
      if (s->selectedChannel == 0)
        ShowMessageBox(&s->base, Tx(TX_3a_nodelstp));
      else if (s->selectedChannel < p.channelCount)
        ShowQuestionBox(&s->base, DeleteChannel, Tx(TX_3a_delchnlq), p.channels[s->selectedChannel], 0, 0, 1);
      break;
    case kPlTrackNew:
      if (p.trackCount < kMaxTracks) {
        PlaylistTrack& t = p.tracks[p.trackCount];
        std::memset(&t, 0, sizeof t);
        FormatTranslated(t.name, sizeof t.name, Tx(TX_3a_msctrnum), {std::to_string(p.trackCount + 1).c_str()});
        s->selectedTrack = p.trackCount++;
        // Integer division rounds down to the start of the page that holds the new track: 30 / 24
        // * 24 = 24.
        s->scroll = s->selectedTrack / kPlaylistRows * kPlaylistRows;
      }
      break;
    case kPlTrackName:
      if (s->selectedTrack >= 0 && s->selectedTrack < p.trackCount) {
        gOggPattern.clear();
        // The pattern is a format whose one conversion is the file name, so percent signs in the
        // music path are dropped before the %s is appended.
        for (const char* c = gConfig.musicPath; *c; ++c)
          if (*c != '%') gOggPattern += *c;
        gOggPattern += "data\\ogg\\%s.ogg";
        OpenFileListDialog(&s->base, ChooseTrackFile, gOggPattern.c_str(), Tx(TX_3a_msc_sele), 40,
                           p.tracks[s->selectedTrack].name);
      }
      break;
    case kPlTrackDelete:
      if (p.trackCount > 0 && s->selectedTrack >= 0 && s->selectedTrack < p.trackCount) {
        p.tracks[s->selectedTrack] = p.tracks[p.trackCount - 1];
        std::memset(&p.tracks[p.trackCount - 1], 0, sizeof(PlaylistTrack));
        --p.trackCount;
        s->selectedTrack = 0;
        // trackCount is now the index of the slot just cleared, so a current track there is
        // outside the list and becomes -1, the playlist's starting value.
        if (p.current == p.trackCount) p.current = -1;
      }
      break;
    case kPlWeightDown:
      // The test against 0 keeps the unsigned byte from wrapping to 255; raising stops at 3, the
      // highest weight that has a text.
      if (n >= 0 && n < p.trackCount && s->selectedChannel < p.channelCount && p.tracks[n].weights[s->selectedChannel] > 0)
        --p.tracks[n].weights[s->selectedChannel];
      break;
    case kPlWeightUp:
      if (n >= 0 && n < p.trackCount && s->selectedChannel < p.channelCount && p.tracks[n].weights[s->selectedChannel] < 3)
        ++p.tracks[n].weights[s->selectedChannel];
      break;
    default:
      break;
  }
}
