#include "frmSerial.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QShortcut>
#include <QTextStream>
#include <QWindow>
#include <cmath>

#include "app/WindowPort.h"
#include "app/frame/Frame.h"
#include "controls/ButSam/ButSam.h"
#include "controls/InCombo/InCombo.h"
#include "host/MsgBox.h"
#include "host/Settings.h"
#include "host/Timer.h"
#include "host/gui/Colors.h"
#include "host/gui/Font.h"
#include "host/gui/Metrics.h"
#include "host/gui/WindowDefinition.h"
#include "host/widgets/Shape.h"
#include "protocol/BoardFrame.h"
#include "serial/PortDiscovery.h"
#include "serial/PortWatcher.h"
#include "serial/SendLog.h"

namespace {

constexpr char kDefinition[] = ":/kalden/frmSerial.json";

QString setting(const char* section, const char* key, const char* defaultValue) {
  return host::GetSetting(QString::fromLatin1(host::AppName), QString::fromLatin1(section),
                          QString::fromLatin1(key), QString::fromLatin1(defaultValue));
}

// A stored list position. Only whole numbers in the range of a 16-bit
// integer are positions; anything else in the file counts as missing, so
// the default applies rather than a guess.
int storedPosition(const char* key, const char* defaultValue) {
  bool ok = false;
  const int value = setting("FORM", key, defaultValue).trimmed().toInt(&ok);
  if (!ok || value < -32768 || value > 32767)
    return QByteArray(defaultValue).toInt();
  return value;
}

// A stored window edge in twips; text that is not a finite number counts as missing.
double storedEdge(const char* key) {
  bool ok = false;
  const double value = setting("FORM", key, "1000").trimmed().toDouble(&ok);
  return ok && std::isfinite(value) ? value : 1000.0;
}

QRect twipsRect(int left, int top, int width, int height) {
  return {host::TwipsToPixelsX(left), host::TwipsToPixelsY(top), host::TwipsToPixelsX(width),
          host::TwipsToPixelsY(height)};
}

// Positions inside a bordered container count from inside its border.
void place(QWidget* widget, int left, int top, int width, int height) {
  int inset = 0;
  if (auto* frame = qobject_cast<QFrame*>(widget->parentWidget()))
    inset = frame->frameWidth();
  widget->setGeometry(twipsRect(left, top, width, height).translated(inset, inset));
}

QFont tahoma(double size, bool bold = false) {
  return host::NewFont(QStringLiteral("Tahoma"), size, bold, false, 204)->qfont();
}

void setBackground(QWidget* widget, host::Color color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, host::ToQColor(color));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

QFrame* pictureBox(QWidget* parent, const QString& name, host::Color background) {
  auto* box = new QFrame(parent);
  box->setObjectName(name);
  box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  box->setLineWidth(1);
  setBackground(box, background);
  // A sunken edge: shadow above and left, 3-D light below and right. The
  // style's own light is white, which vanishes against a white box.
  QPalette edge = box->palette();
  edge.setColor(QPalette::Dark, host::ToQColor(host::vbButtonShadow));
  edge.setColor(QPalette::Light, host::ToQColor(host::vb3DLight));
  box->setPalette(edge);
  return box;
}

QLabel* label(QWidget* parent, const QString& name, const QString& caption, bool bold, host::Color textColor) {
  auto* l = new QLabel(caption, parent);
  l->setObjectName(name);
  l->setFont(tahoma(9, bold));
  QPalette palette = l->palette();
  palette.setColor(QPalette::WindowText, host::ToQColor(textColor));
  l->setPalette(palette);
  return l;
}

// Labels size themselves to their caption, at the place the layout gives.
void placeLabel(QLabel* l, int left, int top, int width, int height) {
  place(l, left, top, width, height);
  const QSize hint = l->sizeHint();
  l->resize(std::max(hint.width(), l->width()), l->height());
}

}  // namespace

frmSerial::frmSerial(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmSerial"));
  setWindowTitle(QStringLiteral("KALDEN SEND VELUNORA"));
  setWindowIcon(QIcon(QStringLiteral(":/kalden/kalden-send.png")));
  // A fixed dialog border: close box only, no minimise, maximise or resize.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(host::TwipsToPixelsX(5010), host::TwipsToPixelsY(1980));
  setBackground(this, host::vbWindowBackground);
  // A click on the window's bands or labels takes the focus, so that it ends
  // a typing in a field as leaving the field does. Tab walks the controls only.
  setFocusPolicy(Qt::ClickFocus);

  m_ambient.setFont(host::NewFont(QStringLiteral("Tahoma"), 8.25, false, false, 204));
  m_ambient.setUserMode(true);

  createControls();
  setTabOrder();
  Form_Load();

  m_positionSave.setSingleShot(true);
  m_positionSave.setInterval(PositionSaveDelayMs);
  connect(&m_positionSave, &QTimer::timeout, this, &frmSerial::SavePosition);

  // The session ending closes the window the same way the close box does.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { Form_Unload(); });
}

