// The shell's pieces: the command line, the fast video flags, the sprite image and one frame,
// under SDL's dummy video driver.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app.h"
#include "render.h"
#include "spring_grid.h"

namespace {

// Google Test calls SetUp once before the first test runs and TearDown once after the last, so all
// tests here share one SDL session. The tests set their own video modes inside it and never shut
// SDL down themselves.
class DummyVideo : public testing::Environment {
public:
    void SetUp() override
    {
        // The array is static because the environment goes on pointing at these characters after
        // SetUp has returned; a local array would leave it pointing at dead stack memory.
        static char driver[] = "SDL_VIDEODRIVER=dummy";  // putenv keeps it
        // This has to come before SDL_Init, which reads the variable when it chooses the video
        // driver. Set later, it would leave the tests on whatever real display the machine has, or
        // failing where there is none.
        putenv(driver);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }
};
// Initialising this variable is what registers the environment, before main starts the tests.
// Google Test owns the object from then on and deletes it, so nothing here may.
testing::Environment *const dummy_video = testing::AddGlobalTestEnvironment(new DummyVideo);

// Builds the argc and argv that main would get and runs ReadOptions on them. The arguments are
// taken by value because the program name is put in front and argv points into the strings
// themselves.
Options Parse(std::vector<std::string> args)
{
    // The insertion must precede the loop that takes addresses: it moves the strings, and pointers
    // taken earlier would dangle.
    args.insert(args.begin(), "springs");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    // As for a real main, argv ends with a null pointer that argc does not count: for {"-hw"} argc
    // is 2 and argv has three entries.
    argv.push_back(nullptr);
    return ReadOptions(static_cast<int>(args.size()), argv.data());
}

// Brackets each argument so that a failure's trace shows where one ends: {"25", "x"} gives
// "[25][x]", and a single empty argument gives "[]", unlike no arguments at all.
std::string Joined(const std::vector<std::string> &args)
{
    std::string out;
    for (const std::string &a : args)
        out += "[" + a + "]";
    return out;
}

// The flags expected when no -bpp is given. The rows with -bpp expect 0 in its place: naming a
// depth withdraws the permission to take any format.
constexpr Uint32 kAny = SDL_ANYFORMAT;

TEST(ReadOptions, ArgumentsAndTheRequestTheyGive)
{
    struct Case {
        std::vector<std::string> args;
        int width, height, bpp;
        Uint32 flags;
        int numsprites;
    };
    // The switches toggle their flag, so -hw twice is back at the default. The depth is cut to
    // eight bits: 300 becomes 300 - 256 = 44, and -1 becomes 255. Widths and heights are read as a
    // leading number: text without one gives 0, trailing letters are ignored, and values beyond an
    // int stop at INT_MAX or INT_MIN.
    const Case cases[] = {
        {{}, 640, 480, 8, kAny, kNodeCount},
        {{"-width", "800", "-height", "600", "25"}, 800, 600, 8, kAny, 25},
        {{"25", "-height", "600", "-width", "800"}, 800, 600, 8, kAny, 25},
        {{"-hw"}, 640, 480, 8, kAny | SDL_HWSURFACE, kNodeCount},
        {{"-hw", "-hw"}, 640, 480, 8, kAny, kNodeCount},
        {{"-flip"}, 640, 480, 8, kAny | SDL_DOUBLEBUF, kNodeCount},
        {{"-fullscreen"}, 640, 480, 8, kAny | SDL_FULLSCREEN, kNodeCount},
        {{"-fullscreen", "-hw", "-flip", "-fullscreen"}, 640, 480, 8,
         kAny | SDL_HWSURFACE | SDL_DOUBLEBUF, kNodeCount},
        {{"-bpp", "16"}, 640, 480, 16, 0, kNodeCount},
        {{"-bpp", "300"}, 640, 480, 44, 0, kNodeCount},
        {{"-bpp", "-1"}, 640, 480, 255, 0, kNodeCount},
        // Read right to left: the leftmost wins.
        {{"-bpp", "16", "-bpp", "24"}, 640, 480, 16, 0, kNodeCount},
        {{"-width", "-5"}, -5, 480, 8, kAny, kNodeCount},
        {{"-height", "abc"}, 640, 0, 8, kAny, kNodeCount},
        {{"-width", " +12px"}, 12, 480, 8, kAny, kNodeCount},
        {{"-width", "99999999999"}, INT_MAX, 480, 8, kAny, kNodeCount},
        {{"-height", "-99999999999"}, 640, INT_MIN, 8, kAny, kNodeCount},
        {{"-width", "-hw"}, 0, 480, 8, kAny, kNodeCount},  // the value is whatever follows
        {{"12abc"}, 640, 480, 8, kAny, 12},
        {{"0"}, 640, 480, 8, kAny, 0},
        {{std::to_string(kNodeCount + 1)}, 640, 480, 8, kAny, kNodeCount},  // capped to the lattice
        {{"99999999999999999999"}, 640, 480, 8, kAny, kNodeCount},
        {{"7", "30"}, 640, 480, 8, kAny, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Options p = Parse(c.args);
        EXPECT_EQ(p.request.width, c.width);
        EXPECT_EQ(p.request.height, c.height);
        EXPECT_EQ(p.request.bpp, c.bpp);
        EXPECT_EQ(p.request.flags, c.flags);
        EXPECT_EQ(p.numsprites, c.numsprites);
    }
}

// ReadOptions ends the process on these, so each case runs as a death test in a child process. The
// list covers a missing value, wrong case, an empty argument, a negative number, which is not
// taken as a body count, and a bad argument on either side of a good one.
TEST(ReadOptions, UnknownArgumentsEndWithTheUsageLine)
{
    const std::vector<std::string> cases[] = {
        {"-nope"}, {"-width"}, {"-5"}, {"-HW"}, {"-fast2"}, {""}, {"25", "x"}, {"x", "-hw"},
        {"-bpp"},  {"--hw"},
    };
    // The line as a pattern, its regular expressions' special characters escaped. It leaves
    // out -width and -height.
    std::string line;
    for (const char c :
         std::string("Usage: springs [-bpp N] [-hw] [-flip] [-fast] [-fullscreen] [numsprites]")) {
        // The brackets of the usage line would otherwise be read as character classes. strchr
        // would also match a terminating zero, but the loop over the string never yields one.
        if (std::strchr("[](){}.*+?^$|\\", c))
            line += '\\';
        line += c;
    }
    for (const std::vector<std::string> &args : cases) {
        SCOPED_TRACE(Joined(args));
        // The anchors demand the usage line and its newline with nothing before or after on
        // standard error, and the exit code must be exactly 1.
        EXPECT_EXIT(Parse(args), testing::ExitedWithCode(1), "^" + line + "\n$");
    }
}

// Each row of the option table as the scan takes it: one that takes a value takes the argument
// after it and is refused with none, one that takes none stands alone. The names are distinct,
// and none begins with a digit, which would make it a body count too.
TEST(ReadOptions, EachOptionOfTheTable)
{
    std::set<std::string> names;
    for (int k = 0; k < kOptionCount; ++k) {
        const OptionRow &row = kOptions[k];
        SCOPED_TRACE(row.name);
        // The second member of insert's result is false when the name is already in the set, which
        // is how a duplicate row shows up.
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_EQ(row.name[0], '-');
        if (row.takes_value) {
            // The leftmost count wins, so 12 can come out only if the option consumed the 7; left
            // alone, the 7 would have been the count.
            EXPECT_EQ(Parse({row.name, "7", "12"}).numsprites, 12);
            // An argument that alone would end in the usage line is accepted here because the
            // option takes whatever follows it as its value.
            EXPECT_EQ(Parse({"12", row.name, "-nope"}).numsprites, 12);
            EXPECT_EXIT(Parse({"12", row.name}), testing::ExitedWithCode(1), "^Usage: ");
        } else {
            // Parse coming back at all shows that the option was accepted without a value, and the
            // 12, being leftmost, beats the 7.
            EXPECT_EQ(Parse({"12", row.name, "7"}).numsprites, 12);
        }
    }
}

// The manual page quotes the usage line as the program prints it, with roff's \- for each -,
// and gives an entry under OPTIONS to each option the program knows, and to no other.
TEST(ReadOptions, TheManualPageQuotesTheUsageLineAndDescribesEachOption)
{
    std::ifstream page(SPRINGS_MANUAL_PAGE);
    ASSERT_TRUE(page) << SPRINGS_MANUAL_PAGE;
    std::string quoted, section;
    std::set<std::string> described;
    bool entry_name = false;
    for (std::string text; std::getline(page, text);) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        // The four characters dropped are ".SH " itself, leaving the section's title.
        if (text.rfind(".SH ", 0) == 0)
            section = text.substr(4);
        if (text.rfind("Usage: ", 0) == 0)
            quoted = text;
        // An entry's first line, after .TP, names its options: .B \-hw, .BI \-width " N\fR, "...
        if (section == "OPTIONS" && entry_name && text.rfind(".B", 0) == 0)
            for (size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;) {
                // The name starts after the two characters \- and runs over lower-case letters.
                // For ".B \-hw" nothing follows the name, so end is npos: substr then stops at the
                // end of the line, and the next find from npos ends the loop.
                const size_t end = text.find_first_not_of("abcdefghijklmnopqrstuvwxyz", at + 2);
                described.insert("-" + text.substr(at + 2, end - (at + 2)));
                at = end;
            }
        // Set at the bottom of the loop, so that it describes the previous line when the next one
        // is examined; only the line straight after .TP can name options.
        entry_name = text == ".TP";
    }
    // Removes just the backslash of each \- and keeps the dash. Every pass takes one away, so the
    // loop ends when none is left.
    for (size_t at; (at = quoted.find("\\-")) != std::string::npos;)
        quoted.erase(at, 1);
    EXPECT_EQ(quoted, std::string("Usage: springs ") + UsageOptions());
    std::set<std::string> known;
    for (int k = 0; k < kOptionCount; ++k)
        known.insert(kOptions[k].name);
    // Comparing whole sets catches both an option without an entry and an entry without an option.
    EXPECT_EQ(described, known);
}

// "-fast" sees only the options to its right, and those to its left change what it chose.
TEST(ReadOptions, FastSeesOnlyWhatStandsToItsRight)
{
    // Arguments are read from right to left, so -fast chooses first and -fullscreen then toggles
    // off the full screen it had chosen. The expected values call PickFastVideoFlags too, so they
    // hold whatever the display can do.
    EXPECT_EQ(Parse({"-fullscreen", "-fast"}).request.flags,
              PickFastVideoFlags(kAny, 640, 480, 8) & ~SDL_FULLSCREEN);
    EXPECT_EQ(Parse({"-fast", "-fullscreen"}).request.flags,
              PickFastVideoFlags(kAny | SDL_FULLSCREEN, 640, 480, 8));
    EXPECT_TRUE(Parse({"-fast", "-fullscreen"}).request.flags & SDL_FULLSCREEN);
    EXPECT_EQ(Parse({"-fast", "-hw"}).request.flags,
              PickFastVideoFlags(kAny | SDL_HWSURFACE, 640, 480, 8));
    // The exclusive or mirrors the toggle: an -hw read after -fast flips the hardware bit,
    // whichever way -fast left it.
    EXPECT_EQ(Parse({"-hw", "-fast"}).request.flags,
              PickFastVideoFlags(kAny, 640, 480, 8) ^ SDL_HWSURFACE);
}

TEST(PickFastVideoFlags, ChoosesFromTheDisplaysCapabilities)
{
    // 640 x 480 at 8 bits needs 300 KiB.
    struct Case {
        const char *what;
        // The two accelerations that matter here, colour-key blits in hardware and hardware fills;
        // the rows with only one of them get no hardware surface.
        bool hw_cc, fill;
        // SDL gives video memory in kilobytes, while the mode's need is worked out from its size
        // and depth.
        Uint32 video_kib;
        Uint32 flags;
        int width, height, bpp;
        Uint32 expected;
    };
    const Uint32 kFull = SDL_FULLSCREEN, kHw = SDL_HWSURFACE, kDouble = SDL_DOUBLEBUF;
    // The memory must exceed the need: 300 KiB is refused for a 300 KiB mode and 301 accepted. At
    // 32 bits the same mode needs 1200 KiB. The 100000 x 100000 row needs 40,000,000,000 bytes,
    // about 39 million KiB; cut to 32 bits that would look like 1,313,764 KiB and seem to fit in
    // 4,000,000. A hardware surface already asked for counts without the accelerations, but is
    // dropped when it does not fit.
    const Case cases[] = {
        {"no acceleration", false, false, 100000, kAny, 640, 480, 8, kAny | kFull},
        {"colour-key blits only", true, false, 100000, 0, 640, 480, 8, kFull},
        {"fills only", false, true, 100000, 0, 640, 480, 8, kFull},
        {"both, memory just above", true, true, 301, 0, 640, 480, 8, kFull | kHw | kDouble},
        {"both, memory just below", true, true, 300, 0, 640, 480, 8, kFull},
        {"asked-for hardware surface that fits", false, false, 301, kHw, 640, 480, 8,
         kFull | kHw | kDouble},
        {"asked-for hardware surface that does not fit", false, false, 0, kHw, 640, 480, 8, kFull},
        {"a narrower mode fits in less", true, true, 151, 0, 320, 480, 8, kFull | kHw | kDouble},
        {"deeper needs more", true, true, 301, 0, 640, 480, 32, kFull},
        {"past 4 GiB", true, true, 4000000, 0, 100000, 100000, 32, kFull},
        {"a negative size never fits", true, true, 100000, 0, -640, 480, 8, kFull},
        {"two negative sizes make a positive one", true, true, 301, 0, -640, -480, 8,
         kFull | kHw | kDouble},
        {"sizes near 2^31 overflow nothing", true, true, 4000000, 0, INT_MIN, INT_MIN, 255, kFull},
        {"already full screen and double-buffered", false, false, 0, kFull | kDouble, 640, 480, 8,
         kFull | kDouble},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroed first, so that the capabilities a row does not mention read as absent.
        SDL_VideoInfo info = {};
        info.blit_hw_CC = c.hw_cc;
        info.blit_fill = c.fill;
        info.video_mem = c.video_kib;
        EXPECT_EQ(PickFastVideoFlagsFor(&info, c.flags, c.width, c.height, c.bpp), c.expected);
    }
    // With no information about the display, the choice falls back to full screen alone, and even
    // a requested hardware surface is dropped.
    EXPECT_EQ(PickFastVideoFlagsFor(nullptr, kHw, 640, 480, 8), kFull);
}

// --- The sprite image -----------------------------------------------------------------------

class SpriteImage : public testing::Test {
protected:
    void SetUp() override
    {
        // 32 bits per pixel is what ScreenPixel relies on to read the screen. SDL owns this
        // surface, so TearDown does not free it.
        screen = SDL_SetVideoMode(64, 64, 32, SDL_SWSURFACE);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        // A new folder of the test's own in the system's temporary folder.
        const std::filesystem::path temporary = std::filesystem::temp_directory_path();
        // create_directory returns false when the name already exists, and the loop then draws
        // another number. The folder is therefore new, and TearDown can delete it whole without
        // touching other files.
        std::random_device random;
        std::filesystem::path folder;
        do
            folder = temporary / ("springs-sprite-" + std::to_string(random()));
        while (!std::filesystem::create_directory(folder));
        // The generic form uses forward slashes on every platform, which matches the one that Path
        // adds.
        dir = folder.generic_string();
    }
    void TearDown() override
    {
        // sprite_image is a global that outlives the fixture, so it is freed and reset here. A
        // test that frees it earlier must set it to null, or this would free it a second time.
        if (sprite_image)
            SDL_FreeSurface(sprite_image);
        sprite_image = nullptr;
        std::filesystem::remove_all(dir);
    }
    std::string Path(const char *name) const { return dir + "/" + name; }
    void Write(const char *name, const std::string &bytes) const
    {
        // The stream is a temporary that closes at the end of the statement, so the bytes are in
        // the file before a test loads it. Binary mode keeps newline bytes as they are.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Read(const char *name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A 4 x 4 palettised image: index 3 at the top left and down the left column, index 5 in
    // the rest.
    void SavePalettised(const char *name) const
    {
        SDL_Surface *image = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 8, 0, 0, 0, 0);
        // The entries not set below stay black. Only indices 3 and 5 are used, and neither is 0,
        // so a loader that assumed index 0 for the transparent colour would not pass.
        SDL_Color colours[6] = {};
        colours[3] = {10, 20, 30, 0};
        colours[5] = {200, 100, 50, 0};
        SDL_SetColors(image, colours, 0, 6);
        // Rows are stepped by the pitch, which SDL may pad beyond the width.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                static_cast<Uint8 *>(image->pixels)[y * image->pitch + x] = x == 0 ? 3 : 5;
        SDL_SaveBMP(image, Path(name).c_str());
        SDL_FreeSurface(image);
    }

