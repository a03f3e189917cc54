// tests/solver.h — finds a way home for a dealt 4x4 board by the game's own rules (its fixed
// cells and its legal slides): tiles brought home one more at a time by small searches, quick
// rather than shortest. Milliseconds on levels 1, 2, 3 and 5; levels 4, 6, 7 and 8 can take
// seconds, so pick their deals by seed.
#pragma once
#include <array>
#include <cstdint>
#include <queue>
#include <utility>
#include <unordered_map>
#include <string>
#include <algorithm>
#include <vector>

#include "game/board.h"

namespace solver {

using Tiles = std::array<int, 16>;   // tiles[i] is the tile (1..16, 16 the hole) in cell i + 1
using Fixed = std::array<bool, 16>;  // fixed[i]: cell i + 1 never moves

// The level's fixed cells, cell 1 first.
inline Fixed LevelFixed(int level) {
    Fixed f{};
    for (int i = 0; i < 16; ++i) f[i] = game::IsFixed(level, i + 1);
    return f;
}

namespace detail {

// Whether the hole in cell `from` (0..15) may move to cell `to`, by the game's rule.
inline bool Slides(int level, int from, int to) {
    return to >= 0 && to < 16 && game::IsLegalTarget(level, from % 4, from / 4, to % 4, to / 4);
}

// The cells left of, right of, above and below `c`, or -1 where the board ends.
inline std::array<int, 4> Beside(int c) {
    return {c % 4 > 0 ? c - 1 : -1, c % 4 < 3 ? c + 1 : -1, c - 4, c + 4};
}

// dist[a][b]: moves between cells a and b through free cells only.
struct Distances {
    int d[16][16];
    explicit Distances(int level) {
        for (int a = 0; a < 16; ++a) {
            for (int b = 0; b < 16; ++b) d[a][b] = 99;
            if (game::IsFixed(level, a + 1)) continue;
            int queue[16], head = 0, tail = 0;
            d[a][a] = 0;
            queue[tail++] = a;
            while (head < tail) {
                int c = queue[head++];
                for (int n : Beside(c)) {
                    if (!Slides(level, c, n) || d[a][n] != 99) continue;
                    d[a][n] = d[a][c] + 1;
                    queue[tail++] = n;
                }
            }
        }
    }
};

// A stage's view of the board: the hole's cell, then the cells of the tiles it follows.
struct View {
    int hole;
    int cell[16];  // cell of tracked tile i, for the tiles listed in the stage's order
};

inline std::uint64_t Key(const View& v, int tracked) {
    std::uint64_t k = static_cast<std::uint64_t>(v.hole);
    for (int i = 0; i < tracked; ++i) k |= static_cast<std::uint64_t>(v.cell[i]) << (4 * (i + 1));
    return k;
}

inline int Cost(const View& v, const int* order, int tracked, const Distances& dist) {
    int h = 0;
    for (int i = 0; i < tracked; ++i) h += dist.d[v.cell[i]][order[i] - 1];
    return h;
}

// Weighted A* over views that follow only the first `tracked` tiles of `order`: the others are
// alike, so the search stays small. Returns the hole's cells until those tiles are all home.
inline std::vector<int> Stage(View start, const int* order, int tracked, int level,
                              const Distances& dist, int weight) {
    struct Node {
        int f, g;
        View v;
        bool operator>(const Node& o) const { return f != o.f ? f > o.f : g < o.g; }
    };
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> open;
    std::unordered_map<std::uint64_t, std::pair<std::uint64_t, int>> seen;  // parent, g
    std::uint64_t startKey = Key(start, tracked), goalKey = 0;
    bool found = false;
    seen[startKey] = {startKey, 0};
    open.push({weight * Cost(start, order, tracked, dist), 0, start});
    while (!open.empty()) {
        Node n = open.top();
        open.pop();
        std::uint64_t key = Key(n.v, tracked);
        if (n.g != seen[key].second) continue;  // a better way here was found since
        if (Cost(n.v, order, tracked, dist) == 0) {
            goalKey = key;
            found = true;
            break;
        }
        for (int c : Beside(n.v.hole)) {
            if (!Slides(level, n.v.hole, c)) continue;
            View next = n.v;
            for (int i = 0; i < tracked; ++i)
                if (next.cell[i] == c) next.cell[i] = n.v.hole;
            next.hole = c;
            std::uint64_t nk = Key(next, tracked);
            auto it = seen.find(nk);
            if (it != seen.end() && it->second.second <= n.g + 1) continue;
            seen[nk] = {key, n.g + 1};
            open.push({n.g + 1 + weight * Cost(next, order, tracked, dist), n.g + 1, next});
        }
    }
    std::vector<int> path;
    if (!found) return path;
    for (std::uint64_t k = goalKey; k != startKey; k = seen[k].first) path.push_back(k & 15);
    return {path.rbegin(), path.rend()};
}

}  // namespace detail

// The cells (0..15) the hole moves to, one per move, from `tiles` to the solved board of the
// level; empty when the board is already solved. The tiles are brought home one more at a time,
// each stage keeping the earlier ones home. Assumes the board can be solved (every dealt board
// can).
inline std::vector<int> Solve(Tiles tiles, int level, int weight = 2) {
    using namespace detail;
    Distances dist(level);
    int order[16], count = 0;  // row order, the fixed cells' tiles already home
    for (int t = 1; t <= 15; ++t)
        if (!game::IsFixed(level, t)) order[count++] = t;
    std::vector<int> path;
    for (int tracked = 1; tracked <= count; ++tracked) {
        View v{};
        for (int c = 0; c < 16; ++c) {
            if (tiles[c] == 16) v.hole = c;
            for (int i = 0; i < tracked; ++i)
                if (tiles[c] == order[i]) v.cell[i] = c;
        }
        for (int c : Stage(v, order, tracked, level, dist, weight)) {
            int hole = 0;
            while (tiles[hole] != 16) ++hole;
            std::swap(tiles[hole], tiles[c]);
            path.push_back(c);
        }
    }
    return path;
}

// The arrow keys (Hole mode, the default) that solve a dealt board as `board` prints it.
inline std::vector<std::string> Arrows(const std::vector<int>& dealt, int level) {
    Tiles tiles;
    std::copy(dealt.begin(), dealt.begin() + 16, tiles.begin());
    int hole = static_cast<int>(std::find(tiles.begin(), tiles.end(), 16) - tiles.begin());
    std::vector<std::string> keys;
    for (int cell : Solve(tiles, level)) {
        keys.push_back(cell == hole - 4 ? "Up" : cell == hole + 4 ? "Down" : cell == hole - 1 ? "Left" : "Right");
        hole = cell;
    }
    return keys;
}

// The same as a script's lines, one key a line.
inline std::string ArrowScript(const std::vector<int>& dealt, int level) {
    std::string script;
    for (const std::string& key : Arrows(dealt, level)) script += "key " + key + "\n";
    return script;
}

}  // namespace solver
