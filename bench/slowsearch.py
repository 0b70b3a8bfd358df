#!/usr/bin/env python3
"""Clients that ask for the slowest searches, for scripts/bench-serve.sh.

CLIENTS processes, each on a keep-alive connection to 127.0.0.1:PORT, send
searches of short prefixes and common words in ever new combinations (so
that none is answered from the cache) until SECONDS pass. Then one line:
the searches' count, median, 99th percentile and maximum latency, and how
many were not answered 200.

    python3 bench/slowsearch.py PORT [CLIENTS] [SECONDS]
"""
import http.client
import itertools
import multiprocessing
import statistics
import sys
import time

LETTERS = "abcdefghilmnoprstw"


def queries(client, clients):
    combos = itertools.combinations(LETTERS, 4)
    for n, combo in enumerate(combos):
        if n % clients != client:
            continue
        stars = [c + "*" for c in combo]
        yield "/search?q=" + "+".join(stars)
        yield "/search?q=%22" + "+".join(stars[:2]) + "%22+%22and+the%22"


def client(port, index, clients, seconds, out):
    end = time.monotonic() + seconds
    times, failed = [], 0
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    for target in itertools.cycle(list(queries(index, clients))):
        if time.monotonic() >= end:
            break
        start = time.monotonic()
        try:
            connection.request("GET", target)
            response = connection.getresponse()
            response.read()
            if response.status != 200:
                failed += 1
        except (OSError, http.client.HTTPException):
            failed += 1
            connection.close()
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
            continue
        times.append((time.monotonic() - start) * 1000)
    out.put((times, failed))


def main():
    port = int(sys.argv[1])
    clients = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10
    out = multiprocessing.Queue()
    procs = [multiprocessing.Process(target=client, args=(port, k, clients, seconds, out)) for k in range(clients)]
    for p in procs:
        p.start()
    times, failed = [], 0
    for _ in procs:
        t, f = out.get()
        times += t
        failed += f
    for p in procs:
        p.join()
    times.sort()
    if not times:
        print(f"no search answered ({failed} failed)")
        return
    p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
    print(f"{len(times)} searches by {clients} clients: median {statistics.median(times):.2f} ms, "
          f"99th {p99:.2f} ms, max {times[-1]:.2f} ms, {failed} not 200")


if __name__ == "__main__":
    main()
