// ButSam: creation, the property assignments, persistence and the methods.
// The face drawing is in ButSamDraw.cpp, input and events in ButSamInput.cpp.
#include "controls/ButSam/ButSam.h"

#include <QCursor>
#include <QKeySequence>
#include <QPixmap>
#include <atomic>
#include <limits>

#include "controls/ButSam/Layout.h"
#include "controls/ButSam/draw/WinDraw.h"
#include "host/Timer.h"
#include "host/gui/Metrics.h"
#include "host/gui/PropertyBag.h"
#include "host/widgets/Shape.h"

namespace {

// Values at creation (and, for all but the pictures, the loading defaults).
constexpr host::Color kBackColor = 0x00CCD9DE;
constexpr host::Color kForeColor = host::vbButtonText;
constexpr host::Color kHighlightColor = 0x004B4A4D;
constexpr host::Color kTransparentColor = 0x00FF0000;
constexpr host::Color kActivesColor = 0x00788488;

// Handles are numbered per process; even numbers for windows, the odd one
// above each for its face's device context.
qint32 nextHandle() {
  static std::atomic<qint32> next{0x1000};
  return next.fetch_add(2);
}

QCursor cursorFor(qint16 shape, const host::PictureRef& icon, bool* useDefault) {
  *useDefault = false;
  switch (shape) {
    case 1: return Qt::ArrowCursor;
    case 2: return Qt::CrossCursor;
    case 3: return Qt::IBeamCursor;
    case 4: return Qt::ArrowCursor;  // the old "icon" shape
    case 5: return Qt::SizeAllCursor;
    case 6: return Qt::SizeBDiagCursor;
    case 7: return Qt::SizeVerCursor;
    case 8: return Qt::SizeFDiagCursor;
    case 9: return Qt::SizeHorCursor;
    case 10: return Qt::UpArrowCursor;
    case 11: return Qt::WaitCursor;
    case 12: return Qt::ForbiddenCursor;
    case 13: return Qt::BusyCursor;
    case 14: return Qt::WhatsThisCursor;
    case 15: return Qt::SizeAllCursor;
    case 99:
      if (icon && icon->hasImage())
        return QCursor(QPixmap::fromImage(icon->image()));
      break;
    default: break;
  }
  *useDefault = true;
  return QCursor();
}

}  // namespace

ButSam::ButSam(QWidget* parent) : host::UserControl(parent), m_handle(nextHandle()) {
  setMouseTracking(true);       // movements without a button held drive the hover look
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);

  m_pictTempHighlight.Resize(host::TwipsToPixelsX(435), host::TwipsToPixelsY(405));
  m_pictTempDestination.Resize(host::TwipsToPixelsX(465), host::TwipsToPixelsY(405));

  m_actives = new host::Shape(this);
  m_actives->setObjectName(QStringLiteral("Actives"));
  m_actives->setBorderColor(kActivesColor);
  m_actives->setFilled(false);
  m_actives->setBordered(true);
  m_actives->hide();

  m_timer1 = new host::Timer(this);
  m_timer1->setObjectName(QStringLiteral("Timer1"));
  m_timer1->setInterval(TrackingInterval);
  m_timer1->setEnabled(false);
  connect(m_timer1, &host::Timer::Tick, this, &ButSam::Timer1_Timer);

  // The host's initial outer size, before any property is applied.
  resize(host::TwipsToPixelsX(1200), host::TwipsToPixelsY(360));
}

ButSam::~ButSam() = default;

QSize ButSam::sizeHint() const {
  return {host::TwipsToPixelsX(1200), host::TwipsToPixelsY(360)};
}

// --- Property assignments: store, inner parts, redraw, PropertyChanged ---

void ButSam::setAllowDefault(bool NewValue) {
  m.AllowDefault = NewValue;
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("AllowDefault"));
}

void ButSam::setAllowFocus(bool NewValue) {
  m.AllowFocus = NewValue;
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("AllowFocus"));
}

void ButSam::setButtonForm(qint32 NewValue) {
  m.ButtonForm = NewValue;
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("ButtonForm"));
}

void ButSam::setBackColor(host::Color NewValue) {
  m.BackColor = NewValue;
  m_surface.setBackColor(NewValue);
  m_imgPicture.surface.setBackColor(NewValue);
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("BackColor"));
}

