#include "stage/lanczos.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double LOBES = 3.0;  // the filter's a: it reaches three input pixels either side

double sinc(double x) {
    if (x == 0.0) {
        return 1.0;
    }
    const double angle = std::numbers::pi * x;
    return std::sin(angle) / angle;
}

double lanczos(double x) {
    return (x > -LOBES && x < LOBES) ? sinc(x) * sinc(x / LOBES) : 0.0;
}

// An image as floating-point channel values, kept between the two passes so that the
// horizontal pass loses nothing to rounding before the vertical one.
struct Plane {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<double> values;

    Plane(int w, int h, int c) : width(w), height(h), channels(c), values(static_cast<size_t>(w) * h * c) {}
    double* pixel(int x, int y) { return values.data() + (static_cast<size_t>(y) * width + x) * channels; }
    const double* pixel(int x, int y) const { return values.data() + (static_cast<size_t>(y) * width + x) * channels; }
};

// Which input pixels one output pixel reads along an axis, and how much of each.
struct Taps {
    int first = 0;
    std::vector<double> weights;
};

// Output pixel i is centred at (i + 0.5) * scale in input coordinates. When shrinking, the kernel is
// stretched by the scale so every input pixel contributes; the weights are normalised per output
// pixel, which also makes up for the taps cut off at the image's edges.
std::vector<Taps> taps_along(int in_size, int out_size) {
    const double scale = static_cast<double>(in_size) / out_size;
    const double stretch = std::max(scale, 1.0);
    const double support = LOBES * stretch;
    std::vector<Taps> all(static_cast<size_t>(out_size));
    for (int i = 0; i < out_size; ++i) {
        const double centre = (i + 0.5) * scale;
        const int first = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int end = std::min(in_size, static_cast<int>(std::ceil(centre + support)) + 1);
        Taps& taps = all[static_cast<size_t>(i)];
        taps.first = first;
        double total = 0.0;
        for (int j = first; j < end; ++j) {
            const double weight = lanczos((j + 0.5 - centre) / stretch);
            taps.weights.push_back(weight);
            total += weight;
        }
        if (total != 0.0) {
            for (double& weight : taps.weights) {
                weight /= total;
            }
        }
    }
    return all;
}

// One pass of the separable filter: every row (horizontal) or every column resampled to out_size.
Plane resample_axis(const Plane& src, int out_size, bool horizontal) {
    Plane dst(horizontal ? out_size : src.width, horizontal ? src.height : out_size, src.channels);
    const std::vector<Taps> all = taps_along(horizontal ? src.width : src.height, out_size);
    for (int y = 0; y < dst.height; ++y) {
        for (int x = 0; x < dst.width; ++x) {
            const Taps& taps = all[static_cast<size_t>(horizontal ? x : y)];
            double* out = dst.pixel(x, y);
            for (size_t k = 0; k < taps.weights.size(); ++k) {
                const int at = taps.first + static_cast<int>(k);
                const double* in = horizontal ? src.pixel(at, y) : src.pixel(x, at);
                for (int c = 0; c < src.channels; ++c) {
                    out[c] += taps.weights[k] * in[c];
                }
            }
        }
    }
    return dst;
}

int channels_of(QImage::Format format) {
    switch (format) {
        case QImage::Format_Grayscale8:
            return 1;
        case QImage::Format_RGB888:
            return 3;
        default:
            return 4;
    }
}

uchar to_byte(double value) {
    return static_cast<uchar>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

// Colour is carried premultiplied by alpha, so a fully transparent pixel's colour never bleeds
// into its neighbours.
Plane read_plane(const QImage& image, bool premultiply) {
    const int channels = channels_of(image.format());
    Plane plane(image.width(), image.height(), channels);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const uchar* in = line + static_cast<size_t>(x) * channels;
            double* out = plane.pixel(x, y);
            for (int c = 0; c < channels; ++c) {
                out[c] = in[c];
            }
            if (premultiply) {
                for (int c = 0; c < 3; ++c) {
                    out[c] = out[c] * in[3] / 255.0;
                }
            }
        }
    }
    return plane;
}

void write_plane(const Plane& plane, QImage& image, bool premultiplied) {
    const int channels = plane.channels;
    for (int y = 0; y < plane.height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < plane.width; ++x) {
            const double* in = plane.pixel(x, y);
            uchar* out = line + static_cast<size_t>(x) * channels;
            if (!premultiplied) {
                for (int c = 0; c < channels; ++c) {
                    out[c] = to_byte(in[c]);
                }
                continue;
            }
            const double alpha = std::clamp(in[3], 0.0, 255.0);
            out[3] = to_byte(alpha);
            for (int c = 0; c < 3; ++c) {
                out[c] = out[3] == 0 ? 0 : to_byte(std::clamp(in[c], 0.0, 255.0) * 255.0 / alpha);
            }
        }
    }
}

}  // namespace

QImage lanczos_resample(const QImage& image, int width, int height) {
    if (image.isNull() || width < 1 || height < 1) {
        return QImage();
    }
    QImage source = image;
    const QImage::Format format = image.format();
    if (format != QImage::Format_Grayscale8 && format != QImage::Format_RGB888 && format != QImage::Format_RGBA8888) {
        source = image.convertToFormat(QImage::Format_RGBA8888);
    }
    const bool has_alpha = source.format() == QImage::Format_RGBA8888;
    const Plane wide = resample_axis(read_plane(source, has_alpha), width, true);
    const Plane done = resample_axis(wide, height, false);
    QImage result(width, height, source.format());
    write_plane(done, result, has_alpha);
    return result;
}
