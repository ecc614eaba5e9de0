#!/usr/bin/python3
"""A TCP proxy on loopback that delays every byte by a fixed time in each
direction, so that a sender on this machine meets the round trips of a real
network.

Use: bench/delay_proxy.py TARGET_PORT DELAY_MS
It listens on a free port of 127.0.0.1, prints "port <n>" on its first line
and forwards every connection to 127.0.0.1:TARGET_PORT until it is killed.
Each chunk read on one side is written to the other DELAY_MS milliseconds
after it arrived, in order; the delay does not limit the throughput. A
connect to the proxy completes at once (the system accepts it), so the
proxy connects on to the server three delays later: the server's greeting
then reaches the client two round trips after its connect, as on a network
where the handshake takes one round trip and the greeting another.
"""

import asyncio
import sys
import time


async def pipe(reader, writer, delay):
    """Forwards reader to writer, each chunk delay seconds after it came."""
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, chunk = await queue.get()
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            if chunk is None:
                writer.write_eof() if writer.can_write_eof() else None
                return
            writer.write(chunk)
            await writer.drain()

    delivering = asyncio.ensure_future(deliver())
    try:
        while True:
            chunk = await reader.read(256 * 1024)
            queue.put_nowait((time.monotonic() + delay, chunk or None))
            if not chunk:
                break
        await delivering
    except (ConnectionError, OSError):
        delivering.cancel()
    finally:
        writer.close()


async def serve(target_port, delay):
    async def on_client(client_reader, client_writer):
        await asyncio.sleep(3 * delay)
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pipe(client_reader, server_writer, delay), pipe(server_reader, client_writer, delay),
                             return_exceptions=True)

    server = await asyncio.start_server(on_client, "127.0.0.1", 0, backlog=512)
    print("port %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    asyncio.run(serve(int(sys.argv[1]), float(sys.argv[2]) / 1000.0))


if __name__ == "__main__":
    main()
