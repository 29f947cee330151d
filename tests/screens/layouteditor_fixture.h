// The layout editor's test stage: a small flat world with a straight path
// and four models layouts may place, one per object tab, and the editor
// opened over it with the camera high above the middle, looking down.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/frame.h"
#include "base/mainwindow.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "gfx/frame.h"
#include "gfx/view.h"
#include "gfx/worlddrawhook.h"
#include "net/connections.h"
#include "net/netstate.h"
#include "race/editorcamera.h"
#include "screens/layouteditor.h"
#include "services/session.h"
#include "services/sound.h"
#include "support/installed.h"
#include "support/queued_packets.h"
#include "ui/buttons.h"
#include "ui/frame.h"
#include "ui/modal.h"
#include "ui/msglines.h"
#include "world/editorview.h"
#include "world/follower.h"
#include "world/layouts.h"
#include "world/trackworld.h"
#include "world/world_fixtures.h"

namespace editorfix {

using worldfix::Fx;

class Sounds final : public testsupport::Installed<SoundProvider, NullSound> {
 public:
  void PlayUiSound(UiSound s) override { played.push_back(s); }
  std::vector<UiSound> played;
};

inline void MakeCone(CollisionShape& s) {
  s.Init();
  s.count = 2;
  s.pairs = new FloatPair[2];
  s.pairs[0] = {0.0f, 0.6f};
  s.pairs[1] = {0.2f, 0.0f};
  s.edges.push_back({0, 1, 0, 0, 1});
}

// A flat 60 m square of driving surface with a straight open path along x
// through it and four models layouts may place, one per object tab.
class LayoutEditorScreen : public ::testing::Test {
 protected:
  enum { kChalk = 0, kCone = 1, kTyre = 2, kBarrier = 3 };
  void SetUp() override {
    InitTrigTables();
    InitFixedConstants();
    SetConfigDefaults();
    ResetTexts();
    gRunMode = RunMode::kInteractive;
    gTrackWorld = &world_;
    worldfix::SurfaceSpec flat;
    flat.along = {0, 60};
    flat.width = 60;
    flat.height0 = flat.height1 = {0.1f, 0.1f};
    worldfix::AddSurface(world_, flat, -30, -30);
    for (const char* name : {"chalk line", "cone", "tyre stack", "barrier"}) {
      SharedModelRecord& m = world_.sharedModels.emplace_back();
      m.kind = 1;
      m.body[0] = 2000.0f;
      m.body[1] = 0.7f;
      m.body[2] = 30.0f;
      m.density = 5.0f;
      m.flags[2] = 1;
      m.shape = std::make_unique<CollisionShape>();
      MakeCone(*m.shape);
      std::snprintf(m.shape->name, sizeof m.shape->name, "%s", name);
    }
    worldfix::PlaceObjects(world_);
    world_.configs.resize(1);
    world_.currentConfig = 1;
    world_.SelectPaths();
    world_.environments.resize(1);
    TrackPath& path = world_.configs[0].path;
    path.schemes.resize(1);
    for (int i = 0; i < 6; ++i) {
      PathNode node;
      node.x = Fx(-25.0f + 10.0f * static_cast<float>(i));
      node.z = Fx(0.1f);
      node.dir[0] = 1.0f;
      node.leftLimit = -10.0f;
      node.rightLimit = 10.0f;
      path.nodes.push_back(std::move(node));
    }
    world_.currentPath = &path;
    ClearLayoutCourse();
    gLayoutState = 0;
    gLayoutName[0] = '\0';
    gMultiplayerOn = 0;
    gGameMode = GameMode::kLive;
    gHostRace = HostRaceSettings{0, 1, 0};
    gConfig.screenFlags = static_cast<int32_t>(kScreenFlagPlaceObjects);
    std::memset(gKeyState, 0, sizeof gKeyState);
    gShiftDown = gCtrlDown = 0;
    gDeviceLost = 0;
    gDisplayWidth = 800;
    gDisplayHeight = 600;
    gMouseHoverX = 400;
    gMouseHoverY = 300;
    ClearMessageLines();
    // The camera above the middle of the square, looking down.
    gCurrentView = &gMainView;
    gMainView.position = {0, 0, Fx(10.0f)};
    gMainView.heading = 0;
    parent_.Init(nullptr, nullptr, nullptr, nullptr, 1);
    editor_ = OpenLayoutEditor(&parent_);
    ASSERT_NE(editor_, nullptr);
    editor_->camera.SetView(kEditorViewHigh);
    gMainView.pitch = 0x3F00;  // nearly straight down
    editor_->camera.moved = 1;
    // The smoothed view settles on the camera's place.
    for (int i = 0; i < 60; ++i) Frame();
    log_.Clear();
  }
  void TearDown() override {
    if (parent_.child) {
      parent_.child->active = 0;
      parent_.RunChild();
    }
    world_.ClearLayout();
    gTrackWorld = nullptr;
    gDeviceLost = 1;
    gDisplayWidth = gDisplayHeight = 0;
    std::memset(gKeyState, 0, sizeof gKeyState);
  }

  void Frame() {
    FrameTimes t;
    t.realMs = t.gameMs = 10;
    times_ += 10;
    t.nowMs = t.gameTimeMs = times_;
    BeginInterfaceFrame(t, ViewScale{});
    ClearButtons();
    parent_.RunChild();
    // The session's physics step of the frame.
    if (gEditorCamera) StepEditorCameraInPhysics(nullptr);
  }
  // The key held for two frames, then let go for one.
  void Press(int32_t code) {
    gKeyState[code] = 1;
    Frame();
    Frame();
    gKeyState[code] = 0;
    Frame();
  }
  // The layout edits sent so far come back as they would through the ring.
  void ApplySent() {
    for (const auto& p : log_.OfType(45)) ApplyLayoutEditPacket(p.data(), static_cast<int32_t>(p.size()), 0);
    log_.Clear();
  }
  // The open box closes; the frame after it sees the keys as they are.
  void CloseBox() {
    if (editor_->base.child) editor_->base.child->active = 0;
    Frame();
    Frame();
  }
  std::vector<std::vector<uint8_t>> Edits() { return log_.OfType(45); }
  bool Shown(const std::string& text) {
    for (const std::string& m : ShownMessages())
      if (m.find(text) != std::string::npos) return true;
    return false;
  }

  TrackWorld world_;
  ScreenBase parent_{};
  LayoutEditor* editor_ = nullptr;
  testsupport::TransportLog log_;
  Sounds sounds_;
  uint32_t times_ = 1000;
};

}  // namespace editorfix
