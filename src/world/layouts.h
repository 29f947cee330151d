// Layouts on the loaded track: the record's packing and unpacking, adding
// and removing layout objects and circles, the edits of game packet 45, and
// the course (start, lap-timing lines) derived from the control objects.
// Everything runs on the main thread, from screens, the packet processor and
// host commands.
#pragma once

#include <cstdint>

#include "world/layoutdata.h"

class MeshObject;

inline constexpr int32_t kLayoutEditPacketBytes = 12;
inline constexpr uint8_t kLayoutEditAdd = 0, kLayoutEditRemove = 1, kLayoutEditClear = 2;

// The control kind of a placed object: 1 with the start flag, low bits + 2
// with the line flag, else 0.
int32_t LayoutControlKind(const MeshObject& object);
// A layout object of the kind (1..5) is placed.
bool LayoutHasControlKind(int32_t kind);
bool LayoutHasAutocrossStart();

// Packs a placed object (plain or control form).
void MakeLayoutObjectRecord(LayoutObjectRecord& out, const MeshObject& object);
// The heading byte of a heading and back (128 is heading 0).
uint8_t LayoutHeadingByte(float heading);
float LayoutHeadingOf(uint8_t byte);
// Unpacks a record: the position (16.16) and, without graphics, the stored
// height with no tilt; otherwise the highest driving surface from 4 m below
// to 2 m above the stored height (then to 6 m above), its normal giving
// pitch and roll. False when neither probe hits.
bool DecodeLayoutRecord(const LayoutObjectRecord& record, int32_t position[3], float* height, float* heading,
                        float* pitch, float* roll);
// The decoded position 1/8 m above the decoded height, and the heading.
bool LayoutRecordToPoint(const LayoutObjectRecord& record, int32_t point[3], float* heading);
// Where a circle of the record stands: the decoded position at the decoded
// height, turned to the heading for a restricted area (its marshal stands
// so), unturned for a route checker.
LayoutCirclePlacement MakeLayoutCirclePlacement(const LayoutObjectRecord& record, const int32_t position[3],
                                                float height, float heading);

// Adds a record to the world (a placed object) or the circle table; 1 added,
// 0 refused. `sender` is the connection the record came from.
int32_t AddLayoutObject(const LayoutObjectRecord& record, bool checkIntersection, bool runChecks, bool* needsRebuild,
                        bool* isStart, int32_t sender);
// Takes out the first layout object or circle that matches the record (Z
// not compared); false when none does.
bool RemoveLayoutObject(const LayoutObjectRecord& record);

// Game packet 45: [45][sub-type][0][0][record]. The bytes and back.
void MakeLayoutEditPacket(uint8_t out[kLayoutEditPacketBytes], uint8_t subType, const LayoutObjectRecord& record);
// Applies one edit from connection `sender`; a packet of another length is
// ignored.
// Queues the clear edit.
void SendLayoutClear();
void ApplyLayoutEditPacket(const uint8_t* packet, int32_t length, int32_t sender);

// Derives the start point and lap-timing lines from the placed control
// objects; with `report` the missing lines are named.
void CheckLayoutControlObjects(bool report);

// The host's stream of a layout file to the guests: whether records are
// left to send, and its stop (records left 0, the file closed).
bool LayoutStreaming();
void StopLayoutStream();
