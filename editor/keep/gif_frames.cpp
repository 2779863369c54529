// Gathering stage frames and writing them as an animated GIF.

#include "keep/gif_frames.h"

#include <gif_lib.h>

#include <QFile>
#include <algorithm>
#include <memory>

namespace {

constexpr int PALETTE_SIZE = 256;
// The last palette entry stands for "as in the frame before".
constexpr int TRANSPARENT_INDEX = 255;
constexpr int NO_INDEX = -1;

int bucket_of(QRgb pixel) {
    return ((qRed(pixel) >> 3) << 10) | ((qGreen(pixel) >> 3) << 5) | (qBlue(pixel) >> 3);
}

// The rectangle where `a` and `b` differ (same size, ARGB32).
QRect changed_rect(const QImage& a, const QImage& b) {
    int top = -1;
    int bottom = -1;
    int left = a.width();
    int right = -1;
    for (int y = 0; y < a.height(); ++y) {
        const auto* row_a = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* row_b = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        if (std::equal(row_a, row_a + a.width(), row_b)) {
            continue;
        }
        top = top < 0 ? y : top;
        bottom = y;
        int first = 0;
        while (row_a[first] == row_b[first]) {
            ++first;
        }
        int last = a.width() - 1;
        while (row_a[last] == row_b[last]) {
            --last;
        }
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

struct Palette {
    std::array<GifColorType, PALETTE_SIZE> colours{};
    std::vector<int> index_of_bucket = std::vector<int>(32768, NO_INDEX);
};

// One row of a frame as palette indices; a pixel that shows what it showed in the frame
// before becomes transparent, after the first frame.
void map_row(const QRgb* row, uint8_t* shown, GifPixelType* out, int width, bool after_first, const Palette& palette) {
    const int* index_of = palette.index_of_bucket.data();
    for (int x = 0; x < width; ++x) {
        const auto index = static_cast<uint8_t>(index_of[bucket_of(row[x])]);
        out[x] = after_first && shown[x] == index ? TRANSPARENT_INDEX : index;
        shown[x] = index;
    }
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

}  // namespace

GifFrames::GifFrames(QSize size, int delay_cs) : _size(size), _delay_cs(delay_cs) {}

void GifFrames::add(const QImage& frame) {
    QImage image = frame.size() == _size ? frame : frame.scaled(_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_RGB32);
    const QRect changed = _last.isNull() ? image.rect() : changed_rect(_last, image);
    Frame stored;
    stored.changed = changed;
    if (!changed.isEmpty()) {
        const QImage part = image.copy(changed);
        stored.packed = qCompress(part.constBits(), static_cast<qsizetype>(part.sizeInBytes()), 1);
        _count_colours(image, changed);
    }
    _frames.push_back(std::move(stored));
    _last = std::move(image);
}

void GifFrames::repeat() {
    if (!_frames.empty()) {
        _frames.push_back(Frame{});
    }
}

void GifFrames::_count_colours(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            Bucket& bucket = _buckets[static_cast<size_t>(bucket_of(row[x]))];
            ++bucket.count;
            bucket.red += static_cast<uint64_t>(qRed(row[x]));
            bucket.green += static_cast<uint64_t>(qGreen(row[x]));
            bucket.blue += static_cast<uint64_t>(qBlue(row[x]));
        }
    }
}

namespace {

// The most used buckets (up to 255) become the palette, each its bucket's mean colour;
// every other bucket takes the nearest of them.
Palette build_palette(const std::vector<GifFrames::Bucket>& buckets);

}  // namespace

QString GifFrames::write(const QString& path, const std::function<void(int, int)>& progress) const {
    if (_frames.empty()) {
        return QStringLiteral("没有录到画面");
    }
    const Palette palette = build_palette(_buckets);
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpenFileName(QFile::encodeName(path).constData(), false, &error));
    if (!gif) {
        return QStringLiteral("无法写入 %1").arg(path);
    }
    EGifSetGifVersion(gif.get(), true);
    ColorMapObject* map = GifMakeMapObject(PALETTE_SIZE, palette.colours.data());
    const bool head = EGifPutScreenDesc(gif.get(), _size.width(), _size.height(), 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    static const GifByteType loop_name[] = "NETSCAPE2.0";
    static const GifByteType loop_forever[] = {1, 0, 0};
    if (!head || EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif.get(), 11, loop_name) != GIF_OK ||
        EGifPutExtensionBlock(gif.get(), 3, loop_forever) != GIF_OK || EGifPutExtensionTrailer(gif.get()) != GIF_OK) {
        return QStringLiteral("无法写入 %1").arg(path);
    }
    // What each pixel shows so far, as palette indices: unchanged pixels go transparent.
    std::vector<uint8_t> shown(static_cast<size_t>(_size.width() * _size.height()), 0);
    std::vector<GifPixelType> line;
    const int total = static_cast<int>(_frames.size());
    for (int number = 0; number < total; ++number) {
        const Frame& frame = _frames[static_cast<size_t>(number)];
        const QRect area = frame.changed.isEmpty() ? QRect(0, 0, 1, 1) : frame.changed;
        QImage part;
        if (!frame.changed.isEmpty()) {
            const QByteArray pixels = qUncompress(frame.packed);
            part = QImage(reinterpret_cast<const uchar*>(pixels.constData()), area.width(), area.height(),
                          QImage::Format_RGB32).copy();
        }
        GraphicsControlBlock control;
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = _delay_cs;
        control.TransparentColor = number == 0 ? NO_TRANSPARENT_COLOR : TRANSPARENT_INDEX;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK ||
            EGifPutImageDesc(gif.get(), area.x(), area.y(), area.width(), area.height(), false, nullptr) != GIF_OK) {
            return QStringLiteral("无法写入 %1").arg(path);
        }
        line.resize(static_cast<size_t>(area.width()));
        for (int y = 0; y < area.height(); ++y) {
            if (part.isNull()) {
                std::fill(line.begin(), line.end(), static_cast<GifPixelType>(TRANSPARENT_INDEX));
            } else {
                const auto* row = reinterpret_cast<const QRgb*>(part.constScanLine(y));
                uint8_t* before = shown.data() + static_cast<size_t>((area.y() + y) * _size.width() + area.x());
                map_row(row, before, line.data(), area.width(), number > 0, palette);
            }
            if (EGifPutLine(gif.get(), line.data(), area.width()) != GIF_OK) {
                return QStringLiteral("无法写入 %1").arg(path);
            }
        }
        if (progress) {
            progress(number + 1, total);
        }
    }
    GifFileType* done = gif.release();
    return EGifCloseFile(done, &error) == GIF_OK ? QString() : QStringLiteral("无法写完 %1").arg(path);
}