void ButSam::setCaption(const QString& NewValue) {
  m.Caption = NewValue;
  applyAccessKey(NewValue);
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("Caption"));
}

void ButSam::setCaptionOffsetX(qint32 NewValue) {
  m.CaptionOffsetX = NewValue;
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("CaptionOffsetX"));
}

void ButSam::setCaptionOffsetY(qint32 NewValue) {
  m.CaptionOffsetY = NewValue;
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("CaptionOffsetY"));
}

void ButSam::setEnabled(bool NewValue) {
  m.Enabled = NewValue;
  // The host stops delivering input to a disabled control; losing the
  // focus this way runs the focus handler inside this assignment.
  QWidget::setEnabled(NewValue);
  m.Enabled = isEnabled();  // a disabled container keeps it disabled
  m_imgPicture.Enabled = m.Enabled;
  if (NewValue)
    m.ButtonState = butsam::Up;
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("Enabled"));
}

void ButSam::setForeColor(host::Color NewValue) {
  m.ForeColor = NewValue;
  m_surface.setForeColor(NewValue);
  m_imgPicture.surface.setForeColor(NewValue);
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("ForeColor"));
}

void ButSam::setFont(host::FontRef NewValue) {
  m.Font = NewValue;
  m_surface.setFont(NewValue);
  m_imgPicture.surface.setFont(NewValue);
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("Font"));
}

void ButSam::setHighlightColor(host::Color NewValue) {
  m.HighlightColor = NewValue;
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("HighlightColor"));
}

void ButSam::setHighlightPicture(bool NewValue) {
  m.HighlightPicture = NewValue;
  // The state of this redraw is ours to choose: the current one, like every
  // other look property, so an enabled button never shows its disabled face.
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("HighlightPicture"));
}

void ButSam::setMouseIcon(host::PictureRef NewValue) {
  m.MouseIcon = NewValue;
  m_imgPicture.MouseIcon = NewValue;
  applyCursor();
  PropertyChanged(QStringLiteral("MouseIcon"));
}

void ButSam::setMousePointer(qint32 NewValue) {
  m.MousePointer = NewValue;
  // The surface takes a 16-bit shape code: the value is kept, and handing it
  // on fails as the host's conversion does.
  if (NewValue < std::numeric_limits<qint16>::min() || NewValue > std::numeric_limits<qint16>::max())
    throw host::PropertyTypeError(
        QStringLiteral("Overflow: MousePointer %1 is outside the Integer range").arg(NewValue));
  m_imgPicture.MousePointer = static_cast<qint16>(NewValue);
  applyCursor();
  PropertyChanged(QStringLiteral("MousePointer"));
}

void ButSam::setOLEDropMode(qint32 NewValue) {
  m.OLEDropMode = NewValue;
  PropertyChanged(QStringLiteral("OLEDropMode"));
}

void ButSam::setPicture(host::PictureRef NewValue) {
  m.Picture = NewValue;
  m_imgPicture.setPicture(NewValue);
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("Picture"));
}

void ButSam::setPictureDisabled(host::PictureRef NewValue) {
  m.PictureDisabled = std::move(NewValue);
  PropertyChanged(QStringLiteral("PictureDisabled"));
}

void ButSam::setPictureDown(host::PictureRef NewValue) {
  m.PictureDown = std::move(NewValue);
  PropertyChanged(QStringLiteral("PictureDown"));
}

void ButSam::setPictureFocus(host::PictureRef New_PictureFocus) {
  m.PictureFocus = std::move(New_PictureFocus);
  PropertyChanged(QStringLiteral("PictureFocus"));
}

void ButSam::setPictureOffsetX(qint32 NewValue) {
  m.PictureOffsetX = NewValue;
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("PictureOffsetX"));
}

void ButSam::setPictureOffsetY(qint32 NewValue) {
  m.PictureOffsetY = NewValue;
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("PictureOffsetY"));
}

void ButSam::setPictureOver(host::PictureRef New_PictureOver) {
  m.PictureOver = std::move(New_PictureOver);
  PropertyChanged(QStringLiteral("PictureOver"));
}

void ButSam::setRightToLeft(bool NewValue) {
  m.RightToLeft = NewValue;
  setLayoutDirection(NewValue ? Qt::RightToLeft : Qt::LeftToRight);
  m_imgPicture.RightToLeft = NewValue;
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("RightToLeft"));
}

