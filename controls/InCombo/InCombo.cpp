#include "InCombo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMouseEvent>
#include <QPixmap>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <cmath>

#include "controls/InCombo/ArrowPictures.h"
#include "host/gui/Colors.h"
#include "host/gui/Metrics.h"
#include "host/widgets/Shape.h"

namespace {

// Design settings of the parts, in twips.
constexpr int MinWidth = 500;
constexpr int FixedHeight = 360;
constexpr int FrameInset = 15;  // the frame stops one pixel short of the right edge
constexpr int FrameHeight = 330;
constexpr int TextLeft = 60;
constexpr int TextTop = 30;
constexpr int TextHeight = 240;
constexpr int TextRightGap = 375;  // from the text's width to the control's
constexpr int ArrowRightGap = 285;
constexpr int ArrowTop = 30;
constexpr int ArrowBoxWidth = 225;
constexpr int ArrowBoxHeight = 285;
constexpr int ImageWidth = 225;
constexpr int ImageHeight = 255;

constexpr host::Color FrameColor = 0x00FF8080;
constexpr host::Color ArrowBackColor = 0x00F0FBFF;

host::FontRef DesignFont() { return host::NewFont(QStringLiteral("Tahoma"), 9.75, true, false, 204); }

int px(int twips) { return host::TwipsToPixelsX(twips); }
int py(int twips) { return host::TwipsToPixelsY(twips); }

// Some styles open a choice-only list over the box, centred on the current
// entry, and let it grow to the screen's height. This list must drop below
// the control and show a few entries at a time, as a classic drop-down does.
class DropDownStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_ComboBox_Popup)
      return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// How far the letters the lists show reach above and below the baseline.
// Tahoma's own line height is too small for the marks of Й, Ё and й: sized
// from it, a row or the field cuts the breve off ("Синии" for "Синий").
struct Ink {
  int above = 0;
  int below = 0;
  int height() const { return above + below; }
};

Ink inkOf(const QFont& font) {
  const QFontMetrics fm(font);
  const QRect ink = fm.boundingRect(QStringLiteral("ЙЁйёДЦЩуфр"));
  return {std::max(fm.ascent(), -ink.top()), std::max(fm.descent(), ink.bottom() + 1)};
}

// Baseline that centres the ink of the tall letters in a box of that height.
int baselineIn(int top, int height, const Ink& ink) {
  return top + std::max(0, (height - ink.height()) / 2) + ink.above;
}

// The relative luminance of a colour, and the contrast of two, as the
// guidelines for readable text on screens define them (1 to 21).
double luminance(QRgb rgb) {
  const auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colours a row's text lies on: those of its background picture inside
// the one-pixel frame that some styles draw round a highlight (the inside
// may be a gradient).
QList<QRgb> coloursUnderText(const QImage& image) {
  const int inset = image.width() > 2 && image.height() > 2 ? 1 : 0;
  QList<QRgb> colours;
  for (int y = inset; y < image.height() - inset; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = inset; x < image.width() - inset; ++x)
      if (!colours.contains(line[x]))
        colours << line[x];
  }
  return colours;
}

// How well a colour shows on the least favourable of those colours.
double worstContrast(const QColor& ink, const QList<QRgb>& background) {
  double worst = 21.0;
  for (const QRgb colour : background)
    worst = std::min(worst, contrast(ink.rgb(), colour));
  return worst;
}

// The palette's colour for the row's text where it shows on what the style
// drew. Some styles draw their own highlight, whatever the palette says (a
// pale blue with the system's white highlighted text, under a Windows
// theme), and a system's colours may clash as well: then the other text
// colour of the palette, or black or white, whichever shows best.
QColor readableInk(const QColor& wanted, const QColor& other, const QImage& background) {
  constexpr double Readable = 3.0;  // what the common highlights give, and more
  const QList<QRgb> under = coloursUnderText(background);
  if (worstContrast(wanted, under) >= Readable)
    return wanted;
  QColor best = wanted;
  for (const QColor& candidate : {other, QColor(Qt::black), QColor(Qt::white)})
    if (worstContrast(candidate, under) > worstContrast(best, under))
      best = candidate;
  return best;
}

