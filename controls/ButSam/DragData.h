// The data object of a drag that the button starts: a QMimeData whose
// formats a handler may only promise at the start (an empty value) and fill
// in when a target first asks for them, as the OLESetData event expects.
#pragma once

#include <QMimeData>
#include <QSet>
#include <functional>

namespace butsam {

// Clipboard format numbers of the host for the common MIME types
// (text 1, bitmap 2, files 15, rich text -16639); 0 for any other.
qint16 DataFormatOf(const QString& mimeType);

class DragData : public QMimeData {
  Q_OBJECT
 public:
  // Called with the data object and the format number when a target asks
  // for a promised format that holds no bytes yet.
  using Supplier = std::function<void(DragData* data, const QString& mimeType, qint16 format)>;

  explicit DragData(Supplier supplier = {});

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  Supplier m_supplier;
  mutable QSet<QString> m_asked;  // each promise is asked for once
};

}  // namespace butsam
