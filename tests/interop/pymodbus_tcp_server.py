#!/usr/bin/python3
"""A Modbus TCP server built with pymodbus, as an independent peer for our client.

Listens on 127.0.0.1 on a free port and prints "PORT <n>" once it accepts connections, or
"SKIP <reason>" when pymodbus can't be used. Units 17 and 255 each hold 200 holding registers,
register i starting at 1000 + i. Runs until its standard input closes.
"""
import asyncio
import logging
import sys

try:
    from pymodbus.datastore import (
        ModbusSequentialDataBlock,
        ModbusServerContext,
        ModbusSlaveContext,
    )
    from pymodbus.server.async_io import ModbusTcpServer
except Exception as exc:  # pylint: disable=broad-except
    print(f"SKIP pymodbus is not importable: {exc}", flush=True)
    sys.exit(0)

UNITS = (17, 255)
REGISTER_COUNT = 200
FIRST_VALUE = 1000


def unit_context():
    values = [FIRST_VALUE + i for i in range(REGISTER_COUNT)]
    return ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, values), zero_mode=True)


async def serve():
    # Connections cut at shutdown are expected; keep the test output clean.
    logging.getLogger("pymodbus").setLevel(logging.CRITICAL)
    context = ModbusServerContext(slaves={u: unit_context() for u in UNITS}, single=False)
    server = ModbusTcpServer(context, address=("127.0.0.1", 0))
    task = asyncio.create_task(server.serve_forever())
    await server.serving
    port = server.server.sockets[0].getsockname()[1]
    print(f"PORT {port}", flush=True)
    # The test holds our standard input; when it closes (or the test dies) we end.
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)
    await server.shutdown()
    task.cancel()


if __name__ == "__main__":
    try:
        asyncio.run(serve())
    except Exception as exc:  # pylint: disable=broad-except
        print(f"SKIP pymodbus server did not start: {exc}", flush=True)