    SDL_Surface *screen = nullptr;
    std::string dir;
};

Uint32 ScreenPixel(SDL_Surface *screen, int x, int y)
{
    // The pitch counts bytes and the pointer counts four-byte pixels, hence the division. With a
    // pitch of 256, pixel (2, 1) is element 66. This holds only for a 32-bit surface.
    return static_cast<Uint32 *>(screen->pixels)[y * screen->pitch / 4 + x];
}

TEST_F(SpriteImage, TopLeftPaletteIndexIsTransparent)
{
    SavePalettised("key.bmp");
    ASSERT_EQ(LoadSpriteImage(Path("key.bmp").c_str()), 0);
    ASSERT_NE(sprite_image, nullptr);
    EXPECT_TRUE(sprite_image->flags & SDL_SRCCOLORKEY);

    const Uint32 green = SDL_MapRGB(screen->format, 0, 255, 0);
    // Green appears nowhere in the image, so wherever it survives the blit the sprite was
    // transparent.
    SDL_FillRect(screen, nullptr, green);
    SDL_Rect at = {0, 0, 0, 0};
    SDL_BlitSurface(sprite_image, nullptr, screen, &at);
    // Column 0 holds the top-left pixel's index and must keep the green; column 2 holds the other
    // index and must show its colour.
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(ScreenPixel(screen, 0, y), green) << "row " << y;
        EXPECT_EQ(ScreenPixel(screen, 2, y), SDL_MapRGB(screen->format, 200, 100, 50));
    }
}

