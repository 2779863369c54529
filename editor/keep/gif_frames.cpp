// Gathering stage frames and writing them as an animated GIF.

#include "keep/gif_frames.h"

#include <gif_lib.h>

#include <QFile>
#include <algorithm>
#include <memory>

namespace {

// The rectangle where `a` and `b` differ (same size, ARGB32).
QRect changed_rect(const QImage& a, const QImage& b) {
    // `top` set to -1 marks that no row differs so far, and `left` starts at the width so `min`
    // can lower it. Whole rows are compared first. For a differing row, the scans from both ends
    // must stop, because some pixel differs. For example, row 5 differing at x 10..20 and row 7 at
    // x 3..12 give inclusive corners (3,5) and (20,7), an 18×3 rectangle. Identical images give a
    // null rectangle.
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

// A run of unchanged pixels shorter than this, or all of one colour, keeps its colour: it
// joins the changed pixels around it into longer runs, where a transparent hole would
// start a new one. Longer varied runs (a picture behind the objects) stay transparent.
constexpr int SHORT_GAP = 16;

bool one_colour(const GifPixelType* from, const GifPixelType* to) {
    return std::all_of(from, to, [&](GifPixelType index) { return index == *from; });
}

// One row of a frame as palette indices; after the first frame, long runs of pixels that
// show what they showed in the frame before become transparent.
void map_row(const QRgb* row, uint8_t* shown, GifPixelType* out, int width, bool after_first, const GifPalette& palette) {
    // Each pixel becomes the palette index of its colour bucket.
    const uint8_t* index_of = palette.index_of_bucket.data();
    for (int x = 0; x < width; ++x) {
        out[x] = index_of[bucket_of(row[x])];
    }
    // Each pass finds the unchanged run `[x, end)`, whose pixels equal what `shown` already holds.
    // The pixel at `end`, if any, differs. On the first frame, `after_first` is false, so every
    // run is empty. With `SHORT_GAP` 16, a run of 20 varied pixels turns transparent, while a run
    // of 10 pixels, or of 20 of one colour, keeps its indices.
    for (int x = 0; x < width;) {
        int end = x;
        while (after_first && end < width && shown[end] == out[end]) {
            ++end;
        }
        if (end - x >= SHORT_GAP && !one_colour(out + x, out + end)) {
            std::fill(out + x, out + end, static_cast<GifPixelType>(palette.transparent));
        }
        // Only the pixel at `end` needs recording in `shown`, since the run's pixels already match
        // it. At `end == width` the copy is empty.
        std::copy(out + end, out + std::min(end + 1, width), shown + end);
        x = end + 1;
    }
}

// The deleter closes the file on every early return. The close error it receives is ignored.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

}  // namespace

GifFrames::GifFrames(QSize size, int delay_cs) : _size(size), _delay_cs(delay_cs) {}

// Frames are scaled to the GIF size and converted to 32-bit pixels, so the changed-area search can
// read rows as `QRgb`. Only the changed part is kept, compressed at the fast level 1. Colours are
// counted from that part only. An unchanged frame is stored with an empty rectangle, like
// `repeat`.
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

// This adds an empty frame, which the writer turns into a transparent patch, so the last picture
// stays up for one more delay. Before the first frame there is nothing to hold, and the call does
// nothing.
void GifFrames::repeat() {
    if (!_frames.empty()) {
        _frames.push_back(Frame{});
    }
}

// `bucket_of` sorts each pixel into a bucket, which sums the count and the channels. These sums
// are what `build_palette` later receives. Both loops are inclusive, matching `QRect`'s `bottom`
// and `right`.
void GifFrames::_count_colours(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            ColourBucket& bucket = _buckets[static_cast<size_t>(bucket_of(row[x]))];
            ++bucket.count;
            bucket.red += static_cast<uint64_t>(qRed(row[x]));
            bucket.green += static_cast<uint64_t>(qGreen(row[x]));
            bucket.blue += static_cast<uint64_t>(qBlue(row[x]));
        }
    }
}

QString GifFrames::write(const QString& path, const std::function<void(int, int)>& progress) const {
    if (_frames.empty()) {
        return QStringLiteral("没有录到画面");
    }
    // One palette, built from every counted colour, serves as the global colour map of all frames.
    const GifPalette palette = build_palette(_buckets);
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpenFileName(QFile::encodeName(path).constData(), false, &error));
    if (!gif) {
        return QStringLiteral("无法写入 %1").arg(path);
    }
    EGifSetGifVersion(gif.get(), true);
    ColorMapObject* map = GifMakeMapObject(palette.size, palette.colours.data());
    const bool head = EGifPutScreenDesc(gif.get(), _size.width(), _size.height(), palette.bits(), 0, map) == GIF_OK;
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
        // An unchanged frame is written as a 1×1 transparent patch at the corner, which holds the
        // previous picture for one delay.
        const QRect area = frame.changed.isEmpty() ? QRect(0, 0, 1, 1) : frame.changed;
        QImage part;
        if (!frame.changed.isEmpty()) {
            // The decompressed buffer dies at the end of this block, so `copy` gives the image
            // pixels of its own.
            const QByteArray pixels = qUncompress(frame.packed);
            part = QImage(reinterpret_cast<const uchar*>(pixels.constData()), area.width(), area.height(),
                          QImage::Format_RGB32).copy();
        }
        GraphicsControlBlock control;
        // With no disposal, each frame paints over the last, which lets transparent pixels show
        // earlier frames. The first frame has no transparent colour, so all of its pixels are
        // painted.
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = _delay_cs;
        control.TransparentColor = number == 0 ? NO_TRANSPARENT_COLOR : palette.transparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK ||
            EGifPutImageDesc(gif.get(), area.x(), area.y(), area.width(), area.height(), false, nullptr) != GIF_OK) {
            return QStringLiteral("无法写入 %1").arg(path);
        }
        line.resize(static_cast<size_t>(area.width()));
        for (int y = 0; y < area.height(); ++y) {
            if (part.isNull()) {
                std::fill(line.begin(), line.end(), static_cast<GifPixelType>(palette.transparent));
            } else {
                const auto* row = reinterpret_cast<const QRgb*>(part.constScanLine(y));
                // `shown` covers the whole screen row by row. This points at the start of the
                // current row inside `area`.
                uint8_t* before = shown.data() + static_cast<size_t>((area.y() + y) * _size.width() + area.x());
                map_row(row, before, line.data(), area.width(), number > 0, palette);
            }
            if (EGifPutLine(gif.get(), line.data(), area.width()) != GIF_OK) {
                return QStringLiteral("无法写入 %1").arg(path);
            }
        }
        // Progress is reported after each complete frame, counting from 1 up to `total`.
        if (progress) {
            progress(number + 1, total);
        }
    }
    // The pointer is released first so the deleter does not close the file a second time. A
    // failing final close is reported as an unfinished file.
    GifFileType* done = gif.release();
    return EGifCloseFile(done, &error) == GIF_OK ? QString() : QStringLiteral("无法写完 %1").arg(path);
}
