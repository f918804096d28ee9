#!/usr/bin/python3
"""A small HTTP proxy for loopback tests, for what a real proxy will not play.

Prints "PORT <n>" once listening on 127.0.0.1, then one line per request it reads ("REQUEST <request line>",
"HEADER <name>: <value>" for each header), and serves until killed.

    connect_proxy.py [--tls CERT KEY] [--auth USER:PASSWORD] [--script NAME] [--delay-ms N] [--dribble]

Scripts for CONNECT:
    tunnel (default)  "200 Connection established", then bytes both ways until either side closes.
    reject-close      "407" with a Proxy-Authenticate challenge, then the connection is closed.
    forbidden         "403", then the connection is closed.
    close-tunnel      "200 Connection established", then the connection is closed at once.
    body200           "200" with "Content-Length: 5" and five bytes, then the tunnel.
--delay-ms waits before the first byte of the answer; --dribble sends the answer's head one byte at a time.
Requests other than CONNECT are forwarded to the host of their absolute URI (the request line is rewritten to the
origin form); with --auth, a request without the right Proxy-Authorization gets a 407 and the connection closes.
"""

import argparse
import base64
import select
import socket
import ssl
import sys
import threading
import time
import urllib.parse

OUT_LOCK = threading.Lock()


def say(line):
    with OUT_LOCK:
        sys.stdout.write(line + '\n')
        sys.stdout.flush()


def read_head(conn):
    data = b''
    while b'\r\n\r\n' not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None, b''
        data += chunk
        if len(data) > 65536:
            return None, b''
    head, _, rest = data.partition(b'\r\n\r\n')
    return head.decode('latin-1').split('\r\n'), rest


def send_answer(conn, answer, args):
    if args.delay_ms:
        time.sleep(args.delay_ms / 1000.0)
    if args.dribble:
        for i in range(len(answer)):
            conn.sendall(answer[i:i + 1])
            time.sleep(0.002)
    else:
        conn.sendall(answer)


def pump(a, b):
    sockets = [a, b]
    try:
        while True:
            readable, _, _ = select.select(sockets, [], [], 30)
            if not readable:
                return
            for s in readable:
                data = s.recv(65536)
                if not data:
                    return
                # A TLS socket may hold decrypted bytes that select() cannot see.
                while isinstance(s, ssl.SSLSocket) and s.pending():
                    data += s.recv(s.pending())
                (b if s is a else a).sendall(data)
    except OSError:
        return


def authorized(headers, args):
    if not args.auth:
        return True
    want = 'Basic ' + base64.b64encode(args.auth.encode()).decode()
    return any(n.lower() == 'proxy-authorization' and v == want for n, v in headers)


REJECT = (b'HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm="test"\r\n'
          b'Content-Length: 0\r\nConnection: close\r\n\r\n')
FORBIDDEN = b'HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n'
ESTABLISHED = b'HTTP/1.1 200 Connection established\r\n\r\n'


def handle(conn, args):
    try:
        lines, rest = read_head(conn)
        if not lines:
            return
        say('REQUEST ' + lines[0])
        headers = []
        for line in lines[1:]:
            name, _, value = line.partition(':')
            headers.append((name.strip(), value.strip()))
            say('HEADER %s: %s' % (name.strip(), value.strip()))
        method, target, _ = lines[0].split(' ', 2)
        if args.script == 'reject-close' or not authorized(headers, args):
            send_answer(conn, REJECT, args)
            return
        if args.script in ('forbidden', 'close-tunnel'):
            send_answer(conn, FORBIDDEN if args.script == 'forbidden' else ESTABLISHED, args)
            return
        if method == 'CONNECT':
            host, _, port = target.rpartition(':')
            upstream = socket.create_connection((host.strip('[]'), int(port)), timeout=10)
            if args.script == 'body200':
                answer = b'HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello'
            else:
                answer = b'HTTP/1.1 200 Connection established\r\n\r\n'
            send_answer(conn, answer, args)
            if rest:
                upstream.sendall(rest)
            pump(conn, upstream)
            upstream.close()
            return
        url = urllib.parse.urlsplit(target)
        upstream = socket.create_connection((url.hostname, url.port or 80), timeout=10)
        origin_form = (url.path or '/') + ('?' + url.query if url.query else '')
        kept = [(n, v) for n, v in headers if n.lower() not in ('proxy-authorization', 'proxy-connection')]
        head = '%s %s HTTP/1.1\r\n' % (method, origin_form) + ''.join('%s: %s\r\n' % hv for hv in kept) + '\r\n'
        upstream.sendall(head.encode('latin-1') + rest)
        pump(conn, upstream)
        upstream.close()
    except OSError:
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--tls', nargs=2, metavar=('CERT', 'KEY'))
    parser.add_argument('--auth')
    parser.add_argument('--script', default='tunnel',
                        choices=['tunnel', 'reject-close', 'forbidden', 'close-tunnel', 'body200'])
    parser.add_argument('--delay-ms', type=int, default=0)
    parser.add_argument('--dribble', action='store_true')
    args = parser.parse_args()

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(('127.0.0.1', 0))
    listener.listen(64)
    context = None
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
    say('PORT %d' % listener.getsockname()[1])
    while True:
        conn, _ = listener.accept()
        if context is not None:
            try:
                conn = context.wrap_socket(conn, server_side=True)
            except (OSError, ssl.SSLError) as error:
                say('TLS-REFUSED %s' % error)
                conn.close()
                continue
        threading.Thread(target=handle, args=(conn, args), daemon=True).start()


if __name__ == '__main__':
    main()
