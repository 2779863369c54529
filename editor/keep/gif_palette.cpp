// Building a recording's palette from the colours its frames used.

#include "keep/gif_palette.h"

#include <algorithm>

namespace {

constexpr int MOST_COLOURS = 255;

// Squared RGB distance, compared with near_colour squared so no root is taken; it ranges from 0 to
// 3 × 255² = 195075.
int distance(const GifColorType& a, const GifColorType& b) {
    const int red = a.Red - b.Red;
    const int green = a.Green - b.Green;
    const int blue = a.Blue - b.Blue;
    return red * red + green * green + blue * blue;
}

GifColorType mean_colour(const ColourBucket& bucket) {
    return {static_cast<GifByteType>(bucket.red / bucket.count), static_cast<GifByteType>(bucket.green / bucket.count),
            static_cast<GifByteType>(bucket.blue / bucket.count)};
}

// Index of the closest of the first `chosen` entries; ties keep the lower index, and with chosen
// at 0 or 1 the result is 0.
int nearest(const GifPalette& palette, int chosen, const GifColorType& colour) {
    int best = 0;
    for (int index = 1; index < chosen; ++index) {
        if (distance(palette.colours[static_cast<size_t>(index)], colour) <
            distance(palette.colours[static_cast<size_t>(best)], colour)) {
            best = index;
        }
    }
    return best;
}

// Buckets that hold any pixel, the most used first.
std::vector<int> used_buckets(const std::vector<ColourBucket>& buckets) {
    std::vector<int> used;
    for (int bucket = 0; bucket < static_cast<int>(buckets.size()); ++bucket) {
        if (buckets[static_cast<size_t>(bucket)].count > 0) {
            used.push_back(bucket);
        }
    }
    std::stable_sort(used.begin(), used.end(), [&](int a, int b) {
        return buckets[static_cast<size_t>(a)].count > buckets[static_cast<size_t>(b)].count;
    });
    return used;
}

}  // namespace

// Smallest bit count, at least 1, whose power of two reaches size: size 2 gives 1, size 8 gives 3,
// size 256 gives 8.
int GifPalette::bits() const {
    int bits = 1;
    while ((1 << bits) < size) {
        ++bits;
    }
    return bits;
}

GifPalette build_palette(const std::vector<ColourBucket>& buckets, int near_colour) {
    GifPalette palette;
    const std::vector<int> used = used_buckets(buckets);
    std::vector<int> merged;
    int chosen = 0;
    // Buckets come most used first, so common colours claim entries and rarer near shades fold
    // into them: with near_colour 32, a colour within squared distance 1024 of an entry joins it,
    // as does every colour once 255 entries are taken.
    for (int bucket : used) {
        const GifColorType colour = mean_colour(buckets[static_cast<size_t>(bucket)]);
        const bool full = chosen == MOST_COLOURS;
        if (full || (chosen > 0 && distance(palette.colours[static_cast<size_t>(nearest(palette, chosen, colour))],
                                            colour) <= near_colour * near_colour)) {
            merged.push_back(bucket);
            continue;
        }
        palette.colours[static_cast<size_t>(chosen)] = colour;
        palette.index_of_bucket[static_cast<size_t>(bucket)] = static_cast<uint8_t>(chosen);
        ++chosen;
    }
    // Merged buckets are mapped only after all entries are chosen, so each takes the nearest of
    // the final set.
    for (int bucket : merged) {
        const GifColorType colour = mean_colour(buckets[static_cast<size_t>(bucket)]);
        palette.index_of_bucket[static_cast<size_t>(bucket)] = static_cast<uint8_t>(nearest(palette, chosen, colour));
    }
    // Rounded up to a power of two with room for the transparent entry: 5 colours need 6 entries,
    // giving size 8 and transparent 7; with no colours, size stays 2.
    while (palette.size < chosen + 1) {
        palette.size *= 2;
    }
    palette.transparent = palette.size - 1;
    return palette;
}
