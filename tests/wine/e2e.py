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
  cyrillic-colour        kalden.exe frame takes a Russian colour name and
                         writes Russian text whole, to a file and to a
                         console
  board-ctrl-c           kalden.exe board prints a frame and ends on Ctrl+C
  serve-stdin            kalden.exe serve takes updates piped into its
                         standard input, answers them and ends on Ctrl+C
  serve-second           a second kalden.exe serve on the same pipe name
                         is refused while the first lives
  part-version           kalden.exe serve refuses a kalden-part.dll of
                         another version beside it and runs none of it;
                         its own part, copied there, loads
  serve-mqtt             kalden.exe serve --mqtt refuses mqtts:// (no TLS in
                         this build), then joins Debian's mosquitto on
                         loopback: a set published there reaches COM3 as
                         the exact frame, and the board's state is retained
  window                 the window's suite presses send on COM3; the
                         choices are in the registry
  suite-com3             a Qt Test suite that opens COM3 passes
  themed-list            the pick list's highlighted entry is readable under
                         every style, the Windows theme's included, on the
                         windows platform on Xvfb
  session-end            kalden-send.exe on Xvfb closes and saves its
                         position at log-off (wineboot --end-session)
"""
import locale
import os
import random
import select
import socket
import shutil
import signal
import subprocess
import sys
import tempfile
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
        self.com = com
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


def wine(*args, env=None):
    # Output goes to files, not pipes: a Wine program may start the prefix's
    # services, which inherit its output and would hold a pipe open after the
    # program itself has ended.
    with tempfile.TemporaryFile("w+", encoding="utf-8", errors="replace") as out, \
            tempfile.TemporaryFile("w+", encoding="utf-8", errors="replace") as err:
        code = subprocess.run([RUN, *args], stdout=out, stderr=err, timeout=120, env=env).returncode
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(args, code, out.read(), err.read())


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
    # The command named is the one beside the program, in its folder.
    # (Drive Z: is the Linux root in every prefix.)
    folder = "Z:" + os.path.dirname(os.path.abspath(exe)).replace("/", "\\")
    if f"run 'kalden.exe ports' in {folder})" not in result.stderr or ".;" in result.stderr:
        fail(f"the cause line does not send the user to kalden.exe in {folder}", result)


def check_ports(exe):
    port = LinkedPort("COM3")
    try:
        result = wine(exe, "ports")
        if result.returncode != 0 or "COM3" not in result.stdout.split():
            fail("kalden ports does not list COM3", result)
    finally:
        port.close()


def on_terminal(command, env):
    """Runs command with a pseudo-terminal for its standard streams; its
    status and what the terminal received."""
    master, slave = os.openpty()
    try:
        program = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, env=env)
        os.close(slave)
        slave = -1
        shown = b""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if not select.select([master], [], [], 1.0)[0]:
                if program.poll() is not None:
                    break
                continue
            try:
                chunk = os.read(master, 4096)
            except OSError:  # every writer has closed the terminal
                break
            if not chunk:
                break
            shown += chunk
        return program.wait(timeout=60), shown
    finally:
        if slave >= 0:
            os.close(slave)
        os.close(master)


def check_part_version(exe):
    folder = tempfile.mkdtemp(prefix="kalden-part.")
    try:
        copy = os.path.join(folder, "kalden.exe")
        shutil.copy(exe, copy)
        shutil.copy(os.environ["KALDEN_OTHER_PART"], os.path.join(folder, "kalden-part.dll"))
        result = wine(copy, "serve", "--help")
        if "the fake part ran" in result.stderr:
            fail("kalden.exe ran a part of another version", result)
        if result.returncode != 1 or "is of kalden 0.0.1-other, not of this kalden" not in result.stderr:
            fail("kalden.exe did not refuse a part of another version in one line", result)
        shutil.copy(os.path.join(os.path.dirname(exe), "kalden-part.dll"), os.path.join(folder, "kalden-part.dll"))
        result = wine(copy, "serve", "--help")
        if result.returncode != 0 or not result.stdout.startswith("Usage: kalden serve"):
            fail("kalden.exe did not load its own part", result)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def check_cyrillic_colour(exe):
    # Under C.UTF-8 the prefix's ANSI code page has no Cyrillic letters, so
    # argv turns them into "?????"; under ru_RU.UTF-8 it is 1251. Wine reads
    # a locale that the machine lacks as plain ASCII, which no program can
    # mend, so that one is tried only where it is installed.
    langs = ["C.UTF-8"]
    try:
        locale.setlocale(locale.LC_CTYPE, "ru_RU.UTF-8")
        langs.append("ru_RU.UTF-8")
    except locale.Error:
        print("ru_RU.UTF-8 is not installed here: tried under C.UTF-8 only")
    finally:
        locale.setlocale(locale.LC_CTYPE, "")
    for lang in langs:
        env = dict(os.environ, LANG=lang, LC_ALL=lang)
        result = wine(exe, "frame", "--colour", "белый", env=env)
        if result.returncode != 0 or "FF D0 07 00 32 00 FA FD" not in result.stdout:
            fail(f"kalden frame --colour белый under {lang} did not give the white frame", result)
        result = wine(exe, "frame", "--colour", "чёрный", env=env)
        if result.returncode != 2 or 'invalid colour "чёрный"' not in result.stderr:
            fail(f"the refusal of чёрный under {lang} does not quote it whole", result)
        # On a terminal Wine gives the program a console, which is written
        # in UTF-16 and shown on the terminal in its own encoding.
        code, shown = on_terminal([RUN, exe, "frame", "--colour", "чёрный"], env)
        if code != 2 or 'invalid colour "чёрный"'.encode() not in shown:
            fail(f"the console under {lang} shows {shown!r}, status {code}")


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


class Serve:
    """kalden.exe serve on a linked port, its standard input a pipe of
    ours and its output in files of a folder of its own (see wine()),
    read here through descriptors of our own."""

    def __init__(self, exe, com, *extra):
        self.folder = tempfile.mkdtemp(prefix="kalden-serve.")
        self.out = os.path.join(self.folder, "out")
        self.err = os.path.join(self.folder, "err")
        env = dict(os.environ, WINEDEBUG="-all")
        with open(self.out, "wb") as out, open(self.err, "wb") as err:
            self.process = subprocess.Popen([RUN, exe, "serve", "--port", com, *extra], stdin=subprocess.PIPE,
                                            stdout=out, stderr=err, env=env)

    @staticmethod
    def text(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_for(self, path, text, what, seconds=30):
        deadline = time.monotonic() + seconds
        while text not in self.text(path):
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.fail(what)
            time.sleep(0.1)

    def expect_on(self, port, expected, seconds=20):
        """Waits until as many bytes as expected have arrived at port, and
        fails unless they are exactly those."""
        data = b""
        deadline = time.monotonic() + seconds
        while len(data) < len(expected) and time.monotonic() < deadline:
            data += port.received(first=1.0)
        if data != expected:
            self.fail(f"{port.com} received {data.hex(' ')}, not {expected.hex(' ')}")

    def ended(self, seconds):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def fail(self, message):
        fail(f"{message}\n--- stdout\n{self.text(self.out)}--- stderr\n{self.text(self.err)}")

    def interrupt(self):
        # Wine hands a SIGINT to the program as CTRL_C_EVENT.
        self.process.send_signal(signal.SIGINT)
        code = self.ended(15)
        if code is None:
            self.fail("serve did not end on Ctrl+C")
        if code != 0:
            self.fail(f"serve ended with {code} on Ctrl+C")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def check_serve_stdin(exe):
    port = LinkedPort("COM3")
    serve = Serve(exe, "COM3")
    try:
        serve.wait_for(serve.err, "held; updates on standard input", "serve did not start")
        # As a counting system's pipe brings them: one line, then one with
        # the line end a Windows program writes.
        serve.process.stdin.write(b"D1 places=5\n")
        serve.process.stdin.flush()
        serve.process.stdin.write(b"D2 places=6\r\n")
        serve.process.stdin.flush()
        serve.expect_on(port, bytes.fromhex("FF D1 02 00 05 00 FA FD FF D2 02 00 06 00 FA FD"))
        serve.wait_for(serve.out, "ok D2 [FF D2 02 00 06 00 FA FD]", "the second update was not answered")
        answers = serve.text(serve.out).splitlines()
        if answers != ["ok D1 [FF D1 02 00 05 00 FA FD]", "ok D2 [FF D2 02 00 06 00 FA FD]"]:
            serve.fail(f"the answers are {answers}")
        serve.interrupt()
    finally:
        serve.close()
        port.close()


def check_serve_second(exe):
    first_port, second_port = LinkedPort("COM3"), LinkedPort("COM4")
    first = Serve(exe, "COM3")
    second = None
    try:
        first.wait_for(first.err, "held; updates", "the first serve did not start")
        second = Serve(exe, "COM4", "--socket", "kalden-COM3")
        code = second.ended(60)
        if code is None:
            second.fail("a second serve listens on the first one's pipe name")
        if code != 1 or "another server answers at kalden-COM3" not in second.text(second.err):
            second.fail(f"a second serve on the first one's pipe name ended with {code}")
        first.interrupt()
    finally:
        if second is not None:
            second.close()
        first.close()
        first_port.close()
        second_port.close()


class Broker:
    """Debian's mosquitto on a free port of 127.0.0.1, with its
    configuration and data in a folder of its own."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="kalden-broker.")
        self.log = os.path.join(self.folder, "log")
        for _ in range(5):
            with socket.socket() as s:
                s.bind(("127.0.0.1", 0))
                self.port = s.getsockname()[1]
            config = os.path.join(self.folder, "mosquitto.conf")
            with open(config, "w") as f:
                f.write(f"listener {self.port} 127.0.0.1\nallow_anonymous true\n"
                        f"persistence true\npersistence_location {self.folder}/\n")
            with open(self.log, "wb") as log:
                self.process = subprocess.Popen(["mosquitto", "-c", config], stdout=log, stderr=log)
            deadline = time.monotonic() + 10
            while self.process.poll() is None and time.monotonic() < deadline:
                try:
                    socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                    return
                except OSError:
                    time.sleep(0.05)
            self.close(keep_folder=True)
        fail("mosquitto did not start:\n" + Serve.text(self.log))

    def client(self, program, *args):
        return subprocess.run([program, "-h", "127.0.0.1", "-p", str(self.port), *args], capture_output=True,
                              text=True, timeout=30)

    def close(self, keep_folder=False):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if not keep_folder:
            shutil.rmtree(self.folder, ignore_errors=True)


