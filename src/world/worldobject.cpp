/*
 * Turns object records of a track world file into heap objects and moves such objects afterwards.
 * CreateWorldObject has the header read first, picks the class from the type number, copies the
 * shared header fields over and then hands the same file to the object's own Read for the body.
 * File position is the only link between these steps, so fields nobody keeps are still read to
 * step over them. The readers check the remaining bytes before they read, and a refusal travels
 * back as false, or as a null pointer from the factory, with the error text set. The placement
 * functions pass a heading as raw float bits.
 */
#include "world/worldobject.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/datafile.h"
#include "base/frame.h"
#include "world/banner.h"
#include "world/crowd.h"
#include "world/figure.h"
#include "world/objectread.h"
#include "world/tree.h"
#include "world/windmodel.h"

using objectread::Fail;
using objectread::ReadFloat;

void WorldObject::GetPlacement(int32_t position[3], uint32_t* heading) const {
  position[0] = x;
  position[1] = y;
  position[2] = 0;
  *heading = 0;
}

// The base class has no heading field, so the word is dropped, and z is ignored because objects
// keep only x and y.
void WorldObject::SetPlacement(const int32_t position[3], uint32_t) {
  x = position[0];
  y = position[1];
}

// The heading is declared in the subclasses and not in WorldObject, so callers pass in their own
// field.
void GetPlacementWithHeading(const WorldObject& object, float headingField, int32_t position[3], uint32_t* heading) {
  position[0] = object.x;
  position[1] = object.y;
  position[2] = 0;
  // Copies the bit pattern, not the number: a heading of 1.0f gives 0x3F800000, where a cast would
  // give 1 and lose the fraction. SetPlacementWithHeading reverses it exactly, so a get followed
  // by a set leaves the field unchanged.
  std::memcpy(heading, &headingField, 4);
}

void SetPlacementWithHeading(WorldObject& object, float* headingField, const int32_t position[3], uint32_t heading) {
  object.x = position[0];
  object.y = position[1];
  std::memcpy(headingField, &heading, 4);
}

void MeshObject::GetPlacement(int32_t position[3], uint32_t* word) const {
  GetPlacementWithHeading(*this, heading, position, word);
}

void MeshObject::SetPlacement(const int32_t position[3], uint32_t word) {
  SetPlacementWithHeading(*this, &heading, position, word);
  DropRenderObject();
}

void SpeedLimitZone::GetPlacement(int32_t position[3], uint32_t* word) const {
  GetPlacementWithHeading(*this, heading, position, word);
}
void SpeedLimitZone::SetPlacement(const int32_t position[3], uint32_t word) {
  SetPlacementWithHeading(*this, &heading, position, word);
}
void StripObject::GetPlacement(int32_t position[3], uint32_t* word) const {
  GetPlacementWithHeading(*this, heading, position, word);
}
void StripObject::SetPlacement(const int32_t position[3], uint32_t word) {
  SetPlacementWithHeading(*this, &heading, position, word);
}
void TrackCameraObject::GetPlacement(int32_t position[3], uint32_t* word) const {
  GetPlacementWithHeading(*this, heading, position, word);
}
void TrackCameraObject::SetPlacement(const int32_t position[3], uint32_t word) {
  SetPlacementWithHeading(*this, &heading, position, word);
}
void StartGridObject::GetPlacement(int32_t position[3], uint32_t* word) const {
  GetPlacementWithHeading(*this, heading, position, word);
}
void StartGridObject::SetPlacement(const int32_t position[3], uint32_t word) {
  SetPlacementWithHeading(*this, &heading, position, word);
}

// The short form is 8 bytes and the long form 16, so a run of bands has no fixed size and room is
// checked here per record. The two indices are not compared with any curve count;
// CurveObject::Read does that. On false the output may be partly filled.
bool ReadBandRecord(DataFile& file, BandRecord* out) {
  if (!file.HasBytes(8)) return false;
  out->surfaceIndex = static_cast<uint16_t>(file.ReadI16());
  out->solid = static_cast<uint16_t>(file.ReadI16());
  out->third = static_cast<uint16_t>(file.ReadI16());
  out->first = static_cast<uint8_t>(file.ReadU8());
  out->second = static_cast<uint8_t>(file.ReadU8());
  // Equal bytes act as the mark for the long form. Bytes 0 and 0 followed by the words 2 and 5
  // give first 2 and second 5.
  if (out->first == out->second) {
    if (!file.HasBytes(8)) return false;
    out->first = static_cast<uint8_t>(file.ReadU32());
    out->second = static_cast<uint8_t>(file.ReadU32());
  }
  return true;
}

