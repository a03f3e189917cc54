// tools/datagen/main.cpp — writes the game's 32 data files into a directory, and on request a
// PNG sheet of every picture for a person to look over, with the measure of each level's pieces,
// and the desktop icon at every size.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/datagen/datagen.h"

namespace datagen {

// The pictures are independent of each other, so each is painted on a thread of its own; the
// result does not depend on the order in which they finish.
DataSet MakeDataSet() {
    // The threads below write into this object through a reference, so it has to stay in place
    // until the last of them is joined. Each one assigns a different member, which is why no lock
    // is needed.
    DataSet set;
    std::vector<std::thread> painters;
    painters.emplace_back([&set] { set.title = TitlePicture(); });
    painters.emplace_back([&set] { set.menu = MenuPicture(); });
    painters.emplace_back([&set] { set.about = AboutPicture(); });
    // The level number is captured by value: the loop changes its own copy while the threads are
    // still starting. Levels count from 1 and the array from 0, hence the index one lower.
    for (int level = 1; level <= 8; ++level)
        painters.emplace_back([&set, level] { set.level[level - 1] = LevelPicture(level); });
    // The bar, hole, dark palette and sounds are made on the calling thread while the painters
    // run.
    set.bar = BarImage();
    set.hole = HoleImage();
    set.dark = DarkPalette();
    for (int n = 1; n <= 7; ++n) set.sound[n - 1] = SoundEffect(n);
    // Returning before every join would hand back pictures still being painted.
    for (std::thread& painter : painters) painter.join();
    return set;
}

namespace {

namespace fs = std::filesystem;

// Lays an image out as width, height, then the pixels, with each dimension as two bytes, low byte
// first. A width of 320 becomes 0x40 0x01. Two bytes hold at most 65535, so a larger dimension
// would not survive.
std::string BifBytes(const Image& image) {
    std::string bytes;
    bytes.push_back(static_cast<char>(image.width & 0xff));
    bytes.push_back(static_cast<char>(image.width >> 8));
    bytes.push_back(static_cast<char>(image.height & 0xff));
    bytes.push_back(static_cast<char>(image.height >> 8));
    bytes.append(image.pixels.begin(), image.pixels.end());
    return bytes;
}

// Copies element by element, so it takes any container whose elements convert to char; palettes
// and sounds both go through it.
template <typename Bytes>
std::string AsString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Written beside its final name and renamed into place, so a failed run leaves no torn file.
bool WriteWhole(const fs::path& dir, const std::string& name, const std::string& bytes,
                std::string& error) {
    // The temporary file sits in the same directory as the final one, so the rename stays within
    // one file system and needs no copying.
    fs::path final = dir / name, temporary = dir / ("." + name + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes what is still buffered, so it has to come before the test: a full disk
        // may show only here. A failed open also leaves the stream in a failed state, so the one
        // test covers open, write and close.
        out.close();
        if (!out) {
            // The clean-up gets an error code of its own, so it neither throws nor replaces the
            // failure being reported.
            std::error_code ignored;
            fs::remove(temporary, ignored);
            error = "cannot write " + temporary.string();
            return false;
        }
    }
    std::error_code failure;
    fs::rename(temporary, final, failure);
    if (failure) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        error = "cannot rename " + temporary.string() + " to " + final.string() + ": " +
                failure.message();
        return false;
    }
    return true;
}

// Builds the bytes of all 32 files in memory (9 listed, then 8 pictures, 8 palettes and 7 sounds)
// before the first one is written.
bool WriteDataSet(const DataSet& set, const fs::path& dir, std::string& error) {
    struct File {
        std::string name, bytes;
    };
    std::vector<File> files = {
        {"title.bif", BifBytes(set.title.image)}, {"title.pal", AsString(set.title.palette)},
        {"menu.bif", BifBytes(set.menu.image)},   {"menu.pal", AsString(set.menu.palette)},
        {"hole.bif", BifBytes(set.hole)},         {"bar.bif", BifBytes(set.bar)},
        {"dark.pal", AsString(set.dark)},         {"about.bif", BifBytes(set.about.image)},
        {"about.pal", AsString(set.about.palette)},
    };
    for (int n = 1; n <= 8; ++n)
        files.push_back({"level" + std::to_string(n) + ".bif", BifBytes(set.level[n - 1].image)});
    for (int n = 1; n <= 8; ++n)
        files.push_back({"level" + std::to_string(n) + ".pal", AsString(set.level[n - 1].palette)});
    for (int n = 1; n <= 7; ++n)
        files.push_back({"sound" + std::to_string(n) + ".snd", AsString(set.sound[n - 1])});
    // Stops at the first failure, with the reason in error; files already renamed into place stay
    // there.
    for (const File& file : files)
        if (!WriteWhole(dir, file.name, file.bytes, error)) return false;
    return true;
}

bool PrepareDirectory(const fs::path& dir, std::string& error) {
    std::error_code failure;
    if (fs::exists(dir, failure) && !fs::is_directory(dir, failure)) {
        error = dir.string() + " exists and is not a directory";
        return false;
    }
    // An existing directory is no error here, though the call then returns false, so the error
    // code is tested and not the result.
    fs::create_directories(dir, failure);
    if (failure) {
        error = "cannot make directory " + dir.string() + ": " + failure.message();
        return false;
    }
    return true;
}

// Returns the exit status for a bad command line, so that main can return the call directly. A
// null reason prints the usage text alone.
int Usage(const char* why) {
    if (why) std::cerr << "datagen: " << why << "\n";
    std::cerr << "usage: datagen DIR                      write the 32 data files into DIR\n"
                 "       datagen --preview FILE.png [DIR] also (or only) draw a preview sheet, and say\n"
                 "                                        how alike each level's pieces look\n"
                 "       datagen --icon ICONS [DIR]       also (or only) draw the desktop icon at every size\n"
                 "                                        into ICONS/NxN/apps/tessarin.png\n"
                 "       datagen --web PAGE [DIR]         also (or only) draw the page's icons and poster\n"
                 "                                        into PAGE\n";
    return 2;
}

}  // namespace
}  // namespace datagen

