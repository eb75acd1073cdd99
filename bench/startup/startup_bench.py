#!/usr/bin/env python3
"""Start-up benchmark: the program beside a plain GTK window with a bare web view.

For each round, interleaved: from process start to the first page's load event
(the page's onload sends a beacon to the page server on 127.0.0.1), then nine
more pages opened one by one (the program: a second start handing its URL over,
which opens a new panel; the reference: a new view in its window), and the
memory of the process and its engine processes (PSS) with the ten pages open.
The CPU time of all processes involved is printed beside the times: on a
shared machine it varies less than the wall clock.

Run from the repository root after a build, on a display:
    xvfb-run -a python3 bench/startup/startup_bench.py [rounds]
"""
import http.server
import resource
import os
import shutil
import signal
import socketserver
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BIN = os.path.join(ROOT, "build", "bin")
PROGRAM = os.path.join(BIN, "Tabrelle")
REFERENCE = os.path.join(ROOT, "build", "bench", "startup_reference")
PAGES = 10

beacons = {}
beacon_lock = threading.Condition()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        path, _, query = self.path.partition("?")
        if path == "/beacon":
            with beacon_lock:
                beacons.setdefault(query, time.monotonic())
                beacon_lock.notify_all()
            body = b"ok"
            ctype = "text/plain"
        else:
            tag = query or "x"
            body = ("<html><head><title>Page %s</title></head>"
                    "<body onload=\"fetch('/beacon?%s')\"><h1>Page %s</h1>"
                    "<p>%s</p></body></html>" % (tag, tag, tag, "text " * 400)).encode()
            ctype = "text/html"
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def wait_beacon(tag, timeout=60.0):
    deadline = time.monotonic() + timeout
    with beacon_lock:
        while tag not in beacons:
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError("no load event for " + tag)
            beacon_lock.wait(left)
        return beacons[tag]


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
            ppid = int(stat[stat.rfind(")") + 2:].split()[1])
            children.setdefault(ppid, []).append(int(entry))
        except (OSError, ValueError, IndexError):
            pass
    found, todo = [pid], [pid]
    while todo:
        for c in children.get(todo.pop(), []):
            found.append(c)
            todo.append(c)
    return found


TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """CPU time (user and system) of the process, its descendants and the
    children they reaped: on a busy machine a steadier cost than wall time."""
    total = 0
    for p in descendants(pid):
        try:
            with open("/proc/%d/stat" % p) as f:
                stat = f.read()
            fields = stat[stat.rfind(")") + 2:].split()
            total += sum(int(v) for v in fields[11:15])  # utime stime cutime cstime
        except (OSError, ValueError, IndexError):
            pass
    return total / TICKS


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def pss_kib(pid):
    total = 0
    for p in descendants(pid):
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def private_env(folder):
    env = dict(os.environ)
    for sub in ("config", "data", "cache", "runtime"):
        os.makedirs(os.path.join(folder, sub), mode=0o700, exist_ok=True)
    env.update(TABRELLE_REGISTRY=os.path.join(folder, "registry.db"),
               XDG_CONFIG_HOME=os.path.join(folder, "config"), XDG_DATA_HOME=os.path.join(folder, "data"),
               XDG_CACHE_HOME=os.path.join(folder, "cache"), XDG_RUNTIME_DIR=os.path.join(folder, "runtime"),
               GTK_OVERLAY_SCROLLING="0", NO_AT_BRIDGE="1")
    return env


def preset_setting(db, key, name, value):
    """Writes a text setting of the current user into the program's registry
    file before it starts (the file and its tables are made by regsvr)."""
    con = sqlite3.connect(db)
    parent = 0
    for part in ["HKEY_CURRENT_USER"] + key.split("\\"):
        row = con.execute("SELECT id FROM keys WHERE parent = ? AND lname = ?", (parent, part.lower())).fetchone()
        parent = row[0] if row else con.execute("INSERT INTO keys(parent, name, lname) VALUES(?, ?, ?)",
                                                (parent, part, part.lower())).lastrowid
    con.execute("INSERT INTO vals(key, name, lname, type, data) VALUES(?, ?, ?, 1, ?) "
                "ON CONFLICT(key, lname) DO UPDATE SET type = excluded.type, data = excluded.data",
                (parent, name, name.lower(), value.encode() + b"\0"))
    con.commit()
    con.close()


def stop(proc):
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except OSError:
        pass
    proc.wait()


