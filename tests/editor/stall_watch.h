#pragma once
// Measures the longest time the window thread went without handling events: a 1 ms timer
// notes the gaps between its turns.

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

class StallWatch {
public:
    StallWatch() {
        _ticker.setInterval(1);
        QObject::connect(&_ticker, &QTimer::timeout, [this] { note(); });
        _clock.start();
        _ticker.start();
    }
    // The longest gap so far, the one still open included.
    qint64 longest_ms() {
        note();
        return _longest;
    }

private:
    void note() {
        _longest = std::max(_longest, _clock.elapsed() - _last);
        _last = _clock.elapsed();
    }

    QElapsedTimer _clock;
    QTimer _ticker;
    qint64 _last = 0;
    qint64 _longest = 0;
};
