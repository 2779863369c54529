/*
 * Decides what text one key press adds to the stage's key buffer. key_text first tries the text
 * the press produced, judged printable one Unicode category at a time. Otherwise it takes a
 * keysym: the one the window system reported, or else one derived from the Qt key code through the
 * function-key range, the SPECIAL_KEYS table or the character on the key cap. Lone modifier keys
 * add nothing, and any other keysym is added as its xkbcommon name in square brackets.
 */
#include "host/key_names.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <QChar>
#include <QKeyEvent>
#include <array>
#include <utility>

namespace {

// The plain blank is the only separator counted; other spaces, control and format characters are
// not printable, so the control character of Ctrl+C, for example, falls through to a keysym name.
bool is_printable_char(char32_t c) {
    if (c == U' ') {
        return true;
    }
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

// The keys Qt names by a code of its own, with the keysym X11 reports for them.
constexpr std::array<std::pair<int, std::uint32_t>, 32> SPECIAL_KEYS{{
    {Qt::Key_Escape, XKB_KEY_Escape},
    {Qt::Key_Tab, XKB_KEY_Tab},
    {Qt::Key_Backtab, XKB_KEY_ISO_Left_Tab},
    {Qt::Key_Backspace, XKB_KEY_BackSpace},
    {Qt::Key_Return, XKB_KEY_Return},
    {Qt::Key_Enter, XKB_KEY_KP_Enter},
    {Qt::Key_Insert, XKB_KEY_Insert},
    {Qt::Key_Delete, XKB_KEY_Delete},
    {Qt::Key_Pause, XKB_KEY_Pause},
    {Qt::Key_Print, XKB_KEY_Print},
    {Qt::Key_SysReq, XKB_KEY_Sys_Req},
    {Qt::Key_Clear, XKB_KEY_Clear},
    {Qt::Key_Home, XKB_KEY_Home},
    {Qt::Key_End, XKB_KEY_End},
    {Qt::Key_Left, XKB_KEY_Left},
    {Qt::Key_Up, XKB_KEY_Up},
    {Qt::Key_Right, XKB_KEY_Right},
    {Qt::Key_Down, XKB_KEY_Down},
    {Qt::Key_PageUp, XKB_KEY_Prior},
    {Qt::Key_PageDown, XKB_KEY_Next},
    {Qt::Key_Shift, XKB_KEY_Shift_L},
    {Qt::Key_Control, XKB_KEY_Control_L},
    {Qt::Key_Meta, XKB_KEY_Super_L},
    {Qt::Key_Alt, XKB_KEY_Alt_L},
    {Qt::Key_AltGr, XKB_KEY_ISO_Level3_Shift},
    {Qt::Key_CapsLock, XKB_KEY_Caps_Lock},
    {Qt::Key_NumLock, XKB_KEY_Num_Lock},
    {Qt::Key_ScrollLock, XKB_KEY_Scroll_Lock},
    {Qt::Key_Menu, XKB_KEY_Menu},
    {Qt::Key_Help, XKB_KEY_Help},
    {Qt::Key_Super_L, XKB_KEY_Super_L},
    {Qt::Key_Super_R, XKB_KEY_Super_R},
}};

}  // namespace

// One non-printable character anywhere makes the whole text fall back to the keysym name.
bool is_printable_key_text(const QString& produced) {
    if (produced.isEmpty()) {
        return false;
    }
    // Converted to UCS-4 so a character outside the Basic Multilingual Plane, such as an emoji, is
    // judged whole and not as two surrogate halves.
    for (const char32_t c : produced.toUcs4()) {
        if (!is_printable_char(c)) {
            return false;
        }
    }
    return true;
}

std::string keysym_name(std::uint32_t keysym) {
    if (keysym == XKB_KEY_NoSymbol) {
        return std::string();
    }
    // Zero-filled so the name stays terminated; a length of zero or less means xkbcommon has no
    // name for the keysym.
    std::array<char, 64> name{};
    const int length = xkb_keysym_get_name(keysym, name.data(), name.size());
    if (length <= 0) {
        return std::string();
    }
    return std::string(name.data());
}

std::uint32_t keysym_of_qt_key(int qt_key, Qt::KeyboardModifiers modifiers) {
    // Both Qt and xkbcommon number F1 to F35 consecutively, so the offset carries over: Key_F2
    // gives XKB_KEY_F1 + 1.
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F35) {
        return XKB_KEY_F1 + static_cast<std::uint32_t>(qt_key - Qt::Key_F1);
    }
    for (const auto& [key, keysym] : SPECIAL_KEYS) {
        if (key == qt_key) {
            return keysym;
        }
    }
    // Other keys carry the character on their cap, in upper case; X11 names the letter
    // as typed, so lower case unless Shift is held.
    if (qt_key <= 0 || qt_key >= Qt::Key_Escape) {
        // Codes from Key_Escape upward are Qt's own rather than characters, so any of them not in
        // the table has no keysym here.
        return XKB_KEY_NoSymbol;
    }
    const auto cap = static_cast<char32_t>(qt_key);
    // Ctrl+C arrives as Key_C with Control held, becomes 'c' and is named "c"; with Shift held it
    // stays 'C'.
    const char32_t typed = modifiers.testFlag(Qt::ShiftModifier) ? cap : QChar::toLower(cap);
    return xkb_utf32_to_keysym(typed);
}

// Because the table maps Key_Meta to Super_L, pressing Meta alone adds "[Super_L]" rather than
// nothing.
bool is_modifier_keysym(std::uint32_t keysym) {
    // Only these seven go unrecorded; Super, Meta, AltGr, Num Lock and the rest are keys
    // a game may read.
    switch (keysym) {
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R:
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R:
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R:
    case XKB_KEY_Caps_Lock:
        return true;
    default:
        return false;
    }
}

std::string key_text(const QString& produced, int qt_key, Qt::KeyboardModifiers modifiers,
                     std::uint32_t native_keysym) {
    // Produced text takes priority even when modifiers are held: Shift+A produces "A" and is added
    // as it is.
    if (is_printable_key_text(produced)) {
        return produced.toStdString();
    }
    // A native keysym of 0 means the event reported none, so one is derived from the Qt key code
    // instead.
    const std::uint32_t keysym = native_keysym != 0 ? native_keysym : keysym_of_qt_key(qt_key, modifiers);
    if (is_modifier_keysym(keysym)) {
        return std::string();
    }
    const std::string name = keysym_name(keysym);
    // XKB_KEY_NoSymbol has an empty name here, so a key with no keysym adds nothing rather than
    // "[]".
    return name.empty() ? std::string() : "[" + name + "]";
}

std::string key_text(const QKeyEvent& event) {
    // The event's native virtual key is used as the keysym the window system reported.
    return key_text(event.text(), event.key(), event.modifiers(), event.nativeVirtualKey());
}
