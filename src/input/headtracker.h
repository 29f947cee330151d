// The head tracker: a client library of the tracker's maker, loaded at run
// time and never linked. There is no registry here: the library is the one
// named by the environment variable VTL_HEAD_TRACKER, an absolute path of at
// most 255 characters; nothing else is searched. Without it there is no head
// tracking (the look code and the camera use the look angles) and nothing
// makes up tracker data.
//
// The library exports eleven C functions, each answering 0 on success:
//   int NP_RegisterWindowHandle(uint64_t window)   the window system's id, or 0
//   int NP_UnregisterWindowHandle(void)
//   int NP_RegisterProgramProfileID(uint16_t id)
//   int NP_QueryVersion(uint16_t* version)
//   int NP_RequestData(uint16_t flags)
//   int NP_GetData(void* record)                   fills a HeadTrackerData image
//   int NP_StartCursor(void), NP_StopCursor(void), NP_ReCenter(void)
//   int NP_StartDataTransmission(void), NP_StopDataTransmission(void)
// The data record: u16 status (0 valid) at byte 0, u16 frame signature at 2,
// then from byte 8 the f32 roll, pitch, yaw (-16383..16383 for -180..180
// degrees) and the f32 x, y, z; the library may write up to
// kHeadTrackerRecordBytes.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "services/input_devices.h"

inline constexpr char kHeadTrackerVariable[] = "VTL_HEAD_TRACKER";
inline constexpr int kHeadTrackerPathMax = 255;
// The program's profile identifier as the tracker's maker registers it.
inline constexpr uint16_t kHeadTrackerProfileId = 0x2A31;
// The flag word of NP_RequestData: rotations and positions.
inline constexpr uint16_t kHeadTrackerDataFlags = 6;
inline constexpr int kHeadTrackerRecordBytes = 64;

// 0 loaded and registered, 1 not installed, 2 not loaded (see gTrackIrState).
int32_t TrackIrLoad();
// Loads the library when the state is 2; logs the result.
void InitTrackIR();
// Unregisters the window and frees the library when it is loaded; state 2.
void ReleaseTrackIR();
bool TrackIRInUse();

// The calls; each 1 when the library is not loaded.
int32_t TrackIrRegisterWindow(uint64_t window);
int32_t TrackIrUnregisterWindow();
int32_t TrackIrRegisterProfile(uint16_t id);
int32_t TrackIrQueryVersion(uint16_t* version);
int32_t TrackIrRequestData(uint16_t flags);
int32_t TrackIrGetData(HeadTrackerData* data);
int32_t TrackIrStartData();
int32_t TrackIrStopData();
