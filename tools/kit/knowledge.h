// Knowledge files of the content kit: the writer (also for the tests'
// fixtures), the line maker that draws a racing line from a track path alone,
// and the sample files of every race path and kit car.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "world/knowledge.h"
#include "world/trackpath.h"

class Car;

namespace kit {

// What a knowledge file holds, field for field.
struct KnowledgeFile {
  int32_t version = kKnowledgeFileVersion;
  uint8_t rearWing = 0, frontWing = 0, setupByte2 = 0, setupByte3 = 0;
  uint16_t finalDrive = 0;
  int16_t setupWord = 0;
  float fuelPerLap = 0, topSpeed = 0, lapTime = 0, tankCapacity = 0;
  int32_t nodeCount = 0;
  std::vector<KnowledgeSegment> segments;
  // The segment count written: -1 the number of segments (fixtures write
  // others).
  int32_t writtenSegmentCount = -1;
};

// "VTLKNW" with the file's version and the fields in the reader's order;
// false when the file cannot be written.
bool WriteKnowledgeFile(const std::string& path, const KnowledgeFile& file);

// The control points of a racing line for a car of half width `halfWidth`
// on the path: the road edges narrowed by half width + 1.15 m, a band of
// least curvature by a fixed number of relaxation sweeps in node order,
// control points every few nodes and where the band's turn changes side,
// each with the band's heading against the path's and its offset. A segment
// whose curve strays from the band is split until it follows it. The line is
// then built (world/racingline.h, on the current track world) and, where the
// arcs a driver runs between its nodes come within half width + 0.3 m of the
// outer limits, the band moves away and the line is made again; *arcsFit
// tells whether they all keep clear in the end. False when the narrowed road
// has no room at some node or the line builder refuses the line.
bool MakeLine(const TrackPath& path, float halfWidth, std::vector<KnowledgeSegment>* segments,
              bool* arcsFit = nullptr);

// The offsets of the band alone (one per node), as MakeLine draws it.
bool MakeBand(const TrackPath& path, float halfWidth, std::vector<float>* offsets);

// Writes root/data/knw/<track code>_<car code>.knw for every race-path
// configuration of every sample site (reversed too where the path is
// reversible) and every kit car. Loads the sample worlds from root (they
// must be written first).
bool WriteSampleKnowledge(const std::string& root, std::string* err);

}  // namespace kit