frmSerial::~frmSerial() = default;

void frmSerial::setVisible(bool visible) {
  if (visible && !testAttribute(Qt::WA_WState_Created))
    AskForADialogFrame();
  QWidget::setVisible(visible);
}

void frmSerial::AskForADialogFrame() {
  // Besides the Motif hints of the flags, the X11 window type says dialog
  // over normal, for the managers that draw buttons by the type rather than
  // by those hints. The window stays a main window with no owner, so it keeps
  // its task-bar entry. (openbox heeds neither: it draws minimise and
  // maximise on every window a task bar lists.) Qt reads the type when it
  // applies the window's flags, so the native window is made here and the
  // flags are applied once more.
  // This runs at the first show, after the start-up has placed the window.
  // On X11 a window moved once its native window exists is placed by its
  // inside (the frame is unknown until the manager maps it), so it would open
  // a title bar lower than the outer corner it saves, and creep up at every
  // start.
  winId();
  QWindow* native = windowHandle();
  native->setProperty("_q_xcb_wm_window_type", X11DialogWindowType);
  const Qt::WindowFlags flags = native->flags();
  native->setFlags(flags & ~Qt::MSWindowsFixedSizeDialogHint);  // no meaning on X11
  native->setFlags(flags);
}

void frmSerial::createControls() {
  const host::WindowDefinition definition = host::WindowDefinition::load(QString::fromLatin1(kDefinition));

  m_pict0 = pictureBox(this, QStringLiteral("Pict(0)"), host::vbWindowBackground);
  place(m_pict0, 30, 0, 4935, 495);
  m_pict1 = pictureBox(this, QStringLiteral("Pict(1)"), host::vbWindowBackground);
  place(m_pict1, 30, 540, 4935, 1395);

  placeLabel(label(m_pict0, QStringLiteral("Label1(0)"), QStringLiteral("COM ПОРТ:"), false, host::vbWindowText),
             60, 120, 975, 210);

  auto makeCombo = [&](QWidget* parent, const QString& name) {
    auto* c = new InCombo(parent);
    c->setObjectName(name);
    c->setAmbient(&m_ambient);
    c->ReadProperties(definition.bag(name));
    return c;
  };

  m_combo1 = makeCombo(m_pict0, QStringLiteral("Combo1"));
  place(m_combo1, 1080, 60, 1095, 360);

  m_picLED = pictureBox(m_pict0, QStringLiteral("picLED"), 0x00FFFFFF);
  place(m_picLED, 2220, 60, 345, 330);
  m_pic = new host::Shape(m_picLED);
  m_pic->setObjectName(QStringLiteral("Pic"));
  m_pic->setFilled(true);
  m_pic->setBordered(false);
  m_pic->setFillColor(IndicatorGrey);
  place(m_pic, 60, 45, 210, 210);

  // Five hidden line-state images; nothing shows or uses them.
  const struct {
    const char* name;
    const char* tip;
    int left, top;
  } images[] = {{"imgCD", "CD", 3900, -30},
                {"imgCTS", "CTS", 4080, -30},
                {"imgDSR", "DSR", 4260, -30},
                {"imgRTS", "RTS", 3960, 150},
                {"imgDTR", "DTR", 4140, 150}};
  for (const auto& i : images) {
    auto* image = new QLabel(m_picLED);
    image->setObjectName(QString::fromLatin1(i.name));
    image->setToolTip(QString::fromLatin1(i.tip));
    image->setFrameStyle(QFrame::Box | QFrame::Plain);
    place(image, i.left, i.top, 195, 195);
    image->hide();
  }

  placeLabel(label(m_pict0, QStringLiteral("Label1(4)"), QStringLiteral("KALDEN VELUNORA"), true, 0x00FF0000),
             2760, 120, 2040, 210);

  m_inCombo4 = makeCombo(m_pict1, QStringLiteral("InCombo4"));
  place(m_inCombo4, 120, 60, 855, 360);
  m_inCombo4->setToolTip(QStringLiteral("Адрес Табло"));

  placeLabel(label(m_pict1, QStringLiteral("Label1(1)"), QStringLiteral("Цвет:"), false, host::vbWindowText), 1080,
             120, 465, 210);
  m_inCombo1 = makeCombo(m_pict1, QStringLiteral("InCombo1"));
  place(m_inCombo1, 1560, 60, 1515, 360);

  placeLabel(label(m_pict1, QStringLiteral("Label1(2)"), QStringLiteral("Яркость:"), false, host::vbWindowText),
             3180, 120, 735, 210);
  m_inCombo2 = makeCombo(m_pict1, QStringLiteral("InCombo2"));
  place(m_inCombo2, 4020, 60, 795, 360);

  placeLabel(
      label(m_pict1, QStringLiteral("Label1(3)"), QStringLiteral("КОЛИЧЕСТВО МЕСТ:"), false, host::vbWindowText),
      300, 540, 1755, 210);
  m_inCombo3 = makeCombo(m_pict1, QStringLiteral("InCombo3"));
  place(m_inCombo3, 2100, 480, 975, 360);

  m_btnSend = new ButSam(m_pict1);
  m_btnSend->setObjectName(QStringLiteral("BTNSend_Click"));
  m_btnSend->setAmbient(&m_ambient);
  place(m_btnSend, 3120, 480, 1695, 315);
  m_btnSend->ReadProperties(definition.bag(QStringLiteral("BTNSend_Click")));

  m_line1 = new host::Line(m_pict1);
  m_line1->setObjectName(QStringLiteral("Line1"));
  const int inset = m_pict1->frameWidth();
  m_line1->setEnds(QPoint(host::TwipsToPixelsX(120) + inset, host::TwipsToPixelsY(900) + inset),
                   QPoint(host::TwipsToPixelsX(4800) + inset, host::TwipsToPixelsY(900) + inset));

  m_txt2 = new QLineEdit(QStringLiteral("FF D0 02 00 01 00 FA FD"), m_pict1);
  m_txt2->setObjectName(QStringLiteral("txt(2)"));
  m_txt2->setFont(tahoma(9));
  m_txt2->setReadOnly(true);  // locked: the text can be selected, not changed
  m_txt2->setProperty("Tag", QStringLiteral("NC"));
  place(m_txt2, 120, 960, 2775, 315);

  m_timer1 = new host::Timer(m_pict1);
  m_timer1->setObjectName(QStringLiteral("Timer1"));
  m_timer1->setInterval(200);
  m_timer1->setEnabled(false);

  // The field lists take only their entries from the keyboard: a box that
  // showed a typed value the frame does not hold would send another one. A
  // port box takes any name.
  for (InCombo* field : {m_inCombo1, m_inCombo2, m_inCombo3, m_inCombo4})
    field->setEntriesOnly(true);

  connect(m_combo1, &InCombo::Click, this, &frmSerial::Combo1_Click);
  // A name typed into the box raises no Click: the tooltip is brought up to
  // date once more just before it shows.
  m_combo1->installEventFilter(this);
  connect(m_inCombo1, &InCombo::Click, this, &frmSerial::InCombo1_Click);
  connect(m_inCombo2, &InCombo::Click, this, &frmSerial::InCombo2_Click);
  connect(m_inCombo3, &InCombo::Click, this, &frmSerial::InCombo3_Click);
  connect(m_inCombo4, &InCombo::Click, this, &frmSerial::InCombo4_Click);
  connect(m_btnSend, &ButSam::Click, this, &frmSerial::BTNSend_Click_Click);
  connect(m_timer1, &host::Timer::Tick, this, &frmSerial::Timer1_Timer);

  // Ctrl+Return sends from wherever the focus is, exactly as a click of the
  // button does. The button's own keys stay key events.
  for (const QKeySequence& keys :
       {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
    auto* send = new QShortcut(keys, this);
    send->setContext(Qt::WindowShortcut);
    connect(send, &QShortcut::activated, this, &frmSerial::BTNSend_Click_Click);
  }
}

void frmSerial::setTabOrder() {
  // The keyboard order of the layout; labels, containers and the light take no focus.
  const QList<QWidget*> order = {m_combo1, m_inCombo1, m_inCombo2, m_inCombo3, m_btnSend, m_txt2, m_inCombo4};
  for (qsizetype i = 1; i < order.size(); ++i)
    QWidget::setTabOrder(order[i - 1], order[i]);
}

double frmSerial::Top() const { return frameGeometry().top() * host::TwipsPerPixelY(); }
double frmSerial::Left() const { return frameGeometry().left() * host::TwipsPerPixelX(); }

void frmSerial::setTopLeft(double top, double left) {
  move(static_cast<int>(std::lround(left / host::TwipsPerPixelX())),
       static_cast<int>(std::lround(top / host::TwipsPerPixelY())));
}

void frmSerial::Form_Load() {
  double top = storedEdge("Top");
  double left = storedEdge("Left");
  // Only the top-left corner is tested, in this order.
  if (left > host::ScreenWidth())
    left = 1000;
  if (top > host::ScreenHeight())
    top = 1000;
  if (left < 0)
    left = 1000;
  if (top < 0)
    top = 1000;
  setTopLeft(top, left);
  m_positionKnown = frameGeometry().topLeft();

  m_portSettings = protocol::LineSettings();
  m_savedPort = setting("COMport", "Value", "");

  // Every ListIndex assignment below raises Click inside it, so each
  // field handler composes the frame and stores its choice right away.
  for (const QString& name : frame::ColorNames())
    m_inCombo1->AddItem(name);
  m_inCombo1->setListIndex(storedPosition("InCombo1", "1"));

  for (const QString& address : frame::AddressItems())
    m_inCombo4->AddItem(address);
  m_inCombo4->setListIndex(0);

  for (m_loopCounter = 1; m_loopCounter <= 250; ++m_loopCounter)
    m_inCombo2->AddItem(QString::number(m_loopCounter));
  m_inCombo2->setListIndex(storedPosition("InCombo2", "249"));

  for (m_loopCounter = 0; m_loopCounter <= 1200; ++m_loopCounter)
    m_inCombo3->AddItem(QString::number(m_loopCounter));
  m_inCombo3->setListIndex(storedPosition("InCombo3", "50"));

  for (m_loopCounter = 1; m_loopCounter <= 20; ++m_loopCounter) {
    if (PortIsPresent(m_loopCounter)) {
      const QString name = QStringLiteral("COM") + QString::number(m_loopCounter);
      m_combo1->AddItem(name);
      if (name == m_savedPort)
        m_portFound = 1;
    }
  }
  if (m_portFound == 1)
    m_combo1->setText(m_savedPort);

  // Keep the list current while the program runs: adapters come and go.
  m_portWatcher = new serial::PortWatcher(this);
  connect(m_portWatcher, &serial::PortWatcher::portsChanged, this, &frmSerial::RefreshPortList);
}

bool frmSerial::PortIsPresent(qint16 number) {
  // What PortExists gives, with the map files its lookup passed over, so
  // that a list short of a port says why at once.
  const serial::PortProbe probe = serial::Probe(QStringLiteral("COM") + QString::number(number),
                                                app::WindowPort().backend());
  TellPassedOver(probe.passedOver);
  return probe.present;
}

void frmSerial::RefreshPortList() {
  // Clear and AddItem leave the text shown as it is and raise no Click.
  m_combo1->Clear();
  for (qint16 n = 1; n <= 20; ++n) {
    if (PortIsPresent(n))
      m_combo1->AddItem(QStringLiteral("COM") + QString::number(n));
  }
  // The shown name may now lead to another adapter, or to none.
  UpdatePortToolTip();
}

// Which device, and which adapter, the shown COM name stands for: with two
// adapters plugged in, the names alone do not tell them apart.
void frmSerial::UpdatePortToolTip() {
  m_combo1->setToolTip(serial::PortDescription(m_combo1->Text(), app::WindowPort().backend()));
}

bool frmSerial::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_combo1 && event->type() == QEvent::ToolTip)
    UpdatePortToolTip();
  return QWidget::eventFilter(watched, event);
}

