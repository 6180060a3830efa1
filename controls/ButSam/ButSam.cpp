// ButSam: creation, the property assignments, persistence and the methods.
// The face drawing is in ButSamDraw.cpp, input and events in ButSamInput.cpp.
#include "controls/ButSam/ButSam.h"

#include <QCursor>
#include <QKeySequence>
#include <QPixmap>
#include <array>
#include <atomic>
#include <limits>

#include "controls/ButSam/Layout.h"
#include "controls/ButSam/draw/WinDraw.h"
#include "host/Timer.h"
#include "host/gui/Metrics.h"
#include "host/gui/PropertyBag.h"
#include "host/widgets/Shape.h"

namespace {

constexpr host::Color kActivesColor = 0x00788488;

// How a property of each type is held in a property bag and taken back out
// (a stored value that does not fit throws host::PropertyTypeError), and
// what it starts with: at creation, and at loading when the bag holds none,
// which is also the default that saving leaves out.
template <typename T>
struct BagForm;

// Boolean, Long, colour and String properties start with the value their
// row gives, at creation and at loading alike.
struct GivenStart {
  static QVariant atCreation(const ButSam&, const QVariant& given) { return given; }
  static QVariant atLoading(const ButSam&, const QVariant& given) { return given; }
};

template <>
struct BagForm<bool> : GivenStart {
  static QVariant store(bool value) { return value; }
  static bool take(const QVariant& value) { return host::ToBoolean(value); }
};

template <>
struct BagForm<qint32> : GivenStart {
  static QVariant store(qint32 value) { return value; }
  static qint32 take(const QVariant& value) { return host::ToLong(value); }
};

template <>
struct BagForm<QString> : GivenStart {
  static QVariant store(const QString& value) { return value; }
  static QString take(const QVariant& value) { return host::ToString(value); }
};

// A font starts as the container's ambient font, at creation and at loading.
template <>
struct BagForm<host::FontRef> {
  static QVariant store(const host::FontRef& value) { return host::FontValue(value); }
  static host::FontRef take(const QVariant& value) { return host::ToFont(value); }
  static QVariant atCreation(const ButSam& b, const QVariant&) { return atLoading(b, {}); }
  static QVariant atLoading(const ButSam& b, const QVariant&) {
    return store(b.Ambient() ? b.Ambient()->Font() : nullptr);
  }
};

// A newly placed button gets an empty picture of its own in each picture
// property; a loaded one gets none where the bag holds no picture.
template <>
struct BagForm<host::PictureRef> {
  static QVariant store(const host::PictureRef& value) { return host::PictureValue(value); }
  static host::PictureRef take(const QVariant& value) { return host::ToPicture(value); }
  static QVariant atCreation(const ButSam&, const QVariant&) { return store(host::LoadPicture(QString())); }
  static QVariant atLoading(const ButSam&, const QVariant&) { return store(nullptr); }
};

// One stored property: its name (the bag's key), the value its row gives,
// and how it is read, assigned (through its own assignment) and started.
struct Property {
  QString name;
  QVariant given;
  QVariant (*stored)(const ButSam&);
  void (*assign)(ButSam&, const QVariant&);
  QVariant (*atCreation)(const ButSam&, const QVariant& given);
  QVariant (*atLoading)(const ButSam&, const QVariant& given);
};

template <typename Getter>
struct ValueOf;
template <typename T>
struct ValueOf<T (ButSam::*)() const> {
  using Type = T;
};

template <auto Get, auto Set>
Property property(const char* name, typename ValueOf<decltype(Get)>::Type given = {}) {
  using Form = BagForm<typename ValueOf<decltype(Get)>::Type>;
  return {QString::fromLatin1(name),
          Form::store(given),
          [](const ButSam& b) { return Form::store((b.*Get)()); },
          [](ButSam& b, const QVariant& value) { (b.*Set)(Form::take(value)); },
          &Form::atCreation,
          &Form::atLoading};
}

#define BUTSAM_PROPERTY(Name, ...) property<&ButSam::Name, &ButSam::set##Name>(#Name __VA_OPT__(, ) __VA_ARGS__)

// The stored properties in the order of the control's interface, which is
// the order of creation and of loading. Fonts and pictures take no value
// here: their types say how they start.
const std::array<Property, 33>& Properties() {
  static const std::array<Property, 33> table = {
      BUTSAM_PROPERTY(AllowDefault, true),
      BUTSAM_PROPERTY(AllowFocus, false),
      BUTSAM_PROPERTY(ButtonForm, 0),
      BUTSAM_PROPERTY(BackColor, 0x00CCD9DE),
      BUTSAM_PROPERTY(Caption, QString()),
      BUTSAM_PROPERTY(CaptionOffsetX, 0),
      BUTSAM_PROPERTY(CaptionOffsetY, 0),
      BUTSAM_PROPERTY(Enabled, true),
      BUTSAM_PROPERTY(ForeColor, host::vbButtonText),
      BUTSAM_PROPERTY(Font),
      BUTSAM_PROPERTY(HighlightColor, 0x004B4A4D),
      BUTSAM_PROPERTY(HighlightPicture, false),
      BUTSAM_PROPERTY(MouseIcon),
      BUTSAM_PROPERTY(MousePointer, 0),
      BUTSAM_PROPERTY(OLEDropMode, 0),
      BUTSAM_PROPERTY(Picture),
      BUTSAM_PROPERTY(PictureDisabled),
      BUTSAM_PROPERTY(PictureDown),
      BUTSAM_PROPERTY(PictureFocus),
      BUTSAM_PROPERTY(PictureOffsetX, 0),
      BUTSAM_PROPERTY(PictureOffsetY, 0),
      BUTSAM_PROPERTY(PictureOver),
      BUTSAM_PROPERTY(RightToLeft, false),
      BUTSAM_PROPERTY(SkinDisabled),
      BUTSAM_PROPERTY(SkinDown),
      BUTSAM_PROPERTY(SkinFocus),
      BUTSAM_PROPERTY(SkinOver),
      BUTSAM_PROPERTY(SkinUp),
      BUTSAM_PROPERTY(ButtonStyle, 0),
      BUTSAM_PROPERTY(ToolTipText, QString()),
      BUTSAM_PROPERTY(TransparentColor, 0x00FF0000),
      BUTSAM_PROPERTY(ButtonValue, 1),
      BUTSAM_PROPERTY(WhatsThisHelpID, 0),
  };
  return table;
}

#undef BUTSAM_PROPERTY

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
  setMouseTracking(true);  // movements without a button held drive the hover look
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

QSize ButSam::sizeHint() const { return {host::TwipsToPixelsX(1200), host::TwipsToPixelsY(360)}; }

// --- Property assignments: store, inner parts, redraw, PropertyChanged ---

template <typename T, typename AlsoDoes>
void ButSam::assign(T& field, const T& value, const QString& name, Redraw redraw, AlsoDoes alsoDoes) {
  field = value;
  alsoDoes();
  if (redraw == Redraw::Current)
    RedrawButton(m.ButtonState);
  PropertyChanged(name);
}

template <typename T>
void ButSam::assign(T& field, const T& value, const QString& name, Redraw redraw) {
  assign(field, value, name, redraw, [] {});
}

void ButSam::setAllowDefault(bool NewValue) {
  assign(m.AllowDefault, NewValue, QStringLiteral("AllowDefault"), Redraw::Current);
}

void ButSam::setAllowFocus(bool NewValue) {
  assign(m.AllowFocus, NewValue, QStringLiteral("AllowFocus"), Redraw::Current);
}

void ButSam::setButtonForm(qint32 NewValue) {
  assign(m.ButtonForm, NewValue, QStringLiteral("ButtonForm"), Redraw::Current);
}

void ButSam::setBackColor(host::Color NewValue) {
  assign(m.BackColor, NewValue, QStringLiteral("BackColor"), Redraw::Current, [&] {
    m_surface.setBackColor(NewValue);
    m_imgPicture.surface.setBackColor(NewValue);
  });
}

void ButSam::setCaption(const QString& NewValue) {
  assign(m.Caption, NewValue, QStringLiteral("Caption"), Redraw::Current, [&] { applyAccessKey(NewValue); });
}

void ButSam::setCaptionOffsetX(qint32 NewValue) {
  assign(m.CaptionOffsetX, NewValue, QStringLiteral("CaptionOffsetX"), Redraw::Current);
}

void ButSam::setCaptionOffsetY(qint32 NewValue) {
  assign(m.CaptionOffsetY, NewValue, QStringLiteral("CaptionOffsetY"), Redraw::Current);
}

void ButSam::setEnabled(bool NewValue) {
  assign(m.Enabled, NewValue, QStringLiteral("Enabled"), Redraw::Current, [&] {
    // The host stops delivering input to a disabled control; losing the
    // focus this way runs the focus handler inside this assignment.
    QWidget::setEnabled(NewValue);
    m.Enabled = isEnabled();  // a disabled container keeps it disabled
    m_imgPicture.Enabled = m.Enabled;
    if (NewValue)
      m.ButtonState = butsam::Up;
  });
}

void ButSam::setForeColor(host::Color NewValue) {
  assign(m.ForeColor, NewValue, QStringLiteral("ForeColor"), Redraw::Current, [&] {
    m_surface.setForeColor(NewValue);
    m_imgPicture.surface.setForeColor(NewValue);
  });
}

void ButSam::setFont(host::FontRef NewValue) {
  assign(m.Font, NewValue, QStringLiteral("Font"), Redraw::Current, [&] {
    m_surface.setFont(NewValue);
    m_imgPicture.surface.setFont(NewValue);
  });
}

void ButSam::setHighlightColor(host::Color NewValue) {
  assign(m.HighlightColor, NewValue, QStringLiteral("HighlightColor"), Redraw::Current);
}

void ButSam::setHighlightPicture(bool NewValue) {
  // The state of this redraw is ours to choose: the current one, like every
  // other look property, so an enabled button never shows its disabled face.
  assign(m.HighlightPicture, NewValue, QStringLiteral("HighlightPicture"), Redraw::Current);
}

void ButSam::setMouseIcon(host::PictureRef NewValue) {
  assign(m.MouseIcon, NewValue, QStringLiteral("MouseIcon"), Redraw::None, [&] {
    m_imgPicture.MouseIcon = NewValue;
    applyCursor();
  });
}

void ButSam::setMousePointer(qint32 NewValue) {
  assign(m.MousePointer, NewValue, QStringLiteral("MousePointer"), Redraw::None, [&] {
    // The surface takes a 16-bit shape code: the value is kept, and handing
    // it on fails as the host's conversion does.
    if (NewValue < std::numeric_limits<qint16>::min() || NewValue > std::numeric_limits<qint16>::max())
      throw host::PropertyTypeError(
          QStringLiteral("Overflow: MousePointer %1 is outside the Integer range").arg(NewValue));
    m_imgPicture.MousePointer = static_cast<qint16>(NewValue);
    applyCursor();
  });
}

void ButSam::setOLEDropMode(qint32 NewValue) {
  assign(m.OLEDropMode, NewValue, QStringLiteral("OLEDropMode"), Redraw::None);
}

void ButSam::setPicture(host::PictureRef NewValue) {
  assign(m.Picture, NewValue, QStringLiteral("Picture"), Redraw::Current,
         [&] { m_imgPicture.setPicture(NewValue); });
}

void ButSam::setPictureDisabled(host::PictureRef NewValue) {
  assign(m.PictureDisabled, NewValue, QStringLiteral("PictureDisabled"), Redraw::None);
}

void ButSam::setPictureDown(host::PictureRef NewValue) {
  assign(m.PictureDown, NewValue, QStringLiteral("PictureDown"), Redraw::None);
}

void ButSam::setPictureFocus(host::PictureRef New_PictureFocus) {
  assign(m.PictureFocus, New_PictureFocus, QStringLiteral("PictureFocus"), Redraw::None);
}

void ButSam::setPictureOffsetX(qint32 NewValue) {
  assign(m.PictureOffsetX, NewValue, QStringLiteral("PictureOffsetX"), Redraw::Current);
}

void ButSam::setPictureOffsetY(qint32 NewValue) {
  assign(m.PictureOffsetY, NewValue, QStringLiteral("PictureOffsetY"), Redraw::Current);
}

void ButSam::setPictureOver(host::PictureRef New_PictureOver) {
  assign(m.PictureOver, New_PictureOver, QStringLiteral("PictureOver"), Redraw::None);
}

void ButSam::setRightToLeft(bool NewValue) {
  assign(m.RightToLeft, NewValue, QStringLiteral("RightToLeft"), Redraw::Current, [&] {
    setLayoutDirection(NewValue ? Qt::RightToLeft : Qt::LeftToRight);
    m_imgPicture.RightToLeft = NewValue;
  });
}

void ButSam::setSkinDisabled(host::PictureRef NewValue) {
  assign(m.SkinDisabled, NewValue, QStringLiteral("SkinDisabled"), Redraw::Current);
}

void ButSam::setSkinDown(host::PictureRef NewValue) {
  assign(m.SkinDown, NewValue, QStringLiteral("SkinDown"), Redraw::Current);
}

void ButSam::setSkinFocus(host::PictureRef NewValue) {
  assign(m.SkinFocus, NewValue, QStringLiteral("SkinFocus"), Redraw::Current);
}

void ButSam::setSkinOver(host::PictureRef NewValue) {
  assign(m.SkinOver, NewValue, QStringLiteral("SkinOver"), Redraw::Current);
}

void ButSam::setSkinUp(host::PictureRef NewValue) {
  assign(m.SkinUp, NewValue, QStringLiteral("SkinUp"), Redraw::Current);
}

void ButSam::setButtonStyle(qint32 NewValue) {
  assign(m.ButtonStyle, NewValue, QStringLiteral("ButtonStyle"), Redraw::Current);
}

void ButSam::setToolTipText(const QString& NewValue) {
  // The face itself shows no tip.
  assign(m.ToolTipText, NewValue, QStringLiteral("ToolTipText"), Redraw::None,
         [&] { m_imgPicture.ToolTipText = NewValue; });
}

void ButSam::setTransparentColor(host::Color NewValue) {
  assign(m.TransparentColor, NewValue, QStringLiteral("TransparentColor"), Redraw::Current,
         [&] { m_surface.setMaskColor(NewValue); });
}

void ButSam::setButtonValue(qint32 NewValue) {
  // Its redraw is its own: the value itself is the state asked for, and the
  // frame follows the drawing.
  assign(m.ButtonValue, NewValue, QStringLiteral("ButtonValue"), Redraw::None, [&] {
    RedrawButton(NewValue);
    m_actives->setVisible(NewValue == 0);
  });
}

void ButSam::setWhatsThisHelpID(qint32 NewValue) {
  assign(m.WhatsThisHelpID, NewValue, QStringLiteral("WhatsThisHelpID"), Redraw::None,
         [&] { m_imgPicture.WhatsThisHelpID = NewValue; });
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
    m_shortcutId = grabShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key->toUpper().unicode()))));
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
  for (const Property& p : Properties())
    p.assign(*this, p.atCreation(*this, p.given));
}

void ButSam::ReadProperties(const host::PropertyBag& bag) {
  // Each value is converted just before its assignment, so a bad one stops
  // the loading with the properties before it already applied.
  for (const Property& p : Properties())
    p.assign(*this, bag.ReadProperty(p.name, p.atLoading(*this, p.given)));
}

void ButSam::WriteProperties(host::PropertyBag& bag) const {
  for (const Property& p : Properties())
    bag.WriteProperty(p.name, p.stored(*this), p.atLoading(*this, p.given));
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
