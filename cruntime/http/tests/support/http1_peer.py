# An HTTP/1.1 peer for the connection tests, on Python's http.server: prints "PORT <n>", then serves until killed.
#   http1_peer.py [--tls CERT KEY]
# Routes: /length (Content-Length body), /chunked (chunked body with a trailer), /nocontent (204), /cached (304 for
# If-None-Match "v1"), /echo (the request as the standard library parsed it; POST and PUT too, chunked uploads read by
# hand with their trailer), /close (answers with Connection: close), /http10 (an HTTP/1.0 body delimited by the close),
# /cut and /cutchunked (a body cut short by the close), /upgrade (101, then raw bytes), /trickle (one byte every
# 200 ms), /connections (how many connections this peer has accepted).
import http.client
import http.server
import socket
import ssl
import sys
import threading
import time

ACCEPTED = 0
ACCEPTED_LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def read_body(self):
        chunks, trailers, body = [], [], b''
        if self.headers.get('Transfer-Encoding', '').lower().endswith('chunked'):
            while True:
                line = self.rfile.readline(70000)
                if not line.endswith(b'\r\n'):
                    raise ValueError('chunk line')
                size, _, ext = line[:-2].partition(b';')
                size = int(size, 16)
                chunks.append(size)
                if size == 0:
                    break
                body += self.rfile.read(size)
                if self.rfile.read(2) != b'\r\n':
                    raise ValueError('chunk end')
            trailers = list(http.client.parse_headers(self.rfile).items())
        else:
            body = self.rfile.read(int(self.headers.get('Content-Length', '0')))
        return body, chunks, trailers

    def answer(self, status, body, extra=()):
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if self.command != 'HEAD':
            self.wfile.write(body)

    def echo(self):
        body, chunks, trailers = self.read_body()
        lines = ['method ' + self.command, 'path ' + self.path]
        lines += ['header %s: %s' % kv for kv in self.headers.items()]
        lines += ['chunk %d' % size for size in chunks]
        lines += ['trailer %s: %s' % kv for kv in trailers]
        lines.append('body ' + body.decode('latin-1'))
        self.answer(200, ('\n'.join(lines) + '\n').encode('latin-1'), [('Content-Type', 'text/plain')])

    def raw_and_close(self, data):
        self.wfile.write(data)
        self.wfile.flush()
        self.close_connection = True

    def route(self):
        path = self.path.split('?')[0]
        if path.startswith('/echo'):
            return self.echo()
        if path == '/length':
            return self.answer(200, b'fixed length body\r\n', [('X-Path', self.path), ('Set-Cookie', 'session=sekrit')])
        if path == '/chunked':
            self.send_response(200)
            self.send_header('Transfer-Encoding', 'chunked')
            self.send_header('Trailer', 'X-Checksum')
            self.end_headers()
            if self.command != 'HEAD':
                for piece in (b'hello ', b'chunked ', b'world'):
                    self.wfile.write(b'%x\r\n%s\r\n' % (len(piece), piece))
                self.wfile.write(b'0\r\nX-Checksum: 5d41402a\r\n\r\n')
            return
        if path == '/nocontent':
            self.send_response(204)
            self.end_headers()
            return
        if path == '/cached' and self.headers.get('If-None-Match') == '"v1"':
            self.send_response(304)
            self.send_header('ETag', '"v1"')
            self.end_headers()
            return
        if path == '/close':
            self.close_connection = True
            return self.answer(200, b'last one', [('Connection', 'close')])
        if path == '/http10':
            return self.raw_and_close(b'HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n' + b'until the end' * 1000)
        if path == '/cut':
            return self.raw_and_close(b'HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b')
        if path == '/cutchunked':
            return self.raw_and_close(b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n')
        if path == '/upgrade':
            self.raw_and_close(b'HTTP/1.1 101 Switching Protocols\r\nUpgrade: x-test\r\nConnection: Upgrade\r\n\r\n'
                               b'bytes of the next protocol')
            time.sleep(0.2)
            return
        if path == '/trickle':
            self.send_response(200)
            self.send_header('Content-Length', '1000')
            self.end_headers()
            for _ in range(1000):
                try:
                    self.wfile.write(b'x')
                    self.wfile.flush()
                except OSError:
                    return
                time.sleep(0.2)
            return
        if path == '/connections':
            with ACCEPTED_LOCK:
                count = ACCEPTED
            return self.answer(200, str(count).encode())
        return self.answer(404, b'no such route')

    do_GET = do_HEAD = do_POST = do_PUT = route


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 256

    def get_request(self):
        conn, addr = super().get_request()
        global ACCEPTED
        with ACCEPTED_LOCK:
            ACCEPTED += 1
        return conn, addr


server = Server(('127.0.0.1', 0), Handler)
if len(sys.argv) == 4 and sys.argv[1] == '--tls':
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print('PORT', server.server_address[1], flush=True)
server.serve_forever()