void frmSerial::closeEvent(QCloseEvent* event) {
  Form_Unload();
  event->accept();
}

void frmSerial::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (!isVisible() || m_unloaded)
    return;
  const QPoint at = frameGeometry().topLeft();
  // A window manager places the window, frame and all, before it is first
  // seen: that is no move of the user's, and the close saves it if it stays.
  const QWindow* native = windowHandle();
  if (!native || !native->isExposed()) {
    m_positionKnown = at;
    return;
  }
  // A new inside with the frame where it was (a manager that draws its frame
  // late) is no move either. The timer restarts while a drag goes on.
  if (at != m_positionKnown)
    m_positionSave.start();
}

void frmSerial::save(const char* section, const char* key, const QString& value) {
  const auto saved = host::SaveSetting(QString::fromLatin1(host::AppName), QString::fromLatin1(section),
                                       QString::fromLatin1(key), value);
  // The window goes on with the values it holds. A box at every pick would
  // stop the work for something the user cannot mend from here; one line on
  // standard error for the run says where and why.
  if (saved || m_settingsFailureTold)
    return;
  m_settingsFailureTold = true;
  QTextStream(stderr) << QCoreApplication::applicationName() << ": " << saved.failure().text() << Qt::endl;
}

void frmSerial::TellPassedOver(const host::IgnoredFiles& files) {
  // As with a failed save: a port map file that the port list or an open
  // went on without (a FIFO, a file too large) is nothing to stop the work
  // for; one line on standard error per file and run says which and why.
  for (const QString& line : m_passedOverLines.take(files))
    QTextStream(stderr) << line << Qt::endl;
}

