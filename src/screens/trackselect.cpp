/*
 * Runs the track selection screen frame by frame: the frame function adds the buttons anew, their
 * callbacks change the one selection record, and OK starts a short state sequence that hands the
 * choice on. A new site, configuration or direction leads to a rescan of the layout files, where
 * file age decides which layout counts as selected. A confirmed choice either goes to the host or
 * becomes the session's track here, in which case the frame function also steps the loader. After
 * closing, the record lives on until the frame function finds nothing pending and frees it.
 */
#include "screens/trackselect.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/config.h"
#include "base/containers.h"
#include "base/mainwindow.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "base/colours.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "gfx/material.h"
#include "input/profile.h"
#include "net/netstate.h"
#include "net/network.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "race/racestart.h"
#include "services/session.h"
#include "ui/elements_draw.h"
#include "ui/font.h"
#include "ui/look.h"
#include "ui/modal.h"
#include "ui/msglines.h"
#include "world/layoutdata.h"
#include "world/layoutfile.h"
#include "world/layouttransfer.h"
#include "world/sites.h"
#include "world/trackworld.h"

TrackSelectScreen* gTrackSelectScreen = nullptr;

namespace {

// Height of one text row in screen units, where the window runs from -1 to 1.
constexpr float kRow = 0.06f;
constexpr uint32_t kGrey = 0xFF909090u;  // (144, 144, 144), opaque
constexpr uint32_t kBlack = 0xFF000000u;
constexpr int32_t kStartArrowGlyph = 141;
constexpr uint32_t kFileSettleMs = 100;

TrackSelectScreen* Owner(void* owner) { return static_cast<TrackSelectScreen*>(owner); }

// A world is loading or the host changes its track.
bool IsTrackBusy() { return (gTrackWorld && gTrackWorld->IsLoading()) || Network().TrackChangeState() != 0; }

// The reason a host cannot load a layout now ("A guest is already
// connecting", "Host is loading track"), or null.
const char* LayoutLoadBlocked() {
  // Tested first, so a connecting guest is the reason given even when a track is loading as well.
  if (gGuestConnecting) return ReasonText(2);
  if (IsTrackBusy()) return ReasonText(1);
  return nullptr;
}

// Points into the site table, or is null while the selection's site is not in it.
const TrackSite* SelectedSite(const TrackSelectScreen* s) {
  const int32_t row = s->selection.SiteRow();
  return row >= 0 ? &gTrackSites[row] : nullptr;
}

// False in a run mode without graphics and while there is no device. Pictures, boxes and maps are
// then skipped, but the buttons are still added.
bool HasGraphics() { return RunModeHasGraphics() && gD3DDevice != nullptr; }

// The file name comes from the short code: "BL" with "jbw" gives "x_BL.jbw".
Material* LoadPicture(const TrackSite& site, const char* extension) {
  if (!HasGraphics()) return nullptr;
  char name[32];
  std::snprintf(name, sizeof name, "x_%s.%s", site.shortCode, extension);
  return GetNamedMaterial(name);
}

void LoadGreyPictures(TrackSelectScreen* s) {
  for (int32_t i = 0; i < kTrackSiteRows; ++i) {
    // Released before loading, so the function can run again over filled slots, as it does after a
    // graphics reset.
    ReleaseMaterialSlot(&s->greyPictures[i]);
    s->greyPictures[i] = LoadPicture(gTrackSites[i], "jbw");
  }
}

void ReleasePictures(TrackSelectScreen* s) {
  for (Material*& m : s->greyPictures) ReleaseMaterialSlot(&m);
  ReleaseMaterialSlot(&s->colourPicture);
}

// The outlines share one bounds record, which sets the scale of the drawn maps, so it must be
// reset together with them before another site is read.
void FreeOutlines(TrackSelectScreen* s) {
  for (MapOutline& o : s->outlines) o = MapOutline{};
  s->bounds = MapOutlineBounds{};
}

// The track code of the selection ("BL3R"); false while no site of the
// table is chosen.
bool SelectionCode(const TrackSelectScreen* s, char* out, int32_t size) {
  const TrackSite* site = SelectedSite(s);
  if (!site) return false;
  FormatTrackCode(out, size, site->shortCode, s->selection.config, s->selection.reversed);
  return true;
}

// The environment is left out on purpose: a track code holds site, configuration and direction, so
// layouts do not depend on it.
bool SelectionIsSessionTrack(const TrackSelectScreen* s) {
  const TrackSelection session = MakeSessionTrackSelection();
  return strcasecmp(s->selection.site, session.site) == 0 && s->selection.config == session.config &&
         s->selection.reversed == session.reversed;
}

// Loads a layout file by name as the current layout. The layout's transfer
// to the guests is the layout transfer's own.
// Loaded for every copy: a host streams it to the others.
void LoadLayoutByName(const char* name) {
  char path[64];
  // The path itself is not used further; building it checks that the name gives a usable one
  // before the load by name.
  if (!LayoutFilePath(name, path, sizeof path)) return;
  LoadLayoutAndSend(name);
}

// The text goes in as a pointer. Texts composed at run time are therefore built in buffers of the
// screen record, not in locals.
Button* Label(TrackSelectScreen* s, float x0, float y0, float x1, float y1, const char* text,
              const UiColour* look = &gInterfaceColours.titleGrey) {
  return AddButton(s, x0, y0, x1, y1, 0, PtrWord(text), 0, 0, kStyleLabel, look, nullptr);
}
// The value comes back as the last argument of the callback, which is how one callback serves a
// whole row or list of buttons.
Button* Action(TrackSelectScreen* s, float x0, float y0, float x1, float y1, const char* text, ButtonAction action,
               intptr_t value, const UiColour* look) {
  return AddButton(s, x0, y0, x1, y1, IntWord(value), PtrWord(text), 0, 0, kStyleButton, look, action);
}

void SiteAction(void* owner, intptr_t, intptr_t value) { TrackSelectLoadMapPaths(Owner(owner), static_cast<int32_t>(value)); }
void ConfigAction(void* owner, intptr_t, intptr_t value) { TrackSelectSelectConfig(Owner(owner), static_cast<int32_t>(value)); }
void EnvironmentAction(void* owner, intptr_t, intptr_t value) {
  TrackSelectSelectEnvironment(Owner(owner), static_cast<int32_t>(value));
}
void LayoutAction(void* owner, intptr_t, intptr_t value) { TrackSelectSelectLayout(Owner(owner), static_cast<int32_t>(value)); }
// Deleting takes two calls: answer 0 from the button puts the question, and DeleteAnswer repeats
// the call with 1.
void DeleteAction(void* owner, intptr_t, intptr_t) { TrackSelectDeleteLayout(Owner(owner), 0); }
void ConfirmAction(void* owner, intptr_t, intptr_t value) { TrackSelectConfirm(Owner(owner), static_cast<int32_t>(value)); }
void DeleteAnswer(ScreenBase* screen, uint32_t, uint32_t) {
  // The cast holds because the ScreenBase is the first member of the record.
  TrackSelectDeleteLayout(reinterpret_cast<TrackSelectScreen*>(screen), 1);
}

// Window width over height, a third of it on a triple screen.
float WindowAspect() {
  // The fallback of 640 x 480 keeps the division valid while the display size is still zero. On a
  // triple screen 5760 x 1080 gives 5.33 / 3 = 1.78.
  const float w = gDisplayWidth > 0 ? static_cast<float>(gDisplayWidth) : 640.0f;
  const float h = gDisplayHeight > 0 ? static_cast<float>(gDisplayHeight) : 480.0f;
  return gTripleScreen ? w / h / 3.0f : w / h;
}

// Draws the outline as a closed ribbon, one four-cornered piece between each pair of neighbouring
// points, then the start arrow if it is the selected one. The outline must have points; DrawMaps
// leaves out the empty ones.
void DrawOutline(const TrackSelectScreen* s, const MapProjection& m, int32_t index, bool selected) {
  const MapOutline& o = s->outlines[index];
  const std::vector<MapOutlinePoint>& pts = o.points;
  const uint32_t colour = selected ? UiColourArgb(&s->outlineColour, 0xFF000000u) : kGrey;
  GfxBegin2D(nullptr);
  float px[2], py[2], qx[2], qy[2];
  // Gives the two edges of the band at a point: index 0 the first edge, index 1 the second.
  auto project = [&](const MapOutlinePoint& p, float* x, float* y) {
    const MapBandPoint b = MakeMapBandPoint(p);
    m.Project(b.first[0], b.first[1], &x[0], &y[0]);
    m.Project(b.second[0], b.second[1], &x[1], &y[1]);
  };
  // Starting from the last point makes the first piece join the end to the beginning, so N points
  // give N pieces and no gap.
  project(pts.back(), px, py);
  for (const MapOutlinePoint& p : pts) {
    project(p, qx, qy);
    // The corners run round the piece: previous second edge, previous first, new first, new
    // second. The two triangles share the diagonal a-c.
    const uint16_t a = GfxVertex2D(px[1], py[1], 0, 0, colour), b = GfxVertex2D(px[0], py[0], 0, 0, colour);
    const uint16_t c = GfxVertex2D(qx[0], qy[0], 0, 0, colour), d = GfxVertex2D(qx[1], qy[1], 0, 0, colour);
    GfxTriangle(a, b, c);
    GfxTriangle(a, c, d);
    // The new edge becomes the previous one, so neighbouring pieces meet without a seam.
    std::copy(qx, qx + 2, px);
    std::copy(qy, qy + 2, py);
  }
  // The ribbon is flushed before the glyph texture is bound, as the arrow belongs on top of it.
  GfxFlush2D();
  // A start index outside the points means that no arrow is drawn.
  if (!selected || o.start < 0 || o.start >= static_cast<int32_t>(pts.size())) return;
  const MapOutlinePoint& start = pts[static_cast<size_t>(o.start)];
  const MapBandPoint b = MakeMapBandPoint(start);
  float x, y;
  m.Project(b.centre[0], b.centre[1], &x, &y);
  BindGlyphTexture(kStartArrowGlyph, 1);
  DrawRotatedGlyph(kStartArrowGlyph, x, y, 0.015f, kBlack, MapStartArrowAngle(start, s->selection.reversed != 0), 1);
  EndGlyphDrawing(1);
}

void DrawMaps(const TrackSelectScreen* s) {
  if (!HasGraphics() || gDeviceLost) return;
  const MapProjection m = MakeMapProjection(s->bounds, WindowAspect());
  // Configurations count from 1 and outlines from 0. Configuration 0 gives -1, which matches no
  // outline, so the maps all stay grey.
  const int32_t selected = s->selection.config - 1;
  for (int32_t i = 0; i < kTrackSelectOutlines; ++i)
    if (i != selected && !s->outlines[i].Empty()) DrawOutline(s, m, i, false);
  if (selected >= 0 && selected < kTrackSelectOutlines && !s->outlines[selected].Empty())
    DrawOutline(s, m, selected, true);
}

// Shows a horizontal strip from the middle of the picture, cut so that it is not stretched. A
// missing picture or texture draws nothing.
void DrawSitePicture(Material* picture, float x0, float y0, float x1, float y1) {
  if (!picture || !picture->texture || !HasGraphics() || gDeviceLost) return;
  const float w = gDisplayWidth > 0 ? static_cast<float>(gDisplayWidth) : 640.0f;
  const float h = gDisplayHeight > 0 ? static_cast<float>(gDisplayHeight) : 480.0f;
  // On a triple screen the visible part is a third of the width, hence three times the factor.
  const float k = gTripleScreen ? 1.5f : 0.5f;
  // Half the height of the strip in texture units, from the proportions of a row (0.6 wide, 2/7
  // high). At 1920 x 1080 it is 0.5 x 1080 x 0.286 / 1152 = 0.134, so v runs from 0.366 to 0.634.
  // The cap of 255/512 keeps v inside the same 1/512 margin as u in very tall windows.
  const float f = std::min(255.0f / 512.0f, k * h * (2.0f / 7.0f) / (0.6f * w));
  const float u0 = 1.0f / 512.0f, u1 = 511.0f / 512.0f;
  const uint32_t white = 0xFFFFFFFFu;
  GfxBegin2D(picture);
  GfxQuad(GfxVertex2D(x0, y0, u0, 0.5f - f, white), GfxVertex2D(x1, y0, u1, 0.5f - f, white),
          GfxVertex2D(x1, y1, u1, 0.5f + f, white), GfxVertex2D(x0, y1, u0, 0.5f + f, white));
  GfxFlush2D();
}

void DrawSiteColumn(TrackSelectScreen* s) {
  const int32_t selected = s->selection.SiteRow();
  // Seven rows of 2/7 fill the height from -1 to 1; row 0 ends at about -0.714.
  const float height = 2.0f / 7.0f;
  for (int32_t i = 0; i < kTrackSiteRows; ++i) {
    const float y0 = -1.0f + height * static_cast<float>(i), y1 = y0 + height;
    const bool chosen = i == selected;
    if (HasGraphics() && !gDeviceLost)
      DrawButtonBoxBlended(chosen ? &s->outlineColour : &gLookBlack, 0, 0.4f, y0, 1.0f, y1, chosen ? 2 : 0, 0);
    DrawSitePicture(chosen ? s->colourPicture : s->greyPictures[i], 0.42f, y0 + 0.02f, 1.0f, y1 - 0.02f);
    // The clickable area has no text or look of its own, so the picture drawn before it stays
    // visible. Its value is the row in the site table.
    AddButton(s, 0.4f, y0, 1.0f, y1, IntWord(i), 0, 0, 0, kStyleArea, nullptr, SiteAction);
    // Static, so that the pointer handed to Label stays valid after this function returns.
    static const UiColour kWhite = {255, 255, 255, 0};
    Label(s, 0.42f, y0 + 0.02f, 1.0f, y0 + 0.08f, gTrackSites[i].name, &kWhite);
  }
}

void DrawLoadingLabel(TrackSelectScreen* s) { Label(s, -0.95f, 0.85f, -0.35f, 0.95f, Tx(TX_3a_chng_trk)); }

void DrawChoices(TrackSelectScreen* s, const TrackSite& site) {
  const UiColour* on = &gInterfaceColours.textSelected;
  const UiColour* off = &gInterfaceColours.textUnselected;
  // With a single environment there is nothing to choose, so heading and list are left out.
  if (site.environmentCount > 1) {
    Label(s, -0.6f, -0.93f, -0.2f, -0.87f, Tx(TX_3a_weth_hdr));
    // The limit of 4 is the number of text buffers in the screen record.
    for (int32_t e = 0; e < site.environmentCount && e < 4; ++e) {
      FormatEnvironmentText(s->environmentTexts[e], sizeof s->environmentTexts[e], site.environmentTime[e],
                            site.environmentWeather[e], gNounFirst != 0);
      const float y = -0.87f + kRow * static_cast<float>(e);
      Action(s, -0.6f, y, -0.2f, y + kRow, s->environmentTexts[e], EnvironmentAction, e,
             e == s->selection.environment ? on : off);
    }
  }
  Label(s, -0.1f, -0.93f, 0.3f, -0.87f, Tx(TX_3a_cnfg_hdr));
  // The same coding as the button values and TrackSelectSelectConfig: configuration 3 reversed is
  // 2 x 3 + 1 = 7.
  const int32_t chosen = 2 * s->selection.config + s->selection.reversed;
  float y = -0.87f;
  for (int32_t c = 1; c <= site.configCount && c <= 8; ++c, y += kRow) {
    // The outline flag also decides whether a reverse button is offered. Without one the
    // configuration's button takes the full width to 0.3.
    const bool reversible = site.mapOutline[c - 1] != 0;
    Action(s, -0.1f, y, reversible ? 0.2f : 0.3f, y + kRow, Tx(site.configNames[c - 1]), ConfigAction, 2 * c,
           chosen == 2 * c ? on : off);
    if (reversible)
      Action(s, 0.2f, y, 0.3f, y + kRow, Tx(TX_3h_revconfc), ConfigAction, 2 * c + 1, chosen == 2 * c + 1 ? on : off);
  }
  // The list is empty for guests and hot lapping, so the whole layout block disappears for them.
  if (s->layouts.count > 0) {
    y += kRow;
    if (s->selectedLayout < 0) {
      std::snprintf(s->layoutLabel, sizeof s->layoutLabel, "%s : %s", Tx(TX_3h_layt_hdr), Tx(TX_3h_none_sel));
      Label(s, -0.1f, y, 0.3f, y + kRow, s->layoutLabel);
    } else {
      Label(s, -0.1f, y, 0.1f, y + kRow, Tx(TX_3h_layt_hdr));
      Action(s, 0.1f, y, 0.2f, y + kRow, Tx(TX_3a_del_butt), DeleteAction, 0, &gInterfaceColours.bigText);
      // The value -1 asks TrackSelectSelectLayout for the empty default layout.
      Action(s, 0.2f, y, 0.3f, y + kRow, Tx(TX_3h_clear_bt), LayoutAction, -1, &gInterfaceColours.bigText);
    }
    y += kRow;
    // The row limit shrinks as the configurations take up space. With 4 of them y is -0.87 + 6 x
    // 0.06 = -0.51 here, and 24 rows end at 0.93; other counts end at the same height.
    s->layouts.Draw(s, LayoutAction, -0.1f, y, 0.3f, kRow, 28 - site.configCount, s->selectedLayout);
  }
  DrawMaps(s);
  const int32_t index = s->selection.config - 1;
  if (index >= 0 && index < kTrackSelectOutlines && !s->outlines[index].Empty()) {
    // The buffer is shared with the loading progress text. The two do not meet, since the choices
    // are drawn only while no track is busy.
    FormatMapLength(s->bottomText, sizeof s->bottomText, s->outlines[index].length, gPlayerProfile.speedDisplay == 1,
                    gNounFirst != 0);
    Label(s, -0.65f, 0.85f, -0.1f, 0.95f, s->bottomText);
  }
}

// Ends the life of the record: the caller must not touch the screen afterwards. The global is
// cleared first so that the refresh and reset functions find no stale pointer.
void FreeScreen(TrackSelectScreen* s) {
  ReleasePictures(s);
  FreeOutlines(s);
  s->layouts.Clear();
  if (gTrackSelectScreen == s) gTrackSelectScreen = nullptr;
  delete s;
}

}  // namespace

