#pragma once
// Puts the colouring pass's tags onto the editor's document.
//
// The spans of a pass are stored on each block (they travel with the line while the user
// edits it) and painted as layout formats, which never enter the undo history. Every line
// is drawn in the editor's text colour first, so the white insertion cursor, which takes
// the palette's text colour, stays apart from the text.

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

    // Replaces every block's tags with the spans of a pass (ordered as highlight_text
    // orders them) and repaints.
    void apply(const std::vector<TagSpan>& spans);

    // The tag covering a character, or nothing.
    static std::optional<Tag> tag_at(const QTextBlock& block, int column);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat _plain;
    std::array<QTextCharFormat, 13> _formats;
};