bool ReadWorldObjectHeader(DataFile& file, int32_t version, WorldObjectHeader* out, std::string* error) {
  *out = WorldObjectHeader{};
  // Four bytes cover the fixed part of both forms: type, flags and two more bytes whose meaning
  // depends on the version. The type is still unknown, so the error carries 0.
  if (!file.HasBytes(4)) return Fail(error, "object record past the end", 0);
  out->type = file.ReadU8();
  out->flags = static_cast<uint8_t>(file.ReadU8());
  if (version >= 251) {
    out->poleRadius = static_cast<uint8_t>(file.ReadU8());
    file.ReadU8();
    // Without bit 7 the mask keeps its default of all ones, so the object exists in every
    // configuration. With it, bits 0 and 16 are forced on: a stored 0x00020004 becomes 0x00030005.
    if (out->flags & 0x80) {
      if (!file.HasBytes(4)) return Fail(error, "object record past the end", out->type);
      out->configMask = file.ReadU32() | 0x10001u;
    }
  } else {
    // The older form has one 16-bit mask, and flag bits 0 and 1 choose whether it fills the low
    // half, the high half or both. With m = 0x0006, flags 1 give 0x00010007 and flags 3 give
    // 0x00070007. With neither bit set only bits 0 and 16 remain, not all ones as in the newer
    // form.
    const uint32_t m = static_cast<uint16_t>(file.ReadI16());
    out->configMask = 0x10001u;
    if (out->flags & 1) out->configMask |= m;
    if (out->flags & 2) out->configMask |= m << 16;
    // Here bit 7 announces four extra bytes that start with the pole radius, while from version
    // 251 the same bit announces the mask.
    if (out->flags & 0x80) {
      if (!file.HasBytes(4)) return Fail(error, "object record past the end", out->type);
      out->poleRadius = static_cast<uint8_t>(file.ReadU8());
      file.ReadU8();
      file.ReadU8();
      file.ReadU8();
    }
  }
  if (out->type < 4 || out->type > 15 || out->type == 12) return Fail(error, "unknown object type", out->type);
  // Type 9 stores no position, since its surface runs between two strips; x and y stay 0. Reading
  // eight bytes here would eat into its body.
  if (out->type != 9) {
    if (!file.HasBytes(8)) return Fail(error, "object record past the end", out->type);
    out->x = static_cast<int32_t>(file.ReadU32());
    out->y = static_cast<int32_t>(file.ReadU32());
  }
  return true;
}

// The caller owns the result. If the body is refused, the partly filled object is destroyed on
// return and never reaches the caller.
std::unique_ptr<WorldObject> CreateWorldObject(DataFile& file, int32_t version, std::string* error) {
  WorldObjectHeader h;
  if (!ReadWorldObjectHeader(file, version, &h, error)) return nullptr;
  std::unique_ptr<WorldObject> object;
  switch (h.type) {
    case 4: object = std::make_unique<MeshObject>(h.x, h.y); break;
    case 7: object = std::make_unique<SpeedLimitZone>(h.x, h.y); break;
    case 8: object = std::make_unique<StripObject>(h.x, h.y); break;
    case 9: object = std::make_unique<CurveObject>(); break;
    case 10: object = std::make_unique<TrackCameraObject>(h.x, h.y); break;
    case 15: object = std::make_unique<StartGridObject>(h.x, h.y); break;
    case 5: object = std::make_unique<SharedModelObject>(h.x, h.y); break;
    case 6: object = std::make_unique<FigureObject>(h.x, h.y); break;
    case 11: object = std::make_unique<TreeObject>(h.x, h.y); break;
    case 13: object = std::make_unique<CrowdObject>(h.x, h.y); break;
    case 14: object = std::make_unique<BannerObject>(h.x, h.y); break;
    default: Fail(error, "unknown object type", h.type); return nullptr;
  }
  object->poleRadius = h.poleRadius;
  object->configMask = h.configMask;
  // Only bit 2 outlives loading. Bits 0, 1 and 7 describe the record's layout and are used up by
  // the header reader, so flags 0x87 leave 4.
  object->stateFlags = h.flags & 4;
  object->noNear = object->spare = 0;
  if (!object->Read(file, version, error)) return nullptr;
  return object;
}

