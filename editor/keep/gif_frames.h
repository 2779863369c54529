#pragma once
// The frames of a stage recording, gathered as they come and written as one animated GIF
// with giflib. Each frame keeps only the rectangle that changed since the one before, zlib
// packed, so thirty seconds of stage fit in little memory. Written out, the GIF has one
// palette built from the colours of all frames, and every frame after the first holds only
// its changed rectangle with unchanged pixels transparent. Owns no widget; the recorder
// uses it on a thread of its own.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "keep/gif_palette.h"

class GifFrames {
public:
    // Every frame is scaled to `size` and shown for `delay_cs` hundredths of a second.
    GifFrames(QSize size, int delay_cs);

    // Adds the next frame (any size; scaled when it differs).
    void add(const QImage& frame);
    // Adds the frame before once more: the stage did not change.
    void repeat();
    int count() const { return static_cast<int>(_frames.size()); }

    // Writes the GIF; `progress` hears the number of frames written. An empty text, or why
    // it failed.
    QString write(const QString& path, const std::function<void(int done, int total)>& progress) const;

private:
    struct Frame {
        QRect changed;       // empty: the same as the frame before
        QByteArray packed;   // the changed rectangle's ARGB32 pixels, zlib packed
    };
    void _count_colours(const QImage& image, const QRect& area);

    QSize _size;
    int _delay_cs;
    QImage _last;
    std::vector<Frame> _frames;
    std::vector<ColourBucket> _buckets = std::vector<ColourBucket>(COLOUR_BUCKETS);
};
