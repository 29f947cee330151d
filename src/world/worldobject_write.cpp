/*
 * Writes one world object to a DataFile as a common header followed by a body chosen by the type
 * number. WriteWorldObject runs WriteHeader first, then switches on TypeId() to write the fields
 * of the matching class, with curves handed to WriteCurve and their bands to WriteBandRecord. The
 * version matters to the header and the curve body alone, where 251 and above selects the compact
 * layout. The fields carry no tags, so their order, widths and zero fillers are the format itself.
 */
#include <cstring>

#include "base/datafile.h"
#include "world/banner.h"
#include "world/crowd.h"
#include "world/figure.h"
#include "world/tree.h"
#include "world/windmodel.h"
#include "world/worldobject.h"

// The pair 3 and 5 costs two bytes, while 4 and 4 costs ten: two zero bytes, then each value in 32
// bits. Equal bytes can serve as the mark of the wide form because the short form is never written
// for equal values.
void WriteBandRecord(DataFile& f, const BandRecord& b) {
  f.WriteU16(b.surfaceIndex);
  f.WriteU16(b.solid);
  f.WriteU16(b.third);
  if (b.first == b.second) {
    f.WriteU16(0);  // equal index bytes: the wide form follows
    f.WriteU32(b.first);
    f.WriteU32(b.second);
  } else {
    f.WriteU8(b.first);
    f.WriteU8(b.second);
  }
}

namespace {

void WriteHeader(DataFile& f, int32_t version, const WorldObject& o) {
  const int32_t type = o.TypeId();
  // Only this one state bit is stored, which leaves 0x80 and the low two bits free for the
  // header's own marks.
  const uint8_t state = o.stateFlags & 4;
  if (version >= 251) {
    // A mask of all ones is left out and 0x80 stays clear, for a 4-byte header; another value sets
    // 0x80 and adds 4 bytes.
    const bool mask = o.configMask != 0xFFFFFFFFu;
    f.WriteU8(static_cast<uint32_t>(type));
    f.WriteU8(state | (mask ? 0x80u : 0u));
    f.WriteU8(o.poleRadius);
    f.WriteU8(0);
    if (mask) f.WriteU32(o.configMask);
  } else {
    // The old form holds one 16-bit set for both directions.
    const uint32_t forward = o.configMask & 0xFFFEu, reverse = (o.configMask >> 16) & 0xFFFEu;
    // Here 0x80 announces a pole radius, not a mask as in the newer header. A configMask of
    // 0x00060002 gives forward 2 and reverse 6, so both low flag bits are set and the set written
    // is 6.
    uint8_t flags = state | (o.poleRadius ? 0x80u : 0u);
    if (forward) flags |= 1;
    if (reverse) flags |= 2;
    f.WriteU8(static_cast<uint32_t>(type));
    f.WriteU8(flags);
    f.WriteU16(forward | reverse);
    if (flags & 0x80) {
      f.WriteU8(o.poleRadius);
      f.WriteU8(0);
      f.WriteU16(0);
    }
  }
  if (type != 9) {
    f.WriteU32(static_cast<uint32_t>(o.x));
    f.WriteU32(static_cast<uint32_t>(o.y));
  }
}

void WriteCurve(DataFile& f, int32_t version, const CurveObject& c) {
  // One lambda serves both layouts because the four floats agree. Only the head before them
  // differs: 12 bytes with the points first in the old form, 4 bytes with the points last in the
  // newer one.
  auto curves = [&](bool oldForm) {
    for (const CurveRecord& r : c.curves) {
      if (oldForm) {
        f.WriteU32(r.point0);
        f.WriteU32(r.point1);
        f.WriteU8(r.kind);
        f.WriteU8(r.flags);
        f.WriteU16(0);
      } else {
        f.WriteU8(r.kind);
        f.WriteU8(r.flags);
        f.WriteU8(r.point0);
        f.WriteU8(r.point1);
      }
      f.WriteF32(r.slopeOffset0);
      f.WriteF32(r.angleOffset0);
      f.WriteF32(r.slopeOffset1);
      f.WriteF32(r.angleOffset1);
    }
  };
  auto bands = [&]() {
    for (const BandRecord& b : c.bands) WriteBandRecord(f, b);
  };
  if (version >= 251) {
    f.WriteU16(c.flags);
    f.WriteU16(0);
    f.WriteU16(c.edgeDirection[0]);
    f.WriteU16(c.edgeDirection[1]);
    f.WriteU16(c.edgeObject[0]);
    f.WriteU16(c.edgeObject[1]);
    f.WriteU8(c.checkpoint);
    f.WriteU8(0);
    f.WriteU8(static_cast<uint32_t>(c.curves.size()));
    f.WriteU8(static_cast<uint32_t>(c.bands.size()));
    if (c.checkpoint) f.WriteU32(c.checkpointMask);
    curves(false);
    bands();
    f.WriteF32(c.segmentLength);
    f.WriteF32(c.textureLength);
    return;
  }
  f.WriteU16(c.flags);
  f.WriteU16(0);
  f.WriteU32(c.edgeDirection[0]);
  f.WriteU32(c.edgeObject[0]);
  f.WriteU32(c.edgeDirection[1]);
  f.WriteU32(c.edgeObject[1]);
  f.WriteF32(c.segmentLength);
  f.WriteF32(c.textureLength);
  f.WriteU32(static_cast<uint32_t>(c.curves.size()));
  curves(true);
  f.WriteU32(static_cast<uint32_t>(c.bands.size()));
  bands();
  f.WriteU8(c.checkpoint);
  // The low half is forward and the high half reverse, merged into one set. For 0x00040001 the
  // flags are 3 and the set is 5. Unlike in the header's masks, bit 0 is kept.
  const uint32_t forward = c.checkpointMask & 0xFFFFu, reverse = c.checkpointMask >> 16;
  f.WriteU8((forward ? 1u : 0u) | (reverse ? 2u : 0u));
  f.WriteU16(forward | reverse);
  f.WriteU32(0);
  f.WriteU32(0);
}

}  // namespace

