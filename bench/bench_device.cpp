#include "bench_device.h"

namespace {
void (*gHolderRelease)() = nullptr;
}  // namespace

void ClaimBenchDevice(void (*release)()) {
  if (gHolderRelease && gHolderRelease != release) gHolderRelease();
  gHolderRelease = release;
}