bool MeshObject::Read(DataFile& file, int32_t, std::string* error) {
  // Four floats, the flag word, a 16-bit index and two single bytes make 24.
  if (!file.HasBytes(24)) return Fail(error, "object record past the end", 4);
  if (!ReadFloat(file, &heading) || !ReadFloat(file, &pitch) || !ReadFloat(file, &roll) || !ReadFloat(file, &height))
    return Fail(error, "bad value", 4);
  // Kept whole until the model index is known, because the trimming below depends on both. With
  // model 3, 0x00050001 becomes 0x00000001, while 0x00050009 has bit 3 and stays whole. With model
  // -1 the upper half is kept in either case.
  flags = file.ReadU32();
  modelIndex = static_cast<int16_t>(file.ReadI16());
  placeNumber = static_cast<uint8_t>(file.ReadU8());
  controlWidth = static_cast<uint8_t>(file.ReadU8());
  // -1 means that no model is named. There is no upper limit here, because the model count is not
  // known to this reader.
  if (modelIndex < -1) return Fail(error, "bad model index", 4);
  // A record without bit 3 keeps only the low half of its flags.
  if (!(flags & 8) && modelIndex >= 0) flags &= 0xFFFFu;
  return true;
}

bool SpeedLimitZone::Read(DataFile& file, int32_t, std::string* error) {
  if (!file.HasBytes(24)) return Fail(error, "object record past the end", 7);
  flags = file.ReadU32();
  speedLimit = static_cast<uint8_t>(file.ReadU8());
  file.ReadU8();
  file.ReadU8();
  file.ReadU8();
  // The comma expression reads one float, discards it and yields false, so the chain carries on to
  // halfWidth. Removing it would shift both half sizes by four bytes.
  if (!ReadFloat(file, &heading) || (file.ReadF32(), false) || !ReadFloat(file, &halfWidth) ||
      !ReadFloat(file, &halfLength))
    return Fail(error, "bad value", 7);
  // The path data, three words and a float, exists only with bit 0 set; otherwise the fields keep
  // their zero defaults.
  if (flags & 1) {
    if (!file.HasBytes(16)) return Fail(error, "object record past the end", 7);
    for (int32_t& v : pathPoint) v = static_cast<int32_t>(file.ReadU32());
    if (!ReadFloat(file, &pathValue)) return Fail(error, "bad value", 7);
  }
  return true;
}

bool StripObject::Read(DataFile& file, int32_t, std::string* error) {
  if (!file.HasBytes(12)) return Fail(error, "object record past the end", 8);
  flags = static_cast<uint8_t>(file.ReadU8());
  file.ReadU8();
  surfaceIndex = static_cast<uint16_t>(file.ReadI16());
  if (flags & 2) {
    // Asks for the optional float, which is skipped, and also for the 8 bytes that still follow it
    // in the fixed part. The first check covered 12 bytes without that float.
    if (!file.HasBytes(4 + 8)) return Fail(error, "object record past the end", 8);
    file.ReadF32();
  }
  if (!ReadFloat(file, &heading)) return Fail(error, "bad value", 8);
  const int32_t pointCount = file.ReadU8();
  const int32_t triangleCount = file.ReadU8();
  joinId[0] = static_cast<uint8_t>(file.ReadU8());
  joinId[1] = static_cast<uint8_t>(file.ReadU8());
  if (flags & 1) {
    if (!file.HasBytes(4)) return Fail(error, "object record past the end", 8);
    sourceObject[0] = static_cast<uint16_t>(file.ReadI16());
    sourceObject[1] = static_cast<uint16_t>(file.ReadI16());
  }
  // A point takes 20 bytes and a triangle 4, so 10 points and 8 triangles need 232. The check
  // comes before the vectors are sized and covers all reads below.
  if (!file.HasBytes(static_cast<uint64_t>(pointCount) * 20 + static_cast<uint64_t>(triangleCount) * 4))
    return Fail(error, "object record past the end", 8);
  points.resize(static_cast<size_t>(pointCount));
  for (StripPointRecord& p : points) {
    p.height = static_cast<int32_t>(file.ReadU32());
    p.along = static_cast<int32_t>(file.ReadU32());
    if (!ReadFloat(file, &p.slope) || !ReadFloat(file, &p.planAngle)) return Fail(error, "bad value", 8);
    p.id = static_cast<uint8_t>(file.ReadU8());
    for (uint8_t& b : p.bytes) b = static_cast<uint8_t>(file.ReadU8());
  }
  triangles.resize(static_cast<size_t>(triangleCount) * 4);
  file.ReadBytes(triangles.data(), static_cast<int64_t>(triangles.size()));
  // The first three bytes of a triangle index the points and must be below the count: with 5
  // points, 4 passes and 5 is refused. The fourth byte is a flag and is not checked.
  for (size_t t = 0; t < triangles.size(); t += 4)
    for (size_t k = 0; k < 3; ++k)
      if (triangles[t + k] >= pointCount) return Fail(error, "bad strip triangle", 8);
  return true;
}