TrackSelection MakeSessionTrackSelection() {
  TrackSelection t;
  // Before a session has a track, the site name from the configuration stands in.
  const char* site = gSessionTrack.site[0] ? gSessionTrack.site : gConfig.mapName;
  // The site table's spelling of a known site, as the screen chooses it.
  const int32_t row = TrackSite::IndexOf(site);
  t.SetSite(row >= 0 ? gTrackSites[row].name : site);
  t.config = static_cast<uint8_t>(gSessionTrack.config);
  t.reversed = static_cast<uint8_t>(gSessionTrack.reversed);
  t.environment = static_cast<uint8_t>(gSessionTrack.environment);
  return t;
}

void ApplyTrackSelectionLocally(const TrackSelection& t) {
  // Session and configuration are both written before the test below. The test and the load take
  // no arguments, so the new choice must already be in the globals.
  std::snprintf(gSessionTrack.site, sizeof gSessionTrack.site, "%s", t.site);
  gSessionTrack.config = t.config;
  gSessionTrack.reversed = t.reversed;
  gSessionTrack.environment = t.environment;
  std::snprintf(gConfig.mapName, sizeof gConfig.mapName, "%s", t.site);
  gConfig.config = t.config;
  gConfig.flip = t.reversed;
  gConfig.lighting = t.environment;
  if (IsTrackChangeNeeded()) {
    LoadSelectedTrack();
  } else if (gTrackWorld) {
    // The right site is loaded already, so the world just switches configuration and environment.
    gTrackWorld->SelectConfig(t.config, t.reversed);
    gTrackWorld->SetEnvironment(t.environment);
  }
}

