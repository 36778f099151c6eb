// Writes the sample sprite: a shaded 32 x 32 ball on a magenta background, as an 8-bit
// palettised BMP. The background is palette index 0 and fills every corner, so the
// program's colour key (the top-left pixel's index) makes it transparent.
//
// Usage: make_icon FILE
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSize = 32;
constexpr int kShades = 16;                // ball colours, palette indices 1 to 16
constexpr uint8_t kBackground = 0;         // transparent
constexpr uint8_t kOutline = kShades + 1;  // a dark rim around the ball

void Put16(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

void Put32(std::vector<uint8_t> &out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Palette index of the pixel at column x, row y (row 0 at the top). Integer arithmetic only,
// so that every build writes the same bytes.
uint8_t PixelAt(int x, int y)
{
    // Doubled coordinates put the centre on a pixel corner, at (31, 31).
    const int cx = 2 * x + 1 - kSize, cy = 2 * y + 1 - kSize;
    const int r2 = cx * cx + cy * cy;
    if (r2 > 29 * 29)
        return kBackground;
    if (r2 > 26 * 26)
        return kOutline;
    // Light falls from the upper left: shade by the distance from a highlight there.
    const int hx = cx + 10, hy = cy + 12;
    const int h2 = hx * hx + hy * hy;
    const int shade = h2 * kShades / (36 * 36);
    return static_cast<uint8_t>(1 + (shade < kShades ? shade : kShades - 1));
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "Usage: %s FILE\n", argv[0]);
        return 1;
    }

    const uint32_t palette_size = 256 * 4;
    const uint32_t pixel_offset = 14 + 40 + palette_size;
    const uint32_t image_size = kSize * kSize;  // 32-byte rows need no padding
    std::vector<uint8_t> out;

    // File header.
    out.push_back('B');
    out.push_back('M');
    Put32(out, pixel_offset + image_size);
    Put32(out, 0);
    Put32(out, pixel_offset);
    // Info header: bottom-up rows, 8 bits per pixel, no compression, 256 colours.
    Put32(out, 40);
    Put32(out, kSize);
    Put32(out, kSize);
    Put16(out, 1);
    Put16(out, 8);
    Put32(out, 0);
    Put32(out, image_size);
    Put32(out, 2835);  // 72 dpi
    Put32(out, 2835);
    Put32(out, 256);
    Put32(out, 0);

    // Palette, stored blue, green, red, unused.
    for (int i = 0; i < 256; ++i) {
        int r = 0, g = 0, b = 0;
        if (i == kBackground) {
            r = 255, b = 255;
        } else if (i <= kShades) {
            // From a pale highlight to a deep orange-red.
            const int t = i - 1;
            r = 255 - t * 7;
            g = 235 - t * 14;
            b = 190 - t * 12;
        } else if (i == kOutline) {
            r = 90, g = 20, b = 10;
        }
        out.push_back(static_cast<uint8_t>(b));
        out.push_back(static_cast<uint8_t>(g));
        out.push_back(static_cast<uint8_t>(r));
        out.push_back(0);
    }

    for (int y = kSize - 1; y >= 0; --y)
        for (int x = 0; x < kSize; ++x)
            out.push_back(PixelAt(x, y));

    FILE *file = fopen(argv[1], "wb");
    if (!file || fwrite(out.data(), 1, out.size(), file) != out.size() || fclose(file) != 0) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
