#!/usr/bin/env python3
"""A TCP proxy that holds every chunk for a set time in each direction.

    delay_proxy.py --target HOST:PORT --delay-ms MS --port-file FILE [--listen-port PORT] [--stats FILE]

Listens on 127.0.0.1 (port 0: any free port), writes the port it got to
--port-file once it accepts, and connects each client to the target. A chunk
read from one side is written to the other --delay-ms later; order is kept
per direction and the two directions never wait for each other. On SIGTERM
or SIGINT it writes to --stats one line: "connections client_to_server_chunks
server_to_client_chunks client_to_server_bytes server_to_client_bytes
round_trips". A round trip is a request from the client that the server
answers: the client's chunks since the server last spoke, followed by the
server's answer, so a request written in pieces counts once, and a last
message that nobody answers (libpq's farewell as it closes) costs no wait
and is not counted.
"""

import argparse
import asyncio
import os
import signal
import socket
import sys

READ_SIZE = 256 * 1024


class Counts:
    def __init__(self):
        self.connections = 0
        self.chunks = {"up": 0, "down": 0}
        self.bytes = {"up": 0, "down": 0}
        self.round_trips = 0

    def line(self):
        return (f"{self.connections} {self.chunks['up']} {self.chunks['down']} "
                f"{self.bytes['up']} {self.bytes['down']} {self.round_trips}\n")


def no_delay(writer):
    # A held chunk must leave at once when its time comes, not wait for an ACK.
    sock = writer.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


async def pump(reader, writer, delay, counts, direction, talk):
    """Reads chunks as they come and writes each one delay seconds after it came."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()  # (due time, bytes); b"" marks the end

    async def read_side():
        try:
            while True:
                data = await reader.read(READ_SIZE)
                if data:
                    counts.chunks[direction] += 1
                    counts.bytes[direction] += len(data)
                    if direction == "up":
                        talk["asked"] = True
                    elif talk["asked"]:
                        counts.round_trips += 1
                        talk["asked"] = False
                queue.put_nowait((loop.time() + delay, data))
                if not data:
                    return
        except (ConnectionError, OSError):
            queue.put_nowait((loop.time() + delay, b""))

    async def write_side():
        try:
            while True:
                due, data = await queue.get()
                wait = due - loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if not data:
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                writer.write(data)
                await writer.drain()
        except (ConnectionError, OSError):
            pass

    await asyncio.gather(read_side(), write_side())


async def serve_client(client_reader, client_writer, target, delay, counts):
    host, port = target
    try:
        server_reader, server_writer = await asyncio.open_connection(host, port)
    except OSError as error:
        print(f"delay_proxy: cannot reach {host}:{port}: {error}", file=sys.stderr)
        client_writer.close()
        return
    counts.connections += 1
    no_delay(client_writer)
    no_delay(server_writer)
    talk = {"asked": False}  # whether the client spoke since the server last did
    try:
        await asyncio.gather(
            pump(client_reader, server_writer, delay, counts, "up", talk),
            pump(server_reader, client_writer, delay, counts, "down", talk),
        )
    finally:
        for writer in (client_writer, server_writer):
            writer.close()


async def main():
    parser = argparse.ArgumentParser(description="TCP proxy with a fixed delay each way")
    parser.add_argument("--target", required=True, help="HOST:PORT to connect each client to")
    parser.add_argument("--delay-ms", type=float, required=True, help="delay each way, in ms")
    parser.add_argument("--listen-port", type=int, default=0)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--stats")
    args = parser.parse_args()
    host, _, port = args.target.rpartition(":")
    target = (host or "127.0.0.1", int(port))
    delay = args.delay_ms / 1000.0
    counts = Counts()

    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signum in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(signum, stop.set)

    server = await asyncio.start_server(
        lambda r, w: serve_client(r, w, target, delay, counts), "127.0.0.1", args.listen_port)
    listening = server.sockets[0].getsockname()[1]
    # Written whole, then renamed: the waiting script never reads half a port.
    unfinished = args.port_file + ".new"
    with open(unfinished, "w") as out:
        out.write(f"{listening}\n")
    os.replace(unfinished, args.port_file)

    await stop.wait()
    server.close()
    if args.stats:
        with open(args.stats, "w") as out:
            out.write(counts.line())


if __name__ == "__main__":
    asyncio.run(main())
