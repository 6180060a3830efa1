"""Prints the benchmark table from the raw results in one folder."""
import json
import pathlib
import statistics
import sys


def medians(path: pathlib.Path) -> dict:
    """Median real time in nanoseconds per benchmark name."""
    data = json.loads(path.read_text())
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            unit = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
            out[b["run_name"].split("/repeats:")[0]] = b["real_time"] * unit
    return out


def fmt_time(ns: float) -> str:
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.1f} µs"
    return f"{ns:.0f} ns"


def verdict(ok: bool) -> str:
    return "met" if ok else "MISSED"


def main() -> None:
    folder = pathlib.Path(sys.argv[1])
    rows = []

    for name, where in (("startup", "offscreen"), ("startup-x11", "X server")):
        ms, kib, floor_ms, floor_kib = folder.joinpath(name).read_text().split()
        ms, kib, floor_ms, floor_kib = float(ms), int(kib), float(floor_ms), int(floor_kib)
        r = ms / floor_ms
        rows.append((f"start-up until shown and idle, {where}", f"{ms:.1f} ms",
                     f"{floor_ms:.1f} ms (bare Qt window)", f"{r:.2f}×", f"≤ 1.3× ({verdict(r <= 1.3)})"))
        r = kib / floor_kib
        rows.append((f"peak memory of that run, {where}", f"{kib / 1024:.1f} MiB", f"{floor_kib / 1024:.1f} MiB",
                     f"{r:.2f}×", f"≤ 1.2× ({verdict(r <= 1.2)})"))

    ms, most, floor_ms, floor_most = (float(x) for x in folder.joinpath("close-x11").read_text().split())
    rows.append(("close: process end after the window went, X server", f"{ms:.1f} ms (longest {most:.1f})",
                 f"{floor_ms:.1f} ms (longest {floor_most:.1f}, bare Qt window)", f"{ms / floor_ms:.2f}×",
                 f"≤ 100 ms every time ({verdict(most <= 100)})"))

    # The Windows build under Wine, beside a bare Qt window built and run
    # the same way: only when bench/run.sh --windows measured it.
    windows = folder / "startup-windows"
    if windows.exists():
        ms, kib, floor_ms, floor_kib = windows.read_text().split()
        ms, kib, floor_ms, floor_kib = float(ms), int(kib), float(floor_ms), int(floor_kib)
        r = ms / floor_ms
        rows.append(("Windows under Wine: start-up until shown and idle", f"{ms:.1f} ms",
                     f"{floor_ms:.1f} ms (bare Qt window)", f"{r:.2f}×", f"≤ 1.3× ({verdict(r <= 1.3)})"))
        r = kib / floor_kib
        rows.append(("Windows under Wine: peak memory of that run", f"{kib / 1024:.1f} MiB",
                     f"{floor_kib / 1024:.1f} MiB", f"{r:.2f}×", f"≤ 1.3× ({verdict(r <= 1.3)})"))

    send = medians(folder / "send.json")
    ours = send["BM_SendCycle_Program"]
    plain = send["BM_SendCycle_PlainCalls"]
    py = float(folder.joinpath("pyserial").read_text())
    r = ours / plain
    rows.append(("send cycle on a pseudo-terminal", fmt_time(ours), f"{fmt_time(plain)} (plain C calls)",
                 f"{r:.2f}×", f"≤ 1.1× ({verdict(r <= 1.1)})"))
    rows.append(("", "", f"{fmt_time(py)} (pyserial)", f"{ours / py:.2f}× of pyserial", "report"))

    shot = {name: (float(ms), float(kib)) for name, ms, kib in
            (line.split() for line in folder.joinpath("oneshot").read_text().splitlines())}
    (ms, kib), (tio_ms, tio_kib) = shot["kalden"], shot["tio"]
    r = ms / tio_ms
    rows.append(("one-shot kalden send, processor time", f"{ms:.2f} ms", f"{tio_ms:.2f} ms (tio)", f"{r:.2f}×",
                 f"≤ 2× ({verdict(r <= 2)})"))
    rows.append(("", "", f"{shot['shell'][0]:.2f} ms (stty + printf)", f"{ms / shot['shell'][0]:.2f}×", "report"))
    rows.append(("", "", f"{shot['core'][0]:.2f} ms (empty Qt Core program)", f"{ms / shot['core'][0]:.2f}×",
                 "report"))
    r = kib / tio_kib
    rows.append(("peak memory of that run", f"{kib / 1024:.1f} MiB", f"{tio_kib / 1024:.1f} MiB (tio)", f"{r:.2f}×",
                 f"≤ 1.5× ({verdict(r <= 1.5)})"))
    rows.append(("", "", f"{shot['shell'][1] / 1024:.1f} MiB (stty + printf)", f"{kib / shot['shell'][1]:.2f}×",
                 "report"))
    rows.append(("", "", f"{shot['core'][1] / 1024:.1f} MiB (empty Qt Core program)",
                 f"{kib / shot['core'][1]:.2f}×", "report"))

    redraw = medians(folder / "redraw.json")
    floor = redraw["BM_Floor_FillAndImage"]
    names = {"BM_Redraw_State/0": "state 0 Down", "BM_Redraw_State/1": "state 1 Up",
             "BM_Redraw_State/2": "state 2 Over", "BM_Redraw_State/3": "state 3 Disabled",
             "BM_Redraw_State/4": "state 4 Focus", "BM_Redraw_Picture": "32×32 picture",
             "BM_Redraw_HighlightedPicture": "highlighted picture", "BM_Redraw_Skin": "skin"}
    for key, label in names.items():
        t = redraw[key]
        rows.append((f"RedrawButton, {label}", fmt_time(t), f"{fmt_time(floor)} (fill + image draw)",
                     f"{t / floor:.1f}×", f"≤ 1 ms ({verdict(t <= 1e6)})"))

    resting, outside = (float(x) for x in folder.joinpath("rest").read_text().split()[:2])
    rows.append(("processor, pointer resting on the button 10 s", f"{resting:.2f} % of a core",
                 f"{outside:.2f} % (pointer outside)", f"+{resting - outside:.2f} points",
                 f"< 1 % ({verdict(resting < 1.0)})"))

    fill = medians(folder / "fill.json")
    ours, inner = fill["BM_Fill_InCombo"], fill["BM_Fill_QComboBox"]
    r = ours / inner
    rows.append(("filling 1201 + 250 entries", fmt_time(ours), f"{fmt_time(inner)} (inner list directly)",
                 f"{r:.2f}×", f"≤ 1.2× ({verdict(r <= 1.2)})"))

    ini = medians(folder / "ini.json")
    for n, label in ((10000, "10k"), (100000, "100k")):
        t, split = ini[f"BM_IniText_Parse/{n}"], ini[f"BM_IniText_SplitLines/{n}"]
        rows.append((f"parsing a settings text of {label} sections", fmt_time(t),
                     f"{fmt_time(split)} (splitting it into lines)", f"{t / split:.1f}×", "report"))
    growth = ini["BM_IniText_Parse/100000"] / ini["BM_IniText_Parse/10000"]
    rows.append(("", "", "100k sections against 10k", f"{growth:.1f}× the time",
                 f"≤ 25×, quadratic is 100× ({verdict(growth <= 25)})"))

    save = medians(folder / "save.json")
    t, floor = save["BM_SettingsSave_LockWithoutHolder"], save["BM_SettingsSave_NoLockFile"]
    rows.append(("a settings save past a lock file without a holder", fmt_time(t),
                 f"{fmt_time(floor)} (the same save, no lock file)", f"{t / floor:.2f}×",
                 f"≤ 2×, a wait for a holder is 1 s ({verdict(t / floor <= 2)})"))

    serve_file = folder / "serve"
    if serve_file.exists():
        runs = [line.split() for line in serve_file.read_text().splitlines() if line.strip()]
        med = lambda values: statistics.median(values)
        ch = [[float(x) for x in r[1:]] for r in runs if r[0] == "channel"]
        ln = [[float(x) for x in r[1:]] for r in runs if r[0] == "line"]
        idle = [[float(x) for x in r[1:]] for r in runs if r[0] == "idle"]
        lat = [[float(x) for x in r[1:]] for r in runs if r[0] == "mqtt_latency"]
        flood = [[float(x) for x in r[1:]] for r in runs if r[0] == "mqtt_flood"]
        refused = [[float(x) for x in r[1:]] for r in runs if r[0] == "mqtt_refused"]
        if ch:
            n = med([c[0] for c in ch])
            wall, cpu = med([c[1] / c[0] for c in ch]), med([c[2] / c[0] for c in ch])
            fwall, fcpu = med([c[4] / c[3] for c in ch]), med([c[5] / c[3] for c in ch])
            scpu = med([c[8] / c[6] for c in ch])
            r = wall / fwall
            rows.append((f"updates through kalden serve, pty, no wire ({int(n)})", f"{1 / wall / 1e3:.0f} k/s",
                         f"{1 / fwall / 1e3:.0f} k frames/s (plain writes)", f"{r:.2f}× the time",
                         f"≤ 1.2× ({verdict(r <= 1.2)})"))
            r = cpu / fcpu
            rows.append(("processor time per update", fmt_time(cpu * 1e9), f"{fmt_time(fcpu * 1e9)} (plain write)",
                         f"{r:.2f}×", f"≤ 1.2× ({verdict(r <= 1.2)})"))
            r = scpu / cpu
            rows.append(("", "", f"{fmt_time(scpu * 1e9)} (spawning kalden send)", f"{r:.0f}× less",
                         f"≥ 50× less ({verdict(r >= 50)})"))
        if ln:
            fps, cap = med([l[0] for l in ln]), med([l[1] for l in ln])
            lag, lag_median = med([l[2] for l in ln]), med([l[3] for l in ln])
            r = fps / cap
            rows.append(("frames on a 2400-baud line, flood for 10 boards", f"{fps:.2f} frames/s",
                         f"{cap:.2f} frames/s (line capacity)", f"{r:.3f}", f"≥ 0.95 ({verdict(r >= 0.95)})"))
            rows.append(("latest state of every board on the wire after it", f"{lag:.1f} frame times",
                         f"median board {lag_median:.1f}; 10 boards need 10 frames", "",
                         f"≤ 2 frame times ({verdict(0 <= lag <= 2)})"))
        if idle:
            many, none = med([i[1] for i in idle]), med([i[2] for i in idle])
            r = many / none
            rows.append((f"processor time per update, {int(idle[0][0])} idle clients on the socket",
                         fmt_time(many * 1e9), f"{fmt_time(none * 1e9)} (no other client)", f"{r:.2f}×",
                         f"≤ 1.5× ({verdict(r <= 1.5)})"))
        if lat:
            ours, p99 = med([l[1] for l in lat]), med([l[2] for l in lat])
            floor, floor99 = med([l[3] for l in lat]), med([l[4] for l in lat])
            ok = ours <= 1.5 * floor + 1e-3
            rows.append(("mosquitto_pub to the first byte on the line, idle", f"{ours * 1e3:.1f} ms (p99 {p99 * 1e3:.1f})",
                         f"{floor * 1e3:.1f} ms (p99 {floor99 * 1e3:.1f}) to mosquitto_sub", f"{ours / floor:.2f}×",
                         f"≤ 1.5× + 1 ms ({verdict(ok)})"))
        if flood:
            n = int(flood[0][0])
            fps, cap = med([f[1] for f in flood]), med([f[2] for f in flood])
            whole = min(f[3] for f in flood)
            rows.append((f"frames on the line, flood of {n // 1000}k sets through the broker", f"{fps:.2f} frames/s",
                         f"{cap:.2f} frames/s (line capacity)", f"{fps / cap:.3f}",
                         f"≥ 0.95 ({verdict(fps / cap >= 0.95)})"))
            rows.append(("", f"{int(whole)} of 10 boards", "every board's latest value on the wire after it", "",
                         f"all 10 ({verdict(whole == 10)})"))
            cpu, socket_cpu = med([f[4] for f in flood]), med([f[5] for f in flood])
            rows.append(("processor time per set through the broker", fmt_time(cpu * 1e9),
                         f"{fmt_time(socket_cpu * 1e9)} (the same updates, socket)", f"{cpu / socket_cpu:.2f}×",
                         f"≤ 1.2× ({verdict(cpu / socket_cpu <= 1.2)})"))
            before, peak, after = med([f[6] for f in flood]), med([f[7] for f in flood]), med([f[8] for f in flood])
            growth = max(peak, after) / before
            rows.append(("memory of serve over the flood", f"{peak / 1024:.1f} MiB at most, {after / 1024:.1f} after",
                         f"{before / 1024:.1f} MiB before it", f"{growth:.3f}×", f"≤ 1.10× ({verdict(growth <= 1.1)})"))
        if refused:
            window = int(refused[0][0])
            share, idle_share = med([r[1] for r in refused]) * 100, med([r[2] for r in refused]) * 100
            spread = max(r[1] for r in refused) * 100
            rows.append((f"processor, serve refused by the broker's login, {window} s",
                         f"{share:.3f} % of a core (most {spread:.3f})", f"{idle_share:.3f} % (joined, idle)",
                         f"{share / idle_share:.2f}×" if idle_share > 0 else "",
                         f"< 1 % of a core ({verdict(spread < 1.0)})"))

    header = ("figure", "our program", "floor measured beside it", "ratio", "goal")
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(5)]
    line = lambda row: "| " + " | ".join(str(c).ljust(w) for c, w in zip(row, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in rows:
        print(line(row))


if __name__ == "__main__":
    main()
