#!/usr/bin/env python3
"""The Windows programs end to end under Wine.

A COM name of the test run's prefix is linked to the slave side of a
pseudo-terminal made here (dosdevices/com3 -> /dev/pts/N); the program opens
it with CreateFileA as it would a real port, and this side reads what
arrived from the master and the line settings from the slave. No other COM
name leads anywhere.

Usage: e2e.py CHECK PROGRAM.exe
  send-com3, send-com12  kalden.exe send delivers the frame at 2400 8N1
  missing-com7           kalden.exe send to a port that is not there
  ports                  kalden.exe ports lists the linked port
  board-ctrl-c           kalden.exe board prints a frame and ends on Ctrl+C
  window                 the window's suite presses send on COM3; the
                         choices are in the registry
"""
import os
import select
import signal
import subprocess
import sys
import termios
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
RUN = os.path.join(HERE, "run.sh")
FRAME = bytes.fromhex("FF D0 02 00 32 00 FA FD")
NOT_AVAILABLE = "Com Порт COM7 не доступен. Проверьте правильность выбора COM порта!"


def prefix():
    with open(os.environ["KALDEN_WINE_STATE"]) as f:
        return f.read().strip()


def fail(message, result=None):
    print("FAIL:", message)
    if result is not None:
        print("--- exit", result.returncode)
        print("--- stdout\n" + result.stdout)
        print("--- stderr\n" + result.stderr)
    sys.exit(1)


class LinkedPort:
    """A pseudo-terminal behind a COM name of the prefix."""

    def __init__(self, com):
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        self.link = os.path.join(prefix(), "dosdevices", com.lower())
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(os.ttyname(self.slave), self.link)

    def received(self, quiet=0.5, first=10.0):
        data = b""
        wait = first
        while select.select([self.master], [], [], wait)[0]:
            chunk = os.read(self.master, 256)
            if not chunk:
                break
            data += chunk
            wait = quiet
        return data

    def line_is_2400_8n1(self):
        attrs = termios.tcgetattr(self.slave)
        cflag = attrs[2]
        return (attrs[4] == termios.B2400 and attrs[5] == termios.B2400
                and cflag & termios.CSIZE == termios.CS8
                and not cflag & (termios.PARENB | termios.CSTOPB))

    def close(self):
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.close(self.master)
        os.close(self.slave)


def wine(*args):
    return subprocess.run([RUN, *args], capture_output=True, text=True, timeout=120)


def check_send(exe, com):
    port = LinkedPort(com)
    try:
        result = wine(exe, "send", "--port", com)
        if result.returncode != 0:
            fail(f"send to {com} failed", result)
        data = port.received(first=2.0)
        if data != FRAME:
            fail(f"{com} received {data.hex(' ')}, not {FRAME.hex(' ')}", result)
        if not port.line_is_2400_8n1():
            fail(f"{com} was not set to 2400,n,8,1", result)
    finally:
        port.close()


def check_missing(exe):
    link = os.path.join(prefix(), "dosdevices", "com7")
    if os.path.lexists(link):
        os.remove(link)
    result = wine(exe, "send", "--port", "COM7")
    if result.returncode == 0:
        fail("a send to a missing COM7 reported success", result)
    if NOT_AVAILABLE not in result.stderr:
        fail("the message that COM7 is not available is missing", result)
    if "no such port: COM7" not in result.stderr:
        fail("the cause line does not say that there is no such port", result)


def check_ports(exe):
    port = LinkedPort("COM3")
    try:
        result = wine(exe, "ports")
        if result.returncode != 0 or "COM3" not in result.stdout.split():
            fail("kalden ports does not list COM3", result)
    finally:
        port.close()


def check_board(exe):
    port = LinkedPort("COM3")
    env = dict(os.environ, WINEDEBUG="-all")
    board = subprocess.Popen([RUN, exe, "board", "--port", "COM3"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=env)
    try:
        deadline = time.monotonic() + 30
        err = ""
        while "listening on COM3" not in err:
            if time.monotonic() > deadline or board.poll() is not None:
                fail("the board did not start listening: " + err)
            if select.select([board.stderr], [], [], 1)[0]:
                err += board.stderr.readline()
        os.write(port.master, FRAME)
        if not select.select([board.stdout], [], [], 10)[0]:
            fail("the board printed nothing for the frame")
        line = board.stdout.readline()
        if "D0" not in line or "50" not in line:
            fail("the board's line does not describe the frame: " + line)
        # Wine hands a SIGINT to the program as CTRL_C_EVENT.
        board.send_signal(signal.SIGINT)
        try:
            code = board.wait(timeout=15)
        except subprocess.TimeoutExpired:
            fail("the board did not end on Ctrl+C")
        if code != 0:
            fail(f"the board ended with {code} on Ctrl+C")
    finally:
        if board.poll() is None:
            board.kill()
        port.close()


def reg_value(key, name):
    result = wine("reg", "query", key, "/v", name)
    for line in result.stdout.splitlines():
        fields = line.split()
        if len(fields) >= 3 and fields[0] == name:
            return fields[1], " ".join(fields[2:])
    return None


def check_window(exe):
    port = LinkedPort("COM3")
    try:
        result = wine(exe)
        if result.returncode != 0:
            fail("the window's suite failed", result)
        data = port.received(first=2.0)
        if data != FRAME:
            fail(f"COM3 received {data.hex(' ')}, not {FRAME.hex(' ')}", result)
        if not port.line_is_2400_8n1():
            fail("COM3 was not set to 2400,n,8,1", result)
    finally:
        port.close()
    # The suite's last case leaves COM7 picked; every value is a string.
    key = "HKEY_CURRENT_USER\\Software\\Kalden_Dostrel"
    for sub, name, value in [("COMport", "Value", "COM7"), ("FORM", "InCombo1", "1"),
                             ("FORM", "InCombo2", "249"), ("FORM", "InCombo3", "50")]:
        found = reg_value(key + "\\" + sub, name)
        if found != ("REG_SZ", value):
            fail(f"{sub}\\{name} in the registry is {found}, not REG_SZ {value}")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    check, exe = sys.argv[1], sys.argv[2]
    checks = {
        "send-com3": lambda: check_send(exe, "COM3"),
        "send-com12": lambda: check_send(exe, "COM12"),
        "missing-com7": lambda: check_missing(exe),
        "ports": lambda: check_ports(exe),
        "board-ctrl-c": lambda: check_board(exe),
        "window": lambda: check_window(exe),
    }
    if check not in checks:
        print(__doc__)
        sys.exit(2)
    checks[check]()
    print("PASS:", check)


if __name__ == "__main__":
    main()
