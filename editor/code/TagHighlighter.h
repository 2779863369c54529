#pragma once
// Puts the colouring pass's tags onto the editor's document.
//
// The tags cover characters: the ranges of a pass are kept as document positions and
// follow every edit until the next pass, so a tag stays on the characters it was given
// while text is typed, deleted or split into lines around them. Characters typed since
// the pass carry no tag. A line's colours are put on its layout only when the line is
// about to be painted and its tags changed since (a text of a million lines is never
// coloured whole); they are layout formats, which never enter the undo history. Every
// line is drawn in the editor's text colour first, so the white insertion cursor, which
// takes the palette's text colour, stays apart from the text.

#include <QObject>
#include <QTextBlock>
#include <QTextCharFormat>
#include <array>
#include <optional>
#include <vector>

#include "code/highlighting.h"

class QTextDocument;

class TagHighlighter : public QObject {
    Q_OBJECT

public:
    // Marks a tagged character's format with the tag's index, for readers and tests.
    static constexpr int TagProperty = QTextFormat::UserProperty + 1;

    // Owned by `parent`, or by the document when none is given.
    explicit TagHighlighter(QTextDocument* document, QObject* parent = nullptr);

    // Follows another document from now on, with no tags until the next pass.
    void attach(QTextDocument* document);

    // Replaces all tags with the spans of a pass (lines and columns of the document as it
    // is now).
    void apply(const std::vector<TagSpan>& spans);
    // Replaces all tags with ranges found in the document as it is now.
    void set_ranges(std::vector<TagRange> ranges);

    // Puts the line's colours on its layout if its tags changed since it was last coloured.
    void colour_block(const QTextBlock& block);

    // The tag covering a character, or nothing.
    std::optional<Tag> tag_at(const QTextBlock& block, int column) const;
    // The tag a character is painted with (as last coloured), or nothing.
    static std::optional<Tag> shown_tag_at(const QTextBlock& block, int column);

    // Counts the edits of the document's text; a pass over an older text is stale.
    quint64 revision() const { return _revision; }

private:
    // Moves the ranges along with an edit that replaced `removed` characters at
    // `position` with `added` new ones.
    void _follow_edit(int position, int removed, int added);

    QTextDocument* _document;
    QTextCharFormat _plain;
    std::array<QTextCharFormat, TAG_COUNT> _formats;
    // Ordered by start. No range holds a line end: each lies within one line.
    std::vector<TagRange> _ranges;
    // Raised by every pass; a line whose user state holds it shows the current tags.
    int _generation = 1;
    quint64 _revision = 0;
};