void WriteWorldObject(DataFile& f, int32_t version, const WorldObject& object) {
  WriteHeader(f, version, object);
  // The casts below are unchecked, so TypeId() must return the number of the object's real class.
  switch (object.TypeId()) {
    case 4: {
      const auto& o = static_cast<const MeshObject&>(object);
      f.WriteF32(o.heading);
      f.WriteF32(o.pitch);
      f.WriteF32(o.roll);
      f.WriteF32(o.height);
      f.WriteU32(o.flags);
      f.WriteU16(static_cast<uint16_t>(o.modelIndex));
      f.WriteU8(o.placeNumber);
      f.WriteU8(o.controlWidth);
      break;
    }
    case 7: {
      const auto& o = static_cast<const SpeedLimitZone&>(object);
      f.WriteU32(o.flags);
      f.WriteU8(o.speedLimit);
      f.WriteU8(0);
      f.WriteU16(0);
      f.WriteF32(o.heading);
      f.WriteF32(0.0f);
      f.WriteF32(o.halfWidth);
      f.WriteF32(o.halfLength);
      // The flags went out first, so bit 0 tells a reader whether the path point and value follow.
      if (o.flags & 1) {
        for (int32_t v : o.pathPoint) f.WriteU32(static_cast<uint32_t>(v));
        f.WriteF32(o.pathValue);
      }
      break;
    }
    case 8: {
      const auto& o = static_cast<const StripObject&>(object);
      f.WriteU8(o.flags);
      f.WriteU8(0);
      f.WriteU16(o.surfaceIndex);
      if (o.flags & 2) f.WriteF32(0.0f);
      f.WriteF32(o.heading);
      f.WriteU8(static_cast<uint32_t>(o.points.size()));
      // The triangle list is flat, with 4 bytes to an entry: 24 bytes give a count of 6. The whole
      // array is written further down, so its size must be a multiple of 4 to agree with this
      // count.
      f.WriteU8(static_cast<uint32_t>(o.triangles.size() / 4));
      f.WriteU8(o.joinId[0]);
      f.WriteU8(o.joinId[1]);
      if (o.flags & 1) {
        f.WriteU16(o.sourceObject[0]);
        f.WriteU16(o.sourceObject[1]);
      }
      for (const StripPointRecord& p : o.points) {
        f.WriteU32(static_cast<uint32_t>(p.height));
        f.WriteU32(static_cast<uint32_t>(p.along));
        f.WriteF32(p.slope);
        f.WriteF32(p.planAngle);
        f.WriteU8(p.id);
        f.WriteBytes(p.bytes, 3);
      }
      f.WriteBytes(o.triangles.data(), static_cast<int64_t>(o.triangles.size()));
      break;
    }
    case 9: WriteCurve(f, version, static_cast<const CurveObject&>(object)); break;
    case 10: {
      const auto& o = static_cast<const TrackCameraObject&>(object);
      f.WriteU32(o.flags);
      f.WriteF32(o.height);
      f.WriteF32(o.heading);
      f.WriteF32(o.pitch);
      f.WriteF32(o.zoom);
      if (o.flags & 4) {
        f.WriteF32(o.farDistance);
        f.WriteF32(o.nearZoom);
        f.WriteF32(o.nearDistance);
      }
      break;
    }
    case 15: {
      const auto& o = static_cast<const StartGridObject&>(object);
      f.WriteU32(o.flags);
      f.WriteU8(o.columns);
      f.WriteU8(o.rows);
      f.WriteU8(o.bendRow);
      f.WriteU8(0);
      f.WriteF32(o.heading);
      f.WriteF32(0.0f);
      f.WriteF32(o.width);
      f.WriteF32(o.rowSpacing);
      f.WriteF32(o.stagger);
      if (o.flags & 2) {
        f.WriteU32(static_cast<uint32_t>(o.bendEnd[0]));
        f.WriteU32(static_cast<uint32_t>(o.bendEnd[1]));
        f.WriteF32(o.bendHeading);
      }
      break;
    }
    case 5: {
      const auto& o = static_cast<const SharedModelObject&>(object);
      f.WriteF32(o.height);
      f.WriteU32(o.reserved);
      f.WriteU32(o.modelIndex);
      break;
    }
    case 6: {
      const auto& o = static_cast<const FigureObject&>(object);
      f.WriteU32(o.reserved);
      f.WriteF32(o.heading);
      f.WriteF32(o.height);
      break;
    }
    case 11: {
      const auto& o = static_cast<const TreeObject&>(object);
      f.WriteU32(o.leafTexture);
      f.WriteU32(o.leafRow);
      f.WriteF32(o.trunkLength);
      f.WriteF32(o.trunkWidth);
      f.WriteF32(o.branchFactor);
      f.WriteU32(o.spread);
      f.WriteU32(o.seed);
      f.WriteU32(o.leafCount);
      f.WriteF32(o.leafLength);
      f.WriteF32(o.leafWidth);
      f.WriteF32(o.baseHeight);
      f.WriteU32(0);
      f.WriteU32(o.flags);
      f.WriteBytes(o.trunkColour, 4);
      f.WriteBytes(o.leafColour, 4);
      break;
    }
    case 13: {
      const auto& o = static_cast<const CrowdObject&>(object);
      f.WriteU32(o.reserved);
      f.WriteU32(o.poseClass);
      f.WriteF32(o.heading);
      f.WriteF32(o.length);
      f.WriteF32(o.startHeight);
      f.WriteF32(o.endHeight);
      f.WriteF32(o.startSeatHeight);
      f.WriteF32(o.endSeatHeight);
      break;
    }
    case 14: {
      const auto& o = static_cast<const BannerObject&>(object);
      f.WriteU32(o.flags);
      f.WriteF32(o.topHeight);
      f.WriteF32(o.width);
      f.WriteF32(o.height);
      f.WriteU16(o.surfaceIndex);
      f.WriteU16(0);
      break;
    }
    // A type without a case gets the header as its whole record, and no error is raised.
    default: break;
  }
}
