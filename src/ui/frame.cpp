/*
 * Keeps copies of both arguments, so references handed out earlier show each new frame's values.
 */
#include "ui/frame.h"

namespace {

FrameTimes gTimes;
ViewScale gScale;

}  // namespace

void BeginInterfaceFrame(const FrameTimes& times, const ViewScale& scale) {
  gTimes = times;
  gScale = scale;
}

const FrameTimes& InterfaceTimes() { return gTimes; }
const ViewScale& InterfaceScale() { return gScale; }
