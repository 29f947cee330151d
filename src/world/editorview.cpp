/*
 * Holds the editor's free view state and answers the world seam from it, with 0 or a factor of 1
 * for heights and projection while the editor is closed. Picking meets a flat plane first and then
 * moves onto a driving surface.
 */
#include "world/editorview.h"

#include <cmath>

#include "base/fixedmath.h"
#include "base/simmath.h"
#include "gfx/freecam.h"
#include "gfx/view.h"
#include "world/trackworld.h"
#include "world/worldprovider.h"

EditorViewState gEditorView;

int32_t EditorViewState::GroundReference(int32_t cameraZ) const {
  if (!Open()) return 0;
  return cameraZ - RoundToInt(cameraHeight * 65536.0f);
}

// A field of view of 90 degrees gives 2 tan(45 degrees) = 2.
float EditorProjectionWidth(float fovDegrees) { return 2.0f * std::tan(fovDegrees * sim::kPi / 360.0f); }

int32_t TrackWorldProvider::EditorViewKind() { return gEditorView.view; }

float TrackWorldProvider::EditorProjectionFactor() {
  return gEditorView.Open() ? EditorProjectionWidth(gEditorView.fov) : 1.0f;
}

int32_t EditorGroundReference() {
  if (!gEditorView.Open()) return 0;
  FixedVec3 e, d;
  GetSmoothedCamera(&e, &d);
  return gEditorView.GroundReference(e.z);
}

int32_t TrackWorldProvider::EditorPickHeight() { return EditorGroundReference(); }

bool PickGroundUnderCursor(FixedVec3* out, int32_t reference) {
  if (!PickGroundPoint(out, reference)) return false;
  if (gTrackWorld) {
    const int32_t ground = gTrackWorld->ProbeObjectsBelow(out->x, out->y, reference, 0);
    // An answer of 0 counts as no surface, so the plane's own height stays in out->z.
    if (ground != 0) out->z = ground;
  }
  return true;
}
