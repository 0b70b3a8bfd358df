#!/usr/bin/env python3
"""Slow clients beside a probe, for scripts/bench-serve.sh.

Opens COUNT connections to 127.0.0.1:PORT, spread over the source addresses
127.0.0.2 to 127.0.0.9, each sending a request header one byte every
INTERVAL seconds and never finishing it (one closed by the server is opened
again), in a process of their own. Meanwhile, from 127.0.0.1, a probe asks
for PATH on a fresh connection every 0.2 s and times its whole answer. After SECONDS, one line:
the probes' median, 99th percentile and maximum, how many failed, and how
many slow connections were open at the end.

    python3 bench/trickle.py PORT [COUNT] [INTERVAL] [SECONDS] [PATH]
"""
import asyncio
import multiprocessing
import resource
import socket
import statistics
import sys
import time

HEADER = b"GET /Gen/1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 100000


async def slow(port, source, interval, stop, open_now):
    while not stop.is_set():
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0))
        except OSError:
            await asyncio.sleep(0.5)
            continue
        open_now[0] += 1
        try:
            for i in range(len(HEADER)):
                if stop.is_set():
                    break
                writer.write(HEADER[i:i + 1])
                await writer.drain()
                try:
                    data = await asyncio.wait_for(reader.read(1024), interval)
                    if not data:
                        break  # closed by the server
                except asyncio.TimeoutError:
                    pass
        except OSError:
            pass
        finally:
            open_now[0] -= 1
            writer.close()


async def trickle(port, count, interval, stop, open_now):
    tasks = []
    for k in range(count):
        tasks.append(asyncio.create_task(slow(port, "127.0.0.%d" % (2 + k % 8), interval, stop, open_now)))
        if k % 100 == 99:
            await asyncio.sleep(0.05)
    while not stop.is_set():
        await asyncio.sleep(0.1)
    for t in tasks:
        t.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)


class Flag:
    """A stop flag and a count shared with the probing process."""

    def __init__(self, stop, held):
        self.stop, self.held = stop, held

    def is_set(self):
        return self.stop.value != 0


class Count:
    def __init__(self, held):
        self.held = held

    def __getitem__(self, _):
        return self.held.value

    def __setitem__(self, _, value):
        self.held.value = value


def load(port, count, interval, stop, held):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    asyncio.run(trickle(port, count, interval, Flag(stop, held), Count(held)))


def probe(port, path):
    start = time.perf_counter()
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(b"GET " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        data = b""
        while True:
            piece = s.recv(65536)
            if not piece:
                break
            data += piece
    if not data.startswith(b"HTTP/1.1 200"):
        raise OSError("no answer")
    return (time.perf_counter() - start) * 1000


def main():
    port = int(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    interval = float(sys.argv[3]) if len(sys.argv) > 3 else 2.0
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 20.0
    path = sys.argv[5] if len(sys.argv) > 5 else "/Gen/1"
    stop = multiprocessing.Value("i", 0)
    held = multiprocessing.Value("i", 0)
    slow_clients = multiprocessing.Process(target=load, args=(port, count, interval, stop, held))
    slow_clients.start()
    time.sleep(min(3.0, seconds / 4))  # all of them connected and trickling
    times, failed = [], 0
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        try:
            times.append(probe(port, path))
        except OSError:
            failed += 1
        time.sleep(0.2)
    at_end = held.value
    stop.value = 1
    slow_clients.join(10)
    if slow_clients.is_alive():
        slow_clients.terminate()
    times.sort()
    if times:
        p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
        print("probe beside %d slow connections (%d open at the end): median %.2f ms, 99th %.2f ms, max %.2f ms, "
              "%d probes, %d failed" % (count, at_end, statistics.median(times), p99, times[-1], len(times), failed))
    else:
        print("probe beside %d slow connections: no probe answered, %d failed" % (count, failed))


if __name__ == "__main__":
    main()
