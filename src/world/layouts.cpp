/*
 * Adds, removes and checks layout objects in the running world, and converts them between 8-byte
 * records and placed objects. An edit packet is unpacked to a record, which goes either into the
 * circle table or, at the height found by a collision probe, onto the end of the world's object
 * list. The last layoutObjectCount entries of that list are the layout, so list and count must
 * change together. Start and lap lines are entries with control flags, from which
 * CheckLayoutControlObjects derives the course that lap timing reads.
 */
#include "world/layouts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "base/fixedmath.h"
#include "base/keyedtext.h"
#include "base/runstate.h"
#include "base/simmath.h"
#include "net/connections.h"
#include "net/transport.h"
#include "services/remote.h"
#include "services/session.h"
#include "services/sound.h"
#include "vehicle/physicsworld.h"
#include "vehicle/stepoutputs.h"
#include "world/layoutfile.h"
#include "world/trackworld.h"
#include "world/worldobject.h"

namespace {

constexpr float kTwoPi = 2.0f * sim::kPi;
constexpr int32_t kMetre = 65536;
constexpr uint32_t kGrey = MakeColourWord(200, 200, 200);
constexpr uint32_t kFailure = MakeColourWord(250, 140, 120);
constexpr uint32_t kLightBlue = MakeColourWord(160, 160, 255);

// Index of the first layout object; with 500 objects and a layout count of 20 it is 480. The
// minimum keeps it from going below 0 if the count exceeds the list.
int32_t LayoutFirst(const TrackWorld& world) {
  const int32_t n = static_cast<int32_t>(world.objects.size());
  return n - std::min(world.layoutObjectCount, n);
}

// The type number is checked before the static_cast, so callers must expect null for other types.
MeshObject* LayoutMesh(TrackWorld& world, int32_t i) {
  WorldObject* o = world.objects[static_cast<size_t>(i)].get();
  return o->TypeId() == 4 ? static_cast<MeshObject*>(o) : nullptr;
}

// The bodies of a new plain object and the movable layout-usable objects of
// the configuration whose spheres meet it: true when some pair reports each
// other as overlapping.
bool IntersectsMovable(TrackWorld& world, MeshObject& added) {
  // The body exists only for this test and is released again below.
  added.CreateBody(world.sharedModels);
  if (!added.body) return false;
  const uint32_t bit = world.ActiveConfigBit();
  bool found = false;
  for (size_t i = 0; i < world.objects.size() && !found; ++i) {
    WorldObject* o = world.objects[i].get();
    if (o->TypeId() != 4 || !o->ActiveFor(bit)) continue;
    auto* other = static_cast<MeshObject*>(o);
    const SharedModelRecord* model = other->Model();
    if (!model || !other->body || !model->flags[2]) continue;
    const int32_t apart = IntHypot3(added.centre[0] - other->centre[0], added.centre[1] - other->centre[1],
                                    added.centre[2] - other->centre[2]);
    // Comparing the bounding spheres first spares the costlier body test for distant objects;
    // spheres that just touch don't count.
    if (apart >= added.radius + other->radius) continue;
    std::unique_ptr<RigidBody> own;
    // A moved object is tested with a freshly created body. Its own body is set aside meanwhile
    // and put back afterwards, so its motion state survives the test.
    if (other->moved) {
      own = std::move(other->body);
      other->CreateBody(world.sharedModels);
    }
    if (other->body)
      found = added.body->MayOverlap(*other->body) && other->body->MayOverlap(*added.body);
    if (own) {
      other->ReleaseBody();
      other->body = std::move(own);
    }
  }
  added.ReleaseBody();
  return found;
}

// Returns 0 when the table is full or the circle would overlap one already there, whatever their
// kinds.
int32_t AddCircle(const LayoutObjectRecord& record, const int32_t position[3], float height, float heading) {
  if (gLayoutCircleCount >= kLayoutCirclesMax) return 0;
  const int64_t radius = (record.flags >> 2) & 15;
  for (int32_t i = 0; i < gLayoutCircleCount; ++i) {
    const LayoutCircle& c = gLayoutCircles[i];
    const int64_t dx = int64_t{record.x} - c.record.x, dy = int64_t{record.y} - c.record.y;
    // Radii are in metres and record positions in sixteenths, hence the 16: radii of 5 and 3 reach
    // 128 units. Squares are compared to avoid a root, and circles that exactly touch are
    // accepted.
    const int64_t reach = (radius + c.RadiusMetres()) * 16;
    if (dx * dx + dy * dy < reach * reach) return 0;
  }
  LayoutCircle& circle = gLayoutCircles[gLayoutCircleCount];
  circle.record = record;
  circle.placement = MakeLayoutCirclePlacement(record, position, height, heading);
  // A route checker with an index already in use is inserted before the old one. With 1, 2 and 3
  // present, a new 2 moves the old ones to 3 and 4. An unused index moves nothing. The new circle
  // is not yet counted, so the loops don't renumber it.
  if (!circle.Restricted()) {
    bool taken = false;
    for (int32_t i = 0; i < gLayoutCircleCount; ++i)
      taken = taken || (!gLayoutCircles[i].Restricted() && gLayoutCircles[i].record.heading == record.heading);
    if (taken)
      for (int32_t i = 0; i < gLayoutCircleCount; ++i) {
        LayoutObjectRecord& r = gLayoutCircles[i].record;
        if (!gLayoutCircles[i].Restricted() && r.heading >= record.heading) ++r.heading;
      }
  }
  ++gLayoutCircleCount;
  return 1;
}

bool RemoveCircle(const LayoutObjectRecord& record) {
  for (int32_t i = 0; i < gLayoutCircleCount; ++i) {
    if (!gLayoutCircles[i].record.SameAs(record)) continue;
    // Copied because the shift below overwrites the entry, and its kind and index are still needed
    // for the renumbering.
    const LayoutCircle gone = gLayoutCircles[i];
    for (int32_t k = i; k + 1 < gLayoutCircleCount; ++k) gLayoutCircles[k] = gLayoutCircles[k + 1];
    gLayoutCircles[--gLayoutCircleCount] = LayoutCircle{};
    // Closes the gap in the route: removing 2 from 1, 2, 3 leaves 1 and 2. Restricted areas are
    // skipped because their heading byte is an angle.
    if (!gone.Restricted())
      for (int32_t k = 0; k < gLayoutCircleCount; ++k) {
        LayoutObjectRecord& r = gLayoutCircles[k].record;
        if (!gLayoutCircles[k].Restricted() && r.heading > gone.record.heading) --r.heading;
      }
    return true;
  }
  return false;
}

void QueueLayoutEdit(uint8_t subType, const LayoutObjectRecord& record) {
  uint8_t packet[kLayoutEditPacketBytes];
  MakeLayoutEditPacket(packet, subType, record);
  QueueGamePacket(packet, kLayoutEditPacketBytes);
}

}  // namespace

