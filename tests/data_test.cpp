// tests/data_test.cpp — the data-file generator: runs it into a scratch directory and checks the
// files as the game would read them, and as a player would see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "game/board.h"
#include "tools/datagen/datagen.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// The macro has to be a string literal, because it is joined to the path by literal concatenation
// at compile time.
const std::string generator = TESSARIN_BINARY_DIR "/tools/datagen";

// The extension of each name picks the format check applied to it. The expected count of 32 is
// written out again in the directory test, so a new data file means changing both places.
const char* const dataFiles[32] = {
    "title.bif",  "title.pal",  "menu.bif",   "menu.pal",   "hole.bif",   "bar.bif",
    "dark.pal",   "about.bif",  "about.pal",  "level1.bif", "level2.bif", "level3.bif",
    "level4.bif", "level5.bif", "level6.bif", "level7.bif", "level8.bif", "level1.pal",
    "level2.pal", "level3.pal", "level4.pal", "level5.pal", "level6.pal", "level7.pal",
    "level8.pal", "sound1.snd", "sound2.snd", "sound3.snd", "sound4.snd", "sound5.snd",
    "sound6.snd", "sound7.snd"};

// dark.pal is left out because it is black almost throughout and could not meet the role checks,
// such as a near-white entry 255.
const char* const picturePalettes[11] = {"title.pal",  "menu.pal",   "about.pal",  "level1.pal",
                                         "level2.pal", "level3.pal", "level4.pal", "level5.pal",
                                         "level6.pal", "level7.pal", "level8.pal"};

// A file that cannot be opened comes back as an empty vector, just as an empty file does.
Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators hand over raw bytes; formatted extraction would skip those that look
    // like white space.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Only a path is returned and nothing is created, so it serves for files as well as directories.
// The process id keeps test programs running side by side apart. Within one process a repeated
// name means the same path, and asking for it again deletes what was there.
fs::path Scratch(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("tessarin_data_test_" + name + "_" +
                                                std::to_string(::getpid()));
    fs::remove_all(dir);
    return dir;
}

// Runs the generator with the given arguments; the exit status and what it said on stderr.
int RunGenerator(const std::string& arguments, std::string* said = nullptr) {
    // The log lies beside the output directory, not in it, so it never adds to the files a test
    // counts there.
    fs::path log = Scratch("log");
    // The arguments reach the shell unquoted: "a b" becomes two arguments, and a caller may add
    // its own redirection of standard output. What std::system returns is an encoded status, so
    // callers compare it with zero and nothing else.
    int status = std::system((generator + " " + arguments + " 2>" + log.string()).c_str());
    if (said) {
        Bytes text = ReadAll(log);
        said->assign(text.begin(), text.end());
    }
    fs::remove(log);
    return status;
}

// The shift binds tighter than the OR, so the bytes 64 and 1 give 64 + 256 = 320. The header must
// be present, as nothing here checks the length.
int Width(const Bytes& bif) { return bif[0] | bif[1] << 8; }
int Height(const Bytes& bif) { return bif[2] | bif[3] << 8; }
// Rows follow the four header bytes without padding. In a tile 50 wide, pixel (15, 14) is byte 4 +
// 14 * 50 + 15 = 719.
int Pixel(const Bytes& bif, int x, int y) { return bif[4 + y * Width(bif) + x]; }

// Brightness of a palette entry, 0 for black to 1 for white.
double Luma(const Bytes& pal, int i) {
    // The weights add up to 1 and DAC components end at 63, so (63, 63, 63) gives 1 and pure green
    // 0.59.
    return (0.30 * pal[3 * i] + 0.59 * pal[3 * i + 1] + 0.11 * pal[3 * i + 2]) / 63.0;
}

// The result stays on the DAC scale of 0 to 63, unlike Luma, and is 0 exactly when the entry is
// black. That allows whole-number comparison.
int Brightest(const Bytes& pal, int i) {
    return std::max({pal[3 * i], pal[3 * i + 1], pal[3 * i + 2]});
}

