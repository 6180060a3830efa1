"""One send cycle with pyserial on a pseudo-terminal whose other end reads.
Prints the median time of one cycle in nanoseconds."""
import os
import pty
import statistics
import sys
import threading
import time

import serial

FRAME = bytes.fromhex("FFD002003200FAFD")


def main() -> None:
    cycles = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    master, slave = pty.openpty()
    path = os.ttyname(slave)
    stop = threading.Event()

    def drain() -> None:
        import select
        while not stop.is_set():
            ready, _, _ = select.select([master], [], [], 0.02)
            if ready:
                os.read(master, 256)

    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    samples = []
    for _ in range(15):
        start = time.perf_counter_ns()
        for _ in range(cycles):
            port = serial.Serial(path, 2400, bytesize=8, parity="N", stopbits=1,
                                 timeout=0.02, write_timeout=0.05, exclusive=True)
            port.write(FRAME)
            port.flush()
            port.close()
        samples.append((time.perf_counter_ns() - start) / cycles)
    stop.set()
    print(f"{statistics.median(samples):.0f}")


if __name__ == "__main__":
    main()
