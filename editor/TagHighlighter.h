#pragma once
// Puts the colouring pass's tags onto the editor's document.
//
// The tags cover characters: the spans of a pass are kept as document positions and
// follow every edit until the next pass, so a tag stays on the characters it was given
// while text is typed, deleted or split into lines around them. Characters typed since
// the pass carry no tag. The spans are painted as layout formats, which never enter the
// undo history. Every line is drawn in the editor's text colour first, so the white
// insertion cursor, which takes the palette's text colour, stays apart from the text.

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <array>
#include <optional>
#include <vector>

#include "highlighting.h"

class TagHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    // Marks a tagged character's format with the tag's index, for readers and tests.
    static constexpr int TagProperty = QTextFormat::UserProperty + 1;

    explicit TagHighlighter(QTextDocument* document);

    // Replaces all tags with the spans of a pass (lines and columns of the document as it
    // is now) and repaints the lines whose tags changed.
    void apply(const std::vector<TagSpan>& spans);

    // The tag covering a character, or nothing.
    static std::optional<Tag> tag_at(const QTextBlock& block, int column);

    // The characters [start, end) of the document carry `tag`.
    struct Range {
        int start;
        int end;
        Tag tag;
    };

protected:
    void highlightBlock(const QString& text) override;

private:
    // Paints again the lines whose ranges differ from `before`.
    void _repaint_changed_lines(const std::vector<Range>& before);

    // Moves the ranges along with an edit that replaced `removed` characters at
    // `position` with `added` new ones.
    void _follow_edit(int position, int removed, int added);

    QTextCharFormat _plain;
    std::array<QTextCharFormat, 13> _formats;
    // Ordered by start. No range holds a line end: each lies within one line.
    std::vector<Range> _ranges;
};
