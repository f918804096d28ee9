"""A TLS server on loopback that writes records of the sizes a client asks for; prints "PORT <tls1.3> TLS12PORT <tls1.2>".

Arguments: the certificate (chain) and key files. The first port negotiates what both sides allow (TLS 1.3 here), the
second at most TLS 1.2. Each connection reads command lines:
  SEND <sizes> <total> <seed>  <total> bytes of SHAKE-128(<seed>), one record per piece, the pieces' sizes taken in
                               turn from the comma-separated <sizes>; then the SHA-256 of those bytes as one record
  PING                         answers "PONG\\n"
  BYE                          close_notify, then the connection ends
Records are made one by one in memory (so a record of one byte costs no system call) and written in large chunks.
"""
import hashlib
import socket
import ssl
import sys
import threading

FLUSH_AT = 1 << 20


class Connection:
    def __init__(self, sock, context):
        self.sock = sock
        self.incoming = ssl.MemoryBIO()
        self.outgoing = ssl.MemoryBIO()
        self.tls = context.wrap_bio(self.incoming, self.outgoing, server_side=True)
        self.buffered = b""

    def flush(self):
        data = self.outgoing.read()
        if data:
            self.sock.sendall(data)

    def receive(self):
        data = self.sock.recv(65536)
        if not data:
            raise EOFError
        self.incoming.write(data)

    def handshake(self):
        while True:
            try:
                self.tls.do_handshake()
                break
            except ssl.SSLWantReadError:
                self.flush()
                self.receive()
        self.flush()

    def line(self):
        while b"\n" not in self.buffered:
            try:
                data = self.tls.read(65536)
            except ssl.SSLWantReadError:
                self.flush()
                self.receive()
                continue
            if not data:  # close_notify
                raise EOFError
            self.buffered += data
        line, _, self.buffered = self.buffered.partition(b"\n")
        return line.decode("ascii").split()

    def send_records(self, sizes, total, seed):
        payload = memoryview(hashlib.shake_128(seed.encode()).digest(total))
        at = 0
        turn = 0
        while at < total:
            size = min(sizes[turn % len(sizes)], total - at)
            turn += 1
            self.tls.write(payload[at:at + size])
            at += size
            if self.outgoing.pending >= FLUSH_AT:
                self.flush()
        self.tls.write(hashlib.sha256(payload).digest())
        self.flush()

    def serve(self):
        self.handshake()
        while True:
            words = self.line()
            if words[0] == "SEND":
                self.send_records([int(s) for s in words[1].split(",")], int(words[2]), words[3])
            elif words[0] == "PING":
                self.tls.write(b"PONG\n")
                self.flush()
            elif words[0] == "BYE":
                try:
                    self.tls.unwrap()
                except ssl.SSLWantReadError:
                    pass
                self.flush()
                return


def serve(sock, context):
    try:
        Connection(sock, context).serve()
    except (EOFError, OSError, ssl.SSLError):
        pass
    finally:
        sock.close()


def listen(context):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)

    def accept():
        while True:
            sock, _ = listener.accept()
            threading.Thread(target=serve, args=(sock, context), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


def main():
    contexts = []
    for ceiling in (None, ssl.TLSVersion.TLSv1_2):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        if ceiling is not None:
            context.maximum_version = ceiling
        contexts.append(context)
    ports = [listen(c) for c in contexts]
    print("PORT %d TLS12PORT %d" % tuple(ports), flush=True)
    # Ends with the test: its standard input closes.
    sys.stdin.read()


main()
