// The board window of "kalden board --window": one LED face per address
// that has received a valid frame, in address order.
#pragma once

#include <QLabel>
#include <QMap>
#include <QWidget>

#include "cli/FrameFinder.h"
#include "cli/LedFace.h"

class QGridLayout;

namespace board {

class BoardWindow : public QWidget {
  Q_OBJECT
 public:
  explicit BoardWindow(QWidget* parent = nullptr);

  void showFrame(const FoundFrame& frame);
  LedFace* face(int address) const { return m_faces.value(address); }
  int faceCount() const { return int(m_faces.size()); }

 signals:
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  static constexpr int FacesPerRow = 3;
  static constexpr int CaptionRow = 10;  // below the rows of all ten faces
  QGridLayout* m_grid;
  QLabel* m_waiting;
  QMap<int, LedFace*> m_faces;
};

// Makes "kalden board --window" show this window.
void InstallWindowFactory();

}  // namespace board
