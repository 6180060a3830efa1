// The command-line program's Windows side: the virtual board reads the open
// COM port with ReadFile under the time-outs the port was opened with, on a
// thread of its own so that the event loop (and Ctrl+C) never waits for a
// read; the server reads its standard input the same way (its named pipe
// is in Win32ServeSocket.cpp); a window can always be shown.
#include "cli/Platform.h"

#include <QMetaObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <windows.h>

#include "cli/BoardLine.h"
#include "cli/ServePlatform.h"
#include "serial/SerialPort.h"

namespace board {
namespace {

class Win32PortLine final : public BoardLine {
 public:
  explicit Win32PortLine(serial::Port& port) : m_port(port) {
    m_reader = std::thread([this] { readUntilStopped(); });
  }

  ~Win32PortLine() override {
    m_stop = true;
    // A read returns within the port's read time-outs (256 ms at most).
    m_reader.join();
  }

  QString senderDevice() const override { return {}; }
  // A COM port does not show what the other end set.
  QString senderSettings() const override { return {}; }

  void stopReading() override {
    m_stop = true;
    m_stopped = true;
  }

 private:
  void readUntilStopped() {
    // Within the read time-outs the port was opened with, so that a stop is
    // seen within 256 ms.
    constexpr int maxBytes = serial::PortBufferSize - 1;
    const int waitMs = serial::ReadTotalMs(maxBytes, serial::PortTimeouts);
    while (!m_stop) {
      const auto received = m_port.receive(maxBytes, waitMs);
      if (!received) {
        hand([this] { emit lineGone(); });
        return;
      }
      if (!received->isEmpty()) {
        const QByteArray bytes = *received;
        hand([this, bytes] { emit bytesArrived(bytes); });
      }
    }
  }

  // Runs what the reader found in the event loop of the line's thread, and
  // not at all once reading has stopped there.
  template <typename F>
  void hand(F&& report) {
    QPointer<Win32PortLine> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, report = std::forward<F>(report)] {
          if (self && !self->m_stopped)
            report();
        },
        Qt::QueuedConnection);
  }

  serial::Port& m_port;
  std::atomic<bool> m_stop{false};
  bool m_stopped = false;  // in the line's own thread
  std::thread m_reader;
};

}  // namespace

std::unique_ptr<BoardLine> OpenPseudoTerminalLine(QString* error) {
  *error = QStringLiteral("Windows has none; let the board read a COM port with --port COMn");
  return nullptr;
}

std::unique_ptr<BoardLine> OpenPortLine(serial::Port& port) { return std::make_unique<Win32PortLine>(port); }

}  // namespace board

namespace serve {

namespace {

// Standard input (a pipe, a file or the console) is read with ReadFile on a
// thread of its own, since none of them fits the event loop, and what
// arrives is handed to the event loop. A read may wait for ever: the thread
// is not joined but left to end with the process, and once the reader is
// gone it hands nothing more on.
class Win32InputReader final : public InputReader {
 public:
  explicit Win32InputReader(HANDLE input) : m_shared(std::make_shared<Shared>()) {
    m_shared->reader = this;
    std::thread([input, shared = m_shared] { readUntilEnd(input, shared); }).detach();
  }

  ~Win32InputReader() override {
    std::lock_guard lock(m_shared->mutex);
    m_shared->reader = nullptr;
    m_shared->resumed.notify_all();
  }

  void setPaused(bool paused) override {
    std::lock_guard lock(m_shared->mutex);
    m_shared->paused = paused;
    m_shared->resumed.notify_all();
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable resumed;
    bool paused = false;
    Win32InputReader* reader = nullptr;  // null once the reader is gone
  };

  static void readUntilEnd(HANDLE input, const std::shared_ptr<Shared>& shared) {
    char buffer[4096];
    for (;;) {
      {
        std::unique_lock lock(shared->mutex);
        shared->resumed.wait(lock, [&] { return !shared->paused || !shared->reader; });
        if (!shared->reader)
          return;
      }
      DWORD got = 0;
      // The end: a pipe whose writer closed fails (ERROR_BROKEN_PIPE), a
      // file or a console's Ctrl+Z reads nothing.
      if (!ReadFile(input, buffer, sizeof buffer, &got, nullptr) || got == 0) {
        hand(shared, [](Win32InputReader* r) { emit r->ended(); });
        return;
      }
      const QByteArray bytes(buffer, int(got));
      if (!hand(shared, [bytes](Win32InputReader* r) { emit r->bytesArrived(bytes); }))
        return;
    }
  }

  // Runs report in the event loop of the reader's thread; false when the
  // reader is gone. A call still queued when it goes is dropped with it.
  template <typename F>
  static bool hand(const std::shared_ptr<Shared>& shared, F report) {
    std::lock_guard lock(shared->mutex);
    Win32InputReader* reader = shared->reader;
    if (!reader)
      return false;
    QMetaObject::invokeMethod(
        reader, [reader, report] { report(reader); }, Qt::QueuedConnection);
    return true;
  }

  std::shared_ptr<Shared> m_shared;
};

}  // namespace

std::unique_ptr<InputReader> ReadStandardInput() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE)
    return nullptr;
  return std::make_unique<Win32InputReader>(input);
}

bool WriteStandardOutput(const QByteArray& bytes) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  qsizetype done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    if (!WriteFile(output, bytes.constData() + done, DWORD(bytes.size() - done), &wrote, nullptr) || wrote == 0)
      return false;
    done += wrote;
  }
  return true;
}

// There a write to a broken pipe fails anyway.
void SurviveLostReaders() {}

QString DefaultSocketPath(const QString& portName) { return QStringLiteral("kalden-") + portName; }

// A pipe name is no path: it stays as it is.
QString ResolveSocketPath(const QString& path) { return path; }

QString ClientAddress(const QString& path) {
  static const QString pipeFolder = QStringLiteral("\\\\.\\pipe\\");
  return path.startsWith(pipeFolder, Qt::CaseInsensitive) ? path : pipeFolder + path;
}

}  // namespace serve

namespace cli {

QString WhyNoWindowCanBeShown() { return {}; }

// No other program reads a process's environment block here without the
// right to read its memory: taking the variable out is enough.
void ForgetEnvironmentVariable(const char* name) { qunsetenv(name); }

// A console shows text in its own code page (866 or 1251 for Russian);
// Qt writes UTF-8.
void PrepareConsole() { SetConsoleOutputCP(CP_UTF8); }

int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
    return info.srWindow.Right - info.srWindow.Left + 1;
  return 0;
}

}  // namespace cli