void frmSerial::TellSendLogFailure() {
  // The frame went out (or met its own box) all the same: a log that
  // cannot be written is said once per run, on standard error.
  const std::optional<QString> why = app::SendLogFailure();
  if (!why || m_sendLogFailureTold)
    return;
  m_sendLogFailureTold = true;
  QTextStream(stderr) << serial::SendLogFailureLine(QCoreApplication::applicationName(), *why) << Qt::endl;
}

void frmSerial::SavePosition() {
  // A save that changes nothing writes nothing, so a close after the
  // position was saved does not wait for the disk.
  save("FORM", "Top", QString::number(Top()));
  save("FORM", "Left", QString::number(Left()));
  m_positionKnown = frameGeometry().topLeft();
}

void frmSerial::Form_Unload() {
  if (m_unloaded)
    return;  // the close box and the application quitting both end here
  m_unloaded = true;
  m_positionSave.stop();
  app::ClosePort();
  SwitchTags();
  SavePosition();
}

void frmSerial::SwitchTags() {
  for (QWidget* w : findChildren<QWidget*>()) {
    if (!w->property("Tag").toString().isEmpty())
      w->setEnabled(!w->isEnabled());
  }
}

void frmSerial::ComposeFrame() {
  m_txt2->setText(frame::ComposeFrame(m_inCombo4->Text(), m_colorCode, m_placesCode, m_brightnessCode));
}

