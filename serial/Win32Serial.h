// The Windows backend of the serial port: the communications functions of
// Win32 (Win32Serial.cpp), and what the system says about a port without
// opening it (Win32Probe.cpp). COMn names the device itself; there is no
// port map.
#pragma once

#include <QByteArray>
#include <QString>
#include <windows.h>

#include "serial/Backend.h"
#include "serial/LineSettings.h"

namespace serial::win32 {

// The system call the probe makes, replaceable so that tests can see what
// it is asked.
using GetDefaultCommConfigFn = BOOL(WINAPI*)(LPCSTR name, LPCOMMCONFIG config, LPDWORD size);

// The size of the configuration record the probe hands over: COMMCONFIG
// without provider data.
inline constexpr DWORD CommConfigSize = 52;

// "2400,n,8,1" for these settings, as BuildCommDCBA reads it.
QString SettingsText(const LineSettings& line);

// The time-outs for one write of count bytes: those set at opening, with the
// constant raised so that the whole write may take boundMs. A synchronous
// write to a serial port ends only when the bytes are out, and 10 + n ms is
// less than the line time of a frame at 2400 baud.
COMMTIMEOUTS WriteTimeouts(const COMMTIMEOUTS& opened, int count, int boundMs);

// How many bytes one WriteFile of a write of size bytes, which needs lineMs
// on the line, hands over: pieces of about PieceMs, so that a request to
// stop is seen between two of them. A frame of 8 bytes at 2400 baud goes in
// one piece.
inline constexpr int PieceMs = 50;
int PieceBytes(int size, int lineMs);

// "COM12" of the device "\\.\COM12".
QString PortNameOfDevice(const QString& device);

// The system's text of a Win32 error number: "error 2: The system cannot
// find the file specified."
QString ErrorText(int error);

class Win32Backend final : public Backend {
 public:
  explicit Win32Backend(GetDefaultCommConfigFn getDefaultCommConfig = GetDefaultCommConfigA);
  ~Win32Backend() override;

  bool open(const QString& device, PortFailure& failure) override;
  int setTimeouts(const CommTimeouts& timeouts) override;
  int setLine(const LineSettings& line) override;
  WriteResult write(const std::uint8_t* data, int size, int boundMs, int lineMs,
                    const Interruption& interrupted) override;
  QByteArray read(int maxBytes, int intervalMs, int totalMs, int* error) override;
  int queuedOutput() override;
  void drain(int boundMs) override;
  void close() override;
  qintptr handle() const override;
  // A write finds out.
  bool hungUp() const override { return m_handle == INVALID_HANDLE_VALUE; }

  DevicePresence probe(const QString& device) const override;
  QString errorText(int error) const override;
  qint64 holderOf(const QString& device) const override;
  QString accessAdvice(const QString& device) const override;
  QString causeLine(const PortFailure& failure) const override;
  // What BuildCommDCBA gives for a text it rejects.
  int invalidSettingsError() const override { return ERROR_INVALID_PARAMETER; }

 private:
  HANDLE m_handle = INVALID_HANDLE_VALUE;
  COMMTIMEOUTS m_timeouts{};
  GetDefaultCommConfigFn m_getDefaultCommConfig;
};

}  // namespace serial::win32