// The generator runs once for all tests of this fixture. They only read the shared directory, so
// their order does not matter; a test that needs another run uses a scratch directory of its own.
class DataFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The directory does not exist yet at this point, so a successful run also shows that the
        // generator creates it.
        dir = new fs::path(Scratch("set"));
        ASSERT_EQ(RunGenerator(dir->string()), 0);
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir);
        delete dir;
    }
    static Bytes File(const std::string& name) { return ReadAll(*dir / name); }
    // A pointer lets the path live from suite set-up to tear-down, independent of the fixture
    // object made for each test.
    static fs::path* dir;
};

fs::path* DataFiles::dir = nullptr;

TEST_F(DataFiles, EveryFileIsWrittenInItsFormatAndNothingElse) {
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(*dir)) written.insert(entry.path().filename().string());
    // Together with the look-up of each listed name below, the count proves that the directory
    // holds exactly the list.
    EXPECT_EQ(written.size(), 32u) << "no hiscore.dat, no temporary files";
    for (const char* name : dataFiles) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(written.count(name));
        Bytes bytes = File(name);
        std::string type = fs::path(name).extension().string();
        if (type == ".bif") {
            // Width and Height read bytes 0 to 3, so a shorter file has to stop the test here.
            ASSERT_GE(bytes.size(), 4u);
            // A full screen comes to 320 * 200 + 4 = 64004 bytes, a tile to 50 * 40 + 4 = 2004.
            EXPECT_EQ(bytes.size(), std::size_t(Width(bytes)) * Height(bytes) + 4);
            // The conversion to std::string matters: comparing the plain pointers would compare
            // addresses, not text.
            bool tile = std::string(name) == "bar.bif" || std::string(name) == "hole.bif";
            EXPECT_EQ(Width(bytes), tile ? 50 : 320);
            EXPECT_EQ(Height(bytes), tile ? 40 : 200);
        } else if (type == ".pal") {
            ASSERT_EQ(bytes.size(), 768u);
            for (unsigned char b : bytes) ASSERT_LE(b, 63);
        } else {
            // What remains are the .snd files: 50 notes of two 16-bit words each.
            EXPECT_EQ(bytes.size(), 200u);
        }
    }
}

TEST_F(DataFiles, TwoRunsGiveTheSameBytes) {
    fs::path again = Scratch("again");
    ASSERT_EQ(RunGenerator(again.string()), 0);
    for (const char* name : dataFiles) EXPECT_EQ(ReadAll(again / name), File(name)) << name;
    fs::remove_all(again);
}

TEST_F(DataFiles, EveryPaletteShowsTheFixedRolesAndSharesTheTileColours) {
    // The first palette is the yardstick. If all others match it in the shared entries, they also
    // match one another.
    Bytes first = File(picturePalettes[0]);
    for (const char* name : picturePalettes) {
        SCOPED_TRACE(name);
        Bytes pal = File(name);
        EXPECT_EQ(Brightest(pal, 0), 0) << "0 is black";
        EXPECT_GE(Luma(pal, 255), 0.95) << "255 is the text white";
        for (int role : {230, 240, 247}) EXPECT_GE(Brightest(pal, role), 8) << role << " must show";
        // The menu box carries black lines and white ones with black shadows.
        EXPECT_GE(Luma(pal, 230), 0.30);
        EXPECT_LE(Luma(pal, 230), 0.80);
        // The tiles are drawn from entries 224 to 255 alone, so these 32 must be the same
        // everywhere for a tile to look the same under each palette.
        for (int i = 224; i < 256; ++i)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(pal[3 * i + c], first[3 * i + c]) << "entry " << i;
    }
}

// The cover leaves the pixels under it in place and relies on this palette to hide them, so any
// other entry that was not black would let the screen show through.
TEST_F(DataFiles, DarkPaletteHidesEverythingButADimCoverColour) {
    Bytes dark = File("dark.pal");
    for (int i = 0; i < 256; ++i) {
        if (i == 240) EXPECT_LE(Brightest(dark, i), 16);
        else EXPECT_EQ(Brightest(dark, i), 0) << "entry " << i;
    }
}

