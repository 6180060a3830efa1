// The Windows side: a console is written in UTF-16, since it shows bytes in
// its own code page (866 or 1251 for Russian) and not every console takes
// UTF-8 for it.
#include "cli/Console.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstdio>
#include <windows.h>

namespace cli {
namespace {

// A pipe or a file takes the UTF-8 bytes through the C library's stream, as
// before (in its text mode, with CR LF line ends); a console takes UTF-16.
class StandardHandle final : public QIODevice {
 public:
  StandardHandle(DWORD which, FILE* stream) : m_handle(GetStdHandle(which)), m_stream(stream) {
    DWORD mode = 0;
    m_console = m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE && GetConsoleMode(m_handle, &mode);
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }

  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }

  qint64 writeData(const char* data, qint64 size) override {
    if (!m_console) {
      const bool written = std::fwrite(data, 1, size_t(size), m_stream) == size_t(size);
      return std::fflush(m_stream) == 0 && written ? size : -1;
    }
    // A letter split between two writes waits in the decoder for its end.
    const QString text = m_decoder.decode(QByteArrayView(data, size));
    const auto* units = reinterpret_cast<const wchar_t*>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
      DWORD written = 0;
      const DWORD chunk = DWORD(std::min<qsizetype>(left, 8192));
      if (!WriteConsoleW(m_handle, units, chunk, &written, nullptr) || written == 0)
        return -1;
      units += written;
      left -= written;
    }
    return size;
  }

 private:
  HANDLE m_handle;
  FILE* m_stream;
  bool m_console = false;
  QStringDecoder m_decoder{QStringDecoder::Utf8};
};

}  // namespace

std::unique_ptr<QIODevice> OpenStandardStream(StandardStream which) {
  if (which == StandardStream::Output)
    return std::make_unique<StandardHandle>(STD_OUTPUT_HANDLE, stdout);
  return std::make_unique<StandardHandle>(STD_ERROR_HANDLE, stderr);
}

}  // namespace cli
