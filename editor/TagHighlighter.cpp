#include "TagHighlighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "Theme.h"

namespace {

struct LineTags : QTextBlockUserData {
    std::vector<TagSpan> spans;
};

}  // namespace

TagHighlighter::TagHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    _plain.setForeground(theme::text);
    for (const TagInfo& info : highlight_tags()) {
        QTextCharFormat format;
        format.setForeground(QColor(QString::fromLatin1(info.colour)));
        format.setProperty(TagProperty, static_cast<int>(info.tag));
        _formats[static_cast<size_t>(info.tag)] = format;
    }
}

void TagHighlighter::apply(const std::vector<TagSpan>& spans) {
    auto next = spans.begin();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        auto* tags = new LineTags;
        const int line_no = block.blockNumber() + 1;
        while (next != spans.end() && next->line < line_no) {
            ++next;
        }
        while (next != spans.end() && next->line == line_no) {
            tags->spans.push_back(*next++);
        }
        block.setUserData(tags);
    }
    rehighlight();
}

void TagHighlighter::highlightBlock(const QString& text) {
    setFormat(0, static_cast<int>(text.size()), _plain);
    const auto* tags = static_cast<const LineTags*>(currentBlockUserData());
    if (tags == nullptr) {
        return;
    }
    // Spans of an earlier pass may run past a line the user has shortened since.
    for (const TagSpan& span : tags->spans) {
        const int start = std::min<int>(span.start, text.size());
        const int length = std::min<int>(span.length, text.size() - start);
        if (length > 0) {
            setFormat(start, length, _formats[static_cast<size_t>(span.tag)]);
        }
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
