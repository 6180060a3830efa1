#include "BoardWindow.h"

#include <QCloseEvent>
#include <QGridLayout>

#include "cli/Board.h"
#include "host/widgets/CaptionWidth.h"

namespace board {

BoardWindow::BoardWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("KALDEN — виртуальное табло"));
  QPalette dark = palette();
  dark.setColor(QPalette::Window, QColor(24, 24, 24));
  dark.setColor(QPalette::WindowText, QColor(170, 170, 170));
  setPalette(dark);
  setAutoFillBackground(true);
  m_grid = new QGridLayout(this);
  m_grid->setContentsMargins(12, 12, 12, 12);
  m_grid->setSpacing(12);
  // The window grows with every new face; faces never squeeze.
  m_grid->setSizeConstraint(QLayout::SetFixedSize);
  m_waiting = new QLabel(QStringLiteral("Ожидание кадров…"), this);
  m_waiting->setAlignment(Qt::AlignCenter);
  m_waiting->setMinimumSize(LedFace::Columns * LedFace::Pitch, LedFace::Rows * LedFace::Pitch);
  m_grid->addWidget(m_waiting, 0, 0);
  // One face alone is narrower than the caption in a window manager's title
  // bar, which then cuts it ("KALDEN — ви…альное табло"). A row below the
  // faces, of no height, holds the window at least as wide as its caption.
  const QMargins margins = m_grid->contentsMargins();
  m_grid->addItem(new QSpacerItem(host::WidthForCaption(windowTitle()) - margins.left() - margins.right(), 0,
                                  QSizePolicy::Minimum, QSizePolicy::Minimum),
                  CaptionRow, 0, 1, FacesPerRow);
}

void BoardWindow::showFrame(const FoundFrame& frame) {
  if (!frame.valid())
    return;
  LedFace* face = m_faces.value(frame.address());
  if (!face) {
    m_waiting->hide();
    m_grid->removeWidget(m_waiting);
    face = new LedFace(frame.address(), this);
    m_faces.insert(frame.address(), face);
    // Keep the faces in address order, three to a row, so that all ten
    // addresses fit on a small screen.
    int position = 0;
    for (LedFace* each : std::as_const(m_faces)) {
      m_grid->removeWidget(each);
      m_grid->addWidget(each, position / FacesPerRow, position % FacesPerRow);
      ++position;
    }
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
    QObject::connect(window, &BoardWindow::closed, &board, [&board] { board.stop(); });
    QObject::connect(&board, &QObject::destroyed, window, [window] { delete window; });
    window->show();
  });
}

}  // namespace board