void ButSam::setSkinDisabled(host::PictureRef NewValue) {
  m.SkinDisabled = std::move(NewValue);
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("SkinDisabled"));
}

void ButSam::setSkinDown(host::PictureRef NewValue) {
  m.SkinDown = std::move(NewValue);
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("SkinDown"));
}

void ButSam::setSkinFocus(host::PictureRef NewValue) {
  m.SkinFocus = std::move(NewValue);
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("SkinFocus"));
}

void ButSam::setSkinOver(host::PictureRef NewValue) {
  m.SkinOver = std::move(NewValue);
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("SkinOver"));
}

void ButSam::setSkinUp(host::PictureRef NewValue) {
  m.SkinUp = std::move(NewValue);
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("SkinUp"));
}

void ButSam::setButtonStyle(qint32 NewValue) {
  m.ButtonStyle = NewValue;
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("ButtonStyle"));
}

void ButSam::setToolTipText(const QString& NewValue) {
  m.ToolTipText = NewValue;
  m_imgPicture.ToolTipText = NewValue;  // the face itself shows no tip
  PropertyChanged(QStringLiteral("ToolTipText"));
}

void ButSam::setTransparentColor(host::Color NewValue) {
  m.TransparentColor = NewValue;
  m_surface.setMaskColor(NewValue);
  RedrawButton(m.ButtonState);
  PropertyChanged(QStringLiteral("TransparentColor"));
}

void ButSam::setButtonValue(qint32 NewValue) {
  m.ButtonValue = NewValue;
  RedrawButton(NewValue);  // the value itself is the state asked for
  m_actives->setVisible(NewValue == 0);
  PropertyChanged(QStringLiteral("ButtonValue"));
}

void ButSam::setWhatsThisHelpID(qint32 NewValue) {
  m.WhatsThisHelpID = NewValue;
  m_imgPicture.WhatsThisHelpID = NewValue;
  PropertyChanged(QStringLiteral("WhatsThisHelpID"));
}

// --- Inner parts ---

void ButSam::applyAccessKey(const QString& caption) {
  const std::optional<QChar> key = butsam::AccessKeyFromCaption(caption);
  if (!key)
    return;  // no single "&": the previous key stays in force
  if (m_shortcutId != 0)
    releaseShortcut(m_shortcutId);
  m_shortcutId = 0;
  m_accessKey = *key;
  if (!key->isNull())
    m_shortcutId = grabShortcut(
        QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key->toUpper().unicode()))));
}

void ButSam::applyCursor() {
  bool useDefault = false;
  const QCursor cursor = cursorFor(m_imgPicture.MousePointer, m.MouseIcon, &useDefault);
  if (useDefault)
    unsetCursor();
  else
    setCursor(cursor);
}

// --- Persistence ---

void ButSam::InitProperties() {
  const host::FontRef ambientFont = Ambient() ? Ambient()->Font() : nullptr;
  setAllowDefault(true);
  setAllowFocus(false);
  setButtonForm(0);
  setBackColor(kBackColor);
  setCaption(QString());
  setCaptionOffsetX(0);
  setCaptionOffsetY(0);
  setEnabled(true);
  setForeColor(kForeColor);
  setFont(ambientFont);
  setHighlightColor(kHighlightColor);
  setHighlightPicture(false);
  // Every picture property gets an empty picture of its own.
  setMouseIcon(host::LoadPicture(QString()));
  setMousePointer(0);
  setOLEDropMode(0);
  setPicture(host::LoadPicture(QString()));
  setPictureDisabled(host::LoadPicture(QString()));
  setPictureDown(host::LoadPicture(QString()));
  setPictureFocus(host::LoadPicture(QString()));
  setPictureOffsetX(0);
  setPictureOffsetY(0);
  setPictureOver(host::LoadPicture(QString()));
  setRightToLeft(false);
  setSkinDisabled(host::LoadPicture(QString()));
  setSkinDown(host::LoadPicture(QString()));
  setSkinFocus(host::LoadPicture(QString()));
  setSkinOver(host::LoadPicture(QString()));
  setSkinUp(host::LoadPicture(QString()));
  setButtonStyle(0);
  setToolTipText(QString());
  setTransparentColor(kTransparentColor);
  setButtonValue(1);
  setWhatsThisHelpID(0);
}

