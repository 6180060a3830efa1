// The numbers the button's events carry, made from Qt's input: mouse button
// and shift-key masks, key codes, and drop effects, in the host's encoding
// (left 1, right 2, middle 4; Shift 1, Ctrl 2, Alt 4; the classic
// virtual-key codes; copy 1, move 2, link 4).
#pragma once

#include <QString>
#include <QtGlobal>
#include <Qt>

namespace butsam {

qint16 ButtonCode(Qt::MouseButtons buttons);
qint16 ShiftCode(Qt::KeyboardModifiers modifiers);

// The virtual-key code of a Qt key (letters as upper case, digits, the
// function, cursor and editing keys, the numeric pad with `keypad`,
// punctuation as the key that carries it on the US layout); another key
// gives its Unicode value when it has one below 0x8000, else 0.
qint16 VirtualKeyCode(int qtKey, bool keypad = false);

// The character code of a typed text's first character, or -1 when the
// text is no single character (a dead key, a modifier alone).
int KeyAsciiOf(const QString& text);

inline constexpr qint32 vbDropEffectNone = 0;
inline constexpr qint32 vbDropEffectCopy = 1;
inline constexpr qint32 vbDropEffectMove = 2;
inline constexpr qint32 vbDropEffectLink = 4;

qint32 DropEffects(Qt::DropActions actions);
Qt::DropActions DropActions(qint32 effects);
// The one Qt action an effect mask agrees to, preferring `proposed`;
// Qt::IgnoreAction when the mask allows none of `possible`.
Qt::DropAction ChosenAction(qint32 effects, Qt::DropAction proposed, Qt::DropActions possible);

}  // namespace butsam