TrackSelectScreen* OpenTrackSelectScreen(ScreenBase* parent, uint32_t sendToHost, uint32_t hotLapping) {
  // A second call returns the open screen unchanged; its parent and flags stay those of the first
  // call.
  if (gTrackSelectScreen) return gTrackSelectScreen;
  auto* s = new TrackSelectScreen();
  gTrackSelectScreen = s;
  s->base.Init(parent, TrackSelectFrame, TrackSelectInput, nullptr, 1);
  // Both flags must be set before the refresh below, whose layout scan reads hotLapping.
  s->sendToHost = sendToHost;
  s->hotLapping = hotLapping;
  LoadGreyPictures(s);
  s->selection.type = kTrackSelectionType;
  TrackSelectRefreshFromSession(s);
  SetFocusScreen(&s->base);
  return s;
}

void TrackSelectRefreshFromSession(TrackSelectScreen* s) {
  const TrackSelection session = MakeSessionTrackSelection();
  const int32_t row = TrackSite::IndexOf(session.site);
  // A session site missing from the table leaves the current selection as it is.
  if (row >= 0) {
    TrackSelectLoadMapPaths(s, row);
    // Set after TrackSelectLoadMapPaths, which puts these three to the site's defaults when the
    // site changes.
    s->selection.config = session.config;
    s->selection.reversed = session.reversed;
    s->selection.environment = session.environment;
  }
  // Needed again although a site change scans too: that scan ran with the default configuration,
  // and the track code may differ now.
  TrackSelectScanLayouts(s);
}

