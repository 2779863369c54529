// Lanczos resampling against values worked out from the filter's formula alone
// (data/lanczos_reference.py computes them as one direct double sum per pixel).

#include <QtTest>
#include <functional>
#include <vector>

#include "stage/lanczos.h"

namespace {

// One pixel the result is checked at: its column, its row and its channel values in byte order.
// That is one value for grey, three for RGB888 and four for RGBA8888, which is the shape
// channels_at returns, so the two compare with plain vector equality.
struct Pixel {
    int x;
    int y;
    std::vector<int> channels;
};
using Pixels = std::vector<Pixel>;

// Writes value(x, y) into each scan line separately, so any padding at the end of a row is never
// touched. The cast to uchar wraps anything outside 0..255, so callers keep their values in that
// range.
QImage grey_image(int width, int height, const std::function<int(int, int)>& value) {
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.scanLine(y)[x] = static_cast<uchar>(value(x, y));
        }
    }
    return image;
}

QImage colour_image(QImage::Format format, int width, int height,
                    const std::function<std::vector<int>(int, int)>& value) {
    QImage image(width, height, format);
    // Only RGB888 counts as three channels; every other format is written as four bytes per pixel.
    // The helper therefore suits only byte-per-channel formats such as RGB888 and RGBA8888, and
    // value must return at least that many entries.
    const int channels = format == QImage::Format_RGB888 ? 3 : 4;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::vector<int> pixel = value(x, y);
            for (int c = 0; c < channels; ++c) {
                image.scanLine(y)[x * channels + c] = static_cast<uchar>(pixel[static_cast<size_t>(c)]);
            }
        }
    }
    return image;
}

std::vector<int> channels_at(const QImage& image, int x, int y) {
    // The channel count comes from the format alone: 1 for grey, 3 for RGB888 and 4 otherwise. A
    // result in RGBA8888 is therefore read back as R, G, B, A in memory order.
    const int channels = image.format() == QImage::Format_Grayscale8 ? 1
                         : image.format() == QImage::Format_RGB888   ? 3
                                                                     : 4;
    std::vector<int> values;
    for (int c = 0; c < channels; ++c) {
        values.push_back(image.constScanLine(y)[x * channels + c]);
    }
    return values;
}

// Black up to column 4, white from column 5.
QImage step_edge() {
    // Both rows are identical, so the reference row can be checked on row 0 or row 1; the two
    // step-edge cases below use one each.
    return grey_image(12, 2, [](int x, int) { return x < 5 ? 0 : 255; });
}

QImage bright_pixel() {
    // A single 255 at the centre (3, 3) of a black 7x7 image, so the result is symmetric about the
    // middle in both directions.
    return grey_image(7, 7, [](int x, int y) { return x == 3 && y == 3 ? 255 : 0; });
}

QImage gradient() {
    return colour_image(QImage::Format_RGB888, 100, 60, [](int x, int y) {
        // Every channel is linear and stays inside a byte: red runs from 30 to 228 across, green
        // from 0 to 236 down, and blue from 200 to 101 across.
        return std::vector<int>{2 * x + 30, 4 * y, 200 - x};
    });
}

// Two columns of transparent red (row 0) over half-transparent green, beside four opaque blue columns.
QImage glass() {
    return colour_image(QImage::Format_RGBA8888, 6, 4, [](int x, int y) {
        if (x >= 2) {
            return std::vector<int>{0, 0, 255, 255};
        }
        return y < 1 ? std::vector<int>{255, 0, 0, 0} : std::vector<int>{0, 255, 0, 128};
    });
}

// Places the values at columns 0, 1, 2 and so on of row y with a single grey channel each, so the
// list must be no longer than the result's width.
Pixels row_of(int y, const std::vector<int>& values) {
    Pixels pixels;
    for (size_t x = 0; x < values.size(); ++x) {
        pixels.push_back({static_cast<int>(x), y, {values[x]}});
    }
    return pixels;
}

}  // namespace

// Needed so that QTest::addColumn<Pixels> and QFETCH can carry the expected pixel lists through
// the data table.
Q_DECLARE_METATYPE(Pixels)

class TestLanczos : public QObject {
    Q_OBJECT

private slots:
    void matches_reference_values_data();
    void matches_reference_values();
    void keeps_size_format_and_flat_colour_data();
    void keeps_size_format_and_flat_colour();
    void same_size_changes_nothing();
    void other_formats_come_back_as_rgba();
    void empty_sizes_give_null_image();
};

