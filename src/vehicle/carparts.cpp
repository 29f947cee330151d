/*
 * Fills the small records of a car definition from a DataFile and limits what needs limiting. The
 * reads follow the file's field order, so reordering them would misread the data. A link's value
 * comes before the flags that decide its meaning, so it waits in a local until they are read. The
 * wheel mesh table drops its old content before loading and again on each checked failure, so a
 * refused load leaves nothing half filled.
 */
#include "vehicle/carparts.h"

#include <cstring>

#include "base/datafile.h"

void CarPartRecord::Read(DataFile& file) {
  x = static_cast<int32_t>(file.ReadU32());
  y = static_cast<int32_t>(file.ReadU32());
  z = static_cast<int32_t>(file.ReadU32());
  value = file.ReadF32();
  flags = static_cast<uint16_t>(file.ReadI16());
  kind = static_cast<uint8_t>(file.ReadU8());
  extra = static_cast<uint8_t>(file.ReadU8());
}

void CarLinkRecord::Read(DataFile& file) {
  partA = static_cast<int16_t>(file.ReadI16());
  partB = static_cast<int16_t>(file.ReadI16());
  const float value = file.ReadF32();
  massPerMetre = 0.0f;
  drawRadius = 0.0f;
  mass = 0.0f;
  flags = file.ReadU32();
  if (flags & kLinkRadiusOnly)
    drawRadius = value;
  else
    SetMassPerMetre(value);
}

void CarLinkRecord::SetMassPerMetre(float value) {
  if (!(value >= kMinMassPerMetre))
    massPerMetre = kMinMassPerMetre;
  else if (value > kMaxMassPerMetre)
    massPerMetre = kMaxMassPerMetre;
  else
    massPerMetre = value;
}

void MassElement::Init(float m, const float pos[3], const float halfSize[3], const ColourRecord& colourRecord) {
  mass = m;
  for (int i = 0; i < 3; ++i) {
    position[i] = pos[i];
    size[i] = halfSize[i];
  }
  std::memcpy(colour, colourRecord.rgba, sizeof colour);
}

void WheelMeshData::Init() {
  FloatPairTable::Init();
  records.clear();
  colourCodes.FreeEntries();
}

bool WheelMeshData::Read(DataFile& file) {
  Free();
  if (!FloatPairTable::Read(file, 0) || !colourCodes.Read(file)) {
    Free();
    return false;
  }
  const uint32_t n = file.ReadU32();
  // Checked before the resize, so a false count cannot ask for a huge allocation; 8 bytes are four
  // 16-bit words.
  if (!file.HasBytes(n, 8)) {
    Free();
    return false;
  }
  records.resize(n);
  // The mask undoes the sign extension: -1 from the file is kept as 65535.
  for (auto& r : records)
    for (uint32_t& word : r) word = static_cast<uint32_t>(file.ReadI16()) & 0xFFFFu;
  return true;
}

void WheelMeshData::Free() {
  records.clear();
  records.shrink_to_fit();
  colourCodes.FreeEntries();
  FloatPairTable::Free();
  count = 0;
}