NO_TLS = "kalden: this build has no TLS (libmosquitto was built without it): mqtts:// is not available"


def check_serve_mqtt(exe):
    # This build's libmosquitto has no TLS: mqtts:// is refused before
    # anything opens.
    refused = wine(exe, "serve", "--port", "COM3", "--mqtt", "mqtts://127.0.0.1:8883", "--site", "w")
    if refused.returncode != 2 or refused.stderr.splitlines()[:1] != [NO_TLS]:
        fail("mqtts:// was not refused with its one line", refused)
    broker = Broker()
    port = LinkedPort("COM3")
    serve = None
    try:
        serve = Serve(exe, "COM3", "--mqtt", f"mqtt://127.0.0.1:{broker.port}", "--site", "w")
        serve.wait_for(serve.err, "joined the broker", "serve did not join the broker", seconds=60)
        published = broker.client("mosquitto_pub", "-q", "1", "-t", "kalden/w/COM3/D1/set", "-m", "120")
        if published.returncode != 0:
            serve.fail(f"mosquitto_pub failed: {published.stderr}")
        serve.expect_on(port, bytes.fromhex("FF D1 02 00 78 00 FA FD"))
        # The state goes out after the frame; a new subscriber gets it
        # retained, so wait for it to be there.
        deadline = time.monotonic() + 20
        while True:
            state = broker.client("mosquitto_sub", "-t", "kalden/w/COM3/D1/state", "-C", "1", "-W", "2")
            if '"frame":"FF D1 02 00 78 00 FA FD"' in state.stdout:
                break
            if time.monotonic() > deadline:
                serve.fail(f"no retained state of D1: {state.stdout!r} {state.stderr!r}")
        if '"places":120' not in state.stdout or '"colour":"green"' not in state.stdout:
            serve.fail(f"the state of D1 is {state.stdout!r}")
        serve.interrupt()
    finally:
        if serve is not None:
            serve.close()
        port.close()
        broker.close()


