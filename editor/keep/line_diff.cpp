// The line diff: common ends trimmed, then a table of common-subsequence lengths over the
// middle, walked from the start to mark what is kept.

#include "keep/line_diff.h"

#include <algorithm>
#include <cstdint>

namespace {

// The middle table is at most this many cells (16 MiB of lengths).
constexpr qsizetype MAX_TABLE_CELLS = 4'000'000;

struct Middle {
    qsizetype start = 0;      // lines shared at the start
    qsizetype old_end = 0;    // end of the old middle
    qsizetype new_end = 0;    // end of the new middle
};

Middle trim_common_ends(const QStringList& a, const QStringList& b) {
    Middle middle;
    const qsizetype shortest = std::min(a.size(), b.size());
    while (middle.start < shortest && a[middle.start] == b[middle.start]) {
        ++middle.start;
    }
    middle.old_end = a.size();
    middle.new_end = b.size();
    while (middle.old_end > middle.start && middle.new_end > middle.start &&
           a[middle.old_end - 1] == b[middle.new_end - 1]) {
        --middle.old_end;
        --middle.new_end;
    }
    return middle;
}

void mark_all_changed(LineDiff& diff, const Middle& middle) {
    for (qsizetype i = middle.start; i < middle.old_end; ++i) {
        diff.removed[static_cast<size_t>(i)] = true;
    }
    for (qsizetype j = middle.start; j < middle.new_end; ++j) {
        diff.added[static_cast<size_t>(j)] = true;
    }
}

// lengths[i][j]: the longest common subsequence of old[i..] and new[j..] (middle-relative).
void mark_by_table(LineDiff& diff, const QStringList& a, const QStringList& b, const Middle& middle) {
    const qsizetype rows = middle.old_end - middle.start;
    const qsizetype cols = middle.new_end - middle.start;
    std::vector<uint32_t> lengths(static_cast<size_t>((rows + 1) * (cols + 1)), 0);
    auto at = [&](qsizetype i, qsizetype j) -> uint32_t& { return lengths[static_cast<size_t>(i * (cols + 1) + j)]; };
    for (qsizetype i = rows - 1; i >= 0; --i) {
        for (qsizetype j = cols - 1; j >= 0; --j) {
            at(i, j) = a[middle.start + i] == b[middle.start + j] ? at(i + 1, j + 1) + 1
                                                                  : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < rows || j < cols) {
        if (i < rows && j < cols && a[middle.start + i] == b[middle.start + j]) {
            ++i;
            ++j;
        } else if (i < rows && (j == cols || at(i + 1, j) >= at(i, j + 1))) {
            // Between two equal choices the old line goes first, as diffs are read.
            diff.removed[static_cast<size_t>(middle.start + i++)] = true;
        } else {
            diff.added[static_cast<size_t>(middle.start + j++)] = true;
        }
    }
}

int count_set(const std::vector<bool>& flags) {
    return static_cast<int>(std::count(flags.begin(), flags.end(), true));
}

}  // namespace

LineDiff diff_lines(const QStringList& old_lines, const QStringList& new_lines) {
    LineDiff diff;
    diff.removed.assign(static_cast<size_t>(old_lines.size()), false);
    diff.added.assign(static_cast<size_t>(new_lines.size()), false);
    const Middle middle = trim_common_ends(old_lines, new_lines);
    const qsizetype cells = (middle.old_end - middle.start + 1) * (middle.new_end - middle.start + 1);
    if (cells > MAX_TABLE_CELLS) {
        mark_all_changed(diff, middle);
    } else {
        mark_by_table(diff, old_lines, new_lines, middle);
    }
    diff.removed_count = count_set(diff.removed);
    diff.added_count = count_set(diff.added);
    return diff;
}

QStringList text_lines(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n'))) {
        lines.removeLast();
    }
    return lines;
}