void TrackSelectLoadMapPaths(TrackSelectScreen* s, int32_t row) {
  if (row < 0 || row >= kTrackSiteRows) return;
  const TrackSite& site = gTrackSites[row];
  // Returning here keeps the chosen configuration and environment when the same site is clicked
  // again.
  if (strcasecmp(site.name, s->selection.site) == 0) return;
  // The default is held within 1 to configCount, which needs a site with at least one
  // configuration.
  s->selection.config = std::clamp<uint8_t>(site.defaultConfig, 1, site.configCount);
  s->selection.reversed = 0;
  s->selection.environment = 0;
  ReleaseMaterialSlot(&s->colourPicture);
  s->selection.SetSite(site.name);
  s->colourPicture = LoadPicture(site, "jpg");
  FreeOutlines(s);
  for (int32_t i = 1; i <= site.configCount && i <= kTrackSelectOutlines; ++i)
    if (site.mapOutline[i - 1]) ReadMapOutline(MapOutlinePath(site.shortCode, i), s->outlines[i - 1], &s->bounds);
  TrackSelectScanLayouts(s);
}

void TrackSelectSelectConfig(TrackSelectScreen* s, int32_t id) {
  // Undoes the button coding: 7 gives configuration 3 and reversed 1.
  s->selection.config = static_cast<uint8_t>(id / 2);
  s->selection.reversed = static_cast<uint8_t>(id & 1);
  TrackSelectScanLayouts(s);
}

