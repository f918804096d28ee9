"""The common-runtime engine's loopback peers: serve on 127.0.0.1:PORT until ended.

  engine_peer.py PORT h1            HTTP/1.1 over TCP, parsed by h11 (python3-h11)
  engine_peer.py PORT h2 CERT KEY   HTTP/2 over TLS (ALPN "h2"), by h2 (python3-h2), recording the frames it receives

HTTP/1.1 routes: /early (a 200 with "early" before the body is read, ended once the body has ended), /interim (a 100
with X-Interim, then a 200 with X-Main), /trailers (a chunked answer: "first", then, once /open has been asked,
"second" and the trailer X-Trailer: t), /open, /upload (answers "<length> <sha256> <chunk sizes comma-separated>
<trailer name=value ...>" of the body as received), /drop (closes before a byte of answer), /cut (promises 1000
bytes, sends 5 and closes), /status/<n> (that status, body "s").
HTTP/2 routes: /record (answers the DATA frame lengths received, in order, "e" after the one with END_STREAM),
/blocks (a 100 with x-interim, a 200 with x-main twice, "body", then the trailer x-trailer: t), /silent (reads the
request and never answers); every reset stream prints "EVENT reset <path> <error code>".
"""

import hashlib
import socketserver
import ssl
import sys
import threading

OPENED = threading.Event()


def h1_serve(sock):
    import h11

    conn = h11.Connection(h11.SERVER)
    # A client that stops in the middle of a body is not waited for longer than this.
    sock.settimeout(10)

    def send(*events):
        for ev in events:
            data = conn.send(ev)
            if data:
                sock.sendall(data)

    def next_event():
        while True:
            ev = conn.next_event()
            if ev is h11.NEED_DATA:
                conn.receive_data(sock.recv(65536))
                continue
            return ev

    while True:
        ev = next_event()
        if not isinstance(ev, h11.Request):
            return
        path = ev.target.decode()
        if path == '/early':
            # Answers at once, then reads the body, and ends the answer only once the body has ended.
            send(h11.Response(status_code=200, headers=[('Transfer-Encoding', 'chunked')]), h11.Data(data=b'early'))
        length, digest, chunks, trailers = 0, hashlib.sha256(), [], []
        while True:
            body = next_event()
            if isinstance(body, h11.Data):
                length += len(body.data)
                digest.update(body.data)
                if body.chunk_start:
                    chunks.append(0)
                if chunks:
                    chunks[-1] += len(body.data)
            elif isinstance(body, h11.EndOfMessage):
                trailers = [n.decode() + '=' + v.decode() for n, v in body.headers]
                break
            else:
                return
        if path == '/drop':
            return
        if path == '/early':
            send(h11.EndOfMessage())
        elif path == '/interim':
            send(h11.InformationalResponse(status_code=100, headers=[('X-Interim', '1')]),
                 h11.Response(status_code=200, headers=[('X-Main', '2'), ('Content-Length', '2')]),
                 h11.Data(data=b'ok'), h11.EndOfMessage())
        elif path == '/trailers':
            send(h11.Response(status_code=200, headers=[('Transfer-Encoding', 'chunked'), ('X-Main', '2')]),
                 h11.Data(data=b'first'))
            OPENED.wait(30)
            send(h11.Data(data=b'second'), h11.EndOfMessage(headers=[('X-Trailer', 't')]))
        elif path == '/open':
            OPENED.set()
            send(h11.Response(status_code=204, headers=[]), h11.EndOfMessage())
        elif path == '/upload':
            text = '%d %s %s %s' % (length, digest.hexdigest(), ','.join(map(str, chunks)) or '-',
                                    ' '.join(trailers) or '-')
            send(h11.Response(status_code=200, headers=[('Content-Length', str(len(text)))]),
                 h11.Data(data=text.encode()), h11.EndOfMessage())
        elif path == '/cut':
            send(h11.Response(status_code=200, headers=[('Content-Length', '1000')]), h11.Data(data=b'12345'))
            return
        elif path.startswith('/status/'):
            send(h11.Response(status_code=int(path[8:]), headers=[('Content-Length', '1')]), h11.Data(data=b's'),
                 h11.EndOfMessage())
        else:
            send(h11.Response(status_code=404, headers=[('Content-Length', '0')]), h11.EndOfMessage())
        conn.start_next_cycle()


def h2_serve(sock):
    import h2.config
    import h2.connection
    import h2.events

    conn = h2.connection.H2Connection(config=h2.config.H2Configuration(client_side=False))
    conn.initiate_connection()
    sock.sendall(conn.data_to_send())
    paths, frames = {}, {}
    while True:
        data = sock.recv(65536)
        if not data:
            return
        for ev in conn.receive_data(data):
            if isinstance(ev, h2.events.RequestReceived):
                paths[ev.stream_id] = dict(ev.headers).get(b':path', b'').decode()
                frames[ev.stream_id] = []
            elif isinstance(ev, h2.events.DataReceived):
                frames[ev.stream_id].append(str(len(ev.data)))
                if ev.flow_controlled_length:
                    conn.acknowledge_received_data(ev.flow_controlled_length, ev.stream_id)
                if ev.stream_ended is not None:
                    frames[ev.stream_id][-1] += 'e'
            elif isinstance(ev, h2.events.StreamEnded):
                if paths.get(ev.stream_id) == '/record':
                    body = ','.join(frames[ev.stream_id]).encode()
                    conn.send_headers(ev.stream_id, [(':status', '200'), ('content-length', str(len(body)))])
                    conn.send_data(ev.stream_id, body, end_stream=True)
                elif paths.get(ev.stream_id) == '/blocks':
                    conn.send_headers(ev.stream_id, [(':status', '100'), ('x-interim', '1')])
                    conn.send_headers(ev.stream_id, [(':status', '200'), ('x-main', 'a'), ('x-main', 'b')])
                    conn.send_data(ev.stream_id, b'body')
                    conn.send_headers(ev.stream_id, [('x-trailer', 't')], end_stream=True)
            elif isinstance(ev, h2.events.StreamReset):
                print('EVENT reset %s %d' % (paths.get(ev.stream_id), ev.error_code), flush=True)
        sock.sendall(conn.data_to_send())


def main():
    port, mode = int(sys.argv[1]), sys.argv[2]
    context = None
    if mode == 'h2':
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        context.set_alpn_protocols(['h2'])

    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            try:
                if context is None:
                    h1_serve(self.request)
                else:
                    with context.wrap_socket(self.request, server_side=True) as tls:
                        h2_serve(tls)
            except Exception:  # a client gone mid-exchange, a protocol error: this connection ends
                pass

    class Server(socketserver.ThreadingTCPServer):
        daemon_threads = True
        allow_reuse_address = True

    Server(('127.0.0.1', port), Handler).serve_forever()


if __name__ == '__main__':
    main()
