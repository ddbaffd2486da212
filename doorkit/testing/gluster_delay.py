#!/usr/bin/env python3
"""A network between the GlusterFS rig's clients and its server.

    gluster_delay.py LISTEN_HOST TARGET_HOST PORT[,PORT...] DELAY_MS JITTER_MS COUNT_FILE [DELAY_FILE]

Listens on LISTEN_HOST at each PORT and passes every connection on to
TARGET_HOST at the same port, holding each piece of data DELAY_MS (plus or
minus up to JITTER_MS, drawn evenly) in each direction, in order: a round
trip costs twice the delay, as across a real network. For kernels without
the netem queueing discipline (`tc qdisc ... netem delay`).

It counts the calls the clients send (the RPC records of the ONC RPC record
marking, one per request) and keeps the count, a decimal number, in
COUNT_FILE: the round trips that reach the server. On SIGHUP it takes the
delay and jitter anew from DELAY_FILE ("<ms> <jitter ms>") and writes them
to DELAY_FILE.applied. Runs until it is killed.
Both hosts are the rig's addresses inside its own network namespace.
"""
import asyncio
import os
import random
import signal
import sys
import time


class Counter:
    def __init__(self, path):
        self.calls = 0
        self.fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        self.write()

    def write(self):
        os.pwrite(self.fd, b"%20d\n" % self.calls, 0)


DELAY = [0.0, 0.0]


async def pipe(reader, writer, counter):
    """Copies reader to writer, each piece held for the delay, in order."""
    queue = asyncio.Queue()
    pending = b""

    async def deliver():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()
        writer.close()

    sender = asyncio.ensure_future(deliver())
    last_due = 0.0
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            if counter is not None:
                # Record marking: a 4-byte header per fragment (high bit:
                # the record's last), then that many bytes.
                pending += data
                while len(pending) >= 4:
                    header = int.from_bytes(pending[:4], "big")
                    length = header & 0x7FFFFFFF
                    if len(pending) < 4 + length:
                        break
                    pending = pending[4 + length:]
                    if header & 0x80000000:
                        counter.calls += 1
                counter.write()
            delay, jitter = DELAY
            d = (delay + random.uniform(-jitter, jitter)) / 1000.0
            last_due = max(last_due, time.monotonic() + max(d, 0.0))
            queue.put_nowait((last_due, data))
    except ConnectionError:
        pass
    queue.put_nowait((0, None))
    try:
        await sender
    except ConnectionError:
        pass


async def main():
    listen, target, ports, delay, jitter, count_file = sys.argv[1:7]
    DELAY[:] = [float(delay), float(jitter)]
    counter = Counter(count_file)
    if len(sys.argv) > 7:
        delay_file = sys.argv[7]

        def reread():
            with open(delay_file) as f:
                DELAY[:] = [float(v) for v in f.read().split()[:2]]
            with open(delay_file + ".applied", "w") as f:
                f.write("%g %g\n" % tuple(DELAY))

        asyncio.get_running_loop().add_signal_handler(signal.SIGHUP, reread)

    def handler(port):
        async def handle(client_reader, client_writer):
            try:
                server_reader, server_writer = await asyncio.open_connection(target, port)
            except OSError:
                client_writer.close()
                return
            await asyncio.gather(pipe(client_reader, server_writer, counter),
                                 pipe(server_reader, client_writer, None))
        return handle

    servers = [await asyncio.start_server(handler(int(p)), listen, int(p)) for p in ports.split(",")]
    await asyncio.gather(*(s.serve_forever() for s in servers))


if __name__ == "__main__":
    asyncio.run(main())