// No layout scan follows, because the environment is not part of the track code.
void TrackSelectSelectEnvironment(TrackSelectScreen* s, int32_t index) {
  s->selection.environment = static_cast<uint8_t>(index);
}

int32_t TrackSelectScanLayouts(TrackSelectScreen* s) {
  // Cleared before the early returns, so a list from an earlier selection cannot remain when none
  // is offered.
  s->layouts.Clear();
  s->selectedLayout = -1;
  if ((gMultiplayerOn && !gIsHost) || s->hotLapping) return 0;
  char code[6];
  if (!SelectionCode(s, code, sizeof code)) return 0;
  std::snprintf(s->defaultLayout, sizeof s->defaultLayout, "%s_", code);
  char path[64];
  if (!LayoutFilePath(s->defaultLayout, path, sizeof path)) return 0;
  // The default file stands for "no layout". It has to exist, because its age is compared with
  // that of the real layouts.
  if (!plat::FileExists(path)) WriteEmptyLayout(path);
  char pattern[64];
  MakeLayoutSearchPatternFor(code, pattern, sizeof pattern);
  s->layouts.Scan(pattern, 0, 31, nullptr, 0, nullptr, 0);
  if (s->layouts.count > 0) {
    int32_t newest = s->layouts.FindNewest();
    // The default being newest means that no layout is chosen.
    if (strcasecmp(s->layouts.entries[newest].name, s->defaultLayout) == 0) newest = -1;
    s->layouts.RemoveByName(s->defaultLayout);
    // Removing the default may shift the entries, so the index found before is out of date. With
    // the default at 0 and the newest at 2, the newest is at 1 afterwards.
    if (newest != -1) newest = s->layouts.FindNewest();
    s->selectedLayout = newest;
  }
  // The list keeps its own selected index, which must agree with the screen's.
  s->layouts.selected = s->selectedLayout;
  return 1;
}