def run_program(base, rnd):
    folder = tempfile.mkdtemp(prefix="startup_bench.")
    env = private_env(folder)
    for module in sorted(os.listdir(BIN)):
        if module.endswith(".so"):
            subprocess.run([os.path.join(BIN, "regsvr"), os.path.join(BIN, module)], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    # The default-browser question is a modal box nobody answers here; the
    # handed-over pages would wait behind it.
    preset_setting(env["TABRELLE_REGISTRY"], "Software\\Corvalen\\Tabrelle\\Setup", "CheckAssoc", "False")
    tags = ["t%d-%d" % (rnd, i) for i in range(PAGES)]
    t0 = time.monotonic()
    proc = subprocess.Popen([PROGRAM, base + "/page?" + tags[0]], env=env, start_new_session=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        first = wait_beacon(tags[0]) - t0
        cpu_first = cpu_seconds(proc.pid)
        t1 = time.monotonic()
        rest = float("nan")
        handing = 0.0
        starts_cpu = children_cpu()
        try:
            for tag in tags[1:]:
                t2 = time.monotonic()
                subprocess.run([PROGRAM, base + "/page?" + tag], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=60, check=False)
                handing += time.monotonic() - t2
                wait_beacon(tag, 20.0)
            rest = time.monotonic() - t1
        except RuntimeError as e:
            print("Tabrelle round %d: %s" % (rnd, e), file=sys.stderr)
        cpu_rest = cpu_seconds(proc.pid) - cpu_first + children_cpu() - starts_cpu
        time.sleep(2)
        mem = pss_kib(proc.pid)
    finally:
        stop(proc)
        shutil.rmtree(folder, ignore_errors=True)
    return first, rest, mem, handing, cpu_first, cpu_rest


def run_reference(base, rnd):
    folder = tempfile.mkdtemp(prefix="startup_bench.")
    env = private_env(folder)
    tags = ["r%d-%d" % (rnd, i) for i in range(PAGES)]
    t0 = time.monotonic()
    proc = subprocess.Popen([REFERENCE, base + "/page?" + tags[0]], env=env, stdin=subprocess.PIPE,
                            start_new_session=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
    try:
        first = wait_beacon(tags[0]) - t0
        cpu_first = cpu_seconds(proc.pid)
        t1 = time.monotonic()
        for tag in tags[1:]:
            proc.stdin.write(base + "/page?" + tag + "\n")
            proc.stdin.flush()
            wait_beacon(tag)
        rest = time.monotonic() - t1
        cpu_rest = cpu_seconds(proc.pid) - cpu_first
        time.sleep(2)
        mem = pss_kib(proc.pid)
    finally:
        stop(proc)
        shutil.rmtree(folder, ignore_errors=True)
    return first, rest, mem, 0.0, cpu_first, cpu_rest


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    for path in (PROGRAM, REFERENCE):
        if not os.access(path, os.X_OK):
            sys.exit("not built: " + path)
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    results = {"Tabrelle": [], "bare web view": []}
    for rnd in range(rounds):
        results["Tabrelle"].append(run_program(base, rnd))
        results["bare web view"].append(run_reference(base, rnd))
    print("%-14s %22s %26s %24s" % ("", "start to first load (s)", "9 more pages, one by one (s)",
                                    "PSS with 10 pages (MiB)"))
    med = {}
    for name, rows in results.items():
        first = statistics.median(r[0] for r in rows)
        rest = statistics.median(r[1] for r in rows)
        mem = statistics.median(r[2] for r in rows) / 1024.0
        med[name] = (first, rest, mem)
        print("%-14s %22.3f %26.3f %24.1f" % (name, first, rest, mem))
        for r in rows:
            print("%-14s %22.3f %26.3f %24.1f" % ("  round", r[0], r[1], r[2] / 1024.0))
    # Of the further pages, the share the second starts take until they end.
    print("Tabrelle: second starts, start to exit, 9 together (s): median %.3f (rounds: %s)" %
          (statistics.median(r[3] for r in results["Tabrelle"]),
           ", ".join("%.3f" % r[3] for r in results["Tabrelle"])))
    a, b = med["Tabrelle"], med["bare web view"]
    print("ratio (Tabrelle / bare): start %.2f, further pages %.2f, memory %.2f" %
          (a[0] / b[0], a[1] / b[1], a[2] / b[2]))
    # CPU time of all processes involved (the second starts included).
    cpu = {name: (statistics.median(r[4] for r in rows), statistics.median(r[5] for r in rows))
           for name, rows in results.items()}
    print("CPU seconds, start to first load / 9 more pages: Tabrelle %.3f / %.3f, bare %.3f / %.3f; "
          "ratio %.2f / %.2f" % (cpu["Tabrelle"] + cpu["bare web view"] +
                                 (cpu["Tabrelle"][0] / cpu["bare web view"][0],
                                  cpu["Tabrelle"][1] / cpu["bare web view"][1])))
    server.shutdown()


if __name__ == "__main__":
    main()