TEST_F(SpriteImage, TrueColourImageHasNoTransparentColour)
{
    SDL_Surface *image = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    // The image is one colour throughout, so a key taken from its top-left pixel would make all of
    // it invisible; without a palette no key is set.
    SDL_FillRect(image, nullptr, 0);
    SDL_SaveBMP(image, Path("rgb.bmp").c_str());
    SDL_FreeSurface(image);
    ASSERT_EQ(LoadSpriteImage(Path("rgb.bmp").c_str()), 0);
    EXPECT_FALSE(sprite_image->flags & SDL_SRCCOLORKEY);
    EXPECT_EQ(sprite_image->w, 4);
}

// Bytes of an 8-bit BMP header for an image of the given size with no pixel data.
std::string BmpHeader(int width, int height)
{
    std::string b = "BM";
    // Writes the lowest byte first, as BMP files store numbers: 62 becomes 3E 00 00 00. The shifts
    // make this independent of the machine's own byte order.
    auto put32 = [&b](Uint32 v) {
        for (int i = 0; i < 4; ++i)
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [&b](Uint32 v) {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>((v >> 8) & 0xFF);
    };
    // The file header, the info header and two palette entries of four bytes come to 62 bytes. The
    // same sum is written again as the offset of the pixels, since the file ends where they would
    // start.
    put32(14 + 40 + 8);
    put32(0);
    put32(14 + 40 + 8);
    put32(40);
    // The conversion keeps the two's complement bits, so a negative height, which marks an image
    // stored from the top down, reaches the file unchanged.
    put32(static_cast<Uint32>(width));
    put32(static_cast<Uint32>(height));
    put16(1);
    put16(8);
    put32(0);
    put32(0);
    put32(0);
    put32(0);
    put32(2);  // two palette entries
    put32(0);
    b += std::string(8, '\0');
    return b;
}

TEST_F(SpriteImage, UnloadableFilesFailWithTheirMessage)
{
    SavePalettised("good.bmp");
    const std::string good = Read("good.bmp");
    Write("empty.bmp", "");
    Write("text.bmp", "this is not an image\n");
    // Sixty bytes keep both headers, 54 bytes together, and cut the file inside its palette, so
    // loading starts well and then runs out of data.
    Write("truncated.bmp", good.substr(0, 60));
    Write("zero-wide.bmp", BmpHeader(0, 4));
    Write("zero-high.bmp", BmpHeader(4, 0));
    const char *names[] = {"missing.bmp", "empty.bmp", "text.bmp", "truncated.bmp",
                           "zero-wide.bmp", "zero-high.bmp"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStderr();
        const int result = LoadSpriteImage(Path(name).c_str());
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, -1);
        EXPECT_EQ(sprite_image, nullptr);
        const std::string prefix = "Couldn't load " + Path(name) + ": ";
        // Only the start of the message is compared, because the reason after it differs from file
        // to file. The checks after this one ask that there is a reason and that no newline ends
        // the message.
        EXPECT_EQ(message.compare(0, prefix.size(), prefix), 0) << message;
        EXPECT_GT(message.size(), prefix.size()) << "no reason given";
        EXPECT_NE(message.back(), '\n');
    }
}