bool CurveObject::Read(DataFile& file, int32_t version, std::string* error) {
  int32_t curveCount = 0, bandCount = 0;
  // Captures curveCount by reference, so the count must be set before the call. It does not check
  // for room itself; callers first make sure of 28 bytes per curve in the old form or 20 in the
  // new one.
  auto readCurves = [&](bool oldForm) {
    curves.resize(static_cast<size_t>(curveCount));
    for (CurveRecord& c : curves) {
      if (oldForm) {
        // The old form puts the point numbers first, as full words of which the low byte is kept,
        // and pads kind and flags to four bytes.
        c.point0 = static_cast<uint8_t>(file.ReadU32());
        c.point1 = static_cast<uint8_t>(file.ReadU32());
        c.kind = static_cast<uint8_t>(file.ReadU8());
        c.flags = static_cast<uint8_t>(file.ReadU8());
        file.ReadU8();
        file.ReadU8();
      } else {
        c.kind = static_cast<uint8_t>(file.ReadU8());
        c.flags = static_cast<uint8_t>(file.ReadU8());
        c.point0 = static_cast<uint8_t>(file.ReadU8());
        c.point1 = static_cast<uint8_t>(file.ReadU8());
      }
      if (!ReadFloat(file, &c.slopeOffset0) || !ReadFloat(file, &c.angleOffset0) ||
          !ReadFloat(file, &c.slopeOffset1) || !ReadFloat(file, &c.angleOffset1))
        return false;
    }
    return true;
  };
  auto readBands = [&]() {
    bands.resize(static_cast<size_t>(bandCount));
    for (BandRecord& b : bands) {
      if (!ReadBandRecord(file, &b)) return false;
      // Both indices must name a curve already counted, so the curves are read before the bands.
      // With no curves, any band is refused.
      if (b.first >= curveCount || b.second >= curveCount) return false;
    }
    return true;
  };
  if (version >= 251) {
    if (!file.HasBytes(16)) return Fail(error, "object record past the end", 9);
    flags = static_cast<uint16_t>(file.ReadI16());
    file.ReadI16();
    edgeDirection[0] = static_cast<uint16_t>(file.ReadI16());
    edgeDirection[1] = static_cast<uint16_t>(file.ReadI16());
    edgeObject[0] = static_cast<uint16_t>(file.ReadI16());
    edgeObject[1] = static_cast<uint16_t>(file.ReadI16());
    checkpoint = static_cast<uint8_t>(file.ReadU8());
    file.ReadU8();
    curveCount = file.ReadU8();
    bandCount = file.ReadU8();
    // The count bytes can reach 255, but at most 64 of each are accepted, tested before anything
    // is sized.
    if (curveCount > kMaxCurveCount || bandCount > kMaxBandCount) return Fail(error, "too many curves", 9);
    // Checkpoint 0 has no mask word in the file, and the mask keeps its default of all ones.
    if (checkpoint != 0) {
      if (!file.HasBytes(4)) return Fail(error, "object record past the end", 9);
      checkpointMask = file.ReadU32();
    }
    if (!file.HasBytes(static_cast<uint64_t>(curveCount) * 20)) return Fail(error, "object record past the end", 9);
    if (!readCurves(false)) return Fail(error, "bad value", 9);
    if (!readBands()) return Fail(error, "bad band", 9);
    if (!file.HasBytes(8)) return Fail(error, "object record past the end", 9);
    if (!ReadFloat(file, &segmentLength) || !ReadFloat(file, &textureLength)) return Fail(error, "bad value", 9);
    return true;
  }
  if (!file.HasBytes(32)) return Fail(error, "object record past the end", 9);
  flags = static_cast<uint16_t>(file.ReadI16());
  file.ReadI16();
  // The older form interleaves the edges, direction then object for edge 0 and the same for edge
  // 1, while the newer one stores both directions before both objects.
  edgeDirection[0] = static_cast<uint16_t>(file.ReadU32());
  edgeObject[0] = static_cast<uint16_t>(file.ReadU32());
  edgeDirection[1] = static_cast<uint16_t>(file.ReadU32());
  edgeObject[1] = static_cast<uint16_t>(file.ReadU32());
  // Both lengths stand ahead of the curves here, but after the bands in the newer form.
  if (!ReadFloat(file, &segmentLength) || !ReadFloat(file, &textureLength)) return Fail(error, "bad value", 9);
  curveCount = file.ReadU32() & 0xFF;
  if (curveCount > kMaxCurveCount) return Fail(error, "too many curves", 9);
  // The extra 4 bytes are the band count that follows the curves.
  if (!file.HasBytes(static_cast<uint64_t>(curveCount) * 28 + 4)) return Fail(error, "object record past the end", 9);
  if (!readCurves(true)) return Fail(error, "bad value", 9);
  bandCount = file.ReadU32() & 0xFF;
  if (bandCount > kMaxBandCount) return Fail(error, "too many curves", 9);
  if (!readBands()) return Fail(error, "bad band", 9);
  if (!file.HasBytes(12)) return Fail(error, "object record past the end", 9);
  checkpoint = static_cast<uint8_t>(file.ReadU8());
  const int32_t maskFlags = file.ReadU8();
  const uint32_t m = static_cast<uint16_t>(file.ReadI16());
  // The default of all ones is cleared first, so with neither flag bit the mask is 0. With m =
  // 0x0003, bit 0 gives 0x00000003, bit 1 gives 0x00030000 and both give 0x00030003. Unlike the
  // header's mask, no bits are forced on.
  checkpointMask = 0;
  if (maskFlags & 1) checkpointMask = m;
  if (maskFlags & 2) checkpointMask |= m << 16;
  file.ReadU32();
  file.ReadU32();
  return true;
}