// The choice is stored in the file times: the chosen file is rewritten to become the newest, and
// the scan then reads the choice back. It therefore survives closing the screen.
void TrackSelectSelectLayout(TrackSelectScreen* s, int32_t index) {
  if (index == -1) {
    char path[64];
    if (!LayoutFilePath(s->defaultLayout, path, sizeof path) || !WriteEmptyLayout(path)) return;
  } else {
    if (index < 0 || index >= s->layouts.count) return;
    char path[64];
    if (!LayoutFilePath(s->layouts.entries[index].name, path, sizeof path)) return;
    // The contents stay the same; the copy is made for the new file time.
    if (!CopyFileBytes(path, path)) return;
  }
  // Gives the file change time to settle before the scan looks at the files.
  plat::SleepMs(kFileSettleMs);
  const int32_t offered = TrackSelectScanLayouts(s);
  // For a track other than the session's, the choice remains recorded in the files and nothing is
  // loaded now.
  if (!offered || s->selectedLayout >= s->layouts.count || !gTrackWorld || !SelectionIsSessionTrack(s)) return;
  if (const char* reason = LayoutLoadBlocked()) {
    // The file has already become the newest, so the choice stands although it is not loaded.
    ShowMessage(reason, MakeUiColour(250, 140, 120, 0));
    return;
  }
  // With no layout selected the empty default is loaded, which clears the track's layout.
  LoadLayoutByName(s->selectedLayout >= 0 ? s->layouts.entries[s->selectedLayout].name : s->defaultLayout);
}

