"""A private view of the network for a test that needs a public host on loopback: the test runs again inside
its own mount, network and process namespaces, where loopback is up, a private /etc/hosts names the host
127.0.0.1 and a throw-away CA made at test time is the only one in the system's CA bundle. Nothing of it
reaches the real /etc, and every process left in the namespaces ends with the test."""

import os
import subprocess
import sys

from desktop_harness import check

# ctest's SKIP_RETURN_CODE for the tests that need root.
SKIPPED = 77
INSIDE_MARKER = "QN_PRIVATE_NETWORK"
HOSTS = "/etc/hosts"
CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


def enter(name, wrapper=None):
    """Runs the calling script again inside fresh namespaces (under `wrapper`, a command that runs another)
    and returns its exit status; None once inside. Without root it returns SKIPPED."""
    if os.environ.get(INSIDE_MARKER):
        return None
    if os.geteuid() != 0:
        print(f"{name}: skipped, private mount and network namespaces need root", file=sys.stderr)
        return SKIPPED
    env = dict(os.environ, **{INSIDE_MARKER: "1"})
    # --kill-child: a test that is itself killed (ctest's time-out) takes the namespace's processes along.
    command = ["unshare", "--mount", "--net", "--pid", "--fork", "--kill-child", "--mount-proc", "--",
               *(wrapper or []), sys.executable, os.path.abspath(sys.argv[0]), *sys.argv[1:]]
    return subprocess.run(command, env=env).returncode


def _openssl(*args, folder):
    done = subprocess.run(["openssl", *args], cwd=folder, capture_output=True, text=True, timeout=30)
    check(done.returncode == 0, f"openssl {args[0]} failed: {done.stderr.strip()}")


def make_certificates(folder, host):
    """A throw-away CA and a server certificate for the host signed by it; returns (CA, certificate, key)."""
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    _openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "1",
             "-subj", "/CN=Throw-away test CA", folder=folder)
    _openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", f"/CN={host}", folder=folder)
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write(f"subjectAltName=DNS:{host}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
             "-out", "server.pem", "-days", "1", "-extfile", "server.ext", folder=folder)
    return tuple(os.path.join(folder, name) for name in ("ca.pem", "server.pem", "server.key"))


def _bind(source, target):
    done = subprocess.run(["mount", "--bind", source, target], capture_output=True, text=True, timeout=10)
    check(done.returncode == 0, f"cannot bind {source} over {target}: {done.stderr.strip()}")


def take_over(folder, host):
    """Inside the namespaces: loopback up, the host on 127.0.0.1 and a throw-away CA as the only trusted
    one. Returns the server certificate and key for the host."""
    check(os.environ.get(INSIDE_MARKER), "take_over runs only inside the private namespaces")
    up = subprocess.run(["ip", "link", "set", "lo", "up"], capture_output=True, text=True, timeout=10)
    check(up.returncode == 0, f"cannot bring loopback up: {up.stderr.strip()}")
    ca, certificate, key = make_certificates(folder, host)
    hosts = os.path.join(folder, "hosts")
    with open(hosts, "w") as f:
        f.write(f"127.0.0.1 localhost {host}\n::1 localhost\n")
    _bind(hosts, HOSTS)
    _bind(ca, CA_BUNDLE)
    return certificate, key
