// Reading and writing 16.16 records through the data file.
#include "base/datafile.h"
#include "base/fixedmath.h"

void FixedVec3::Read(FixedVec3& v, DataFile& reader) {
  // The signed number is stored as its 32-bit pattern, and the cast back restores the sign: -65536
  // travels as 0xFFFF0000.
  v.x = static_cast<int32_t>(reader.ReadU32());
  v.y = static_cast<int32_t>(reader.ReadU32());
  v.z = static_cast<int32_t>(reader.ReadU32());
}

void FixedVec3::Write(const FixedVec3& v, DataFile& writer) {
  writer.WriteU32(static_cast<uint32_t>(v.x));
  writer.WriteU32(static_cast<uint32_t>(v.y));
  writer.WriteU32(static_cast<uint32_t>(v.z));
}

void FixedMat3::Read(FixedMat3& mat, DataFile& reader) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) mat.m[i][j] = static_cast<int32_t>(reader.ReadU32());
  }
}

// The order is the record layout: nine matrix words row by row, then the three of the vector.
void FixedFrame::Read(FixedFrame& f, DataFile& reader) {
  FixedMat3::Read(f.m, reader);
  FixedVec3::Read(f.t, reader);
}