// An image past the largest sprite is refused with one reason whichever header declares it,
// before SDL allocates for it: a 1 x 2^31 image is 8 GiB at 32 bits, which the test would not
// survive. The largest sprite itself loads.
TEST_F(SpriteImage, ImagesPastTheLargestSpriteAreRefusedBeforeLoading)
{
    // Exactly at the limit, to show that the bound itself is allowed; wide.bmp below is one pixel
    // past it.
    SDL_Surface *widest = SDL_CreateRGBSurface(SDL_SWSURFACE, kMaxSpriteSide, 1, 8, 0, 0, 0, 0);
    SDL_SaveBMP(widest, Path("widest.bmp").c_str());
    SDL_FreeSurface(widest);
    ASSERT_EQ(LoadSpriteImage(Path("widest.bmp").c_str()), 0);
    EXPECT_EQ(sprite_image->w, kMaxSpriteSide);
    // Released here so that the null checks in the loop below tell of the refused files and not of
    // this image.
    SDL_FreeSurface(sprite_image);
    sprite_image = nullptr;

    // The old OS/2 header: 12 bytes, 16-bit width and height.
    std::string os2 = BmpHeader(0, 0).substr(0, 14);
    // The pixel offset in the file header has to follow the shorter info header: 14 + 12 = 26,
    // which fits in one byte.
    os2[10] = 14 + 12;
    // The explicit length is needed because the literal contains zero bytes, at the first of which
    // the string would otherwise end.
    os2 += std::string("\x0c\0\0\0\x01\x10\x01\0\x01\0\x08\0", 12);  // 4097 x 1
    os2 += std::string(8, '\0');
    Write("tall.bmp", BmpHeader(1, 2147483647));
    Write("wide.bmp", BmpHeader(kMaxSpriteSide + 1, 1));
    // The limit applies to the height without its sign. INT_MIN in the next case is the extreme of
    // this: its positive counterpart does not fit in an int.
    Write("top-down.bmp", BmpHeader(1, -(kMaxSpriteSide + 1)));
    Write("most-negative.bmp", BmpHeader(1, INT_MIN));
    Write("os2.bmp", os2);
    Write("short-os2.bmp", os2.substr(0, 25));  // SDL reads the bytes a short header lacks as 0
    for (const char *name : {"tall.bmp", "wide.bmp", "top-down.bmp", "most-negative.bmp", "os2.bmp",
                             "short-os2.bmp"}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadSpriteImage(Path(name).c_str()), -1);
        // The whole message is compared, since one and the same reason is expected for every one
        // of these headers.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Couldn't load " + Path(name) +
                      ": Image is too large: more than 4096 pixels wide or tall");
        EXPECT_EQ(sprite_image, nullptr);
    }
}