// Rows of the open list tall enough for every letter, each drawn with its
// ink inside the row. The style still draws the row's background.
class ListRowDelegate : public QStyledItemDelegate {
 public:
  ListRowDelegate(const QFont& font, QObject* parent) : QStyledItemDelegate(parent), m_ink(inkOf(font)) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), m_ink.height() + 2 * RowMargin));
    return size;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    // The row's background goes through a picture of its own, on the list's
    // base colour, so that the text can be given a colour that shows on it.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    QImage back((QSizeF(opt.rect.size()) * ratio).toSize(), QImage::Format_RGB32);
    back.setDevicePixelRatio(ratio);
    back.fill(opt.palette.color(group, QPalette::Base));
    {
      QStyleOptionViewItem local = opt;
      local.rect.moveTo(0, 0);
      QPainter p(&back);
      style->drawControl(QStyle::CE_ItemViewItem, &local, &p, widget);
    }
    painter->drawImage(opt.rect.topLeft(), back);

    const bool selected = opt.state & QStyle::State_Selected;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(readableInk(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text),
                                opt.palette.color(group, selected ? QPalette::Text : QPalette::HighlightedText),
                                back));
    painter->drawText(QPoint(opt.rect.left() + TextIndent, baselineIn(opt.rect.top(), opt.rect.height(), m_ink)),
                      text);
    painter->restore();
  }

 private:
  static constexpr int RowMargin = 1;
  static constexpr int TextIndent = 3;
  Ink m_ink;
};

}  // namespace

// The inner list. It is never shown itself; its popup opens directly under
// the owning control, flipped above it only when the screen has no room below.
//
// Its font and style are given at the first opening, not at creation: either
// change makes the list build its popup view at once, and a view that exists
// does layout work on every insertion, which would make filling a long list
// at start-up cost nearly twice what the bare list costs.
class InComboDropList : public QComboBox {
 public:
  InComboDropList(InCombo* owner, QFont listFont)
      : QComboBox(owner), m_owner(owner), m_listFont(std::move(listFont)) {}

  void showPopup() override {
    if (!m_prepared) {
      m_prepared = true;
      auto* style = new DropDownStyle;
      style->setParent(this);
      setStyle(style);
      setFont(m_listFont);
      // A view built before the style change keeps the scroll bar switched
      // off that the base style's menu-like popup wants; this list scrolls
      // with a bar whenever its entries do not fit.
      view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      setItemDelegate(new ListRowDelegate(m_listFont, this));
      view()->viewport()->installEventFilter(m_owner);
    }
    QComboBox::showPopup();
    // Keys reach the open list through its view; the Shift rule and Return
    // without a row hold there too. Installed anew at every opening so that
    // it comes before the list's own key handling, which the style change
    // above puts in place again.
    view()->installEventFilter(m_owner);
    QWidget* popup = view()->window();
    if (!popup->isVisible())
      return;  // an empty list opens nothing
    const QScreen* screen = m_owner->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    QPoint at = m_owner->mapToGlobal(QPoint(0, m_owner->height()));
    if (room.isValid()) {
      if (at.y() + popup->height() > room.bottom() + 1) {
        const int above = m_owner->mapToGlobal(QPoint(0, 0)).y() - popup->height();
        if (above >= room.top())
          at.setY(above);
      }
      at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() + 1 - popup->width())));
    }
    popup->move(at);
  }

 private:
  InCombo* m_owner;
  QFont m_listFont;
  bool m_prepared = false;
};