LayoutCirclePlacement MakeLayoutCirclePlacement(const LayoutObjectRecord& record, const int32_t position[3],
                                                float height, float heading) {
  LayoutCirclePlacement placement;
  placement.x = position[0];
  placement.y = position[1];
  placement.z = FloatToFixed(height);
  // Route checkers keep the identity matrix, since their heading byte holds a route index and not
  // a direction.
  if ((record.flags & 0x80u) == 0) return placement;
  FixedMat3 rotation;
  FixedMat3::RotationZ(rotation, RadiansToAngle16(heading));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) placement.matrix[r * 3 + c] = rotation.m[r][c];
  return placement;
}

// The start flag is tested first and wins if both are set. For a line, place number 0 gives the
// finish and 3 gives kind 5, the third checkpoint.
int32_t LayoutControlKind(const MeshObject& object) {
  if (object.flags & kObjectFlagStart) return kLayoutStart;
  if (object.flags & kObjectFlagLine) return (object.placeNumber & 3) + kLayoutFinish;
  return kLayoutPlain;
}

bool LayoutHasControlKind(int32_t kind) {
  TrackWorld* world = gTrackWorld;
  if (!world || kind == kLayoutPlain) return false;
  for (int32_t i = LayoutFirst(*world); i < static_cast<int32_t>(world->objects.size()); ++i) {
    const MeshObject* mesh = LayoutMesh(*world, i);
    if (mesh && LayoutControlKind(*mesh) == kind) return true;
  }
  return false;
}