// Each row gives a source, a target size and a sparse list of pixels whose channels must match
// exactly, with no tolerance for rounding.
void TestLanczos::matches_reference_values_data() {
    QTest::addColumn<QImage>("source");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<Pixels>("expected");

    // Widening rings on both sides of the edge (the clamp cuts the lobes below 0 and above 255).
    QTest::addRow("step edge, grey, 12 -> 28 wide")
        << step_edge() << 28 << 2 << row_of(0, {0,   0,   0,   0,   0,   0,   2,   8,   0,   0,   0,   105, 228, 255,
                                                255, 249, 250, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255});
    // Shrinking stretches the kernel over 2.4 input pixels per output pixel.
    QTest::addRow("step edge, grey, 12 -> 5 wide") << step_edge() << 5 << 2 << row_of(1, {0, 3, 227, 255, 253});
    // Twelve outputs over seven inputs: output column x mirrors column 11 - x about the bright
    // input pixel, so (5, 5), (6, 6) and (5, 6) share one value.
    QTest::addRow("bright pixel, grey, 7x7 -> 12x12")
        << bright_pixel() << 12 << 12 << Pixels{{5, 5, {187}}, {6, 6, {187}}, {5, 6, {187}}, {3, 3, {5}},
                                                {2, 5, {2}},   {0, 0, {0}},   {11, 11, {0}}, {6, 1, {3}}};
    // At seven inputs to three outputs, only the centre output (1, 1) gets weight from the bright
    // pixel. Its 255 is spread over the wider kernel and arrives as 44.
    QTest::addRow("bright pixel, grey, 7x7 -> 3x3")
        << bright_pixel() << 3 << 3 << Pixels{{0, 0, {0}}, {1, 0, {0}}, {2, 0, {0}}, {0, 1, {0}}, {1, 1, {44}},
                                              {2, 1, {0}}, {0, 2, {0}}, {1, 2, {0}}, {2, 2, {0}}};
    // The two axes scale differently, 100/48 across and 60/48 down, so each uses its own kernel
    // width. Every expected value stays within its channel's ramp.
    QTest::addRow("gradient, RGB, 100x60 -> 48x48")
        << gradient() << 48 << 48
        << Pixels{{0, 0, {31, 1, 199}},     {47, 47, {227, 235, 102}}, {24, 24, {131, 121, 149}},
                  {10, 40, {73, 201, 179}}, {47, 0, {227, 1, 102}},    {1, 1, {35, 5, 197}},
                  {30, 5, {156, 26, 137}}};
    // Premultiplied: the transparent red never shows, not even where blue and green meet it.
    QTest::addRow("transparent beside opaque, RGBA, 6x4 -> 4x3")
        << glass() << 4 << 3 << Pixels{{0, 0, {0, 255, 0, 12}},   {1, 0, {0, 15, 240, 180}}, {2, 0, {0, 0, 255, 255}},
                                       {3, 0, {0, 1, 254, 251}},  {0, 1, {0, 255, 0, 126}},  {1, 1, {0, 54, 201, 215}},
                                       {2, 1, {0, 0, 255, 255}},  {3, 1, {0, 2, 253, 253}},  {0, 2, {0, 255, 0, 115}},
                                       {1, 2, {0, 50, 205, 212}}, {2, 2, {0, 0, 255, 255}},  {3, 2, {0, 2, 253, 253}}};
    // Where the filtered alpha rounds to 0 the colour is 0 as well.
    QTest::addRow("transparent beside opaque, RGBA, 6x4 -> 9x5")
        << glass() << 9 << 5 << Pixels{{0, 0, {0, 0, 0, 0}},      {1, 0, {0, 0, 0, 0}},     {2, 0, {0, 0, 255, 27}},
                                       {3, 0, {0, 0, 255, 222}},  {4, 0, {0, 1, 255, 255}}, {5, 0, {0, 0, 255, 248}},
                                       {6, 0, {0, 0, 255, 254}},  {7, 0, {0, 0, 255, 255}}, {8, 0, {0, 0, 255, 255}},
                                       {0, 4, {0, 241, 14, 132}}, {1, 4, {0, 255, 0, 115}}, {2, 4, {0, 196, 59, 145}},
                                       {3, 4, {0, 17, 238, 239}}, {4, 4, {0, 0, 255, 255}}, {5, 4, {0, 3, 252, 252}},
                                       {6, 4, {0, 0, 255, 255}},  {7, 4, {0, 0, 255, 255}}, {8, 4, {0, 0, 255, 255}}};
}