InCombo::InCombo(QWidget* parent) : host::UserControl(parent), m_font(DesignFont()) {
  setAutoFillBackground(true);
  QPalette surface = palette();
  surface.setColor(QPalette::Window, host::ToQColor(host::vbWindowBackground));
  setPalette(surface);
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  const QFont listFont = DesignFont()->qfont();

  m_shape1 = new host::Shape(this);
  m_shape1->setObjectName(QStringLiteral("Shape1"));
  m_shape1->setBordered(true);
  m_shape1->setFilled(false);
  m_shape1->setBorderColor(FrameColor);

  m_combo1 = new InComboDropList(this, listFont);
  m_combo1->setObjectName(QStringLiteral("Combo1"));
  m_combo1->setEditable(false);
  m_combo1->hide();
  m_combo1->installEventFilter(this);
  connect(m_combo1, qOverload<int>(&QComboBox::activated), this, [this] { ChooseEntry(); });

  m_text1 = new QLineEdit(this);
  m_text1->setObjectName(QStringLiteral("Text1"));
  m_text1->setFrame(false);
  m_text1->setFont(m_font->qfont());
  // Tracking brings pointer movement without a button to the field at all,
  // so that the greyed field can count it as movement over the control.
  m_text1->setMouseTracking(true);
  m_text1->installEventFilter(this);
  // Return, or the focus leaving the field.
  connect(m_text1, &QLineEdit::editingFinished, this, &InCombo::FinishTyping);

  const QImage normal = incombo::NormalArrowImage();
  const QImage hover = incombo::HoverArrowImage();

  m_image1 = new QLabel(this);
  m_image1->setObjectName(QStringLiteral("Image1"));
  m_image1->setPixmap(QPixmap::fromImage(normal));
  m_image1->resize(px(ImageWidth), py(ImageHeight));
  m_image1->hide();

  m_image2 = new QLabel(this);
  m_image2->setObjectName(QStringLiteral("Image2"));
  m_image2->setPixmap(QPixmap::fromImage(hover));
  m_image2->resize(px(ImageWidth), py(ImageHeight));
  m_image2->hide();

  m_pic2 = new QLabel(this);
  m_pic2->setObjectName(QStringLiteral("Pic2"));
  m_pic2->setFrameShape(QFrame::NoFrame);
  m_pic2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_pic2->setAutoFillBackground(true);
  QPalette arrowBack = m_pic2->palette();
  arrowBack.setColor(QPalette::Window, host::ToQColor(ArrowBackColor));
  m_pic2->setPalette(arrowBack);
  m_pic2->setPixmap(m_image1->pixmap());
  m_pic2->setMouseTracking(true);
  m_pic2->installEventFilter(this);

  // A tab stop of its own whose focus goes to the text field: a window can
  // then place the control in its tab order (Qt skips a widget that takes no
  // focus), and the control's place in the chain is the field's.
  setFocusProxy(m_text1);
  setFocusPolicy(Qt::StrongFocus);
  resize(px(1095), py(FixedHeight));
  ArrangeParts();
}

InCombo::~InCombo() {
  // The field outlives this part of the control: it loses the focus in the
  // base class's destructor, and its end of typing must not reach a control
  // that is gone.
  m_text1->disconnect(this);
}

void InCombo::setFont(const host::FontRef& newFont) {
  if (!newFont)
    return;
  m_font = newFont;
  m_text1->setFont(newFont->qfont());
  FitTextInk();
  PropertyChanged(QStringLiteral("Font"));
}

bool InCombo::AddItem(const QString& item, std::optional<int> index) {
  const int count = m_combo1->count() + int(m_pending.size());
  const int at = index.value_or(count);
  if (at < 0 || at > count)
    return false;
  if (at == count) {
    m_pending.append(item);  // into the list at the next look at it
    return true;
  }
  QComboBox* list = entries();
  const bool noneSelected = list->currentIndex() < 0;
  list->insertItem(at, item);
  // The list selects its first entry by itself; here adding never chooses.
  if (noneSelected && list->currentIndex() >= 0)
    list->setCurrentIndex(-1);
  return true;
}

QComboBox* InCombo::entries() const {
  // Appended entries go in together: one insertion into the list's model
  // instead of one per entry, each of which the list and its model answer
  // with signals and bookkeeping. Filling the 1451 entries of the window's
  // lists that way cost a sixth of its start-up.
  if (!m_pending.isEmpty()) {
    const bool noneSelected = m_combo1->currentIndex() < 0;
    m_combo1->insertItems(m_combo1->count(), m_pending);
    m_pending.clear();
    if (noneSelected && m_combo1->currentIndex() >= 0)
      m_combo1->setCurrentIndex(-1);  // adding never chooses
  }
  return m_combo1;
}

qint32 InCombo::itemData(int index) const {
  if (index < 0 || index >= entries()->count())
    return 0;
  return entries()->itemData(index).toInt();
}

void InCombo::Clear() {
  m_pending.clear();
  m_combo1->clear();
}

void InCombo::Refresh() { entries()->update(); }

bool InCombo::RemoveItem(int index) {
  if (index < 0 || index >= entries()->count())
    return false;
  const bool wasSelected = index == entries()->currentIndex();
  entries()->removeItem(index);
  // The list would move the selection to a neighbour the user never chose,
  // whose text is not the one shown.
  if (wasSelected)
    entries()->setCurrentIndex(-1);
  return true;
}

QString InCombo::List(int index) const {
  if (index < 0 || index >= entries()->count())
    return QString();
  return entries()->itemText(index);
}

