/*
 * Loads the head tracker's client library at run time, registers the main window and the program's
 * profile with it, and passes calls on to it. TrackIrLoad does the whole start-up; InitTrackIR
 * runs it only in state 2 and keeps the result in gTrackIrState. The wrappers test just the
 * library handle, because the handle outlasts TrackIrLoad only when every function pointer was
 * found.
 */
#include "input/headtracker.h"

#include <cstdlib>
#include <cstring>

#include "base/debuglog.h"
#include "base/mainwindow.h"
#include "platform/library.h"
#include "services/session.h"

namespace {

using VoidCall = int (*)();
using WindowCall = int (*)(uint64_t);
using WordCall = int (*)(uint16_t);
using VersionCall = int (*)(uint16_t*);
using DataCall = int (*)(void*);

struct TrackerLibrary {
  void* handle = nullptr;
  WindowCall registerWindow = nullptr;
  VoidCall unregisterWindow = nullptr;
  WordCall registerProfile = nullptr;
  VersionCall queryVersion = nullptr;
  WordCall requestData = nullptr;
  DataCall getData = nullptr;
  VoidCall startCursor = nullptr;
  VoidCall stopCursor = nullptr;
  VoidCall reCenter = nullptr;
  VoidCall startData = nullptr;
  VoidCall stopData = nullptr;
};

TrackerLibrary gTracker;

template <class F>
bool Resolve(F& out, const char* name) {
  out = reinterpret_cast<F>(plat::LibrarySymbol(gTracker.handle, name));
  return out != nullptr;
}

void FreeLibrary() {
  plat::CloseLibrary(gTracker.handle);
  // Clears the function pointers along with the handle, since they point into the library just
  // closed.
  gTracker = TrackerLibrary{};
}

}  // namespace

int32_t TrackIrLoad() {
  const char* path = std::getenv(kHeadTrackerVariable);
  if (!path || path[0] != '/' || std::strlen(path) > static_cast<size_t>(kHeadTrackerPathMax)) return 1;
  if (gTracker.handle) FreeLibrary();
  // Stored in gTracker before the lookups, because Resolve searches through gTracker.handle.
  gTracker.handle = plat::OpenLibrary(path);
  if (!gTracker.handle) return 1;
  bool all = true;
  all &= Resolve(gTracker.registerWindow, "NP_RegisterWindowHandle");
  all &= Resolve(gTracker.unregisterWindow, "NP_UnregisterWindowHandle");
  all &= Resolve(gTracker.registerProfile, "NP_RegisterProgramProfileID");
  all &= Resolve(gTracker.queryVersion, "NP_QueryVersion");
  all &= Resolve(gTracker.requestData, "NP_RequestData");
  all &= Resolve(gTracker.getData, "NP_GetData");
  all &= Resolve(gTracker.startCursor, "NP_StartCursor");
  all &= Resolve(gTracker.stopCursor, "NP_StopCursor");
  all &= Resolve(gTracker.reCenter, "NP_ReCenter");
  all &= Resolve(gTracker.startData, "NP_StartDataTransmission");
  all &= Resolve(gTracker.stopData, "NP_StopDataTransmission");
  // The order of the tests matters: with a symbol missing, registerWindow may be null, and the
  // short circuit keeps it from being called.
  if (!all || gTracker.registerWindow(plat::NativeWindowId(gMainWindow)) != 0) {
    FreeLibrary();
    return 2;
  }
  uint16_t version = 0;
  // Only the success of the version query counts; the number itself is not compared with anything.
  if (gTracker.queryVersion(&version) != 0 || gTracker.requestData(kHeadTrackerDataFlags) != 0 ||
      gTracker.registerProfile(kHeadTrackerProfileId) != 0) {
    FreeLibrary();
    return 2;
  }
  return 0;
}

void InitTrackIR() {
  if (gTrackIrState != 2) return;
  // A result of 1 also ends later attempts, as the state is then no longer 2.
  gTrackIrState = TrackIrLoad();
  if (gTrackIrState == 0) {
    DebugLog("TrackIR initialised");
    Session().StartHeadTracking();
  } else if (gTrackIrState == 2) {
    DebugLog("TrackIR not initialised");
  }
}

void ReleaseTrackIR() {
  if (!gTracker.handle) return;
  // The window is unregistered while the library's code is still loaded; after FreeLibrary the
  // pointer is null. State 2 then lets InitTrackIR load the library again.
  gTracker.unregisterWindow();
  FreeLibrary();
  gTrackIrState = 2;
}

bool TrackIRInUse() { return gTrackIrState == 0 && gTracker.handle != nullptr; }

int32_t TrackIrRegisterWindow(uint64_t window) { return gTracker.handle ? gTracker.registerWindow(window) : 1; }
int32_t TrackIrUnregisterWindow() { return gTracker.handle ? gTracker.unregisterWindow() : 1; }
int32_t TrackIrRegisterProfile(uint16_t id) { return gTracker.handle ? gTracker.registerProfile(id) : 1; }
int32_t TrackIrQueryVersion(uint16_t* version) {
  return gTracker.handle && version ? gTracker.queryVersion(version) : 1;
}
int32_t TrackIrRequestData(uint16_t flags) { return gTracker.handle ? gTracker.requestData(flags) : 1; }
int32_t TrackIrStartData() { return gTracker.handle ? gTracker.startData() : 1; }
int32_t TrackIrStopData() { return gTracker.handle ? gTracker.stopData() : 1; }

int32_t TrackIrGetData(HeadTrackerData* data) {
  if (!gTracker.handle || !data) return 1;
  // The library writes into a buffer of ours; the fields are taken from it
  // at their offsets.
  alignas(8) uint8_t raw[kHeadTrackerRecordBytes] = {};
  // A failing call returns its own code and leaves the caller's record as it was, because *data is
  // assigned only after the whole record has been unpacked.
  const int32_t r = gTracker.getData(raw);
  if (r != 0) return r;
  HeadTrackerData d{};
  std::memcpy(&d.status, raw + 0, 2);
  std::memcpy(&d.frameSignature, raw + 2, 2);
  std::memcpy(&d.word, raw + 4, 4);
  float v[6];
  // Six floats, bytes 8 to 31 of the buffer, in the order roll, pitch, yaw, x, y, z.
  std::memcpy(v, raw + 8, sizeof v);
  d.roll = v[0];
  d.pitch = v[1];
  d.yaw = v[2];
  d.x = v[3];
  d.y = v[4];
  d.z = v[5];
  *data = d;
  return 0;
}