def reg_value(key, name, env=None):
    result = wine("reg", "query", key, "/v", name, env=env)
    for line in result.stdout.splitlines():
        fields = line.split()
        if len(fields) >= 3 and fields[0] == name:
            return fields[1], " ".join(fields[2:])
    return None


def check_suite(exe):
    port = LinkedPort("COM3")
    try:
        result = wine(exe)
        if result.returncode != 0:
            fail("the suite failed", result)
        print(result.stdout)
    finally:
        port.close()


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


def free_display():
    for n in random.sample(range(150, 400), 250):
        if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return n
    fail("no free X display number")


class VirtualDisplay:
    """An Xvfb display that the prefix's desktop is bound to while it is
    up: the desktop keeps the display of the prefix's first program, so
    the prefix's server is restarted on both sides (nothing else runs)."""

    def __init__(self):
        self.number = free_display()
        self.xvfb = subprocess.Popen(["Xvfb", f":{self.number}", "-screen", "0", "1024x768x24", "-nolisten",
                                      "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while not os.path.exists(f"/tmp/.X11-unix/X{self.number}"):
            if time.monotonic() > deadline or self.xvfb.poll() is not None:
                self.xvfb.kill()
                fail(f"Xvfb did not start on :{self.number}")
            time.sleep(0.05)
        self.restart_server()
        self.env = dict(os.environ, DISPLAY=f":{self.number}", KALDEN_WINE_SHOW="1")

    @staticmethod
    def restart_server():
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix()))
        subprocess.run(["wineserver", "-w"], env=dict(os.environ, WINEPREFIX=prefix()))

    def close(self):
        self.restart_server()
        self.xvfb.kill()
        self.xvfb.wait()


