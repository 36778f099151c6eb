// Writes the seed corpora of the fuzz targets: BMP files of every depth SDL reads, with odd
// headers, for the sprite loader; argument lists for the command line; frame set-ups for the
// lattice. The committed fuzz/corpus/ is this program's output, plus the regress_* inputs:
// faults the fuzzers found, kept so that every run tries them again.
//
// Usage: make_seeds DIR   (writes DIR/sprite, DIR/options and DIR/frame, which must exist)
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put8(Bytes &out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
}

void Put16(Bytes &out, uint32_t v)
{
    Put8(out, v & 0xFF);
    Put8(out, (v >> 8) & 0xFF);
}

void Put32(Bytes &out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The header fields of a BMP that the seeds vary. Pixel data is a simple pattern, one stored
// row after another, each padded to 4 bytes as the format wants.
struct BmpShape {
    int32_t width;
    int32_t height;  // negative: rows stored top-down
    uint16_t bpp;
    uint32_t compression;     // 0 none, 3 bit fields
    uint32_t palette_count;   // entries written and declared in biClrUsed (0: none declared)
    uint32_t header_size;     // 40 for the Windows header, 12 for the old OS/2 one
    uint32_t pixel_rows;      // rows of pixel data actually written
};

Bytes MakeBmp(const BmpShape &shape)
{
    const uint32_t entry_size = shape.header_size == 12 ? 3 : 4;
    const uint32_t masks = shape.compression == 3 ? 12 : 0;
    const uint32_t pixel_offset = 14 + shape.header_size + masks + shape.palette_count * entry_size;
    const int64_t row_bits = int64_t{shape.width < 0 ? 0 : shape.width} * shape.bpp;
    const uint32_t row_bytes = static_cast<uint32_t>(((row_bits + 31) / 32) * 4);

    Bytes out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, pixel_offset + row_bytes * shape.pixel_rows);
    Put32(out, 0);
    Put32(out, pixel_offset);
    Put32(out, shape.header_size);
    if (shape.header_size == 12) {
        Put16(out, static_cast<uint32_t>(shape.width));
        Put16(out, static_cast<uint32_t>(shape.height));
        Put16(out, 1);
        Put16(out, shape.bpp);
    } else {
        Put32(out, static_cast<uint32_t>(shape.width));
        Put32(out, static_cast<uint32_t>(shape.height));
        Put16(out, 1);
        Put16(out, shape.bpp);
        Put32(out, shape.compression);
        Put32(out, row_bytes * shape.pixel_rows);
        Put32(out, 2835);
        Put32(out, 2835);
        Put32(out, shape.palette_count);
        Put32(out, 0);
    }
    if (masks) {
        // 5-6-5 for 16 bits, 8-8-8 for 32.
        const bool wide = shape.bpp == 32;
        Put32(out, wide ? 0x00FF0000 : 0xF800);
        Put32(out, wide ? 0x0000FF00 : 0x07E0);
        Put32(out, wide ? 0x000000FF : 0x001F);
    }
    for (uint32_t i = 0; i < shape.palette_count; ++i) {
        Put8(out, i * 37);
        Put8(out, i * 91);
        Put8(out, 255 - i * 13);
        if (entry_size == 4)
            Put8(out, 0);
    }
    for (uint32_t r = 0; r < shape.pixel_rows; ++r)
        for (uint32_t b = 0; b < row_bytes; ++b)
            Put8(out, (r * 7 + b * 3) ^ 0x5A);
    return out;
}

// A frame set-up, in the byte layout the frame fuzzer reads (all little-endian).
struct FrameSeed {
    uint8_t depth;  // 0..3: 8, 16, 24, 32 bits per pixel
    uint16_t surface_w, surface_h;
    uint8_t row_padding;
    uint8_t same_request;  // 1: the lattice is laid out for the surface's own size
    int32_t request_w, request_h;
    uint16_t sprite_w, sprite_h;
    uint8_t sprite_flags;
    int32_t numsprites;
    struct Push {
        int32_t gravity_x, gravity_y;
        uint8_t frames;
    };
    std::vector<Push> pushes;
};

Bytes MakeFrame(const FrameSeed &seed)
{
    Bytes out;
    Put8(out, seed.depth);
    Put16(out, seed.surface_w);
    Put16(out, seed.surface_h);
    Put8(out, seed.row_padding);
    Put8(out, seed.same_request);
    Put32(out, static_cast<uint32_t>(seed.request_w));
    Put32(out, static_cast<uint32_t>(seed.request_h));
    Put16(out, seed.sprite_w);
    Put16(out, seed.sprite_h);
    Put8(out, seed.sprite_flags);
    Put32(out, static_cast<uint32_t>(seed.numsprites));
    for (const FrameSeed::Push &p : seed.pushes) {
        Put32(out, static_cast<uint32_t>(p.gravity_x));
        Put32(out, static_cast<uint32_t>(p.gravity_y));
        Put8(out, p.frames);
    }
    return out;
}

// Arguments after the program name, each ended by a zero byte as the options fuzzer splits them.
Bytes MakeArguments(const std::vector<std::string> &args)
{
    Bytes out;
    for (const std::string &a : args) {
        out.insert(out.end(), a.begin(), a.end());
        out.push_back(0);
    }
    return out;
}