TEST_F(DataFiles, TilesUseOnlyTheSharedColoursAndNumbersReadOnThem) {
    // Any picture palette would do in place of level1.pal, since the entries used by tiles are
    // equal in all of them.
    Bytes bar = File("bar.bif"), hole = File("hole.bif"), pal = File("level1.pal");
    for (const Bytes* tile : {&bar, &hole})
        for (std::size_t i = 4; i < tile->size(); ++i) {
            int c = (*tile)[i];
            // Colour 240 stays visible under the cover, so a tile using it would show there.
            // Colour 255 is the white of the text and would swallow the numbers.
            ASSERT_TRUE(c >= 224 && c != 240 && c != 255) << "colour " << c << " at byte " << i;
        }
    // Where the numbers go, the face is mid-dark: white reads on it, and so does the black shadow.
    double barLight = 0, holeLight = 0;
    // Both sums run over the same 19 by 11 pixels, so comparing them compares the averages. If the
    // bar averages 0.4, the hole must stay below 0.2.
    for (int y = 14; y <= 24; ++y)
        for (int x = 15; x <= 33; ++x) {
            EXPECT_GE(Luma(pal, Pixel(bar, x, y)), 0.2);
            EXPECT_LE(Luma(pal, Pixel(bar, x, y)), 0.6);
            barLight += Luma(pal, Pixel(bar, x, y));
            holeLight += Luma(pal, Pixel(hole, x, y));
        }
    EXPECT_LT(holeLight * 2, barLight) << "the hole reads as an empty, darker slot";
}

TEST_F(DataFiles, LevelPicturesKeepToTheirOwnColours) {
    for (int level = 1; level <= 8; ++level) {
        Bytes bif = File("level" + std::to_string(level) + ".bif");
        for (std::size_t i = 4; i < bif.size(); ++i) {
            // Entry 0 is the common black and 224 upwards belongs to the tiles, which leaves 1 to
            // 223 as the range a level may colour as it likes.
            ASSERT_GE(bif[i], 1) << "level " << level;
            ASSERT_LE(bif[i], 223) << "level " << level;
        }
    }
}

// A player solves Picture mode by eye: every piece must differ from every other, and the picture
// must run on across the cuts so that neighbours can be matched.
TEST_F(DataFiles, EveryLevelsPiecesDifferAndJoinUp) {
    for (int level = 1; level <= 8; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        Bytes bif = File("level" + std::to_string(level) + ".bif");
        Bytes pal = File("level" + std::to_string(level) + ".pal");
        // The sum of the three component differences, from 0 for equal colours to 3 * 63 = 189 for
        // black against white. Working on colours rather than indices keeps two entries of equal
        // colour from counting as different.
        auto rgbDistance = [&](int a, int b) {
            double d = 0;
            for (int c = 0; c < 3; ++c) d += std::abs(pal[3 * a + c] - pal[3 * b + c]);
            return d;
        };
        for (int p = 0; p < 16; ++p) {
            std::set<int> colours;
            for (int q = p + 1; q < 16; ++q) {
                int differing = 0;
                for (int y = 0; y < 40; ++y)
                    for (int x = 0; x < 50; ++x) {
                        // The pieces fill the top left 200 by 160 pixels, four to a row. For p =
                        // 6, which is piece 7, the corner is at x = 100, y = 40.
                        int a = Pixel(bif, 50 * (p % 4) + x, 40 * (p / 4) + y);
                        int b = Pixel(bif, 50 * (q % 4) + x, 40 * (q / 4) + y);
                        differing += rgbDistance(a, b) >= 6;
                    }
                // A piece has 50 * 40 = 2000 pixels, so at least 800 must differ clearly between
                // any two pieces.
                EXPECT_GE(differing, 2000 * 4 / 10) << "pieces " << p + 1 << " and " << q + 1;
            }
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 50; ++x) colours.insert(Pixel(bif, 50 * (p % 4) + x, 40 * (p / 4) + y));
            EXPECT_GE(colours.size(), 8u) << "piece " << p + 1 << " is nearly flat";
        }
        // Across a cut the picture changes no more than it does between columns inside a piece.
        double seam = 0, inside = 0;
        int seams = 0, insides = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 199; ++x) {
                double d = rgbDistance(Pixel(bif, x, y), Pixel(bif, x + 1, y));
                // Columns 49, 99 and 149 end a piece, so the step to the next column crosses a
                // cut. The loop stops at 198 so that x + 1 stays inside the puzzle area.
                if (x % 50 == 49) seam += d, ++seams;
                else inside += d, ++insides;
            }
        // These are averages, as there are far fewer seam steps than inside ones. The added 1
        // gives slack to very smooth pictures: an inside average of 3 allows 7 at the seam.
        EXPECT_LE(seam / seams, 2 * inside / insides + 1);
    }
}

