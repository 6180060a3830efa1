// InCombo: the program's compact pick list. A borderless one-line text field
// with a small arrow button at its right end and a thin blue frame; a click on
// the text or the arrow opens the entry list directly under the control, and
// choosing an entry copies its text into the field and raises Click. The
// entries live in a drop-down list that is never seen closed.
//
// Click is delivered synchronously: assigning ListIndex or Text runs the
// owner's handler before the assignment returns, which is what lets a window
// restore its choices and compute everything that depends on them at start-up.
//
// Indexes count from 0. An index that names no entry changes nothing: the
// methods that take one report it through their result (false, "" or 0) and
// never throw.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "host/gui/Font.h"
#include "host/gui/PropertyBag.h"
#include "host/widgets/UserControl.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace host {
class Shape;
}

class InCombo : public host::UserControl {
  Q_OBJECT
 public:
  explicit InCombo(QWidget* parent = nullptr);
  ~InCombo() override;

  // The font of the text field. The list keeps its own fixed font.
  host::FontRef Font() const { return m_font; }
  void setFont(const host::FontRef& newFont);  // a null font is ignored
  using QWidget::setFont;

  // Inserts item before entry index, or appends it when index is omitted or
  // equals ListCount. The shown text and the selection stay; no event.
  // False, and nothing inserted, when index is outside 0..ListCount.
  bool AddItem(const QString& item, std::optional<int> index = std::nullopt);
  // The number kept with an entry; nothing here stores one, so it is 0.
  qint32 itemData(int index) const;
  // Removes every entry; ListIndex becomes -1, the shown text stays.
  void Clear();
  // Repaints the inner list only, which is hidden: nothing visible changes.
  void Refresh();
  // Removes one entry; the shown text stays. Removing the selected entry
  // leaves no entry selected. False when index names no entry.
  bool RemoveItem(int index);

  QString List(int index) const;  // "" when index names no entry
  // Replaces an entry's text; the shown text is not updated. False when
  // index names no entry.
  bool setList(int index, const QString& newList);
  int ListCount() const;

  // The selected entry, -1 when none.
  int ListIndex() const;
  // Selecting an entry shows its text, re-enables the text field and raises
  // Click, all before returning. -1 only clears the selection (the text stays,
  // no Click); any other index outside the entries is ignored.
  void setListIndex(int newListIndex);

  QString Text() const;
  // Shows any text (it need not be an entry; the selection stays) and raises
  // Click before returning.
  void setText(const QString& newText);

  // Whether the field takes only the entries' texts from the keyboard. Off,
  // typed text stays as typed (a port list takes any name). On, typing is
  // settled when it ends: the entry the text names (case and surrounding
  // spaces aside) is chosen as a pick in the list would choose it; any other
  // text gives way to the text shown before the typing. So the field never
  // shows a choice its owner was not told of.
  bool EntriesOnly() const { return m_entriesOnly; }
  void setEntriesOnly(bool entriesOnly) { m_entriesOnly = entriesOnly; }
  // Settles typed text now, as Return or the focus leaving the field does;
  // for an owner about to act on the choice while the typing may go on (a
  // shortcut that leaves the focus where it is). Nothing typed, nothing done.
  void FinishTyping();

  void InitProperties() override;
  void ReadProperties(const host::PropertyBag& bag) override;
  void WriteProperties(host::PropertyBag& bag) const override;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void Click();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QComboBox* entries() const;  // the inner list, with every appended entry in it
  void ArrangeParts();
  void FitTextInk();
  void ShowDropDown();
  void ChooseEntry();
  void ShowText(const QString& text);
  void SurfacePointerMoved();
  void GreyText();
  void EnableText();
  void ShowArrow(bool hover);
  bool filterShiftKeys(QEvent* event) const;
  bool returnWithoutRow(QEvent* event);
  bool trackClick(QWidget* part, QEvent* event);

  QLineEdit* m_text1 = nullptr;
  QComboBox* m_combo1 = nullptr;
  QLabel* m_pic2 = nullptr;
  QLabel* m_image1 = nullptr;
  QLabel* m_image2 = nullptr;
  host::Shape* m_shape1 = nullptr;

  host::FontRef m_font;
  mutable QStringList m_pending;  // appended entries not yet in the inner list
  bool m_hoverShown = false;
  bool m_entriesOnly = false;
  QString m_shownText;         // the text shown before any typing
  bool m_focusParked = false;  // the control holds Text1's focus while it is greyed
  QWidget* m_pressedPart = nullptr;
  bool m_noRowYet = false;  // the list opened with nothing chosen, and nobody moved in it  // Text1 or Pic2 while
                            // a left press on it lasts
};