void TestLanczos::matches_reference_values() {
    QFETCH(QImage, source);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(Pixels, expected);

    // Besides the pixel values, the result must have the requested size and keep the source's own
    // format.
    const QImage result = lanczos_resample(source, width, height);
    QCOMPARE(result.size(), QSize(width, height));
    QCOMPARE(result.format(), source.format());
    for (const Pixel& pixel : expected) {
        // An exact integer comparison, so the resampler's rounding and clamping must agree with
        // the reference to the unit. The message names the first pixel that differs.
        QVERIFY2(channels_at(result, pixel.x, pixel.y) == pixel.channels,
                 qPrintable(QStringLiteral("pixel (%1, %2)").arg(pixel.x).arg(pixel.y)));
    }
}

void TestLanczos::keeps_size_format_and_flat_colour_data() {
    QTest::addColumn<QImage>("source");
    QTest::addColumn<QSize>("size");

    // Odd widths leave padding at the end of each scan line.
    const auto flat_grey = grey_image(13, 9, [](int, int) { return 77; });
    // QImage pads scan lines to 32 bits. Thirteen RGB pixels take 39 bytes, padded to 40, and
    // thirteen grey pixels take 13, padded to 16; the RGBA lines already fill 52 bytes.
    const auto flat_rgb = colour_image(QImage::Format_RGB888, 13, 9, [](int, int) {
        return std::vector<int>{10, 200, 99};
    });
    const auto flat_rgba = colour_image(QImage::Format_RGBA8888, 13, 9, [](int, int) {
        return std::vector<int>{250, 40, 7, 90};
    });
    QTest::addRow("grey shrunk") << flat_grey << QSize(5, 3);
    QTest::addRow("grey widened") << flat_grey << QSize(48, 48);
    QTest::addRow("RGB shrunk") << flat_rgb << QSize(3, 2);
    QTest::addRow("RGB widened") << flat_rgb << QSize(48, 48);
    // The whole 13x9 image collapses into one pixel. With alpha 90, the colour 250, 40, 7 must
    // come back unchanged through whatever alpha handling is applied.
    QTest::addRow("RGBA shrunk") << flat_rgba << QSize(1, 1);
    QTest::addRow("RGBA widened") << flat_rgba << QSize(48, 31);
}

// The weights of every output pixel sum to one, so a flat image stays exactly flat.
void TestLanczos::keeps_size_format_and_flat_colour() {
    QFETCH(QImage, source);
    QFETCH(QSize, size);

    const QImage result = lanczos_resample(source, size.width(), size.height());
    QCOMPARE(result.size(), size);
    QCOMPARE(result.format(), source.format());
    // The source is flat, so its pixel at (0, 0) stands for every pixel it has.
    const std::vector<int> colour = channels_at(source, 0, 0);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            QVERIFY2(channels_at(result, x, y) == colour, qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
        }
    }
}

void TestLanczos::same_size_changes_nothing() {
    // The mixed multipliers make neighbouring pixels differ, and the % 256 keeps every channel
    // inside a byte, so any shift or blur would show.
    const QImage source = colour_image(QImage::Format_RGB888, 5, 3, [](int x, int y) {
        return std::vector<int>{(x * 53 + y * 17) % 256, (x * 7 + y * 91) % 256, (x * y * 29) % 256};
    });
    // QImage equality compares size, format and every pixel, so the same size must hand back the
    // pixels untouched.
    QCOMPARE(lanczos_resample(source, 5, 3), source);
}

void TestLanczos::other_formats_come_back_as_rgba() {
    // ARGB32 is not one of the three formats the other tests use. The result is expected in
    // RGBA8888 rather than in the source's format.
    QImage source(9, 9, QImage::Format_ARGB32);
    // QColor(10, 20, 30) is opaque, so the expected alpha is 255. Reading RGBA8888 in byte order
    // then gives 10, 20, 30, 255 at an inner pixel such as (2, 1).
    source.fill(QColor(10, 20, 30));
    const QImage result = lanczos_resample(source, 4, 4);
    QCOMPARE(result.format(), QImage::Format_RGBA8888);
    QCOMPARE(channels_at(result, 2, 1), (std::vector<int>{10, 20, 30, 255}));
}

// A zero or negative target dimension, or a null source, must each give a null image rather than
// some other result.
void TestLanczos::empty_sizes_give_null_image() {
    QVERIFY(lanczos_resample(step_edge(), 0, 5).isNull());
    QVERIFY(lanczos_resample(step_edge(), 5, -1).isNull());
    QVERIFY(lanczos_resample(QImage(), 5, 5).isNull());
}

// No application object is created; these tests need only QImage work.
QTEST_APPLESS_MAIN(TestLanczos)
#include "tst_lanczos.moc"