// In Picture mode the pieces are all a player has to go by: no two of those a player places may
// look alike, in their detail or in the shapes and light that span them.
TEST_F(DataFiles, EveryPieceAPlayerPlacesStandsApart) {
    for (int level = 1; level <= 8; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        Bytes bif = File("level" + std::to_string(level) + ".bif");
        Bytes pal = File("level" + std::to_string(level) + ".pal");
        // Both sizes must hold before the copies below, which skip the header and fill a palette
        // without checking the length.
        ASSERT_EQ(bif.size(), 320u * 200 + 4);
        ASSERT_EQ(pal.size(), 768u);
        datagen::Picture picture;
        picture.image = {Width(bif), Height(bif), std::vector<std::uint8_t>(bif.begin() + 4, bif.end())};
        std::copy(pal.begin(), pal.end(), picture.palette.begin());
        // The level decides which pieces are weighed, because its fixed cells never move.
        datagen::PieceMeasure m = datagen::MeasurePieces(picture, level);
        // The measure reports the closest pair, so one bound covers all the pairs that count.
        EXPECT_GE(m.fine.distance, 15) << "pieces " << m.fine.first << " and " << m.fine.second;
        EXPECT_GE(m.coarse.distance, 12) << "pieces " << m.coarse.first << " and " << m.coarse.second;
    }
}

TEST_F(DataFiles, AboutAndTitleCarryText) {
    for (const char* name : {"about.bif", "title.bif", "menu.bif"}) {
        Bytes bif = File(name);
        int white = 0, shadow = 0;
        // Both loops stop one short of the edge, because the shadow test looks one pixel right and
        // one down.
        for (int y = 0; y < 199; ++y)
            for (int x = 0; x < 319; ++x) {
                white += Pixel(bif, x, y) == 255;
                shadow += Pixel(bif, x, y) == 255 && Pixel(bif, x + 1, y + 1) == 0;
            }
        EXPECT_GE(white, std::string(name) == "about.bif" ? 2500 : 150) << name;
        // The division drops the fraction: with 150 white pixels more than 37 must have a shadow.
        // Pixels inside a stroke have white below them, so a full match cannot be asked for.
        EXPECT_GT(shadow, white / 4) << name << ": white text has its black shadow";
    }
    Bytes menu = File("menu.bif");
    for (int y = 45; y <= 130; ++y)
        for (int x = 99; x <= 200; ++x) ASSERT_EQ(Pixel(menu, x, y), 230) << "the menu box area is quiet";
}

struct Note {
    int frequency, duration;
};

std::vector<Note> Notes(const Bytes& snd) {
    std::vector<Note> notes;
    // Note k takes bytes 4k to 4k + 3, frequency before duration, low byte first. The bytes 184
    // and 1 make 184 + 256 = 440 hertz.
    for (int k = 0; k < 50; ++k)
        notes.push_back({snd[4 * k] | snd[4 * k + 1] << 8, snd[4 * k + 2] | snd[4 * k + 3] << 8});
    return notes;
}

