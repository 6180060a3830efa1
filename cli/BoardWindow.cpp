#include "BoardWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>

#include "cli/Board.h"

namespace board {

BoardWindow::BoardWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("KALDEN — виртуальное табло"));
  QPalette dark = palette();
  dark.setColor(QPalette::Window, QColor(24, 24, 24));
  dark.setColor(QPalette::WindowText, QColor(170, 170, 170));
  setPalette(dark);
  setAutoFillBackground(true);
  m_row = new QHBoxLayout(this);
  m_row->setContentsMargins(12, 12, 12, 12);
  m_row->setSpacing(12);
  m_waiting = new QLabel(QStringLiteral("Ожидание кадров…"), this);
  m_waiting->setAlignment(Qt::AlignCenter);
  m_waiting->setMinimumSize(LedFace::Columns * LedFace::Pitch, LedFace::Rows * LedFace::Pitch);
  m_row->addWidget(m_waiting);
}

void BoardWindow::showFrame(const FoundFrame& frame) {
  if (!frame.valid())
    return;
  LedFace* face = m_faces.value(frame.address());
  if (!face) {
    m_waiting->hide();
    face = new LedFace(frame.address(), this);
    m_faces.insert(frame.address(), face);
    // Keep the faces in address order.
    const int position = int(std::distance(m_faces.begin(), m_faces.find(frame.address())));
    m_row->insertWidget(position, face);
  }
  face->setFrame(frame.colour(), frame.places(), frame.brightness());
}

void BoardWindow::closeEvent(QCloseEvent* event) {
  emit closed();
  event->accept();
}

void InstallWindowFactory() {
  SetWindowFactory([](Board& board) {
    auto* window = new BoardWindow;
    QObject::connect(&board, &Board::frameReceived, window, &BoardWindow::showFrame);
    QObject::connect(window, &BoardWindow::closed, &board, [&board] { board.stop(0); });
    QObject::connect(&board, &QObject::destroyed, window, [window] { delete window; });
    window->show();
  });
}

}  // namespace board
