#pragma once
// Lanczos resampling of a small image, as button pictures are brought to 48 by 48 pixels.

#include <QImage>

// Resamples to exactly width x height with a Lanczos filter (a = 3), separable, the filter's support
// widened by the scale when shrinking. Accepts QImage::Format_RGBA8888 (filtered with premultiplied
// alpha), Format_RGB888 and Format_Grayscale8; returns an image of the same format. Any other format is
// converted to Format_RGBA8888 first and comes back in it. A null image or a size below 1 gives a null image.
QImage lanczos_resample(const QImage& image, int width, int height);