// --- Events ---------------------------------------------------------------------------------

SDL_Event KeyEvent(Uint8 type, SDLKey key)
{
    SDL_Event e = {};
    // SDL_Event is a union, and its type shares storage with the type of each member, so this line
    // and the next write the same byte.
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    return e;
}

TEST(HandleEvent, ArrowKeyPressesTiltGravityAndNothingElseDoes)
{
    SDL_Surface *screen = SDL_SetVideoMode(640, 480, 8, SDL_SWSURFACE);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    struct Case {
        SDL_Event event;
        // The change each event should make to gravity, not the resulting value.
        int gravity_x, gravity_y;
    };
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    const Case cases[] = {
        {KeyEvent(SDL_KEYDOWN, SDLK_UP), 0, -1},
        {KeyEvent(SDL_KEYDOWN, SDLK_DOWN), 0, 1},
        {KeyEvent(SDL_KEYDOWN, SDLK_LEFT), -1, 0},
        {KeyEvent(SDL_KEYDOWN, SDLK_RIGHT), 1, 0},
        {KeyEvent(SDL_KEYUP, SDLK_UP), 0, 0},
        {KeyEvent(SDL_KEYUP, SDLK_DOWN), 0, 0},
        {KeyEvent(SDL_KEYUP, SDLK_LEFT), 0, 0},
        {KeyEvent(SDL_KEYUP, SDLK_RIGHT), 0, 0},
        {KeyEvent(SDL_KEYDOWN, SDLK_SPACE), 0, 0},
        {KeyEvent(SDL_KEYDOWN, SDLK_KP8), 0, 0},
        {motion, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "event " << int{c.event.type} << " key "
                                        << c.event.key.keysym.sym);
        // Starting from values that are neither zero nor equal shows that a press adds to gravity
        // instead of setting it, and that the two axes are not mixed up.
        gravity_x = 5;
        gravity_y = -5;
        bool done = false;
        HandleEvent(c.event, screen, &done);
        EXPECT_EQ(gravity_x, 5 + c.gravity_x);
        EXPECT_EQ(gravity_y, -5 + c.gravity_y);
        EXPECT_FALSE(done);
    }
    // Gravity keeps what every press added.
    gravity_x = gravity_y = 0;
    bool done = false;
    // Three hundred presses go past what eight bits can hold, so a narrow counter or a cap would
    // show.
    for (int i = 0; i < 300; ++i)
        HandleEvent(KeyEvent(SDL_KEYDOWN, SDLK_DOWN), screen, &done);
    EXPECT_EQ(gravity_y, 300);
    // Gravity is global, so it is put back for the tests that follow.
    gravity_y = 0;
}

