#include "TagHighlighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <tuple>

#include "Theme.h"

// The document is attached only after the edit follower is connected: the highlighter
// repaints edited lines from the same signal, and must see the ranges already moved.
TagHighlighter::TagHighlighter(QTextDocument* document) : QSyntaxHighlighter(static_cast<QObject*>(document)) {
    _plain.setForeground(theme::text);
    for (const TagInfo& info : highlight_tags()) {
        QTextCharFormat format;
        format.setForeground(QColor(QString::fromLatin1(info.colour)));
        format.setProperty(TagProperty, static_cast<int>(info.tag));
        _formats[static_cast<size_t>(info.tag)] = format;
    }
    connect(document, &QTextDocument::contentsChange, this, &TagHighlighter::_follow_edit);
    setDocument(document);
}

void TagHighlighter::apply(const std::vector<TagSpan>& spans) {
    std::vector<Range> ranges;
    QTextBlock block = document()->begin();
    for (const TagSpan& span : spans) {
        while (block.isValid() && block.blockNumber() + 1 < span.line) {
            block = block.next();
        }
        if (!block.isValid()) {
            break;
        }
        if (block.blockNumber() + 1 != span.line) {
            continue;
        }
        // The block's length counts its line end; copying its text for every span would
        // make a line of many tags cost the square of its length.
        const int length = block.length() - 1;
        const int start = std::min(span.start, length);
        const int end = std::min(span.start + span.length, length);
        if (start < end) {
            ranges.push_back({block.position() + start, block.position() + end, span.tag});
        }
    }
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    std::swap(_ranges, ranges);
    _repaint_changed_lines(ranges);
}

namespace {

// The ranges that start within [first, last), in a fixed order for comparing.
std::vector<std::tuple<int, int, int>> ranges_starting_in(const std::vector<TagHighlighter::Range>& ranges, int first,
                                                          int last) {
    auto it = std::lower_bound(ranges.begin(), ranges.end(), first,
                               [](const TagHighlighter::Range& range, int at) { return range.start < at; });
    std::vector<std::tuple<int, int, int>> found;
    for (; it != ranges.end() && it->start < last; ++it) {
        found.emplace_back(it->start, it->end, static_cast<int>(it->tag));
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

void TagHighlighter::_repaint_changed_lines(const std::vector<Range>& before) {
    // Every line shows the ranges it had before this pass, since the ranges follow each
    // edit and an edited line is painted again at once. So only the lines whose tags
    // differ need painting again: a pass after typing in one line leaves a long line
    // elsewhere, and its layout, alone.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const int first = block.position();
        const int last = first + block.length();
        if (ranges_starting_in(before, first, last) != ranges_starting_in(_ranges, first, last)) {
            rehighlightBlock(block);
        }
    }
}

void TagHighlighter::_follow_edit(int position, int removed, int added) {
    const int old_end = position + removed;
    const int shift = added - removed;
    std::vector<Range> moved;
    moved.reserve(_ranges.size() + 1);
    for (const Range& range : _ranges) {
        if (range.end <= position) {
            moved.push_back(range);
        } else if (range.start >= old_end) {
            moved.push_back({range.start + shift, range.end + shift, range.tag});
        } else {
            // The edit falls on the range: its removed characters lose the tag, the new
            // ones never had it, and what is left on either side keeps it.
            if (range.start < position) {
                moved.push_back({range.start, position, range.tag});
            }
            if (range.end > old_end) {
                moved.push_back({position + added, range.end + shift, range.tag});
            }
        }
    }
    // Only a range cut in two by the edit can fall out of order; most edits cut none, and
    // a line of many tags then costs no sort on every key.
    const auto by_start = [](const Range& a, const Range& b) { return a.start < b.start; };
    if (!std::is_sorted(moved.begin(), moved.end(), by_start)) {
        std::stable_sort(moved.begin(), moved.end(), by_start);
    }
    _ranges = std::move(moved);
}

void TagHighlighter::highlightBlock(const QString& text) {
    setFormat(0, static_cast<int>(text.size()), _plain);
    const int first = currentBlock().position();
    const int last = first + static_cast<int>(text.size());
    auto it = std::lower_bound(_ranges.begin(), _ranges.end(), first,
                               [](const Range& range, int at) { return range.start < at; });
    std::vector<Range> here;
    for (; it != _ranges.end() && it->start < last; ++it) {
        here.push_back(*it);
    }
    // Where two tags cover a character, the later one in priority order wins.
    std::stable_sort(here.begin(), here.end(), [](const Range& a, const Range& b) { return a.tag < b.tag; });
    for (const Range& range : here) {
        const int end = std::min(range.end, last);
        setFormat(range.start - first, end - range.start, _formats[static_cast<size_t>(range.tag)]);
    }
}

std::optional<Tag> TagHighlighter::tag_at(const QTextBlock& block, int column) {
    std::optional<Tag> tag;
    if (block.layout() == nullptr) {
        return tag;
    }
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (column >= range.start && column < range.start + range.length && range.format.hasProperty(TagProperty)) {
            tag = static_cast<Tag>(range.format.intProperty(TagProperty));
        }
    }
    return tag;
}
