/*
 * Supplies the shared do-nothing scene, created when it is first requested.
 */
#include "gfx/scene.h"

#include "gfx/device.h"




template <>
SceneProvider& Provider<SceneProvider>::Null() {
  static NullScene null;
  return null;
}