bool InCombo::setList(int index, const QString& newList) {
  if (index < 0 || index >= entries()->count())
    return false;
  entries()->setItemText(index, newList);
  PropertyChanged(QStringLiteral("List"));
  return true;
}

int InCombo::ListCount() const { return entries()->count(); }

int InCombo::ListIndex() const { return entries()->currentIndex(); }

void InCombo::setListIndex(int newListIndex) {
  if (newListIndex >= 0 && newListIndex < entries()->count()) {
    entries()->setCurrentIndex(newListIndex);
    ChooseEntry();  // the owner's handler runs here, before we go on
  } else if (newListIndex == -1) {
    entries()->setCurrentIndex(-1);
  }
  PropertyChanged(QStringLiteral("ListIndex"));
}

QString InCombo::Text() const { return m_text1->text(); }

void InCombo::setText(const QString& newText) {
  ShowText(newText);
  PropertyChanged(QStringLiteral("Text"));
  emit Click();
}

void InCombo::InitProperties() {
  // A new instance keeps the design font and an empty text.
}

void InCombo::ReadProperties(const host::PropertyBag& bag) {
  // Each item on its own: one that cannot be read leaves that part as it was.
  try {
    host::FontRef font;
    if (bag.contains(QStringLiteral("Font")))
      font = host::ToFont(bag.ReadProperty(QStringLiteral("Font")));
    else if (Ambient())
      font = Ambient()->Font();
    if (font) {
      m_font = font;
      m_text1->setFont(font->qfont());
      FitTextInk();
    }
  } catch (const host::PropertyTypeError&) {
  }
  try {
    ShowText(host::ToString(bag.ReadProperty(QStringLiteral("Text"), QString())));
  } catch (const host::PropertyTypeError&) {
  }
}

void InCombo::WriteProperties(host::PropertyBag& bag) const {
  // Without a container there is no ambient font to leave out.
  const QVariant ambientFont = Ambient() ? host::FontValue(Ambient()->Font()) : QVariant();
  bag.WriteProperty(QStringLiteral("Font"), host::FontValue(m_font), ambientFont);
  bag.WriteProperty(QStringLiteral("Text"), m_text1->text(), QString());
}

QSize InCombo::sizeHint() const { return QSize(px(1095), py(FixedHeight)); }

QSize InCombo::minimumSizeHint() const { return QSize(px(MinWidth), py(FixedHeight)); }

void InCombo::resizeEvent(QResizeEvent* event) {
  host::UserControl::resizeEvent(event);
  ArrangeParts();
}

void InCombo::ArrangeParts() {
  // Width and height are read anew at every step: forcing them below runs
  // this again from inside, and both runs end in the same arrangement.
  auto widthTwips = [this] { return width() * host::TwipsPerPixelX(); };
  if (widthTwips() <= MinWidth)
    resize(px(MinWidth), height());
  if (height() != py(FixedHeight))
    resize(width(), py(FixedHeight));
  m_combo1->move(0, 0);
  m_shape1->setGeometry(0, 0, px(widthTwips() - FrameInset), py(FrameHeight));
  m_combo1->resize(px(widthTwips() - FrameInset), m_combo1->height());
  m_text1->setGeometry(px(TextLeft), py(TextTop), px(widthTwips() - TextRightGap), py(TextHeight));
  m_pic2->setGeometry(px(widthTwips() - ArrowRightGap), py(ArrowTop), px(ArrowBoxWidth), py(ArrowBoxHeight));
  FitTextInk();
}

void InCombo::FitTextInk() {
  // The field centres the font's line height, which leaves the marks of Й
  // and Ё above its top edge. Put the baseline where the whole ink fits
  // instead: the field sets its last line's baseline at its height, less
  // the bottom margin, the descent and one pixel of its own.
  const QFontMetrics fm(m_text1->font());
  const int height = m_text1->height();
  const int baseline = baselineIn(0, height, inkOf(m_text1->font()));
  m_text1->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  m_text1->setTextMargins(0, 0, 0, height - fm.descent() - 1 - baseline);
}

void InCombo::ShowDropDown() {
  if (!entries()->view()->isVisible()) {
    m_noRowYet = entries()->currentIndex() < 0;
    entries()->showPopup();
  }
}

void InCombo::ChooseEntry() {
  ShowText(m_combo1->currentText());
  EnableText();
  emit Click();
}

