#pragma once
// What one key press typed on the stage adds to the key buffer: the character it
// produced when that is printable, else the key's X11 keysym name in square brackets
// ("[Return]", "[BackSpace]", "[c]" for Ctrl+C), and nothing for a modifier key alone.
// No widgets here: the rule is tested on plain values.

#include <QString>
#include <Qt>
#include <cstdint>
#include <string>

class QKeyEvent;

// Whether text a key produced is shown as itself: every character a letter, mark,
// number, punctuation or symbol, or the ASCII blank. Empty text is not.
bool is_printable_key_text(const QString& produced);

// The X11 keysym name of `keysym` ("Return", "c", "F2"); empty for no keysym.
std::string keysym_name(std::uint32_t keysym);

// The keysym of a Qt key code, for key events that carry none of their own (synthetic
// events, platforms without X11 keysyms). Letters are lower case unless Shift is held,
// as X11 reports them. 0 when there is none.
std::uint32_t keysym_of_qt_key(int qt_key, Qt::KeyboardModifiers modifiers);

// Whether the keysym is a modifier or lock key (Shift, Control, Alt, Super, Caps Lock...),
// which adds nothing when pressed alone.
bool is_modifier_keysym(std::uint32_t keysym);

// The text a key press adds to the buffer; empty when it adds nothing. `native_keysym`
// is the keysym the window system reported, 0 when there is none.
std::string key_text(const QString& produced, int qt_key, Qt::KeyboardModifiers modifiers,
                     std::uint32_t native_keysym);
std::string key_text(const QKeyEvent& event);