void frmSerial::InCombo1_Click() {
  m_colorCode = frame::ColorCode(m_inCombo1->ListIndex());
  ComposeFrame();
  save("FORM", "InCombo1", QString::number(m_inCombo1->ListIndex()));
}

void frmSerial::InCombo2_Click() {
  if (const auto code = frame::BrightnessCode(m_inCombo2->Text()))
    m_brightnessCode = *code;
  ComposeFrame();
  save("FORM", "InCombo2", QString::number(m_inCombo2->ListIndex()));
}

void frmSerial::InCombo3_Click() {
  if (const auto code = frame::PlacesCode(m_inCombo3->Text()))
    m_placesCode = *code;
  ComposeFrame();
  save("FORM", "InCombo3", QString::number(m_inCombo3->ListIndex()));
}

void frmSerial::InCombo4_Click() { ComposeFrame(); }

void frmSerial::Combo1_Click() {
  save("COMport", "Value", m_combo1->Text());
  UpdatePortToolTip();
}

void frmSerial::BTNSend_Click_Click() {
  using ShownBy = serial::PortMessage::ShownBy;
  // Ctrl+Return sends with the focus, and maybe a typing, still in a field:
  // the frame takes what the box will show.
  for (InCombo* field : {m_inCombo1, m_inCombo2, m_inCombo3, m_inCombo4})
    field->FinishTyping();
  const QString port = m_combo1->Text();
  // Each box keeps its words; what the system found out goes into its
  // details, for the technician who opens them.
  const bool opened = app::OpenPort(port, m_portSettings);
  TellPassedOver(app::WindowPort().passedOver());
  if (!opened) {
    // Nothing is written; the frame is logged with why.
    const serial::Written notSent = app::SendFrame(m_txt2->text());
    TellSendLogFailure();
    app::ShowMessages(notSent.failure(), ShownBy::SendAction);
    return;
  }
  m_timer1->setEnabled(true);
  SwitchTags();
  // Green means the whole frame went out, not merely that the port opened.
  const serial::Written written = app::SendFrame(m_txt2->text());
  TellSendLogFailure();
  if (written)
    m_pic->setFillColor(IndicatorGreen);
  app::ClosePort();
  SwitchTags();
  if (!written)
    app::ShowMessages(written.failure(), ShownBy::SendAction);
}

void frmSerial::Timer1_Timer() {
  m_timer1->setEnabled(false);
  m_pic->setFillColor(IndicatorGrey);
}
