#!/usr/bin/python3
"""tarvex-sim checked with a VISA client we did not write (PyVISA with the
pyvisa-py back end): identification and status byte over the raw socket
("socket") or over VXI-11 ("instr"; pyvisa-py finds that port only through a
running portmapper). Exit code 77 means skipped."""
import os
import socket
import subprocess
import sys
import tempfile

SKIP = 77


def skip(why):
    print("SKIPPED: " + why)
    sys.exit(SKIP)


try:
    import pyvisa
    import pyvisa_py  # noqa: F401  (the back end must be there too)
except ImportError:
    skip("python3-pyvisa and python3-pyvisa-py are not installed (Debian packages; scripts/install-deps)")


def portmapper_running():
    try:
        with socket.create_connection(("127.0.0.1", 111), timeout=1):
            return True
    except OSError:
        return False


def main():
    sim_path, mode = sys.argv[1], sys.argv[2]
    if mode == "instr" and not portmapper_running():
        skip("no portmapper on 127.0.0.1:111 (Debian: rpcbind -w); the VXI-11 check needs one")
    idn = "Norvik,VANT-7,%d,1.50 SP2" % os.getpid()
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "commands.log")
        args = [sim_path, "--socket-port", "0", "--vxi11-port", "0", "--idn", idn, "--log", log]
        if mode == "socket":
            args.append("--no-portmap")
        sim = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            socket_resource = sim.stdout.readline().split()[1]
            sim.stdout.readline()  # INSTR <port>
            rm = pyvisa.ResourceManager("@py")
            if mode == "socket":
                r = rm.open_resource(socket_resource, read_termination="\n", write_termination="\n",
                                     timeout=3000)
                check(r.query("*IDN?"), idn, "*IDN? over the socket")
                check(r.query("*STB?"), "0", "*STB? over the socket")
                r.write("*ESE 32")
                r.write("NOSUCH?")
                check(r.query("*STB?"), "32", "*STB? after an unknown query")
            else:
                r = rm.open_resource("TCPIP::127.0.0.1::INSTR", timeout=3000)
                check(r.query("*IDN?").strip(), idn, "*IDN? over VXI-11")
                check(r.read_stb(), 0, "status byte over VXI-11")
                r.write("*ESE 32")
                r.write("NOSUCH?")
                check(r.read_stb(), 32, "status byte after an unknown query")
                check(r.query("STAT:OPER?").strip(), "0", "STAT:OPER? over VXI-11")
            r.close()
            rm.close()
        finally:
            sim.terminate()
            sim.wait(5)
        with open(log) as f:
            commands = [line.rstrip("\n") for line in f if not line.startswith("@")]
        check(commands[0], "*IDN?", "first command logged")
    print("OK: pyvisa-py talks to tarvex-sim over " + mode)


def check(got, expected, what):
    if got != expected:
        print("FAILED: %s: got %r, expected %r" % (what, got, expected))
        sys.exit(1)


if __name__ == "__main__":
    main()
