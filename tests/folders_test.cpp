// tests/folders_test.cpp — the include graph between the source tree's folders: printed, and
// held to the layout's rules: no folder reaches back into one that reaches it, the leaves include
// nothing of the program, the game's folders include no host header, and inside platform/ the
// layers keep their order: backends, then the host layer, then the machine (with its OS layer
// beside it), the machine's devices including no backend and no host layer, no backend another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = TESSARIN_SOURCE_DIR;
const std::set<std::string> kGameHalf = {"game", "gfx", "input", "sound", "ui", "scores",
                                         "state", "font", "rng"};
const std::set<std::string> kLeaves = {"state", "font"};

struct Include {
    fs::path file;  // the including file, relative to the root
    std::string target;
    bool angled;
};

bool IsSource(const fs::path& p) {
    static const std::set<std::string> kinds = {".h", ".hpp", ".c", ".cpp", ".inc"};
    return kinds.count(p.extension().string()) > 0;
}

// A build tree or a hidden folder holds nothing of the sources.
bool Skipped(const fs::path& dir) {
    std::string name = dir.filename().string();
    return name.empty() || name[0] == '.' || fs::exists(dir / "CMakeCache.txt");
}

std::vector<Include> IncludesIn(const fs::path& file) {
    std::vector<Include> found;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line.compare(at, 8, "#include") != 0) continue;
        std::size_t open = line.find_first_of("\"<", at + 8);
        if (open == std::string::npos) continue;
        std::size_t close = line.find(line[open] == '"' ? '"' : '>', open + 1);
        if (close == std::string::npos) continue;
        found.push_back({fs::relative(file, kRoot), line.substr(open + 1, close - open - 1),
                         line[open] == '<'});
    }
    return found;
}

std::vector<Include> AllIncludes() {
    std::vector<Include> all;
    for (const auto& top : fs::directory_iterator(kRoot)) {
        if (!top.is_directory() || Skipped(top.path())) continue;
        for (auto it = fs::recursive_directory_iterator(top.path()); it != fs::end(it); ++it) {
            if (it->is_directory() && Skipped(it->path())) it.disable_recursion_pending();
            else if (it->is_regular_file() && IsSource(it->path()))
                for (Include& i : IncludesIn(it->path())) all.push_back(std::move(i));
        }
    }
    return all;
}

// The node a file belongs to: its top folder; inside platform/, its subfolder (a backend, the
// host layer, the OS layer), the files of platform/ itself being the machine and its devices.
std::string FolderOf(const fs::path& relative) {
    auto part = relative.begin();
    std::string top = (part++)->string();
    if (top != "platform" || part == relative.end()) return top;
    std::string sub = (part++)->string();
    return part == relative.end() ? top : top + "/" + sub;
}

// The folder a quoted include lands in: beside the including file, else from the root; "" for
// one made by the build (the font's glyphs).
std::string TargetFolder(const Include& i) {
    fs::path beside = kRoot / i.file.parent_path() / i.target;
    if (fs::exists(beside)) return FolderOf(fs::relative(beside, kRoot));
    if (fs::exists(kRoot / i.target)) return FolderOf(i.target);
    return "";
}

using Graph = std::map<std::string, std::set<std::string>>;

Graph FolderGraph(const std::vector<Include>& includes) {
    Graph g;
    for (const Include& i : includes) {
        std::string from = FolderOf(i.file), to = i.angled ? "" : TargetFolder(i);
        g[from];
        if (!to.empty() && to != from) g[from].insert(to);
    }
    return g;
}

// Depth first from `at`; a folder met again on the path closes a cycle.
bool FindCycle(const Graph& g, const std::string& at, std::map<std::string, int>& state,
               std::vector<std::string>& path, std::string& cycle) {
    state[at] = 1;  // on the path
    path.push_back(at);
    for (const std::string& next : g.at(at)) {
        if (state[next] == 1) {
            auto from = std::find(path.begin(), path.end(), next);
            for (auto p = from; p != path.end(); ++p) cycle += *p + " -> ";
            cycle += next;
            return true;
        }
        if (state[next] == 0 && g.count(next) && FindCycle(g, next, state, path, cycle)) return true;
    }
    path.pop_back();
    state[at] = 2;  // done
    return false;
}

