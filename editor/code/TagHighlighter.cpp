#include "code/TagHighlighter.h"

#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <climits>

#include "look/Theme.h"

namespace {

// The user state of a line whose colours must be put on its layout again.
constexpr int NOT_COLOURED = -1;

const auto by_start = [](const TagRange& a, const TagRange& b) { return a.start < b.start; };

// The first range starting at or after `position`.
std::vector<TagRange>::iterator first_from(std::vector<TagRange>& ranges, std::vector<TagRange>::iterator from,
                                           int position) {
    return std::lower_bound(from, ranges.end(), position,
                            [](const TagRange& range, int at) { return range.start < at; });
}

}  // namespace

TagHighlighter::TagHighlighter(QTextDocument* document, QObject* parent)
    : QObject(parent != nullptr ? parent : document), _document(document) {
    _plain.setForeground(theme::text);
    for (const TagInfo& info : highlight_tags()) {
        QTextCharFormat format;
        format.setForeground(QColor(QString::fromLatin1(info.colour)));
        format.setFontItalic(info.italic);
        format.setProperty(TagProperty, static_cast<int>(info.tag));
        _formats[static_cast<size_t>(info.tag)] = format;
    }
    connect(document, &QTextDocument::contentsChange, this, &TagHighlighter::_follow_edit);
}

void TagHighlighter::attach(QTextDocument* document) {
    disconnect(_document, &QTextDocument::contentsChange, this, &TagHighlighter::_follow_edit);
    _document = document;
    connect(document, &QTextDocument::contentsChange, this, &TagHighlighter::_follow_edit);
    // A pass over the old text is stale now.
    ++_revision;
    set_ranges({});
}

void TagHighlighter::apply(const std::vector<TagSpan>& spans) {
    set_ranges(span_ranges(_document->toRawText().replace(QChar::ParagraphSeparator, u'\n'), spans));
}

void TagHighlighter::set_ranges(std::vector<TagRange> ranges) {
    _ranges = std::move(ranges);
    // Every line may have other tags now; each is looked at again when next painted, and
    // its layout changed only if its colours did.
    _generation = _generation == INT_MAX ? 1 : _generation + 1;
}

void TagHighlighter::_follow_edit(int position, int removed, int added) {
    if (removed == 0 && added == 0) {
        return;
    }
    ++_revision;
    // The edited lines are coloured again when next painted, a line split off included.
    const QTextBlock last = _document->findBlock(position + added);
    for (QTextBlock block = _document->findBlock(position); block.isValid(); block = block.next()) {
        block.setUserState(NOT_COLOURED);
        if (block == last) {
            break;
        }
    }
    // The text before the edit is unchanged, and no range crosses a line end: only ranges
    // starting on the edit's first line or within the removed text can meet the edit.
    const int old_end = position + removed;
    const int shift = added - removed;
    const auto met = first_from(_ranges, _ranges.begin(), _document->findBlock(position).position());
    const auto after = first_from(_ranges, met, old_end);
    std::vector<TagRange> kept;
    for (auto it = met; it != after; ++it) {
        const TagRange& range = *it;
        if (range.end <= position) {
            kept.push_back(range);
            continue;
        }
        // The edit falls on the range: its removed characters lose the tag, the new ones
        // never had it, and what is left on either side keeps it.
        if (range.start < position) {
            kept.push_back({range.start, position, range.tag});
        }
        if (range.end > old_end) {
            kept.push_back({position + added, range.end + shift, range.tag});
        }
    }
    // The ranges behind the edit move in place: a key costs no copy of a long list.
    for (auto it = after; it != _ranges.end(); ++it) {
        it->start += shift;
        it->end += shift;
    }
    std::stable_sort(kept.begin(), kept.end(), by_start);
    const auto at = _ranges.erase(met, after);
    _ranges.insert(at, kept.begin(), kept.end());
}

void TagHighlighter::colour_block(const QTextBlock& block) {
    if (!block.isValid() || block.userState() == _generation || block.layout() == nullptr) {
        return;
    }
    const int first = block.position();
    const int length = block.length() - 1;
    const int last = first + length;
    auto it = std::lower_bound(_ranges.cbegin(), _ranges.cend(), first,
                               [](const TagRange& range, int at) { return range.start < at; });
    std::vector<TagRange> here;
    for (; it != _ranges.cend() && it->start < last; ++it) {
        here.push_back(*it);
    }
    // Where two tags cover a character, the later one in priority order wins.
    std::stable_sort(here.begin(), here.end(), [](const TagRange& a, const TagRange& b) { return a.tag < b.tag; });
    QList<QTextLayout::FormatRange> formats;
    formats.append({0, length, _plain});
    for (const TagRange& range : here) {
        formats.append({range.start - first, std::min(range.end, last) - range.start,
                        _formats[static_cast<size_t>(range.tag)]});
    }
    // The block's user state is its data, not its text: setting it is no edit.
    QTextBlock colouring = block;
    colouring.setUserState(_generation);
    if (block.layout()->formats() != formats) {
        block.layout()->setFormats(formats);
        _document->markContentsDirty(first, block.length());
    }
}

std::optional<Tag> TagHighlighter::tag_at(const QTextBlock& block, int column) const {
    std::optional<Tag> tag;
    if (!block.isValid()) {
        return tag;
    }
    const int at = block.position() + column;
    auto it = std::lower_bound(_ranges.cbegin(), _ranges.cend(), block.position(),
                               [](const TagRange& range, int position) { return range.start < position; });
    for (; it != _ranges.cend() && it->start <= at; ++it) {
        if (at < it->end && (!tag || *tag < it->tag)) {
            tag = it->tag;
        }
    }
    return tag;
}

std::optional<Tag> TagHighlighter::shown_tag_at(const QTextBlock& block, int column) {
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