void TrackSelectDeleteLayout(TrackSelectScreen* s, int32_t answer) {
  // Tested on both calls, since the list may have changed while the question was open.
  if (s->selectedLayout < 0 || s->selectedLayout >= s->layouts.count) return;
  const char* name = s->layouts.entries[s->selectedLayout].name;
  if (answer == 0) {
    ShowQuestionBox(&s->base, DeleteAnswer, Tx(TX_3g_delete_l), name, 0, 0, 0);
    return;
  }
  char path[64];
  // The path is built before the scan below, which clears the list that the name points into.
  if (!LayoutFilePath(name, path, sizeof path)) return;
  plat::RemoveFile(path);
  plat::SleepMs(kFileSettleMs);
  // The newest of the remaining files becomes selected. No layout is loaded by a deletion.
  TrackSelectScanLayouts(s);
}

void TrackSelectConfirm(TrackSelectScreen* s, int32_t id) {
  if (id == 0) return s->base.Close();
  if (id != 1) return;
  // OK is refused while a guest is connecting; the screen stays open and the choice is kept.
  if (gGuestConnecting) {
    ShowMessageSystem(Tx(TX_3g_waitplyc));
    return;
  }
  // Only marks the request; the frame function carries it out over the next two frames.
  s->applyState = 1;
}

void TrackSelectApply(TrackSelectScreen* s) {
  if (s->sendToHost) {
    uint8_t packet[kTrackSelectionBytes];
    s->selection.ToBytes(packet);
    SendToHost(packet, kTrackSelectionBytes);
    // Nothing changes locally in this branch. The wait keeps the screen and its loading label up
    // while the host takes in the choice.
    s->waitUntil = plat::TimeMs() + kTrackSelectSendWaitMs;
    return;
  }
  ApplyTrackSelectionLocally(s->selection);
}

