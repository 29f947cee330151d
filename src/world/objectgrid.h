// The 16 x 16 object grid over the track area: per cell the list of objects
// with a driving surface and the list of poles (fixed, built for the active
// configuration), and the linked lists of the movable placed objects that
// rest in the cell (nodes from one pool allocated per rebuild, so moving an
// object allocates nothing).
//
// Until the extent has a cell size the grid answers nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class WorldObject;
class MeshObject;

inline constexpr int32_t kGridSize = 16;
inline constexpr int32_t kGridCells = kGridSize * kGridSize;
inline constexpr int32_t kMinGridCell = 0xA0000;  // 10 m
// One pole radius unit (a centimetre) in 16.16.
inline constexpr int32_t kPoleUnit = 655;

struct GridCell {
  uint16_t surfaceCount = 0, postCount = 0;
  WorldObject* const* surfaces = nullptr;  // null for an empty list
  WorldObject* const* posts = nullptr;
};

struct GridNode {
  GridNode* next = nullptr;
  MeshObject* object = nullptr;  // null: a free node
};

struct ObjectGrid {
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;  // 16.16
  int32_t cellWidth = 0, cellHeight = 0;
  std::array<GridCell, kGridCells> cells{};
  std::vector<WorldObject*> lists;  // every cell's surfaces in cell order, then the posts

  std::vector<MeshObject*> movables;
  std::vector<GridNode> pool;
  int32_t cursor = 0;
  std::array<GridNode*, kGridCells> heads{};

  bool HasCells() const { return cellWidth > 0 && cellHeight > 0; }
  // The extent from a box: cells of (max - min) / 16, at least 10 m, and the
  // maximum moved to min + 16 cells.
  void SetExtent(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // The cells of the square (x, y) +- r: columns x0..x1 and rows y0..y1 by
  // truncating division, clamped to the grid; false when the square misses
  // the grid (or the grid has no cell size).
  bool GetCells(int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1, int32_t x, int32_t y, int32_t r) const;
  // The same for a rectangle.
  bool GetCellsOfBox(int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1, int32_t bx0, int32_t by0, int32_t bx1,
                     int32_t by1) const;
  // The cell index of a point inside the grid, -1 outside.
  int32_t CellOf(int32_t x, int32_t y) const;
  void ClearStatic();
  void ClearMovable();
  void LinkNode(int32_t column, int32_t row, MeshObject* object);
  void UnlinkNode(int32_t column, int32_t row, MeshObject* object);
};
