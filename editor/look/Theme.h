#pragma once
// The editor's palette, fonts and the few looks its widgets share.
//
// Consolas and Microsoft YaHei are asked for first; where they are missing (every Linux
// desktop) Qt walks the rest of the family list, so a monospace CJK face with an emoji
// face behind it keeps Chinese text and emoji from turning into boxes.

#include <QColor>
#include <QFont>
#include <QString>

namespace theme {

inline const QColor background{0x1e, 0x1e, 0x1e};  // #1e1e1e
inline const QColor header{0x25, 0x25, 0x26};      // #252526
inline const QColor text{0xd4, 0xd4, 0xd4};        // #d4d4d4
inline const QColor dim{0x88, 0x88, 0x88};         // #888
inline const QColor status{0x00, 0x7a, 0xcc};      // #007acc
inline const QColor selection{0x09, 0x47, 0x71};   // #094771

// "Consolas" at the given point size, with fallbacks.
QFont mono_font(int points, bool bold = false);
// "Microsoft YaHei" at the given point size, with fallbacks.
QFont ui_font(int points, bool bold = false);

// Style sheet of a flat push button: its colours at rest and while pressed; when
// `hover_too`, the pressed colours show while the pointer is over it as well.
QString button_style(const QString& bg, const QString& fg, const QString& pressed_bg, const QString& pressed_fg,
                     bool hover_too);
// The standard button look: #3c3c3c on #ccc, #4e4e4e on #fff when pressed or hovered.
QString standard_button_style();
// The header look: #888 on #252526.
QString header_style();
// Scrollbars for the dark window: a grey slider on the editor's background, no arrows.
QString scroll_bar_style();

}  // namespace theme
