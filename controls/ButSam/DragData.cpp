// The data object of drags started by the button.
#include "controls/ButSam/DragData.h"

namespace butsam {

qint16 DataFormatOf(const QString& mimeType) {
  if (mimeType == QLatin1String("text/plain"))
    return 1;
  if (mimeType.startsWith(QLatin1String("image/")))
    return 2;
  if (mimeType == QLatin1String("text/uri-list"))
    return 15;
  if (mimeType == QLatin1String("text/rtf"))
    return -16639;
  return 0;
}

DragData::DragData(Supplier supplier) : m_supplier(std::move(supplier)) {}

QVariant DragData::retrieveData(const QString& mimeType, QMetaType type) const {
  // The base class's own lookup: data() would come back here.
  const auto stored = [&] {
    return QMimeData::retrieveData(mimeType, QMetaType::fromType<QByteArray>()).toByteArray();
  };
  if (m_supplier && !m_asked.contains(mimeType) && hasFormat(mimeType) && stored().isEmpty()) {
    m_asked.insert(mimeType);
    // Filling in a promise changes the stored bytes, which is the point.
    m_supplier(const_cast<DragData*>(this), mimeType, DataFormatOf(mimeType));
  }
  return QMimeData::retrieveData(mimeType, type);
}

}  // namespace butsam