TEST(HandleEvent, QuitEndsTheLoopAndAnyButtonCentresThePointer)
{
    // Both sizes are odd to pin down the rounding: 641 / 2 gives 320 and 479 / 2 gives 239.
    SDL_Surface *screen = SDL_SetVideoMode(641, 479, 8, SDL_SWSURFACE);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    bool done = false;
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    HandleEvent(quit, screen, &done);
    EXPECT_TRUE(done);

    // SDL 1.2 reports the wheel as two more buttons, so turning it centres the pointer too.
    for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_WHEELUP,
                         SDL_BUTTON_WHEELDOWN}) {
        SCOPED_TRACE(testing::Message() << "button " << int{button});
        // Moves the pointer away from the centre first; otherwise the result of the previous
        // button would satisfy the checks for this one.
        SDL_WarpMouse(3, 4);
        SDL_PumpEvents();
        SDL_Event press = {};
        press.type = SDL_MOUSEBUTTONDOWN;
        press.button.button = button;
        HandleEvent(press, screen, &done);
        SDL_PumpEvents();
        int x = -1, y = -1;
        SDL_GetMouseState(&x, &y);
        EXPECT_EQ(x, 320);
        EXPECT_EQ(y, 239);
    }
    // A release moves nothing.
    SDL_WarpMouse(3, 4);
    SDL_PumpEvents();
    SDL_Event release = {};
    release.type = SDL_MOUSEBUTTONUP;
    HandleEvent(release, screen, &done);
    SDL_PumpEvents();
    int x = -1, y = -1;
    SDL_GetMouseState(&x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
}