void InCombo::ShowText(const QString& text) {
  m_shownText = text;
  m_text1->setText(text);  // which also marks the field not modified
  m_text1->home(false);    // show a long text from its start
}

void InCombo::FinishTyping() {
  if (!m_entriesOnly || !m_text1->isModified())
    return;
  QComboBox* list = entries();
  const int named = list->findText(m_text1->text().trimmed(), Qt::MatchFixedString);
  if (named < 0) {
    ShowText(m_shownText);
    return;
  }
  list->setCurrentIndex(named);
  ChooseEntry();
}

void InCombo::GreyText() {
  // A disabled field that holds the focus makes the window pass the focus on
  // to the next control, which may be a send button one key press away. The
  // control itself keeps the focus instead (keys reach nothing there) and
  // hands it back to the field when the field is enabled again.
  m_focusParked = window()->focusWidget() == m_text1;
  if (m_focusParked) {
    setFocusProxy(nullptr);
    setFocus(Qt::OtherFocusReason);
  }
  m_text1->setEnabled(false);
}

void InCombo::EnableText() {
  if (m_text1->isEnabled())
    return;
  m_text1->setEnabled(true);
  if (m_focusParked) {
    m_focusParked = false;
    const bool stillHere = window()->focusWidget() == this;  // nothing else took it
    setFocusProxy(m_text1);
    if (stillHere)
      m_text1->setFocus(Qt::OtherFocusReason);
  }
}

void InCombo::ShowArrow(bool hover) {
  if (hover == m_hoverShown)
    return;
  m_hoverShown = hover;
  m_pic2->setPixmap((hover ? m_image2 : m_image1)->pixmap());
}

void InCombo::SurfacePointerMoved() {
  ShowArrow(false);
  EnableText();
}

void InCombo::mouseMoveEvent(QMouseEvent* event) {
  SurfacePointerMoved();
  event->accept();
}

bool InCombo::filterShiftKeys(QEvent* event) const {
  // Shift+key on the list is dropped before the list acts on it.
  return event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->modifiers() & Qt::ShiftModifier);
}

bool InCombo::returnWithoutRow(QEvent* event) {
  // Opened with nothing chosen, the view still makes its first row current
  // (and selected) as it takes the focus. Until the user moves in the list,
  // with the keys or the pointer, there is no row to pick.
  if (event->type() == QEvent::MouseMove) {
    m_noRowYet = false;
    return false;
  }
  // The list acts on Return already when it is offered as a shortcut.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
    return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
    if (event->type() == QEvent::KeyPress)
      m_noRowYet = false;
    return false;
  }
  if (m_noRowYet)
    key->accept();
  return m_noRowYet;
}

bool InCombo::trackClick(QWidget* part, QEvent* event) {
  // A click is a left press and a left release on the same part.
  if (event->type() == QEvent::MouseButtonPress) {
    const auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() == Qt::LeftButton)
      m_pressedPart = part;
    return false;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() != Qt::LeftButton)
      return false;
    const bool clicked = m_pressedPart == part && part->rect().contains(e->position().toPoint());
    m_pressedPart = nullptr;
    return clicked;
  }
  return false;
}

bool InCombo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_text1) {
    if (event->type() == QEvent::MouseMove && !m_text1->isEnabled()) {
      SurfacePointerMoved();
      return true;
    }
    if (m_text1->isEnabled() && trackClick(m_text1, event)) {
      ShowDropDown();
      GreyText();
    }
    return false;
  }
  if (watched == m_pic2) {
    if (event->type() == QEvent::MouseMove) {
      ShowArrow(true);
      return true;
    }
    if (trackClick(m_pic2, event))
      ShowDropDown();
    return false;
  }
  // The list itself, or the view of its open popup.
  if (watched == m_combo1 || qobject_cast<QAbstractItemView*>(watched)) {
    if (watched == m_combo1 && event->type() == QEvent::KeyPress)
      entries();  // the list acts on its keys with every entry in it
    if (filterShiftKeys(event))
      return true;
    if (watched != m_combo1 && returnWithoutRow(event)) {
      m_combo1->hidePopup();  // closing without a choice raises nothing
      return true;
    }
    return false;
  }
  if (watched == m_combo1->view()->viewport()) {
    returnWithoutRow(event);
    return false;
  }
  return host::UserControl::eventFilter(watched, event);
}