int main(int argc, char** argv) {
    using namespace datagen;
    std::string previewPath, iconDir, webDir, dir;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--preview") {
            if (i + 1 >= argc) return Usage("--preview needs a file name");
            // Takes the next argument whatever it looks like, even one starting with a dash, and
            // steps past it. If an option is repeated, the last value wins.
            previewPath = argv[++i];
        } else if (argument == "--icon") {
            if (i + 1 >= argc) return Usage("--icon needs a directory");
            iconDir = argv[++i];
        } else if (argument == "--web") {
            if (i + 1 >= argc) return Usage("--web needs a directory");
            webDir = argv[++i];
        } else if (argument == "--help" || argument == "-h") {
            // Asking for help is no mistake, so the status 2 from Usage is dropped and 0 returned.
            Usage(nullptr);
            return 0;
        } else if (!argument.empty() && argument[0] == '-') {
            return Usage(("unknown option " + argument).c_str());
        } else if (dir.empty()) {
            dir = argument;
        } else {
            return Usage(("unexpected argument " + argument).c_str());
        }
    }
    // Tested before anything is painted, so a command line that asks for no output ends at once.
    if (dir.empty() && previewPath.empty() && iconDir.empty() && webDir.empty())
        return Usage("no directory given");
    DataSet set = MakeDataSet();
    std::string error;
    // The directory must exist before the files are written, and the && keeps that order.
    // Whichever step fails has filled in error. Outputs are made in turn, and the first failure
    // ends the run with status 1, skipping those after it.
    if (!dir.empty() && !(PrepareDirectory(dir, error) && WriteDataSet(set, dir, error))) {
        std::cerr << "datagen: " << error << "\n";
        return 1;
    }
    if (!previewPath.empty()) {
        if (!WritePreview(set, previewPath, error)) {
            std::cerr << "datagen: " << error << "\n";
            return 1;
        }
        PrintPieceMeasures(set);
    }
    if (!iconDir.empty() && !WriteIcons(iconDir, error)) {
        std::cerr << "datagen: " << error << "\n";
        return 1;
    }
    if (!webDir.empty() && !(PrepareDirectory(webDir, error) && WriteWebPictures(set, webDir, error))) {
        std::cerr << "datagen: " << error << "\n";
        return 1;
    }
    return 0;
}