// --- The video mode's limits ------------------------------------------------------------------

// What the size table of tests/cli/sizes_test.sh cannot reach under the dummy driver: a desktop
// size standing for 0, and a driver that holds depths of any number of bits.
TEST(RefuseVideoMode, ZeroTakesTheDesktopsSizeAndOddDepthsNeedADriverThatHoldsThem)
{
    struct Case {
        int width, height;
        Uint8 bpp;
        Uint32 flags;
        int desktop_w, desktop_h;
        bool whole_bytes_only;
        const char *reason;  // null: accepted
    };
    // A 0 is replaced by the desktop's size before the limits apply, so 0 with a desktop 16383
    // wide passes and with 16384 fails. When the desktop's size is 0 as well, the request is
    // refused as too small. A depth of 15 bits is refused only where the driver needs whole bytes.
    const Case cases[] = {
        {0, 0, 8, kAny, 1920, 1080, false, nullptr},
        {0, 480, 8, kAny, 16383, 1080, false, nullptr},
        {0, 480, 8, kAny, 16384, 1080, false, "Window is too wide: more than 16383 pixels"},
        {640, 0, 8, kAny, 1920, 16384, false, "Window is too tall: more than 16383 pixels"},
        {0, 480, 8, kAny, 0, 0, false, "Window is too narrow: less than 1 pixel wide"},
        {640, 0, 8, kAny, 0, 0, false, "Window is too short: less than 1 pixel tall"},
        {-1, 480, 8, kAny, 1920, 1080, false, "Window is too narrow: less than 1 pixel wide"},
        {16383, 480, 15, 0, 0, 0, false, nullptr},
        {640, 480, 15, 0, 0, 0, true,
         "Depth is not whole bytes: 15 bits per pixel, which this video driver cannot hold"},
        {16383, 16383, 32, SDL_HWSURFACE | SDL_DOUBLEBUF | SDL_FULLSCREEN, 0, 0, true, nullptr},
        {16384, 2, 8, kAny | SDL_FULLSCREEN, 0, 0, true,
         "Window is too wide: more than 16383 pixels"},
    };
    for (const Case &c : cases) {
        // The depth is a Uint8, which a stream would print as a character; int{} makes it a
        // number.
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << int{c.bpp}
                                        << " bits, flags " << c.flags << ", desktop "
                                        << c.desktop_w << "x" << c.desktop_h);
        const VideoRequest request = {c.width, c.height, c.bpp, c.flags};
        const char *reason = RefuseVideoMode(request, c.desktop_w, c.desktop_h, c.whole_bytes_only);
        if (c.reason)
            EXPECT_STREQ(reason, c.reason);
        else
            EXPECT_EQ(reason, nullptr) << reason;
    }
}

