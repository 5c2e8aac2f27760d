"""The network rows of the end-to-end benchmark: the board's line served by a ser2net on
127.0.0.1 over RFC 2217, reached by tavterm directly (rfc2217://) or, as a picocom user does
today, through a pty bridge (gensiot) in front of picocom."""

import os
import shutil
import signal
import socket
import subprocess
import time

import bench_programs


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    local = "0100007F:%04X" % port
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            if fields[1] == local and fields[3] == "0A":
                return True
    return False


class Server:
    """ser2net in the foreground with its config in the work directory, on a free port."""

    def __init__(self, device, workdir, rfc2217=True, options=None):
        self.port = free_port()
        config = os.path.join(workdir, "ser2net.yaml")
        accepter = "telnet(rfc2217),tcp" if rfc2217 else "tcp"
        with open(config, "w") as f:
            f.write("connection: &board\n"
                    f"  accepter: {accepter},127.0.0.1,{self.port}\n"
                    f"  connector: serialdev,{device},9600n81,local\n")
            if options:
                f.write("  options:\n" + "".join(f"    {k}: {v}\n" for k, v in options.items()))
        log = open(os.path.join(workdir, "ser2net.log"), "wb")
        self.proc = subprocess.Popen(["ser2net", "-n", "-u", "-P",
                                      os.path.join(workdir, "ser2net.pid"), "-c", config],
                                     stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not listening(self.port):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError("ser2net did not start listening")
            time.sleep(0.02)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(timeout=5)


class Networked:
    """Puts a ser2net between the board's line and the program; `cleanup` stops what `prepare`
    started."""
    needs = ("ser2net",)

    def missing(self):
        for tool in self.needs:
            if not shutil.which(tool):
                return f"{tool} not found"
        return super().missing()

    def prepare(self, device, workdir):
        self.server = Server(device, workdir)
        return self.reach(workdir)

    def cleanup(self):
        self.server.stop()


class TavtermRfc2217(Networked, bench_programs.Tavterm):
    name = "tavterm-rfc2217"

    def reach(self, workdir):
        return f"rfc2217://127.0.0.1:{self.server.port}"


class PicocomBridged(Networked, bench_programs.Picocom):
    """picocom on a pty that gensiot bridges to the server's RFC 2217 port."""
    name = "picocom-bridged"
    needs = ("ser2net", "gensiot")

    def reach(self, workdir):
        link = os.path.join(workdir, "bridge")
        log = open(os.path.join(workdir, "gensiot.log"), "wb")
        self.bridge = subprocess.Popen(
            ["gensiot", "-i", f"pty(link={link},raw)",
             f"telnet(rfc2217),tcp,127.0.0.1,{self.server.port}"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        deadline = time.monotonic() + 10
        while not os.path.exists(link):
            if time.monotonic() > deadline or self.bridge.poll() is not None:
                raise RuntimeError("gensiot did not make its pty")
            time.sleep(0.02)
        return link

    def cleanup(self):
        if self.bridge.poll() is None:
            self.bridge.kill()
            self.bridge.wait()
        super().cleanup()


def make(name, args):
    return {"tavterm-rfc2217": lambda: TavtermRfc2217(args.tavterm),
            "picocom-bridged": PicocomBridged}[name]()
