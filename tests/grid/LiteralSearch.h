#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "grid/Coord.h"
#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "grid/SnapableData.h"

// The fitting search exactly as the rules lay it out, cell by cell, each cell found by the
// linear look-up CoordToIndex2: the reference the fast searches are held to, answer for answer.
namespace boxpack::test::literal {

using Tiles = std::vector<Ref<GridTile>>;

// The target tile whose coordinate is `c`, or absent.
inline Ref<GridTile> TileAt(const GridArea& target, Coord c) {
    const int index = target.CoordToIndex2(c);
    return index < 0 ? Ref<GridTile>() : target.GetTiles()[static_cast<size_t>(index)];
}

// The candidate scan: every free placement, i outer, j inner, cells k outer, l inner.
inline std::vector<SnapableData> Scan(const GridArea& target, const GridArea& footprint) {
    const int tx = target.sizeX;
    const int ty = target.sizeY;
    const int fx = std::max(0, footprint.sizeX);
    const int fy = std::max(0, footprint.sizeY);
    std::vector<SnapableData> list;
    if (tx - fx < 0) return list;
    for (int i = 0; i <= tx - fx; ++i) {
        for (int j = 0; j <= ty - fy; ++j) {
            bool rejected = false;
            for (int k = 0; k < fx && !rejected; ++k) {
                for (int l = 0; l < fy; ++l) {
                    const GridTile* tile = TileAt(target, Coord(i + k, j + l)).Get();
                    if (tile == nullptr || tile->hasSnapped) {
                        rejected = true;
                        break;
                    }
                }
            }
            if (rejected) continue;
            SnapableData candidate;
            candidate.gridTiles.resize(static_cast<size_t>(fx) * fy);
            for (int k = 0; k < fx; ++k)
                for (int l = 0; l < fy; ++l)
                    candidate.gridTiles[static_cast<size_t>(k * fy + l)] =
                        TileAt(target, Coord(i + k, j + l));
            list.push_back(std::move(candidate));
        }
    }
    return list;
}

// Mean world x and z of the tiles' nodes, summed in array order; y = 0.
inline Vec3 Centre(const Tiles& tiles) {
    float x = 0.0f;
    float z = 0.0f;
    for (const auto& tile : tiles) {
        const Vec3 p = tile->GetNode().Position();
        x += p.x;
        z += p.z;
    }
    const auto n = static_cast<float>(tiles.size());
    return {x / n, 0.0f, z / n};
}

inline float Distance(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The candidate of `list` nearest to `position`; the first in list order wins a tie.
inline std::optional<Tiles> Nearest(const std::vector<SnapableData>& list, Vec3 position) {
    float best = std::numeric_limits<float>::infinity();
    const SnapableData* chosen = nullptr;
    for (const SnapableData& candidate : list) {
        const float d = Distance(position, Centre(candidate.gridTiles));
        if (d < best) {
            best = d;
            chosen = &candidate;
        }
    }
    if (chosen == nullptr) return std::nullopt;
    return chosen->gridTiles;
}

// The free placement nearest to `position`; the first in scan order wins a tie.
inline std::optional<Tiles> Near(const GridArea& target, const GridArea& footprint, Vec3 position) {
    return Nearest(Scan(target, footprint), position);
}

// The free-space test: cells taken by row-major index (i + k) + (j + l) × sizeX.
inline bool CheckEmptySpace(const GridArea& target, const GridArea& footprint, Tiles& tiles) {
    tiles.clear();
    const int tx = target.sizeX;
    const int ty = target.sizeY;
    const int fx = std::max(0, footprint.sizeX);
    const int fy = std::max(0, footprint.sizeY);
    if (tx - fx < 0) return false;
    const auto& all = target.GetTiles();
    for (int i = 0; i <= tx - fx; ++i) {
        for (int j = 0; j <= ty - fy; ++j) {
            tiles.clear();
            bool abandoned = false;
            for (int k = 0; k < fx && !abandoned; ++k) {
                for (int l = 0; l < fy; ++l) {
                    const int64_t index = (i + k) + int64_t{j + l} * tx;
                    const Ref<GridTile> tile = index < static_cast<int64_t>(all.size())
                                                   ? all[static_cast<size_t>(index)]
                                                   : Ref<GridTile>();
                    tiles.push_back(tile);
                    if (!tile || tile->hasSnapped) {
                        tiles.clear();
                        abandoned = true;
                        break;
                    }
                }
            }
            if (!abandoned) return true;
        }
    }
    return false;
}

}  // namespace boxpack::test::literal