bool TrackCameraObject::Read(DataFile& file, int32_t, std::string* error) {
  if (!file.HasBytes(20)) return Fail(error, "object record past the end", 10);
  flags = file.ReadU32();
  if (!ReadFloat(file, &height) || !ReadFloat(file, &heading) || !ReadFloat(file, &pitch) || !ReadFloat(file, &zoom))
    return Fail(error, "bad value", 10);
  // Without bit 2 the record ends here and the distance zoom keeps its defaults: far 100, near
  // zoom 1 and near distance 10.
  if (flags & 4) {
    if (!file.HasBytes(12)) return Fail(error, "object record past the end", 10);
    if (!ReadFloat(file, &farDistance) || !ReadFloat(file, &nearZoom) || !ReadFloat(file, &nearDistance))
      return Fail(error, "bad value", 10);
  }
  return true;
}

bool StartGridObject::Read(DataFile& file, int32_t, std::string* error) {
  if (!file.HasBytes(28)) return Fail(error, "object record past the end", 15);
  flags = file.ReadU32();
  columns = static_cast<uint8_t>(file.ReadU8());
  rows = static_cast<uint8_t>(file.ReadU8());
  bendRow = static_cast<uint8_t>(file.ReadU8());
  file.ReadU8();
  // As in the speed zone, the float after the heading is read and dropped in the middle of the
  // chain to keep the later fields in step.
  if (!ReadFloat(file, &heading) || (file.ReadF32(), false) || !ReadFloat(file, &width) ||
      !ReadFloat(file, &rowSpacing) || !ReadFloat(file, &stagger))
    return Fail(error, "bad value", 15);
  // The bend's end point and heading are stored only with bit 1 set; otherwise they stay 0.
  if (flags & 2) {
    if (!file.HasBytes(12)) return Fail(error, "object record past the end", 15);
    bendEnd[0] = static_cast<int32_t>(file.ReadU32());
    bendEnd[1] = static_cast<int32_t>(file.ReadU32());
    if (!ReadFloat(file, &bendHeading)) return Fail(error, "bad value", 15);
  }
  // Tested after the whole body is read. A grid with 0 rows is still accepted, so code that uses
  // rows has to allow for it.
  if (columns == 0) return Fail(error, "start grid without columns", 15);
  return true;
}