// --- One frame --------------------------------------------------------------------------------

TEST(AdvanceFrame, SetsUpStepsAndDrawsTheLattice)
{
    SDL_Surface *screen = SDL_SetVideoMode(640, 480, 8, SDL_SWSURFACE);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    // A plain square in the screen's own palette, so the blit copies its index unchanged.
    SDL_Surface *ball = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 8, 0, 0, 0, 0);
    // Copying the screen's palette makes equal indices mean equal colours, so the blit has no
    // reason to translate index 7 and the pixel checks can look for it directly.
    const SDL_Palette *palette = screen->format->palette;
    SDL_SetColors(ball, palette->colors, 0, palette->ncolors);
    SDL_FillRect(ball, nullptr, 7);
    sprite_image = ball;
    numsprites = kNodeCount;
    gravity_x = gravity_y = 0;
    // Starts the slots the wrong way round on purpose: SetUpLattice has to put read_slot back to
    // 0, as checked below.
    read_slot = 1;  // as a previous run may leave it
    write_slot = 0;
    ASSERT_EQ(SetUpLattice(640, 480), 0);
    EXPECT_EQ(sprite_half_width, 4);
    EXPECT_EQ(sprite_half_height, 4);
    EXPECT_EQ(read_slot, 0);
    const SDL_Rect *rects = update_rects;

    AdvanceFrame(screen);
    // The step read slot 0 and wrote slot 1, then exchanged them, so the new positions are the
    // ones at index 1 that the checks below use.
    EXPECT_EQ(read_slot, 1);
    const Uint8 *pixels = static_cast<const Uint8 *>(screen->pixels);
    auto at = [&](int x, int y) { return pixels[y * screen->pitch + x]; };
    const int node0_x = TruncateToInt(spring_nodes[0].x[1]);
    const int node0_y = TruncateToInt(spring_nodes[0].y[1]);
    // The movement is less than a pixel and truncation drops the fraction, so the node is still
    // drawn on its starting row.
    EXPECT_EQ(node0_y, (480 - kGridSide * kNodeSpacing) / 2);  // moved down by about 0.66 pixels
    EXPECT_EQ(at(node0_x, node0_y), 7);        // a sprite
    // Halfway to the next node lies beyond the sprite's half width of 4, so what shows there is
    // the line. A quarter of the spacing further down there is neither line nor sprite, only the
    // cleared background.
    EXPECT_EQ(at(node0_x + kNodeSpacing / 2, node0_y), 255);  // the spring to node 1
    EXPECT_EQ(at(node0_x + kNodeSpacing / 2, node0_y + kNodeSpacing / 4), 0);
    const int last = kNodeCount - 1;
    // A sprite is centred on its node, so its rectangle starts half a width, 4 pixels, to the left
    // of the truncated position.
    EXPECT_EQ(rects[last].x, TruncateToInt(spring_nodes[last].x[1]) - 4);
    EXPECT_EQ(rects[last].w, 8);

    // These globals outlive the test, so each is set to null once its memory is released. The
    // screen is left alone because it belongs to SDL.
    SDL_FreeSurface(ball);
    sprite_image = nullptr;
    free(update_rects);
    update_rects = nullptr;
}

}  // namespace