bool Write(const std::string &path, const Bytes &bytes)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "Usage: %s DIR\n", argv[0]);
        return 1;
    }
    const std::string dir = argv[1];
    bool ok = true;

    struct NamedBmp {
        const char *name;
        BmpShape shape;
        size_t keep;  // bytes kept of the file, 0 for all of it
    };
    const NamedBmp bmps[] = {
        {"8bit", {5, 3, 8, 0, 256, 40, 3}, 0},
        {"8bit_small_palette", {4, 4, 8, 0, 3, 40, 4}, 0},
        {"8bit_top_down", {3, -2, 8, 0, 16, 40, 2}, 0},
        {"4bit", {7, 3, 4, 0, 16, 40, 3}, 0},
        {"4bit_odd_palette", {9, 2, 4, 0, 5, 40, 2}, 0},
        {"1bit", {17, 3, 1, 0, 2, 40, 3}, 0},
        {"1bit_one_colour", {8, 2, 1, 0, 1, 40, 2}, 0},
        {"16bit_fields", {3, 3, 16, 3, 0, 40, 3}, 0},
        {"24bit", {3, 2, 24, 0, 0, 40, 2}, 0},
        {"32bit", {2, 2, 32, 0, 0, 40, 2}, 0},
        {"32bit_fields", {2, 3, 32, 3, 0, 40, 3}, 0},
        {"os2_8bit", {4, 2, 8, 0, 4, 12, 2}, 0},
        {"zero_width", {0, 4, 8, 0, 2, 40, 4}, 0},
        {"zero_height", {4, 0, 24, 0, 0, 40, 0}, 0},
        {"huge_width", {0x7FFFFFFF, 1, 8, 0, 2, 40, 0}, 0},
        {"huge_height", {1, 0x7FFFFFFF, 24, 0, 0, 40, 1}, 0},
        {"huge_both", {70000, 70000, 32, 0, 0, 40, 1}, 0},
        {"most_negative_height", {2, INT32_MIN, 8, 0, 2, 40, 1}, 0},
        {"truncated_pixels", {16, 16, 8, 0, 256, 40, 16}, 14 + 40 + 1024 + 100},
        {"truncated_palette", {4, 4, 8, 0, 256, 40, 4}, 14 + 40 + 500},
        {"truncated_header", {4, 4, 8, 0, 256, 40, 4}, 30},
        {"palette_too_big", {4, 2, 8, 0, 300, 40, 2}, 0},
        {"bad_depth", {4, 2, 7, 0, 0, 40, 2}, 0},
    };
    for (const NamedBmp &b : bmps) {
        Bytes bytes = MakeBmp(b.shape);
        if (b.keep && b.keep < bytes.size())
            bytes.resize(b.keep);
        ok = Write(dir + "/sprite/" + b.name + ".bmp", bytes) && ok;
    }
    ok = Write(dir + "/sprite/not_bmp", Bytes{'G', 'I', 'F', '8', '9', 'a'}) && ok;
    ok = Write(dir + "/sprite/empty", Bytes{}) && ok;

    const std::vector<std::vector<std::string>> argument_lists = {
        {},
        {"-width", "800", "-height", "600", "25"},
        {"25", "-height", "600", "-width", "800"},
        {"-fullscreen", "-fast"},
        {"-fast", "-width", "320"},
        {"-hw", "-hw", "-flip"},
        {"-bpp", "16"},
        {"-bpp", "-1"},
        {"12abc"},
        {"-5"},
        {"-width"},
        {"99999999999999999999"},
        {"-width", "-2147483649", "-height", "2147483648"},
        {"-bpp", "300", "-fast", "0"},
        {""},
        {"-Fast"},
        // Screens at SDL 1.2's limits: a row of 65536 bytes, the widest 8-bit row, an odd depth.
        {"-width", "16384", "-height", "2", "-bpp", "32"},
        {"-width", "32767", "-height", "2", "-bpp", "8"},
        {"-bpp", "15", "-width", "64", "-height", "48"},
    };
    for (size_t i = 0; i < argument_lists.size(); ++i)
        ok = Write(dir + "/options/args" + std::to_string(i), MakeArguments(argument_lists[i])) &&
             ok;

    const FrameSeed frames[] = {
        // The default window and sprite, gravity tilted one way and another.
        {0, 640, 480, 0, 1, 0, 0, 32, 32, 1, 49, {{0, 0, 20}, {0, 5, 40}, {-7, -3, 40}}},
        // Smaller than the lattice and than the sprite, at each depth.
        {1, 100, 60, 3, 1, 0, 0, 120, 90, 0, 49, {{3, 3, 30}}},
        {2, 1, 1, 0, 1, 0, 0, 1, 1, 1, 49, {{1, -1, 10}}},
        {3, 2, 300, 1, 1, 0, 0, 3, 1, 0, 7, {{0, 100, 50}}},
        // The lattice laid out far off the surface; the anchors stay there.
        {0, 320, 240, 0, 0, INT32_MAX, INT32_MIN, 16, 16, 1, 20, {{0, 0, 20}}},
        {3, 300, 300, 5, 0, -100000, 70000, 7, 5, 0, 48, {{2000000000, -2000000000, 20}}},
        // Wider than SDL's 16-bit coordinates reach.
        {0, 40000, 4, 0, 1, 0, 0, 2, 2, 0, 49, {{INT32_MAX, INT32_MIN, 20}}},
        // Body counts off either end of the table.
        {1, 200, 200, 0, 1, 0, 0, 8, 8, 1, -1, {{0, 1, 10}}},
        {1, 200, 200, 0, 1, 0, 0, 8, 8, 1, INT32_MAX, {{0, -1, 10}}},
        {2, 640, 480, 0, 1, 0, 0, 32, 32, 1, 0, {{0, 0, 5}}},
    };
    int index = 0;
    for (const FrameSeed &f : frames)
        ok = Write(dir + "/frame/frame" + std::to_string(index++), MakeFrame(f)) && ok;

    if (!ok) {
        fprintf(stderr, "%s: cannot write the seeds in %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