TEST_F(DataFiles, EffectsAreAudibleAndShortEnoughForTheirUse) {
    // The longest each effect may last, in milliseconds: a move waits for sound3.
    const int longest[7] = {60, 150, 40, 80, 80, 1400, 900};
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE("sound" + std::to_string(n));
        int total = 0, sounding = 0;
        for (const Note& note : Notes(File("sound" + std::to_string(n) + ".snd"))) {
            // Rests are added before the skip below, because playback waits through them just as
            // it does through tones.
            total += note.duration;
            if (note.frequency == 0) continue;
            EXPECT_GE(note.frequency, 19);
            EXPECT_LE(note.frequency, 20000);
            sounding += note.duration;
        }
        // Without this, an effect made of nothing but rests would pass the length limit.
        EXPECT_GT(sounding, 0);
        EXPECT_LE(total, longest[n - 1]);
    }
}

// A picture whose piece k (1..16) is all palette entry k, with the given DAC colours.
datagen::Picture FlatPieces(const std::vector<std::array<std::uint8_t, 3>>& colours) {
    datagen::Picture picture;
    picture.image = {320, 200, std::vector<std::uint8_t>(320 * 200, 0)};
    // Colour i goes to entry i + 1, which piece i + 1 uses. With a shorter list the later pieces
    // get no colour set here, so callers compare just the pieces they coloured.
    for (std::size_t i = 0; i < colours.size(); ++i)
        for (int c = 0; c < 3; ++c) picture.palette[3 * (i + 1) + c] = colours[i][c];
    for (int k = 1; k <= 16; ++k)
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x)
                picture.image.pixels[(40 * ((k - 1) / 4) + y) * 320 + 50 * ((k - 1) % 4) + x] =
                    static_cast<std::uint8_t>(k);
    return picture;
}

// CIE76 is the straight-line distance in L*a*b*, where black to white is 100 by definition. Flat
// pieces have no detail to average away, so both grains must agree.
TEST(PieceMeasure, GivesTheCie76DistancesOfKnownColours) {
    datagen::Picture picture = FlatPieces({{0, 0, 0}, {63, 63, 63}, {63, 0, 0}});
    for (datagen::Grain grain : {datagen::Grain::fine, datagen::Grain::coarse}) {
        EXPECT_NEAR(datagen::PieceDistance(picture, 1, 2, grain), 100, 0.05) << "black to white";
        EXPECT_NEAR(datagen::PieceDistance(picture, 1, 3, grain), 117.33, 0.05) << "black to red";
        EXPECT_EQ(datagen::PieceDistance(picture, 2, 2, grain), 0);
    }
}

TEST(PieceMeasure, NoiseCountsAtTheFineGrainAndAveragesOutAtTheCoarse) {
    // Piece 1 a chequer of 10x10 squares, piece 2 the same chequer the other way round.
    datagen::Picture picture = FlatPieces({{0, 0, 0}, {63, 63, 63}});
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            // Each piece holds ten squares of either colour, so the overall averages are equal
            // while every pixel is opposite. At (0, 0) piece 1 gets entry 1 and piece 2 gets entry
            // 2.
            int square = (x / 10 + y / 10) % 2;
            picture.image.pixels[y * 320 + x] = static_cast<std::uint8_t>(1 + square);
            picture.image.pixels[y * 320 + 50 + x] = static_cast<std::uint8_t>(2 - square);
        }
    EXPECT_NEAR(datagen::PieceDistance(picture, 1, 2, datagen::Grain::fine), 100, 0.05);
    EXPECT_NEAR(datagen::PieceDistance(picture, 1, 2, datagen::Grain::coarse), 0, 0.05);
}

TEST(PieceMeasure, WeighsOnlyThePiecesAPlayerPlaces) {
    struct Case {
        int level, twin, other;  // pieces twin and other get the same colour
        bool counts;
    };
    const Case cases[] = {
        {1, 3, 9, true},     // two free pieces alike: the closest pair, at no distance
        {2, 6, 7, false},    // cell 6 is fixed on level 2 and never moves
        {8, 1, 4, false},    // both fixed
        {1, 2, 16, false},   // piece 16 never shows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", pieces " + std::to_string(c.twin) +
                     " and " + std::to_string(c.other));
        std::vector<std::array<std::uint8_t, 3>> greys;
        // Only the first component varies, from 0 to 60 in steps of 4, so all sixteen colours
        // differ until the next line makes two of them equal.
        for (int k = 0; k < 16; ++k) greys.push_back({static_cast<std::uint8_t>(4 * k), 20, 30});
        greys[c.other - 1] = greys[c.twin - 1];
        datagen::PieceMeasure m = datagen::MeasurePieces(FlatPieces(greys), c.level);
        for (const datagen::PiecePair& pair : {m.fine, m.coarse}) {
            if (c.counts) {
                EXPECT_EQ(pair.distance, 0);
                EXPECT_EQ(pair.first, c.twin);
                EXPECT_EQ(pair.second, c.other);
            } else {
                // The equal pair must have been passed over, so the closest pair reported is one
                // of really different colours.
                EXPECT_GT(pair.distance, 1);
            }
        }
    }
}

