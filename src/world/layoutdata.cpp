/*
 * Holds the one copy of the current layout's course, state and name, and packs layout records into
 * bytes and back. The circle and line tables have a fixed size with a count beside them, so a
 * table and its count must change together. The layout file and edit code writes these globals
 * directly.
 */
#include "world/layoutdata.h"

#include <cctype>
#include <cstdio>
#include <cstring>

LayoutCircle gLayoutCircles[kLayoutCirclesMax];
int32_t gLayoutCircleCount = 0;
LayoutCheckpointLine gLayoutCheckpoints[4];
int32_t gLayoutCheckpointCount = 0;
LayoutStartPoint gLayoutStart;

void ClearLayoutCourse() {
  for (LayoutCircle& c : gLayoutCircles) c = LayoutCircle{};
  gLayoutCircleCount = 0;
  for (LayoutCheckpointLine& l : gLayoutCheckpoints) l = LayoutCheckpointLine{};
  gLayoutCheckpointCount = 0;
  gLayoutStart = LayoutStartPoint{};
}

int32_t gLayoutState = 0;
char gLayoutName[kLayoutNameMax + 1] = {};
int32_t gLayoutRaceLength = 1;
int32_t gLayoutLegacyScale = 0;

void LayoutObjectRecord::ToBytes(uint8_t out[kLayoutRecordBytes]) const {
  // The unsigned copies make the shift independent of the sign: -2 becomes FE FF, and FromBytes
  // turns that back into -2.
  const uint16_t ux = static_cast<uint16_t>(x), uy = static_cast<uint16_t>(y);
  out[0] = static_cast<uint8_t>(ux & 0xFF);
  out[1] = static_cast<uint8_t>(ux >> 8);
  out[2] = static_cast<uint8_t>(uy & 0xFF);
  out[3] = static_cast<uint8_t>(uy >> 8);
  out[4] = static_cast<uint8_t>(z);
  out[5] = flags;
  out[6] = index;
  out[7] = heading;
}

LayoutObjectRecord LayoutObjectRecord::FromBytes(const uint8_t in[kLayoutRecordBytes]) {
  LayoutObjectRecord r;
  r.x = static_cast<int16_t>(static_cast<uint16_t>(in[0] | (in[1] << 8)));
  r.y = static_cast<int16_t>(static_cast<uint16_t>(in[2] | (in[3] << 8)));
  r.z = static_cast<int8_t>(in[4]);
  r.flags = in[5];
  r.index = in[6];
  r.heading = in[7];
  return r;
}

void SetLayoutUnnamed() {
  gLayoutState = 1;
  gLayoutName[0] = '\0';
}

void SetLayoutName(const char* title, const char* trackCode) {
  SetLayoutUnnamed();
  if (!title) return;
  const size_t codeLength = trackCode ? std::strlen(trackCode) : 0;
  const size_t length = std::strlen(title);
  // The length test comes first, so the loop below compares exactly the characters of the code and
  // stays inside both strings.
  if (length == codeLength + 1 && title[codeLength] == '_') {
    bool same = true;
    for (size_t i = 0; i < codeLength && same; ++i)
      same = std::tolower(static_cast<unsigned char>(title[i])) == std::tolower(static_cast<unsigned char>(trackCode[i]));
    if (same) return;
  }
  std::snprintf(gLayoutName, sizeof gLayoutName, "%s", title);
}

// Unlike ClearLayoutCourse this keeps the circles, which are entered directly in their table and
// can't be derived again from the placed objects.
void ResetLayoutState() {
  gLayoutStart = LayoutStartPoint{};
  for (LayoutCheckpointLine& l : gLayoutCheckpoints) l = LayoutCheckpointLine{};
  gLayoutCheckpointCount = 0;
}

int32_t CountRouteCheckers() {
  int32_t n = 0;
  for (int32_t i = 0; i < gLayoutCircleCount; ++i)
    if (!gLayoutCircles[i].Restricted()) ++n;
  return n;
}
