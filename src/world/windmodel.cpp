#include "world/windmodel.h"

#include "base/frame.h"
#include "base/qmeobject.h"
#include "gfx/meshbuild.h"
#include "gfx/scenemisc.h"
#include "gfx/view.h"
#include "vehicle/bodymath.h"
#include "world/drawsteps.h"
#include "world/objectread.h"
#include "world/trackworld.h"

bool SharedModelObject::Read(DataFile& file, int32_t, std::string* error) {
  if (!file.HasBytes(12)) return objectread::Fail(error, "object record past the end", 5);
  if (!objectread::ReadFloat(file, &height)) return objectread::Fail(error, "bad value", 5);
  reserved = file.ReadU32();
  modelIndex = file.ReadU32();
  if (modelIndex != 0xFFFFFFFFu) renderMesh.reset();
  return true;
}

const SharedModelRecord* SharedModelObject::MeshModel() const {
  if (!gTrackWorld || modelIndex >= gTrackWorld->sharedModels.size()) return nullptr;
  const SharedModelRecord& m = gTrackWorld->sharedModels[modelIndex];
  return m.kind == 0 && m.model ? &m : nullptr;
}

void SharedModelObject::Prepare() {
  minX = maxX = x;
  minY = maxY = y;
  radius = 0;
  centre[0] = centre[1] = centre[2] = 0;
  const SharedModelRecord* m = MeshModel();
  if (!m) return;
  FixedMat3 upright;
  FixedMat3::SetDiagonal(upright, FixedVec3{65536, 65536, 65536});
  FixedFrame::Set(frame, upright, FixedVec3{x, y, FloatToFixed(height)});
  FixedVec3 local{0, 0, 0};
  int32_t r = 0;
  m->model->ComputeBounds(local, r);
  radius = r;
  FixedVec3 c;
  FixedFrame::TransformPoint(frame, local, c);
  centre[0] = c.x;
  centre[1] = c.y;
  centre[2] = c.z;
  spinAngle = static_cast<uint16_t>(StepRandom());
}

void SharedModelObject::Turn(uint8_t frameByte, float windDirection, float windSpeedRoot) {
  if (!renderMesh) return;
  FixedMat3::RotationZ(frame.m, RadiansToAngle16(windDirection));
  if (renderMesh->childCount <= 0) return;
  const int32_t steps = CatchUpSteps(frameByte, stepStamp);
  stepStamp = frameByte;
  spinAngle = static_cast<uint16_t>(spinAngle - RoundToInt(0.01f * 6956.81f * windSpeedRoot * static_cast<float>(steps)));
  FixedMat3::RotationY(renderMesh->Child(0)->localFrame.m, spinAngle);
}

void SharedModelObject::Draw() {
  if (!gTrackWorld || !gCurrentView || modelIndex >= gTrackWorld->sharedModels.size()) return;
  FixedVec3 seen;
  ViewSpaceCentre(*this, seen);
  if (FrustumTestSphere(seen, radius) == kFrustumOutside) return;
  if (!renderMesh) {
    SharedModelRecord* m = &gTrackWorld->sharedModels[modelIndex];
    if (m->kind != 0 || !m->model) return;
    LoadMeshMaterials(*m->model, true, false, 0, 0xFFFFFFFFu);
    renderMesh = std::make_unique<RenderMesh>();
    BuildRenderMesh(*m->model, *renderMesh, MeshBuildParams{});
  }
  Turn(RaceFrameByte(), gTrackWorld->windBaseDirection, gTrackWorld->windBaseSpeedRoot);
  const View& v = *gCurrentView;
  FixedFrame drawn;
  FixedMat3::Multiply(gCameraFrame.m, frame.m, drawn.m);
  const FixedVec3 rel{bodymath::WrapSub(frame.t.x, v.position.x), bodymath::WrapSub(frame.t.y, v.position.y),
                      bodymath::WrapSub(frame.t.z, v.position.z)};
  FixedMat3::Transform(gCameraFrame.m, rel, drawn.t);
  renderMesh->Draw(true, drawn, 0);
}