void ButSam::ReadProperties(const host::PropertyBag& bag) {
  using namespace host;
  const QVariant none = PictureValue(nullptr);
  const FontRef ambientFont = Ambient() ? Ambient()->Font() : nullptr;
  // Each value is converted before its assignment, so a bad one stops the
  // loading with the properties before it already applied.
  setAllowDefault(ToBoolean(bag.ReadProperty(QStringLiteral("AllowDefault"), true)));
  setAllowFocus(ToBoolean(bag.ReadProperty(QStringLiteral("AllowFocus"), false)));
  setButtonForm(ToLong(bag.ReadProperty(QStringLiteral("ButtonForm"), 0)));
  setBackColor(ToLong(bag.ReadProperty(QStringLiteral("BackColor"), kBackColor)));
  setCaption(ToString(bag.ReadProperty(QStringLiteral("Caption"), QString())));
  setCaptionOffsetX(ToLong(bag.ReadProperty(QStringLiteral("CaptionOffsetX"), 0)));
  setCaptionOffsetY(ToLong(bag.ReadProperty(QStringLiteral("CaptionOffsetY"), 0)));
  setEnabled(ToBoolean(bag.ReadProperty(QStringLiteral("Enabled"), true)));
  setForeColor(ToLong(bag.ReadProperty(QStringLiteral("ForeColor"), kForeColor)));
  setFont(ToFont(bag.ReadProperty(QStringLiteral("Font"), FontValue(ambientFont))));
  setHighlightColor(ToLong(bag.ReadProperty(QStringLiteral("HighlightColor"), kHighlightColor)));
  setHighlightPicture(ToBoolean(bag.ReadProperty(QStringLiteral("HighlightPicture"), false)));
  setMouseIcon(ToPicture(bag.ReadProperty(QStringLiteral("MouseIcon"), none)));
  setMousePointer(ToLong(bag.ReadProperty(QStringLiteral("MousePointer"), 0)));
  setOLEDropMode(ToLong(bag.ReadProperty(QStringLiteral("OLEDropMode"), 0)));
  setPicture(ToPicture(bag.ReadProperty(QStringLiteral("Picture"), none)));
  setPictureDisabled(ToPicture(bag.ReadProperty(QStringLiteral("PictureDisabled"), none)));
  setPictureDown(ToPicture(bag.ReadProperty(QStringLiteral("PictureDown"), none)));
  setPictureFocus(ToPicture(bag.ReadProperty(QStringLiteral("PictureFocus"), none)));
  setPictureOffsetX(ToLong(bag.ReadProperty(QStringLiteral("PictureOffsetX"), 0)));
  setPictureOffsetY(ToLong(bag.ReadProperty(QStringLiteral("PictureOffsetY"), 0)));
  setPictureOver(ToPicture(bag.ReadProperty(QStringLiteral("PictureOver"), none)));
  setRightToLeft(ToBoolean(bag.ReadProperty(QStringLiteral("RightToLeft"), false)));
  setSkinDisabled(ToPicture(bag.ReadProperty(QStringLiteral("SkinDisabled"), none)));
  setSkinDown(ToPicture(bag.ReadProperty(QStringLiteral("SkinDown"), none)));
  setSkinFocus(ToPicture(bag.ReadProperty(QStringLiteral("SkinFocus"), none)));
  setSkinOver(ToPicture(bag.ReadProperty(QStringLiteral("SkinOver"), none)));
  setSkinUp(ToPicture(bag.ReadProperty(QStringLiteral("SkinUp"), none)));
  setButtonStyle(ToLong(bag.ReadProperty(QStringLiteral("ButtonStyle"), 0)));
  setToolTipText(ToString(bag.ReadProperty(QStringLiteral("ToolTipText"), QString())));
  setTransparentColor(ToLong(bag.ReadProperty(QStringLiteral("TransparentColor"), kTransparentColor)));
  setButtonValue(ToLong(bag.ReadProperty(QStringLiteral("ButtonValue"), 1)));
  setWhatsThisHelpID(ToLong(bag.ReadProperty(QStringLiteral("WhatsThisHelpID"), 0)));
}

