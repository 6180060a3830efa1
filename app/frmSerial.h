// The program's one window: the port list, the four field lists of the
// command frame, the frame text, the send button and its activity light.
// It wires controls, settings and the serial module together and holds no
// parsing, device code or drawing of its own.
#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "host/SafeFile.h"
#include "host/gui/Colors.h"
#include "host/widgets/UserControl.h"

class QFrame;
class QLabel;
class QLineEdit;
class InCombo;
class ButSam;

namespace host {
class Shape;
class Line;
class Timer;
}  // namespace host

namespace serial {
class PortWatcher;
}

class frmSerial : public QWidget {
  Q_OBJECT
 public:
  // Builds the controls from the window definition, then runs the start-up
  // sequence, so the window is complete before it is first shown.
  // Throws host::PropertyTypeError when the definition holds a value of the
  // wrong type for a control's property.
  explicit frmSerial(QWidget* parent = nullptr);
  ~frmSerial() override;

  // Flips Enabled of every control, at every nesting level, whose "Tag"
  // is not empty; calling it twice restores every control.
  void SwitchTags();

  // The fields the window keeps, read by tests.
  quint8 PortFound() const { return m_portFound; }
  QString SavedPort() const { return m_savedPort; }
  QString PortSettings() const { return m_portSettings; }
  QString ColorCode() const { return m_colorCode; }
  QString BrightnessCode() const { return m_brightnessCode; }
  QString PlacesCode() const { return m_placesCode; }

  // Indicator colours, 0x00BBGGRR.
  static constexpr host::Color IndicatorGrey = 0x00C0C0C0;
  static constexpr host::Color IndicatorGreen = 0x0000FF00;

  // The value of Qt's X11 window-type property that asks for
  // _NET_WM_WINDOW_TYPE_DIALOG.
  static constexpr int X11DialogWindowType = 0x80;

  // How long after the user last moved the window its position is saved.
  static constexpr int PositionSaveDelayMs = 300;

  // Makes the native window, as a dialog frame, at the first show.
  void setVisible(bool visible) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AskForADialogFrame();
  void createControls();
  void setTabOrder();
  void Form_Load();
  void Form_Unload();

  void ComposeFrame();
  void InCombo1_Click();  // colour
  void InCombo2_Click();  // brightness
  void InCombo3_Click();  // places
  void InCombo4_Click();  // address
  void Combo1_Click();    // port
  void BTNSend_Click_Click();
  void Timer1_Timer();
  void RefreshPortList();
  bool PortIsPresent(qint16 number);
  void UpdatePortToolTip();

  // Window position in twips (outer top-left corner on the screen).
  double Top() const;
  double Left() const;
  void setTopLeft(double top, double left);
  void SavePosition();
  void save(const char* section, const char* key, const QString& value);
  void TellPassedOver(const host::IgnoredFiles& files);
  void TellSendLogFailure();

  // Fields, in the order the window keeps them.
  qint16 m_loopCounter = 0;
  quint8 m_portFound = 0;
  QString m_savedPort;
  QString m_portSettings;
  QString m_colorCode;
  QString m_brightnessCode;
  QString m_placesCode;

  bool m_unloaded = false;
  bool m_settingsFailureTold = false;
  bool m_sendLogFailureTold = false;
  host::IgnoredFileLines m_passedOverLines{QCoreApplication::applicationName()};
  // A save syncs the disk, which can take seconds while other programs
  // write much; the position is therefore saved soon after each move, and
  // the close finds it saved already.
  QTimer m_positionSave;
  // Where the frame's corner was put last, in pixels: by the start-up, by the
  // window manager's placement, or by the user in a move already saved.
  QPoint m_positionKnown;
  host::AmbientProperties m_ambient;

  QFrame* m_pict0 = nullptr;
  QFrame* m_pict1 = nullptr;
  QFrame* m_picLED = nullptr;
  host::Shape* m_pic = nullptr;
  InCombo* m_combo1 = nullptr;
  InCombo* m_inCombo1 = nullptr;
  InCombo* m_inCombo2 = nullptr;
  InCombo* m_inCombo3 = nullptr;
  InCombo* m_inCombo4 = nullptr;
  ButSam* m_btnSend = nullptr;
  QLineEdit* m_txt2 = nullptr;
  host::Line* m_line1 = nullptr;
  host::Timer* m_timer1 = nullptr;
  serial::PortWatcher* m_portWatcher = nullptr;
};