// A cycle through the graph as "a -> b -> a", or "" when there is none.
std::string Cycle(const Graph& g) {
    std::map<std::string, int> state;
    std::vector<std::string> path;
    std::string cycle;
    for (const auto& [folder, _] : g)
        if (state[folder] == 0 && FindCycle(g, folder, state, path, cycle)) break;
    return cycle;
}

const std::set<std::string> kBackends = {"platform/headless", "platform/sdl", "platform/web"};
const std::string kMachine = "platform", kHostLayer = "platform/host", kOsLayer = "platform/os";

// Every include that breaks the order of platform/'s layers, as "from -> to".
std::vector<std::string> LayerFaults(const Graph& g) {
    std::vector<std::string> faults;
    for (const auto& [from, targets] : g)
        for (const std::string& to : targets) {
            bool toBackend = kBackends.count(to) > 0;
            bool fault = (from == kMachine && (toBackend || to == kHostLayer || to == kOsLayer)) ||
                         ((from == kHostLayer || from == kOsLayer) && toBackend) ||
                         (from == kOsLayer && to == kHostLayer) ||
                         (kBackends.count(from) && toBackend);
            if (fault) faults.push_back(from + " -> " + to);
        }
    return faults;
}

}  // namespace

TEST(Folders, IncludeGraphHasNoCycleAndTheLeavesIncludeNothingOfTheProgram) {
    Graph g = FolderGraph(AllIncludes());
    ASSERT_TRUE(g.count("game") && g.count("platform") && g.count(kHostLayer) && g.count(kOsLayer))
        << "no sources found under " << kRoot;
    for (const auto& [folder, targets] : g) {
        std::string line = folder + " ->";
        for (const std::string& t : targets) line += " " + t;
        std::printf("%s\n", line.c_str());
    }
    EXPECT_EQ(Cycle(g), "") << "folders in a cycle";
    for (const std::string& leaf : kLeaves)
        EXPECT_TRUE(g[leaf].empty()) << leaf << "/ includes other folders of the program";
}

TEST(Folders, TheGameIncludesNoHostHeader) {
    for (const Include& i : AllIncludes()) {
        if (!i.angled || !kGameHalf.count(FolderOf(i.file))) continue;
        // The standard library's headers have neither a suffix nor a folder: <cstdint>, <array>.
        bool standard = i.target.find_first_of("./") == std::string::npos;
        EXPECT_TRUE(standard) << i.file << " includes <" << i.target << ">";
    }
}

TEST(Folders, PlatformsLayersKeepTheirOrder) {
    Graph g = FolderGraph(AllIncludes());
    for (const std::string& backend : kBackends) EXPECT_TRUE(g.count(backend)) << backend;
    EXPECT_EQ(LayerFaults(g), std::vector<std::string>{});
}

// The rule itself, on a graph made for it: each include a layer may not make is caught.
TEST(Folders, EveryIncludeAgainstTheLayersIsCaught) {
    Graph g = {
        {"platform", {"platform/sdl", "platform/host", "platform/os"}},
        {"platform/host", {"platform", "platform/web"}},
        {"platform/os", {"platform", "platform/host"}},
        {"platform/sdl", {"platform/host", "platform/os", "platform", "platform/headless"}},
        {"platform/headless", {"platform/host", "platform/os", "platform"}},
    };
    std::vector<std::string> want = {
        "platform -> platform/host",   "platform -> platform/os",
        "platform -> platform/sdl",    "platform/host -> platform/web",
        "platform/os -> platform/host", "platform/sdl -> platform/headless",
    };
    EXPECT_EQ(LayerFaults(g), want);
}