// The generator and the game each name a table of fixed cells, and the piece measure is only
// meaningful while the two agree. A change to a level's cells has to reach both.
TEST(DataGenerator, KnowsTheGamesFixedCells) {
    for (int level = 0; level < 8; ++level)
        for (int cell = 0; cell < 16; ++cell)
            EXPECT_EQ(datagen::fixedCells[level][cell], game::levelMask[level][cell])
                << "level " << level + 1 << ", cell " << cell + 1;
}

TEST(DataGenerator, RefusesBadArgumentsClearly) {
    fs::path file = Scratch("plain_file");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // generator meets it.
    std::ofstream(file) << "not a directory";
    struct Case {
        std::string arguments;
        std::string says;
    };
    const Case cases[] = {
        {"", "usage"},
        {"--bogus " + Scratch("x").string(), "unknown option"},
        {"a b", "unexpected argument"},
        {"--preview", "needs a file name"},
        {file.string(), "not a directory"},
    };
    for (const Case& c : cases) {
        std::string said;
        EXPECT_NE(RunGenerator(c.arguments, &said), 0) << c.arguments;
        // Matching a fragment leaves the rest of the message free to change.
        EXPECT_NE(said.find(c.says), std::string::npos) << c.arguments << " said: " << said;
    }
    fs::remove(file);
}

TEST(DataGenerator, LeavesNoHalfWrittenFileWhenItCannotWrite) {
    // A directory standing where a picture should go cannot be replaced, even by root.
    fs::path dir = Scratch("blocked");
    // The inner directory keeps level3.bif from being empty, so it cannot simply be replaced by a
    // renamed file.
    fs::create_directories(dir / "level3.bif" / "inside");
    std::string said;
    EXPECT_NE(RunGenerator(dir.string(), &said), 0);
    EXPECT_NE(said.find("level3.bif"), std::string::npos) << said;
    for (const auto& entry : fs::directory_iterator(dir))  // whole files may stay; no torn ones
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path() << " left behind";
    EXPECT_TRUE(fs::is_directory(dir / "level3.bif"));
    fs::remove_all(dir);
}

TEST(DataGenerator, WritesAPreviewSheetAndTheMeasureOfEveryLevel) {
    fs::path png = Scratch("preview.png"), said = Scratch("preview.txt");
    // RunGenerator catches standard error alone, so the measures on standard output are sent to a
    // file from within the arguments.
    ASSERT_EQ(RunGenerator("--preview " + png.string() + " >" + said.string()), 0);
    Bytes bytes = ReadAll(png);
    ASSERT_GT(bytes.size(), 8u);
    // These eight bytes are the PNG signature. The list is wrapped in extra parentheses because
    // the macro would otherwise split it at its commas.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8),
              (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
    Bytes text = ReadAll(said);
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::string line;
    for (int level = 1; level <= 8; ++level) {
        ASSERT_TRUE(std::getline(lines, line)) << "no line for level " << level;
        // Searching backwards from position 0 can match at the very start only, which makes this a
        // prefix test.
        EXPECT_EQ(line.rfind("level " + std::to_string(level) + ": fine ", 0), 0u) << line;
        EXPECT_NE(line.find(", coarse "), std::string::npos) << line;
    }
    EXPECT_FALSE(std::getline(lines, line)) << "nothing more: " << line;
    fs::remove(png);
    fs::remove(said);
}

}  // namespace
