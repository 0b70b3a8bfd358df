#!/usr/bin/env python3
"""Memory of idle kept-alive connections, for scripts/bench-serve.sh.

Reads the resident memory of process PID, then opens COUNT connections to
127.0.0.1:PORT (spread over the source addresses 127.0.0.2 to 127.0.0.9),
asks for PATH once on each and keeps each open, idle, after its answer;
after a second, reads the memory again. One line: the connections held,
the memory before and after, and what each connection holds.

    python3 bench/idle.py PID PORT [COUNT] [PATH]
"""
import resource
import socket
import sys
import time


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    pid, port = int(sys.argv[1]), int(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 3000
    path = sys.argv[4] if len(sys.argv) > 4 else "/Gen/1"
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, count + 100)), hard))
    request = f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode()
    before = resident_kb(pid)
    held = []
    for k in range(count):
        s = socket.socket()
        s.bind((f"127.0.0.{2 + k % 8}", 0))
        s.connect(("127.0.0.1", port))
        s.sendall(request)
        held.append(s)
    for s in held:  # each answer read whole: the connection is idle
        s.settimeout(5)
        data = b""
        while b"\r\n\r\n" not in data:
            data += s.recv(65536)
        head, _, body = data.partition(b"\r\n\r\n")
        length = next(int(line.split(b":")[1]) for line in head.split(b"\r\n") if line.lower().startswith(b"content-length"))
        while len(body) < length:
            body += s.recv(65536)
    time.sleep(1)
    after = resident_kb(pid)
    open_now = 0
    for s in held:
        s.setblocking(False)
        try:
            open_now += s.recv(1) != b""
        except BlockingIOError:
            open_now += 1
        except OSError:
            pass
    print(f"{open_now} idle kept-alive connections: {before} kB before, {after} kB after, "
          f"{(after - before) / max(open_now, 1):.1f} kB each")
    for s in held:
        s.close()


if __name__ == "__main__":
    main()
