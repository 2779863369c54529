#pragma once
// The one palette of a stage recording: colours counted in 5-bit-per-channel buckets, the
// most used become palette entries, and a colour close to one already chosen (the in-between
// shades of anti-aliased text) takes that entry, so rows hold fewer values and pack tighter.

#include <gif_lib.h>

#include <QColor>
#include <array>
#include <cstdint>
#include <vector>

// Colours in 5-bit-per-channel buckets, with sums to average each bucket's colour.
struct ColourBucket {
    uint64_t count = 0;
    uint64_t red = 0;
    uint64_t green = 0;
    uint64_t blue = 0;
};

constexpr int COLOUR_BUCKETS = 32768;

inline int bucket_of(QRgb pixel) {
    return ((qRed(pixel) >> 3) << 10) | ((qGreen(pixel) >> 3) << 5) | (qBlue(pixel) >> 3);
}

struct GifPalette {
    std::array<GifColorType, 256> colours{};
    std::vector<uint8_t> index_of_bucket = std::vector<uint8_t>(COLOUR_BUCKETS, 0);
    // Entries written: a power of two, so a palette of few colours packs with short codes.
    int size = 2;
    // The last entry stands for "as in the frame before".
    int transparent = 1;
    int bits() const;
};

// Colours closer than this (in RGB steps) share one entry: text edges keep their shape
// while a label's twenty shades of red become a handful.
constexpr int NEAR_COLOUR = 32;

GifPalette build_palette(const std::vector<ColourBucket>& buckets, int near_colour = NEAR_COLOUR);