void ButSam::WriteProperties(host::PropertyBag& bag) const {
  using namespace host;
  const QVariant none = PictureValue(nullptr);
  const FontRef ambientFont = Ambient() ? Ambient()->Font() : nullptr;
  bag.WriteProperty(QStringLiteral("AllowDefault"), m.AllowDefault, true);
  bag.WriteProperty(QStringLiteral("AllowFocus"), m.AllowFocus, false);
  bag.WriteProperty(QStringLiteral("ButtonForm"), m.ButtonForm, 0);
  bag.WriteProperty(QStringLiteral("BackColor"), m.BackColor, kBackColor);
  bag.WriteProperty(QStringLiteral("Caption"), m.Caption, QString());
  bag.WriteProperty(QStringLiteral("CaptionOffsetX"), m.CaptionOffsetX, 0);
  bag.WriteProperty(QStringLiteral("CaptionOffsetY"), m.CaptionOffsetY, 0);
  bag.WriteProperty(QStringLiteral("Enabled"), m.Enabled, true);
  bag.WriteProperty(QStringLiteral("ForeColor"), m.ForeColor, kForeColor);
  bag.WriteProperty(QStringLiteral("Font"), FontValue(m.Font), FontValue(ambientFont));
  bag.WriteProperty(QStringLiteral("HighlightColor"), m.HighlightColor, kHighlightColor);
  bag.WriteProperty(QStringLiteral("HighlightPicture"), m.HighlightPicture, false);
  bag.WriteProperty(QStringLiteral("MouseIcon"), PictureValue(m.MouseIcon), none);
  bag.WriteProperty(QStringLiteral("MousePointer"), m.MousePointer, 0);
  bag.WriteProperty(QStringLiteral("OLEDropMode"), m.OLEDropMode, 0);
  bag.WriteProperty(QStringLiteral("Picture"), PictureValue(m.Picture), none);
  bag.WriteProperty(QStringLiteral("PictureDisabled"), PictureValue(m.PictureDisabled), none);
  bag.WriteProperty(QStringLiteral("PictureDown"), PictureValue(m.PictureDown), none);
  bag.WriteProperty(QStringLiteral("PictureFocus"), PictureValue(m.PictureFocus), none);
  bag.WriteProperty(QStringLiteral("PictureOffsetX"), m.PictureOffsetX, 0);
  bag.WriteProperty(QStringLiteral("PictureOffsetY"), m.PictureOffsetY, 0);
  bag.WriteProperty(QStringLiteral("PictureOver"), PictureValue(m.PictureOver), none);
  bag.WriteProperty(QStringLiteral("RightToLeft"), m.RightToLeft, false);
  bag.WriteProperty(QStringLiteral("SkinDisabled"), PictureValue(m.SkinDisabled), none);
  bag.WriteProperty(QStringLiteral("SkinDown"), PictureValue(m.SkinDown), none);
  bag.WriteProperty(QStringLiteral("SkinFocus"), PictureValue(m.SkinFocus), none);
  bag.WriteProperty(QStringLiteral("SkinOver"), PictureValue(m.SkinOver), none);
  bag.WriteProperty(QStringLiteral("SkinUp"), PictureValue(m.SkinUp), none);
  bag.WriteProperty(QStringLiteral("ButtonStyle"), m.ButtonStyle, 0);
  bag.WriteProperty(QStringLiteral("ToolTipText"), m.ToolTipText, QString());
  bag.WriteProperty(QStringLiteral("TransparentColor"), m.TransparentColor, kTransparentColor);
  bag.WriteProperty(QStringLiteral("ButtonValue"), m.ButtonValue, 1);
  bag.WriteProperty(QStringLiteral("WhatsThisHelpID"), m.WhatsThisHelpID, 0);
}

// --- Methods ---

void ButSam::ClearHighlight() { RedrawButton(m.ButtonState); }

void ButSam::DrawHighlight() {
  const butsam::Rect whole{0, 0, butsam::RoundHalfEven(width()), butsam::RoundHalfEven(height())};
  const host::Color old = m_surface.ForeColor();
  m_surface.setForeColor(0);
  butsam::DrawFocusRect(m_surface, whole);
  m_surface.setForeColor(old);
  Refresh();
}

void ButSam::Refresh() {
  if (isVisible())
    repaint();
}
