// Qt input to the host's event codes.
#include "controls/ButSam/InputCodes.h"

namespace butsam {

// Takes one button or a set: presses and releases pass the button that changed, moves pass those
// held down. Codes add up, so left and right together give 3, which pointerMoved matches with
// neither 0 nor 1 and so leaves the face alone.
qint16 ButtonCode(Qt::MouseButtons buttons) {
  qint16 code = 0;
  if (buttons & Qt::LeftButton)
    code |= 1;
  if (buttons & Qt::RightButton)
    code |= 2;
  if (buttons & Qt::MiddleButton)
    code |= 4;
  if (buttons & Qt::XButton1)
    code |= 8;
  // A button beyond these five adds nothing; held alone during a move it reads as 0, the same as
  // no button.
  if (buttons & Qt::XButton2)
    code |= 16;
  return code;
}

// Ctrl+Shift gives 3. Meta and the keypad flag add no bit; the key handlers read the keypad flag
// separately.
qint16 ShiftCode(Qt::KeyboardModifiers modifiers) {
  qint16 code = 0;
  if (modifiers & Qt::ShiftModifier)
    code |= 1;
  if (modifiers & Qt::ControlModifier)
    code |= 2;
  if (modifiers & Qt::AltModifier)
    code |= 4;
  return code;
}

qint16 VirtualKeyCode(int key, bool keypad) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z)
    return qint16(key);  // 'A'..'Z' are the same numbers
  // A 5 gives 0x65 from the keypad and 0x35 from the main row.
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return qint16(keypad ? 0x60 + (key - Qt::Key_0) : key);
  // Qt numbers these keys in one run, so the offset carries over: F5 becomes 0x74, F24 0x87.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
    return qint16(0x70 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Backspace: return 0x08;
    // Qt reports Shift+Tab as Backtab, but it is the same physical key.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Clear: return 0x0C;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Print: return 0x2C;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Help: return 0x2F;
    case Qt::Key_Meta: return 0x5B;
    case Qt::Key_Menu: return 0x5D;
    // Without the keypad flag an asterisk is taken as Shift+8, so it shares the code of the 8 key.
    case Qt::Key_Asterisk: return keypad ? 0x6A : '8';
    case Qt::Key_Plus: return keypad ? 0x6B : 0xBB;
    case Qt::Key_Minus: return keypad ? 0x6D : 0xBD;
    case Qt::Key_Period: return keypad ? 0x6E : 0xBE;
    case Qt::Key_Slash: return keypad ? 0x6F : 0xBF;
    case Qt::Key_NumLock: return 0x90;
    case Qt::Key_ScrollLock: return 0x91;
    // Qt names the character a key typed, the codes name the key. Left to
    // their Unicode values, punctuation would pose as other keys (an
    // apostrophe as the Right arrow, "[" as the Windows key, "!" as Page
    // Up), so each goes to the key that carries it on the US layout.
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 0xBA;
    case Qt::Key_Equal: return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less: return 0xBC;
    case Qt::Key_Underscore: return 0xBD;
    case Qt::Key_Greater: return 0xBE;
    case Qt::Key_Question: return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 0xDE;
    default: break;
  }
  // Qt's codes for non-character keys start at 0x01000000, so one absent from the switch ends as 0
  // instead of being cut down to some other key's number. The upper bound also keeps the result
  // positive in a qint16.
  return (key > 0 && key < 0x8000) ? qint16(key) : qint16(0);
}

int KeyAsciiOf(const QString& text) {
  // The size counts UTF-16 units, so a character outside the basic plane has two and gives -1 as
  // well. Control characters pass: Return's "\r" gives 13, and keyPressEvent raises KeyPress for
  // it.
  if (text.size() != 1)
    return -1;
  return text.at(0).unicode();
}

qint32 DropEffects(Qt::DropActions actions) {
  qint32 effects = vbDropEffectNone;
  if (actions & Qt::CopyAction)
    effects |= vbDropEffectCopy;
  if (actions & Qt::MoveAction)
    effects |= vbDropEffectMove;
  if (actions & Qt::LinkAction)
    effects |= vbDropEffectLink;
  return effects;
}

// Bits other than these three are dropped, so whatever else a handler writes into its effect never
// reaches Qt.
Qt::DropActions DropActions(qint32 effects) {
  Qt::DropActions actions;
  if (effects & vbDropEffectCopy)
    actions |= Qt::CopyAction;
  if (effects & vbDropEffectMove)
    actions |= Qt::MoveAction;
  if (effects & vbDropEffectLink)
    actions |= Qt::LinkAction;
  return actions;
}

Qt::DropAction ChosenAction(qint32 effects, Qt::DropAction proposed, Qt::DropActions possible) {
  const Qt::DropActions agreed = DropActions(effects) & possible;
  // A proposal of IgnoreAction is 0 and never matches here, so the choice falls to the loop.
  if (agreed & proposed)
    return proposed;
  // Copy comes first, so move is picked unasked only when copy is not agreed. With effects 3, a
  // proposed move and a source offering copy and link, agreed holds only copy, and copy is
  // returned.
  for (Qt::DropAction a : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction})
    if (agreed & a)
      return a;
  return Qt::IgnoreAction;
}

}  // namespace butsam
