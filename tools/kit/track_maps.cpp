/*
 * Turns race paths into maps in two separate ways. For pictures, WriteTrackMaps goes through the
 * sites, MakeSitePicture collects each configuration's path from SampleRacePath, fits them all
 * into one square and strokes them with discs. For outlines, WriteMapOutlineOf is handed a path by
 * its caller and has MakeMapOutline copy the nodes. Configurations count from 1 in the arguments,
 * so array accesses subtract 1.
 */
#include "kit/track_maps.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "kit/site_layouts.h"
#include "kit/worlds.h"
#include "world/sites.h"

namespace kit {

namespace {

constexpr float kOneMetre = 65536.0f;
constexpr int kPictureSize = 256;

}  // namespace

std::vector<PathNode> SampleRacePath(int site, int config) {
  // The site is tested before it indexes gTrackSites, so the order of these conditions matters.
  if (site < 0 || site >= kTrackSiteRows || config < 1 || config > gTrackSites[site].configCount) return {};
  // The first site's first configuration is the octagon the world writer
  // makes itself; every other comes from the site's description.
  if (site == 0 && config == 1) return LoopPath(8, 120.0f, 0x0Du, kSamplePathPerSide).nodes;
  const int first = site == 0 ? 1 : 0;
  BuiltSite built = BuildSite(site, first, SiteSurfaces{}, 0);
  // BuildSite's list begins after the configurations counted by `first`: on site 0 configuration 2
  // is entry 0, while on other sites configuration 1 is.
  const size_t index = static_cast<size_t>(config - 1 - first);
  if (index >= built.configs.size()) return {};
  // A member of a local object is not moved out on return by itself; without std::move the node
  // list would be copied.
  return std::move(built.configs[index].path.nodes);
}

MapOutline MakeMapOutline(const TrackPath& racePath) {
  MapOutline o;
  // A negative checkpoint node falls back to the first node.
  o.start = std::max(racePath.checkpointNodes[0], 0);
  for (const PathNode& n : racePath.nodes) {
    MapOutlinePoint p;
    p.x = n.x;
    p.y = n.y;
    p.z = n.z;
    p.dir[0] = n.dir[0];
    p.dir[1] = n.dir[1];
    p.unused[0] = n.dir[2];
    p.unused[1] = n.leftLimit;
    p.unused[2] = n.rightLimit;
    p.lateral[0] = n.leftEdge;
    p.lateral[1] = n.rightEdge;
    o.points.push_back(p);
  }
  return o;
}

bool WriteMapOutlineOf(const TrackSite& site, int32_t config, const TrackPath& racePath) {
  if (config < 1 || config > site.configCount || !site.mapOutline[config - 1]) return true;
  // A flagged configuration without nodes is a failure, and no empty outline is written.
  if (racePath.nodes.empty()) return false;
  return WriteMapOutline(std::string("data/smx/") + site.shortCode + std::to_string(config) + ".pth",
                         MakeMapOutline(racePath));
}

RgbImage MakeSitePicture(int site, int size) {
  RgbImage img;
  img.width = img.height = size;
  img.rgb.assign(static_cast<size_t>(size) * static_cast<size_t>(size) * 3, 0);
  for (size_t i = 0; i < img.rgb.size(); i += 3) {
    img.rgb[i] = 70;
    img.rgb[i + 1] = 120;
    img.rgb[i + 2] = 60;
  }
  std::vector<std::vector<PathNode>> paths;
  // The box starts at the origin and only grows, so the origin is always in the picture. With no
  // nodes at all, half is still 30 and scale stays above zero.
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int c = 1; c <= gTrackSites[site].configCount; ++c) {
    std::vector<PathNode> nodes = SampleRacePath(site, c);
    for (const PathNode& n : nodes) {
      const float x = static_cast<float>(n.x) / kOneMetre, y = static_cast<float>(n.y) / kOneMetre;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    paths.push_back(std::move(nodes));
  }
  // The square round every road, 30 m to spare; one pixel a `scale` metres.
  const float half = std::max(maxX - minX, maxY - minY) / 2 + 30.0f;
  const float cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
  const float scale = 2 * half / static_cast<float>(size);
  const auto plot = [&](float x, float y, float radius, uint8_t shade) {
    // Rows run downward while y runs north, hence the reversed sign for py. The middle of the box
    // lands at size / 2.
    const int px = static_cast<int>((x - cx + half) / scale), py = static_cast<int>((cy + half - y) / scale);
    const int r = std::max(1, static_cast<int>(radius / scale));
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        const int qx = px + dx, qy = py + dy;
        if (dx * dx + dy * dy > r * r || qx < 0 || qy < 0 || qx >= size || qy >= size) continue;
        uint8_t* p = &img.rgb[(static_cast<size_t>(qy) * static_cast<size_t>(size) + static_cast<size_t>(qx)) * 3];
        p[0] = p[1] = p[2] = shade;
      }
  };
  for (const std::vector<PathNode>& nodes : paths) {
    for (size_t i = 0; i < nodes.size(); ++i) {
      const PathNode& a = nodes[i];
      // The remainder joins the last node back to the first and closes the loop.
      const PathNode& b = nodes[(i + 1) % nodes.size()];
      const float ax = static_cast<float>(a.x) / kOneMetre, ay = static_cast<float>(a.y) / kOneMetre;
      const float bx = static_cast<float>(b.x) / kOneMetre, by = static_cast<float>(b.y) / kOneMetre;
      const float length = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
      // Rounding down leaves discs less than two pixels apart on longer pieces, and their radius
      // of at least one pixel closes the gaps. Two nodes in the same place still get one step,
      // which keeps t from dividing by zero.
      const int steps = std::max(1, static_cast<int>(length / scale));
      // Half the distance between the limits serves as the disc's radius, held between 3 and 12 m:
      // limits -8 and 8 give 8.
      const float width = std::max(3.0f, (a.rightLimit - a.leftLimit) / 2);
      for (int k = 0; k <= steps; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(steps);
        plot(ax + (bx - ax) * t, ay + (by - ay) * t, std::min(width, 12.0f), 96);
      }
    }
  }
  return img;
}

bool WriteTrackMaps(const std::string& root, std::string* err) {
  // Passing ec selects the forms that do not throw; a picture folder that could not be made shows
  // up below as a failed WriteJpeg.
  std::error_code ec;
  std::filesystem::create_directories(root + "/data/smx", ec);
  std::filesystem::create_directories(root + "/data/pic", ec);
  for (int s = 0; s < kTrackSiteRows; ++s) {
    const TrackSite& site = gTrackSites[s];
    const std::string picture = root + "/data/pic/x_" + site.shortCode + ".jpg";
    if (!WriteJpeg(picture, MakeSitePicture(s, kPictureSize))) {
      if (err) *err = "cannot write the site picture " + picture;
      return false;
    }
  }
  return true;
}

}  // namespace kit