bool LayoutHasAutocrossStart() { return LayoutHasControlKind(kLayoutStart); }

// Heading 0 gives 128. Both -pi and +pi give 0, because 256 is masked to 0.
uint8_t LayoutHeadingByte(float heading) {
  return static_cast<uint8_t>(RoundToInt((heading + sim::kPi) * 256.0f / kTwoPi) & 255);
}

// Steps of 1/256 turn, about 1.4 degrees, so a heading that passes through a record comes back
// rounded.
float LayoutHeadingOf(uint8_t byte) { return static_cast<float>(byte) * kTwoPi * (1.0f / 256.0f) - sim::kPi; }

// The shifts reduce 16.16 metres to the record's units: 12 bits leave sixteenths, 14 bits leave
// quarters for Z.
void MakeLayoutObjectRecord(LayoutObjectRecord& out, const MeshObject& object) {
  out.x = static_cast<int16_t>(object.x >> 12);
  out.y = static_cast<int16_t>(object.y >> 12);
  out.z = static_cast<int8_t>(RoundToInt(object.height * 65536.0f) >> 14);
  out.heading = LayoutHeadingByte(object.heading);
  if (object.flags & (kObjectFlagLine | kObjectFlagStart)) {
    // Width 3 with place number 1 gives 0x80 + 12 + 1 = 0x8D. The top bit keeps a control object's
    // flags from ever being 0, the mark of a plain one.
    out.flags = static_cast<uint8_t>(0x80 + ((object.controlWidth & 15) << 2) + (object.placeNumber & 3));
    out.index = 0;
  } else {
    out.flags = 0;
    out.index = static_cast<uint8_t>(object.modelIndex & 0xFF);
  }
}

// Returns false when the probe finds no surface, or when there are graphics but no world. The
// outputs are then not all set.
bool DecodeLayoutRecord(const LayoutObjectRecord& record, int32_t position[3], float* height, float* heading,
                        float* pitch, float* roll) {
  position[0] = int32_t{record.x} * 4096;
  position[1] = int32_t{record.y} * 4096;
  position[2] = int32_t{record.z} * 16384;
  *heading = LayoutHeadingOf(record.heading);
  // Without graphics the record's own Z is taken and the object stands level, with no probe at
  // all.
  if (!RunModeHasGraphics() || !gTrackWorld) {
    *height = static_cast<float>(position[2]) * (1.0f / 65536.0f);
    *pitch = *roll = 0.0f;
    return !RunModeHasGraphics();
  }
  ContactHit hit;
  hit.Clear();
  const FixedVec3 start{position[0], position[1], position[2] - 4 * kMetre};
  if (!gTrackWorld->CollideObjectsAt(start, {0, 0, -6 * kMetre}, hit)) {
    // A second, longer probe of 10 m follows from the same start if the 6 m one finds nothing. The
    // hit is cleared so that nothing of the first try remains in it.
    hit.Clear();
    if (!gTrackWorld->CollideObjectsAt(start, {0, 0, -10 * kMetre}, hit)) return false;
  }
  // The surface height replaces the record's Z, so a placed object may give back a different Z
  // than the one it was added with.
  position[2] = hit.point.z;
  *height = static_cast<float>(position[2]) * (1.0f / 65536.0f);
  float s, c;
  sim::SinCos(*heading, s, c);
  // Turns the surface normal into the object's own axes, giving the lean to the side and along its
  // heading. On level ground both are 0. The clamps below matter because rounding can push a
  // component just past 1, where the arcsine is undefined.
  const float rx = hit.normal.x * c + hit.normal.y * s;
  const float ry = -hit.normal.x * s + hit.normal.y * c;
  *pitch = sim::Asin(std::clamp(-ry, -1.0f, 1.0f));
  *roll = sim::Asin(std::clamp(rx, -1.0f, 1.0f));
  return true;
}

