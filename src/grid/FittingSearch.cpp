#include "grid/FittingSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace boxpack {

// Every search summarises the taken and missing cells once as 2D prefix counts, so that a
// candidate is judged with four reads instead of a look-up per cell. The summary reads the
// flag block the tiles share; a tile destroyed since generation still has its entry there, so
// every answer is checked against the tiles themselves, and should one of them be gone the
// search runs again with a summary that looks at every tile. (A candidate wrongly taken as free
// only matters if it is the answer: one that loses changes nothing.)

namespace {

constexpr double kFloatRoundoff = 1.0 / 16777216.0;           // 2^-24
constexpr double kDoubleRoundoff = 1.0 / 9007199254740992.0;  // 2^-53
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The distance the near search ranks candidates by, in single precision: the ranking (ties
// included) is defined by these exact float operations.
float Distance(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int FootprintSize(int size) {
    return size < 0 ? 0 : size;
}

bool AllPresent(const FittingSearch::TileArray& cells) {
    return std::all_of(cells.begin(), cells.end(), [](const Ref<GridTile>& t) { return bool(t); });
}

}  // namespace

void FittingSearch::SummariseOccupancy(const Grid& grid, int w, int h, int64_t stride,
                                       int64_t count, bool checkTiles) {
    summaryW_ = w;
    summaryH_ = h;
    summaryStride_ = stride;
    const size_t cols = static_cast<size_t>(w) + 1;
    blockedSums_.assign(cols * (static_cast<size_t>(h) + 1), 0);
    const uint8_t* flags = grid.taken != nullptr ? grid.taken->data() : nullptr;
    count = std::min<int64_t>(count, grid.taken != nullptr ? int64_t(grid.taken->size()) : 0);
    for (int y = 0; y < h; ++y) {
        int run = 0;
        const int* above = &blockedSums_[static_cast<size_t>(y) * cols];
        int* row = &blockedSums_[static_cast<size_t>(y + 1) * cols];
        for (int x = 0; x < w; ++x) {
            const int64_t index = x + y * stride;
            bool blocked = index >= count || flags[index] != 0;
            if (checkTiles && !blocked) blocked = !grid.tiles[static_cast<size_t>(index)];
            run += blocked ? 1 : 0;
            row[x + 1] = above[x + 1] + run;
        }
    }
}

int FittingSearch::BlockedIn(int i, int j, int fx, int fy) const {
    const size_t cols = static_cast<size_t>(summaryW_) + 1;
    const size_t top = static_cast<size_t>(j) * cols;
    const size_t bottom = static_cast<size_t>(j + fy) * cols;
    return blockedSums_[bottom + i + fx] - blockedSums_[top + i + fx] - blockedSums_[bottom + i] +
           blockedSums_[top + i];
}

FittingSearch::TileArray FittingSearch::CandidateTiles(const Grid& grid, int i, int j, int fx,
                                                       int fy) const {
    TileArray cells;
    cells.reserve(static_cast<size_t>(fx) * static_cast<size_t>(fy));
    for (int k = 0; k < fx; ++k)
        for (int l = 0; l < fy; ++l)
            cells.push_back(grid.tiles[static_cast<size_t>((i + k) + (j + l) * summaryStride_)]);
    return cells;
}

bool FittingSearch::FindFirst(const Grid& grid, int footprintX, int footprintY, TileArray& cells) {
    cells = TileArray();
    const int fx = FootprintSize(footprintX);
    const int fy = FootprintSize(footprintY);
    const int64_t tx = grid.sizeX;
    const int64_t ty = grid.sizeY;
    if (tx - fx < 0 || ty - fy < 0) return false;
    // No cells to test: the first offset visited fits.
    if (fx == 0 || fy == 0) return true;
    // Cell (x, y) is the tile at index x + y × sizeX; indices past the array are missing.
    const int64_t count = static_cast<int64_t>(grid.tiles.size());
    const int64_t w = std::min(tx, count);
    const int64_t h = std::min(ty, (count + tx - 1) / tx);
    if (w < fx || h < fy) return false;
    for (const bool checkTiles : {false, true}) {
        SummariseOccupancy(grid, static_cast<int>(w), static_cast<int>(h), tx, count, checkTiles);
        TileArray found;
        for (int i = 0; i <= w - fx && found.empty(); ++i)
            for (int j = 0; j <= h - fy && found.empty(); ++j)
                if (BlockedIn(i, j, fx, fy) == 0) found = CandidateTiles(grid, i, j, fx, fy);
        if (!AllPresent(found)) continue;  // a tile is gone: judge again by the tiles
        if (found.empty()) return false;
        cells = std::move(found);
        return true;
    }
    return false;
}

std::vector<SnapableData> FittingSearch::FindAll(const Grid& grid, int footprintX, int footprintY) {
    std::vector<SnapableData> found;
    const int fx = FootprintSize(footprintX);
    const int fy = FootprintSize(footprintY);
    if (int64_t{grid.sizeX} - fx >= 0 && int64_t{grid.sizeY} - fy >= 0) {
        if (fx == 0 || fy == 0) {
            // A footprint without cells fits at every offset.
            for (int64_t i = 0; i <= int64_t{grid.sizeX} - fx; ++i)
                for (int64_t j = 0; j <= int64_t{grid.sizeY} - fy; ++j) found.emplace_back();
        } else {
            // Cells beyond the generated columns or rows have no tile.
            const int w = std::max(0, std::min(grid.sizeX, grid.generated.X));
            const int h = std::max(0, std::min(grid.sizeY, grid.generated.Y));
            for (const bool checkTiles : {false, true}) {
                if (w < fx || h < fy) break;
                SummariseOccupancy(grid, w, h, grid.generated.X,
                                   static_cast<int64_t>(grid.tiles.size()), checkTiles);
                found.clear();
                bool complete = true;
                for (int i = 0; i <= w - fx && complete; ++i)
                    for (int j = 0; j <= h - fy && complete; ++j)
                        if (BlockedIn(i, j, fx, fy) == 0) {
                            found.push_back(SnapableData{CandidateTiles(grid, i, j, fx, fy)});
                            complete = AllPresent(found.back().gridTiles);
                        }
                if (complete) break;
                found.clear();  // a tile is gone: judge again by the tiles
            }
        }
    }
    return found;
}

// The nearest free candidate is ranked by a single-precision distance whose value depends on
// the order of the float additions, so the answer (ties included) must come from exactly those
// operations. Computing them for every free candidate costs fx × fy additions each; instead each
// free candidate first gets a double-precision estimate from prefix sums (constant time), and
// only candidates whose estimate lies within the proven error bound of the best estimate are
// evaluated exactly, in scan order, with the strict comparison of the rule.
//
// Bound: with u = 2^-24, every value and the position within M in magnitude, the float centre
// of n values is within n·u·M of the true centre, and the float distance within 2(n + 4)·u·M
// of the true distance; the estimate's error is far below (double prefix sums over w × h cells:
// at most 2^-53·M·(w + 1)(h + 1)(w + h + 4) times a small constant). Both bounds are doubled
// below. If the true winner W and the candidate B with the lowest estimate differ, then
// estimate(W) <= float(W) + E <= float(B) + E <= estimate(B) + 2E, so W is among the candidates
// evaluated exactly. Non-finite values, or values whose squares could overflow, fall back to
// evaluating every free candidate exactly.
std::optional<FittingSearch::TileArray> FittingSearch::FindNearest(const Grid& grid, int footprintX,
                                                                   int footprintY, Vec3 position) {
    const int fx = FootprintSize(footprintX);
    const int fy = FootprintSize(footprintY);
    if (int64_t{grid.sizeX} - fx < 0 || int64_t{grid.sizeY} - fy < 0) return std::nullopt;
    // The centre of no tiles is undefined (0 / 0), and an undefined distance never wins.
    if (fx == 0 || fy == 0) return std::nullopt;
    const int w = std::max(0, std::min(grid.sizeX, grid.generated.X));
    const int h = std::max(0, std::min(grid.sizeY, grid.generated.Y));
    if (w < fx || h < fy) return std::nullopt;
    const int64_t count = static_cast<int64_t>(grid.tiles.size());
    const size_t cols = static_cast<size_t>(w) + 1;
    const double n = static_cast<double>(fx) * fy;

    // World x and z of every cell's tile, their prefix sums, and the largest |x| or |z|. False
    // when a tile the flags call free is gone.
    double largest = 0.0;
    const auto gather = [&](bool checkTiles) {
        cellX_.assign(static_cast<size_t>(w) * h, 0.0f);
        cellZ_.assign(static_cast<size_t>(w) * h, 0.0f);
        sumX_.assign(cols * (static_cast<size_t>(h) + 1), 0.0);
        sumZ_.assign(cols * (static_cast<size_t>(h) + 1), 0.0);
        const uint8_t* flags = grid.taken->data();
        bool consistent = true;
        for (int y = 0; y < h; ++y) {
            double runX = 0.0;
            double runZ = 0.0;
            for (int x = 0; x < w; ++x) {
                const size_t index = static_cast<size_t>(x + int64_t{y} * grid.generated.X);
                const size_t cell = static_cast<size_t>(x) + static_cast<size_t>(y) * w;
                if (const GridTile* tile = grid.tiles[index].Get()) {
                    const Vec3 p = tile->GetNode().Position();
                    cellX_[cell] = p.x;
                    cellZ_[cell] = p.z;
                    largest = std::max({largest, std::fabs(double{p.x}), std::fabs(double{p.z})});
                    if (!std::isfinite(p.x) || !std::isfinite(p.z)) largest = kInfinity;
                } else if (!checkTiles && flags[index] == 0) {
                    consistent = false;
                }
                runX += cellX_[cell];
                runZ += cellZ_[cell];
                const size_t at = static_cast<size_t>(y + 1) * cols + x + 1;
                sumX_[at] = sumX_[at - cols] + runX;
                sumZ_[at] = sumZ_[at - cols] + runZ;
            }
        }
        return consistent;
    };
    const auto rectangle = [&](const std::vector<double>& sums, int i, int j) {
        const size_t top = static_cast<size_t>(j) * cols;
        const size_t bottom = static_cast<size_t>(j + fy) * cols;
        return sums[bottom + i + fx] - sums[top + i + fx] - sums[bottom + i] + sums[top + i];
    };

    double lowest = kInfinity;
    const double py = position.y;
    for (const bool checkTiles : {false, true}) {
        SummariseOccupancy(grid, w, h, grid.generated.X, count, checkTiles);
        accepted_.clear();
        lowest = kInfinity;
        largest = 0.0;
        bool gathered = false;
        bool consistent = true;
        for (int i = 0; i <= w - fx && consistent; ++i) {
            for (int j = 0; j <= h - fy; ++j) {
                if (BlockedIn(i, j, fx, fy) != 0) continue;
                if (!gathered) {
                    gathered = true;
                    consistent = gather(checkTiles);
                    if (!consistent) break;
                }
                const double dx = position.x - rectangle(sumX_, i, j) / n;
                const double dz = position.z - rectangle(sumZ_, i, j) / n;
                const double estimate = std::sqrt(dx * dx + py * py + dz * dz);
                accepted_.push_back(Candidate{i, j, estimate});
                lowest = std::min(lowest, estimate);
            }
        }
        if (consistent) break;  // else a tile is gone: judge again by the tiles
    }
    if (accepted_.empty()) return std::nullopt;

    const double magnitude =
        largest + std::max({std::fabs(double{position.x}), std::fabs(double{position.y}),
                            std::fabs(double{position.z})});
    const bool bounded = std::isfinite(magnitude) && magnitude < 1e18 && std::isfinite(lowest);
    double threshold = kInfinity;
    if (bounded) {
        const double floatError = 4.0 * (n + 8.0) * kFloatRoundoff * magnitude;
        const double estimateError =
            8.0 * kDoubleRoundoff * magnitude *
            ((static_cast<double>(w) + 1) * (static_cast<double>(h) + 1) * (w + h + 4.0) + 4.0);
        // The absolute term covers rounding among subnormal numbers.
        threshold = lowest + 2.0 * (floatError + estimateError) + 1e-30;
    }

    const float tileCount = static_cast<float>(fx * fy);
    float best = std::numeric_limits<float>::infinity();
    const Candidate* chosen = nullptr;
    for (const Candidate& c : accepted_) {
        if (bounded && !(c.estimate <= threshold)) continue;
        float sx = 0.0f;
        float sz = 0.0f;
        for (int k = 0; k < fx; ++k) {
            for (int l = 0; l < fy; ++l) {
                const size_t cell = static_cast<size_t>(c.i + k) + static_cast<size_t>(c.j + l) * w;
                sx += cellX_[cell];
                sz += cellZ_[cell];
            }
        }
        const float d = Distance(position, Vec3(sx / tileCount, 0.0f, sz / tileCount));
        if (d < best) {
            best = d;
            chosen = &c;
        }
    }
    if (chosen == nullptr) return std::nullopt;
    return CandidateTiles(grid, chosen->i, chosen->j, fx, fy);
}

}  // namespace boxpack