ScreenBase* TrackSelectFrame(ScreenBase* screen) {
  auto* s = reinterpret_cast<TrackSelectScreen*>(screen);
  // Going live closes the screen, but an open child such as the delete question holds this back.
  if (gGameMode == GameMode::kLive && !screen->child) screen->Close();
  // The signed difference keeps working when the 32-bit clock wraps: now 0x10 against 0xFFFFFFF0
  // gives 32, so the wait is over.
  const bool waited = static_cast<int32_t>(plat::TimeMs() - s->waitUntil) >= 0;
  // A closed screen is kept while its choice is pending, the wait runs or, for a local choice, the
  // track loads, because the loader is stepped further down in this function.
  if (!screen->active && s->applyState == 0 && waited && (s->sendToHost || !IsTrackBusy())) {
    FreeScreen(s);
    return nullptr;
  }
  // Cleared at the start and set again only where the applying OK button is added, so the key
  // handler follows what was last drawn.
  s->okApplies = 0;
  screen->RunChild();
  if (screen->IsBusy()) return screen;
  if (!waited) {
    DrawLoadingLabel(s);
    return screen;
  }
  // The first frame after OK just shows the loading label, so that it is on screen before the
  // apply step, which may take long, runs in the next one.
  if (s->applyState == 1) {
    s->applyState = 2;
    DrawLoadingLabel(s);
    return screen;
  }
  if (s->applyState == 2) {
    TrackSelectApply(s);
    // Back to 0 before closing, as a pending state would keep the closed screen from being freed.
    s->applyState = 0;
    screen->Close();
    DrawLoadingLabel(s);
    return screen;
  }
  const TrackSite* site = SelectedSite(s);
  DrawScreenTitle(site ? site->name : Tx(TX_3a_tit_trak), 0, 1.0f, 0);
  // One loader step a frame keeps the progress text moving. With sendToHost set, this screen
  // leaves the loader alone.
  if (!s->sendToHost && gTrackWorld && gTrackWorld->loaderStage != 0) gTrackWorld->LoadStep();
  const bool busy = IsTrackBusy();
  if (!busy && site) {
    DrawChoices(s, *site);
  } else if (busy) {
    // The host's track change can make the track busy without a world, hence the empty text.
    std::snprintf(s->bottomText, sizeof s->bottomText, "%s", gTrackWorld ? gTrackWorld->progressText : "");
    // With sendToHost the OK and Cancel buttons remain during loading, so the text starts to the
    // right of them at -0.65.
    Label(s, s->sendToHost ? -0.65f : -0.95f, 0.85f, -0.1f, 0.95f, s->bottomText);
  }
  if (s->sendToHost || !busy) {
    DrawSiteColumn(s);
    if (site) {
      const TrackSelection session = MakeSessionTrackSelection();
      // With no world loaded, even an unchanged choice has to be applied.
      if (!gTrackWorld || !SameTrackSelection(s->selection, session)) {
        s->okApplies = 1;
        Action(s, -1.0f, 0.63f, -0.75f, 0.8f, Tx(TX_3a_rsk_okok), ConfirmAction, 1, &gInterfaceColours.buttonGreen);
      } else {
        // The choice is already the session's track, so this OK carries value 0 and merely closes.
        Action(s, -1.0f, 0.63f, -0.75f, 0.8f, Tx(TX_3a_rsk_okok), ConfirmAction, 0, &gInterfaceColours.buttonAlt);
      }
    }
    Action(s, -1.0f, 0.83f, -0.75f, 1.0f, Tx(TX_3a_cancelbt), ConfirmAction, 0, &gInterfaceColours.buttonRed);
  }
  return screen;
}

void TrackSelectInput(ScreenBase* screen, int32_t kind, void* data) {
  auto* s = reinterpret_cast<TrackSelectScreen*>(screen);
  // While a local load runs, mouse and keys are both ignored, so the selection cannot change under
  // it.
  if (!s->sendToHost && IsTrackBusy()) return;
  if (kind == kInputMouse) {
    HandleInterfaceMouse(screen, static_cast<const MouseEvent*>(data));
    return;
  }
  if (kind != kInputKey) return;
  switch (*static_cast<int32_t*>(data)) {
    case 13:
      // Matches the OK button on screen: it applies a changed choice and otherwise closes.
      if (s->okApplies) TrackSelectConfirm(s, 1);
      else screen->Close();
      break;
    case 27: case 81: case 88: screen->Close(); break;
    case 72: gShowMessageHistory ^= 1; break;
    case 84: OpenCommandLine(screen, nullptr); break;
    case 111: case 191: OpenCommandLine(screen, "/"); break;
    default: break;
  }
}

void RefreshTrackSelectScreen() {
  // A choice not yet confirmed is replaced by the session's track.
  if (gTrackSelectScreen) TrackSelectRefreshFromSession(gTrackSelectScreen);
}

void ResetTrackSelectPictures() {
  TrackSelectScreen* s = gTrackSelectScreen;
  if (!s) return;
  ReleaseMaterialSlot(&s->colourPicture);
  if (s->base.active) {
    // LoadGreyPictures releases the old slots itself, so no separate release is needed here.
    LoadGreyPictures(s);
  } else {
    // A closed screen waiting to be freed needs no new pictures, only the old ones released.
    for (Material*& m : s->greyPictures) ReleaseMaterialSlot(&m);
  }
}