bool LayoutRecordToPoint(const LayoutObjectRecord& record, int32_t point[3], float* heading) {
  float height, pitch, roll;
  if (!DecodeLayoutRecord(record, point, &height, heading, &pitch, &roll)) return false;
  // The added 8192 is an eighth of a metre in 16.16.
  point[2] = RoundToInt(height * 65536.0f + 8192.0f);
  return true;
}

// Returns 1 if the object or circle was added and 0 if it was refused. The last three arguments
// serve the caller: a null needsRebuild or isStart is skipped, and `sender` decides whether the
// course check reports.
int32_t AddLayoutObject(const LayoutObjectRecord& record, bool checkIntersection, bool runChecks, bool* needsRebuild,
                        bool* isStart, int32_t sender) {
  TrackWorld* world = gTrackWorld;
  if (!world) return 0;
  int32_t position[3];
  float height, heading, pitch, roll;
  if (!DecodeLayoutRecord(record, position, &height, &heading, &pitch, &roll)) return 0;
  // Circles leave here, before the model and object limits, because they live in their own table.
  if (record.IsCircle()) return AddCircle(record, position, height, heading);
  // Must come before the model lookup below, which indexes with this byte.
  if (record.index >= world->sharedModels.size()) return 0;
  if (world->layoutObjectCount >= kLayoutObjectsMax || static_cast<int32_t>(world->objects.size()) >= kMaxWorldObjects)
    return 0;
  const bool plain = record.flags == 0;
  if (plain) {
    const SharedModelRecord& model = world->sharedModels[record.index];
    if (!model.flags[2]) return 0;
    // The rebuild is left to the caller, so that a whole file can be added with a single one at
    // the end.
    if (model.flags[1] && needsRebuild) *needsRebuild = true;
  }
  auto object = std::make_unique<MeshObject>(position[0], position[1]);
  object->height = height;
  object->heading = heading;
  object->pitch = pitch;
  object->roll = roll;
  if (plain) {
    object->modelIndex = record.index;
  } else {
    object->controlWidth = static_cast<uint8_t>((record.flags >> 2) & 15);
    object->placeNumber = static_cast<uint8_t>(record.flags & 3);
    // A control object of width 0 is the start; a line needs a width, as a half-width of 0 means
    // no line.
    if (object->controlWidth == 0) {
      object->flags = kObjectFlagStart;
      if (isStart) *isStart = true;
    } else {
      object->flags = kObjectFlagLine;
    }
    object->modelIndex = -1;
    // A layout holds one control object of each kind. The new object is not in the list yet, so
    // the search can't find it itself.
    if (LayoutHasControlKind(LayoutControlKind(*object))) {
      object->Destroy();
      return 0;
    }
  }
  object->Prepare();
  if (checkIntersection && plain && IntersectsMovable(*world, *object)) {
    ReportMessage("Can't add... intersecting object", kLightBlue);
    // The object is still added here. The removal queued for its record takes it out again when it
    // comes through ApplyLayoutEditPacket. The record must be made before the object is moved into
    // the list.
    LayoutObjectRecord placed;
    MakeLayoutObjectRecord(placed, *object);
    QueueLayoutEdit(kLayoutEditRemove, placed);
    FlushGamePackets(1);
  }
  world->objects.push_back(std::move(object));
  ++world->layoutObjectCount;
  if (plain) {
    // The index is the last entry, since the object has just been appended.
    world->AddObjectToPathLists(static_cast<int32_t>(world->objects.size()) - 1, true);
  } else if (runChecks) {
    // A new start or line turns qualifying off, and the course is derived again. A file load
    // passes runChecks false and does the check once itself.
    gHostRace.qualMinutes = 0;
    Session().LayoutQualifyingOff();
    CheckLayoutControlObjects(sender == gOwnConnection);
  }
  return 1;
}

