/*
 * Builds the editor's fonts and the style-sheet texts its widgets share. Both font functions hand
 * a fixed family list to one helper that sets the families, a style hint, the point size and the
 * weight. The style functions only return Qt style-sheet text, so the colours live in the strings
 * themselves.
 */
#include "look/Theme.h"

#include <QStringList>

namespace theme {

namespace {

// Qt tries the families in list order for each character; the style hint only steers its own
// fallback when none of the listed families is installed.
QFont font_from(const QStringList& families, QFont::StyleHint hint, int points, bool bold) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

}  // namespace

// The family list is a function-local static, built on the first call and reused by every later
// one.
QFont mono_font(int points, bool bold) {
    // Noto Sans Mono CJK comes before the other monospace faces: it holds Latin and
    // Chinese alike, so a line with Chinese is as high as one without and the gutter's
    // numbers stay level with the editor's lines.
    static const QStringList families{
        QStringLiteral("Consolas"),        QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("DejaVu Sans Mono"),
        QStringLiteral("Liberation Mono"), QStringLiteral("Noto Sans CJK SC"),      QStringLiteral("Noto Color Emoji"),
        QStringLiteral("monospace"),
    };
    return font_from(families, QFont::TypeWriter, points, bold);
}

QFont ui_font(int points, bool bold) {
    // The Chinese sans faces follow the first choice, and the emoji face stands before the generic
    // sans-serif so that emoji still find a glyph.
    static const QStringList families{
        QStringLiteral("Microsoft YaHei"),  QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("Noto Color Emoji"), QStringLiteral("sans-serif"),
    };
    return font_from(families, QFont::SansSerif, points, bold);
}

// All five values go in through one multi-argument arg(), which fills %1 to %5 in a single pass,
// so a colour text holding "%" is not filled again. With `hover_too` the second rule reads
// "QPushButton:hover, QPushButton:pressed { background: <pressed_bg>; color: <pressed_fg>; }".
QString button_style(const QString& bg, const QString& fg, const QString& pressed_bg, const QString& pressed_fg,
                     bool hover_too) {
    const QString states =
        hover_too ? QStringLiteral("QPushButton:hover, QPushButton:pressed") : QStringLiteral("QPushButton:pressed");
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: none; padding: 2px 8px; }"
               " %5 { background: %3; color: %4; }")
        .arg(bg, fg, pressed_bg, pressed_fg, states);
}

// Passes true for `hover_too`, so hovering looks the same as pressing.
QString standard_button_style() {
    return button_style(QStringLiteral("#3c3c3c"), QStringLiteral("#ccc"), QStringLiteral("#4e4e4e"),
                        QStringLiteral("#fff"), true);
}

// Only vertical padding is set; the text keeps no extra gap at the sides.
QString header_style() {
    return QStringLiteral("QLabel { background: #252526; color: #888; padding: 3px 0px; }");
}

// The zero-sized add-line and sub-line parts remove the arrow buttons so the groove spans the
// whole bar, and the 24px minimum keeps a long document's slider large enough to grab.
QString scroll_bar_style() {
    return QStringLiteral(
        "QScrollBar:vertical { background: #1e1e1e; width: 12px; margin: 0px; border: none; }"
        " QScrollBar:horizontal { background: #1e1e1e; height: 12px; margin: 0px; border: none; }"
        " QScrollBar::handle { background: #424242; border: none; }"
        " QScrollBar::handle:vertical { min-height: 24px; }"
        " QScrollBar::handle:horizontal { min-width: 24px; }"
        " QScrollBar::handle:hover { background: #4f4f4f; }"
        " QScrollBar::handle:pressed { background: #5a5a5a; }"
        " QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }"
        " QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
}

}  // namespace theme