namespace {

int distance(const GifColorType& colour, int bucket) {
    const int red = ((bucket >> 10) & 31) * 8 + 4 - colour.Red;
    const int green = ((bucket >> 5) & 31) * 8 + 4 - colour.Green;
    const int blue = (bucket & 31) * 8 + 4 - colour.Blue;
    return red * red + green * green + blue * blue;
}

Palette build_palette(const std::vector<GifFrames::Bucket>& buckets) {
    std::vector<int> used;
    for (int bucket = 0; bucket < static_cast<int>(buckets.size()); ++bucket) {
        if (buckets[static_cast<size_t>(bucket)].count > 0) {
            used.push_back(bucket);
        }
    }
    std::stable_sort(used.begin(), used.end(), [&](int a, int b) {
        return buckets[static_cast<size_t>(a)].count > buckets[static_cast<size_t>(b)].count;
    });
    Palette palette;
    const int chosen = std::min<int>(static_cast<int>(used.size()), TRANSPARENT_INDEX);
    for (int index = 0; index < chosen; ++index) {
        const GifFrames::Bucket& bucket = buckets[static_cast<size_t>(used[static_cast<size_t>(index)])];
        palette.colours[static_cast<size_t>(index)] = {static_cast<GifByteType>(bucket.red / bucket.count),
                                                       static_cast<GifByteType>(bucket.green / bucket.count),
                                                       static_cast<GifByteType>(bucket.blue / bucket.count)};
        palette.index_of_bucket[static_cast<size_t>(used[static_cast<size_t>(index)])] = index;
    }
    for (size_t rest = static_cast<size_t>(chosen); rest < used.size(); ++rest) {
        int best = 0;
        for (int index = 1; index < chosen; ++index) {
            if (distance(palette.colours[static_cast<size_t>(index)], used[rest]) <
                distance(palette.colours[static_cast<size_t>(best)], used[rest])) {
                best = index;
            }
        }
        palette.index_of_bucket[static_cast<size_t>(used[rest])] = best;
    }
    return palette;
}

}  // namespace