// Removes the first object whose record matches. The match ignores Z, which is needed because the
// placed height comes from the ground.
bool RemoveLayoutObject(const LayoutObjectRecord& record) {
  if (record.IsCircle()) return RemoveCircle(record);
  TrackWorld* world = gTrackWorld;
  if (!world) return false;
  for (int32_t i = LayoutFirst(*world); i < static_cast<int32_t>(world->objects.size()); ++i) {
    const MeshObject* mesh = LayoutMesh(*world, i);
    if (!mesh) continue;
    LayoutObjectRecord placed;
    MakeLayoutObjectRecord(placed, *mesh);
    if (!placed.SameAs(record)) continue;
    // The grid and the physics list are emptied before the object goes and filled again
    // afterwards, so neither carries an entry for it across the removal.
    world->ResetObjectGrid();
    if (gPhysicsList) gPhysicsList->Clear();
    world->RemoveObject(i, true);
    // Without this LayoutFirst would reach one entry too far and count a track object as part of
    // the layout.
    --world->layoutObjectCount;
    world->BuildMovableGrid();
    if (gPhysicsList) gPhysicsList->CollectCars();
    return true;
  }
  return false;
}

// Byte 0 is the packet type, byte 1 the edit, bytes 2 and 3 are zero and the record starts at byte
// 4. A clear has no record, so its bytes are zeroed.
void MakeLayoutEditPacket(uint8_t out[kLayoutEditPacketBytes], uint8_t subType, const LayoutObjectRecord& record) {
  out[0] = 45;
  out[1] = subType;
  out[2] = out[3] = 0;
  if (subType == kLayoutEditClear) {
    for (int i = 4; i < kLayoutEditPacketBytes; ++i) out[i] = 0;
  } else {
    record.ToBytes(out + 4);
  }
}

void SendLayoutClear() { QueueLayoutEdit(kLayoutEditClear, LayoutObjectRecord{}); }

void ApplyLayoutEditPacket(const uint8_t* packet, int32_t length, int32_t sender) {
  // The exact length must be checked before the record is read from offset 4.
  if (!packet || length != kLayoutEditPacketBytes) return;
  const LayoutObjectRecord record = LayoutObjectRecord::FromBytes(packet + 4);
  TrackWorld* world = gTrackWorld;
  switch (packet[1]) {
    case kLayoutEditAdd: {
      bool needsRebuild = false, isStart = false;
      // Only the machine that sent the edit tests for intersections and plays the refusal sound,
      // so one removal is queued and not one per machine.
      const bool own = sender == gOwnConnection;
      if (!AddLayoutObject(record, own, true, &needsRebuild, &isStart, sender)) {
        if (own) Sound().PlayUiSound(UiSound::kInvalidKey);
      } else if (needsRebuild && world) {
        world->RebuildMovableGrid();
      }
      break;
    }
    case kLayoutEditRemove:
      RemoveLayoutObject(record);
      break;
    case kLayoutEditClear:
      // A clear from someone else in the middle of a transfer ends the stream and sends a clear of
      // our own. The local layout is then cleared as usual.
      if (LayoutStreaming() && sender != gOwnConnection) {
        Sound().PlayUiSound(UiSound::kInvalidKey);
        ReportFailure("Unexpected clear command");
        StopLayoutStream();
        SendLayoutClear();
      }
      if (gExolinkActive) Remote().ExolinkSendTiny(21);
      if (world) world->ClearLayout();
      // Runs after the objects are gone, so it finds none and leaves the course empty.
      CheckLayoutControlObjects(false);
      Session().ClearRaceResults();
      if (world) world->RebuildMovableGrid();
      break;
    default:
      break;
  }
}