def check_themed_list(exe):
    display = VirtualDisplay()
    try:
        result = wine(exe, "highlightedEntryIsReadable", env=display.env)
        if result.returncode != 0 or "windowsvista" not in result.stdout + result.stderr:
            fail("the highlighted entry is not readable under every style", result)
        if "SKIP" in result.stdout + result.stderr:
            fail("a style's rows were skipped on the windows platform", result)
    finally:
        display.close()


def check_session_end(exe):
    """Log-off closes the window (Qt turns the system's end of the session
    into a close of every window) and so saves its position, which only the
    close sequence writes."""
    key = "HKEY_CURRENT_USER\\Software\\Kalden_Dostrel"
    display = VirtualDisplay()
    window = None
    try:
        # Every step here runs on the virtual display.
        env = display.env
        n = display.number
        wine("reg", "delete", key, "/f", env=env)
        window = subprocess.Popen([RUN, exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A session that ends while the window is being made leaves no window
        # to tell: wait until the display shows it.
        deadline = time.monotonic() + 60
        while "KALDEN SEND VELUNORA" not in subprocess.run(
                ["xwininfo", "-root", "-tree", "-display", f":{n}"], capture_output=True, text=True).stdout:
            if time.monotonic() > deadline or window.poll() is not None:
                fail("the window did not show")
            time.sleep(0.5)
        if reg_value(key + "\\FORM", "Top", env) is not None:
            fail("Top was written before the window closed")
        # The choices are saved before the window is shown, and a window that
        # is not up yet hears nothing: the session's end is told again until
        # the close sequence has run. The system ends the program after the
        # session's end in any case; what counts is that the window closed
        # first.
        deadline = time.monotonic() + 60
        saved = {}
        while time.monotonic() < deadline and len(saved) < 2:
            try:
                # On the window's desktop, that of its display.
                wine("wineboot", "--end-session", env=env)
            except subprocess.TimeoutExpired:
                fail("wineboot --end-session did not come back")
            for _ in range(6):
                for name in ("Top", "Left"):
                    found = reg_value(key + "\\FORM", name, env)
                    if found is not None:
                        saved[name] = found
                if len(saved) == 2:
                    break
                time.sleep(0.5)
        for name in ("Top", "Left"):
            if saved.get(name, ("",))[0] != "REG_SZ":
                fail(f"{name} was not saved at the session's end: {saved.get(name)}")
    finally:
        if window is not None and window.poll() is None:
            window.kill()
        display.close()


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
        "cyrillic-colour": lambda: check_cyrillic_colour(exe),
        "board-ctrl-c": lambda: check_board(exe),
        "serve-stdin": lambda: check_serve_stdin(exe),
        "serve-second": lambda: check_serve_second(exe),
        "part-version": lambda: check_part_version(exe),
        "serve-mqtt": lambda: check_serve_mqtt(exe),
        "window": lambda: check_window(exe),
        "suite-com3": lambda: check_suite(exe),
        "themed-list": lambda: check_themed_list(exe),
        "session-end": lambda: check_session_end(exe),
    }
    if check not in checks:
        print(__doc__)
        sys.exit(2)
    checks[check]()
    print("PASS:", check)


if __name__ == "__main__":
    main()