// Collects the start and lines from the layout objects, then accepts the lines only as a complete
// set. A failed test sets the count to 0, which puts no line in force even though the entries stay
// filled.
void CheckLayoutControlObjects(bool report) {
  // Scripted mode silences the neutral messages, while failures depend on `report` alone.
  const bool announce = report && !gScriptedMode;
  ResetLayoutState();
  TrackWorld* world = gTrackWorld;
  if (world) {
    for (int32_t i = LayoutFirst(*world); i < static_cast<int32_t>(world->objects.size()); ++i) {
      const MeshObject* mesh = LayoutMesh(*world, i);
      if (!mesh) continue;
      const int32_t kind = LayoutControlKind(*mesh);
      if (kind == kLayoutStart) {
        gLayoutStart.x = mesh->x;
        gLayoutStart.y = mesh->y;
        gLayoutStart.z = RoundToInt(mesh->height * 65536.0f);
        gLayoutStart.heading = mesh->heading;
        gLayoutStart.defined = 1;
        gWrongWayRule = 0;  // no automatic kick for wrong-way driving on a course
      } else if (kind >= kLayoutFinish) {
        // Kind 2 goes to entry 0 and kind 5 to entry 3, so the list order of the objects doesn't
        // matter.
        LayoutCheckpointLine& line = gLayoutCheckpoints[kind - kLayoutFinish];
        float s, c;
        sim::SinCos(mesh->heading, s, c);
        line.x = mesh->x;
        line.y = mesh->y;
        line.z = RoundToInt(mesh->height * 65536.0f);
        // At heading 0 forward is (0, 1) and lateral is (1, 0).
        line.forward[0] = FloatToFixed(-s);
        line.forward[1] = FloatToFixed(c);
        line.lateral[0] = FloatToFixed(c);
        line.lateral[1] = FloatToFixed(s);
        line.halfWidth = int32_t{mesh->controlWidth} << 16;
        // This is the highest entry seen plus one, not the number of lines found. A finish with
        // checkpoints 1 and 3 gives 4, and the gap at entry 2 is caught below.
        gLayoutCheckpointCount = std::max(gLayoutCheckpointCount, kind - 1);
      }
    }
  }
  if (gLayoutCheckpointCount == 0) {
    if ((!world || world->checkpointCount == 0) && announce)
      ReportMessage("No checkpoints - laps will not be timed", kGrey);
    return;
  }
  // A lesson that finishes on stopping may do without a finish line.
  if (gLayoutCheckpoints[0].halfWidth == 0 && !gLessonFinishOnStop) {
    if (report) ReportMessage("No finish line - laps will not be timed", kFailure);
    gLayoutCheckpointCount = 0;
    return;
  }
  if (gLayoutCheckpointCount == 1) {
    if (report) ReportMessage("Finish line but no checkpoints", kFailure);
    gLayoutCheckpointCount = 0;
    return;
  }
  // The loop runs on after the first gap so that all missing checkpoints are reported together.
  bool missing = false;
  for (int32_t i = 1; i < gLayoutCheckpointCount; ++i) {
    if (gLayoutCheckpoints[i].halfWidth != 0) continue;
    missing = true;
    if (report) {
      char text[48];
      std::snprintf(text, sizeof text, "Checkpoint %d not found", i);
      ReportMessage(text, kFailure);
    }
  }
  if (missing) {
    gLayoutCheckpointCount = 0;
    return;
  }
  if (!announce) return;
  // The count includes the finish line, so 2 means a single checkpoint.
  if (gLayoutCheckpointCount == 2) {
    ReportMessage("Autocross : 1 checkpoint", kGrey);
  } else {
    char text[48];
    std::snprintf(text, sizeof text, "Autocross : %d checkpoints", gLayoutCheckpointCount - 1);
    ReportMessage(text, kGrey);
  }
}
