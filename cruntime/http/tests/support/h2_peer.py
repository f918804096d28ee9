"""A scripted HTTP/2 server for what real servers will not do, over cleartext with prior knowledge.

Frames are written by hand (hyperframe and hpack of the python3-h2 stack parse and compress) so that the peer can break
the protocol on purpose. Each request's path picks its script; other paths are answered plainly. Events the tests check are printed as lines: "EVENT <conn> ...".
"""

import hashlib
import socket
import struct
import sys
import threading

from hpack import Decoder, Encoder

DATA, HEADERS, PRIORITY, RST_STREAM, SETTINGS, PUSH_PROMISE, PING, GOAWAY, WINDOW_UPDATE, CONTINUATION = range(10)
END_STREAM = ACK = 0x1
END_HEADERS = 0x4

print_lock = threading.Lock()


def event(conn_id, text):
    with print_lock:
        print('EVENT %d %s' % (conn_id, text), flush=True)


def frame(ftype, flags, sid, payload=b''):
    return struct.pack('>I', len(payload))[1:] + bytes([ftype, flags]) + struct.pack('>I', sid) + payload


def settings(pairs=(), ack=False):
    return frame(SETTINGS, ACK if ack else 0, 0, b''.join(struct.pack('>HI', k, v) for k, v in pairs))


def window_update(sid, increment):
    return frame(WINDOW_UPDATE, 0, sid, struct.pack('>I', increment))


class Closed(Exception):
    pass


class Conn:
    def __init__(self, sock, conn_id):
        self.sock = sock
        self.id = conn_id
        self.buf = b''
        self.enc = Encoder()
        self.dec = Decoder()
        self.bodies = {}
        self.ended = set()
        self.settings_acks = 0
        self.ping_acks = []
        self.grant_stream = True
        self.grant_connection = True
        self.received = 0

    def send(self, *frames):
        self.sock.sendall(b''.join(frames))

    def read_exact(self, n):
        while len(self.buf) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise Closed()
            self.buf += chunk
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def read_frame(self):
        head = self.read_exact(9)
        length = struct.unpack('>I', b'\0' + head[:3])[0]
        ftype, flags = head[3], head[4]
        sid = struct.unpack('>I', head[5:9])[0] & 0x7FFFFFFF
        return ftype, flags, sid, self.read_exact(length)

    def headers(self, sid, fields, end_stream=False):
        return frame(HEADERS, END_HEADERS | (END_STREAM if end_stream else 0), sid, self.enc.encode(fields))

    def respond(self, sid, body=b'', status=200, extra=(), trailers=None):
        fields = [(':status', str(status))] + list(extra)
        out = [self.headers(sid, fields, end_stream=not body and trailers is None)]
        for at in range(0, len(body), 16384):
            last = at + 16384 >= len(body)
            out.append(frame(DATA, END_STREAM if last and trailers is None else 0, sid, body[at:at + 16384]))
        if trailers is not None:
            out.append(self.headers(sid, trailers, end_stream=True))
        self.send(*out)

    def next_event(self):
        """Reads until something a script waits for: ('request', sid, fields, ended), ('data', sid), ('end', sid),
        ('goaway', code), ('rst', sid, code), ('settings_ack',), ('ping_ack', data)."""
        while True:
            ftype, flags, sid, payload = self.read_frame()
            if ftype == SETTINGS:
                if flags & ACK:
                    self.settings_acks += 1
                    return ('settings_ack',)
                self.send(settings(ack=True))
            elif ftype == PING:
                if flags & ACK:
                    return ('ping_ack', payload)
                self.send(frame(PING, ACK, 0, payload))
            elif ftype == HEADERS:
                block = payload
                if flags & 0x8:
                    block = block[1:len(block) - block[0]]
                if flags & 0x20:
                    block = block[5:]
                end = bool(flags & END_STREAM)
                while not flags & END_HEADERS:
                    ftype, flags, _, more = self.read_frame()
                    block += more
                fields = self.dec.decode(block)
                if end:
                    self.ended.add(sid)
                self.bodies.setdefault(sid, b'')
                return ('request', sid, dict(fields), end)
            elif ftype == DATA:
                self.bodies[sid] = self.bodies.get(sid, b'') + payload
                self.received += len(payload)
                if payload:
                    if self.grant_connection:
                        self.send(window_update(0, len(payload)))
                    if self.grant_stream:
                        self.send(window_update(sid, len(payload)))
                if flags & END_STREAM:
                    self.ended.add(sid)
                    return ('end', sid)
                return ('data', sid)
            elif ftype == GOAWAY:
                last, code = struct.unpack('>II', payload[:8])
                event(self.id, 'GOAWAY last=%d code=%d' % (last & 0x7FFFFFFF, code))
                return ('goaway', code)
            elif ftype == RST_STREAM:
                code = struct.unpack('>I', payload)[0]
                event(self.id, 'RST_STREAM %d code=%d' % (sid, code))
                return ('rst', sid, code)

    def wait_for(self, kind, sid=None):
        while True:
            ev = self.next_event()
            if ev[0] == kind and (sid is None or ev[1] == sid):
                return ev
            if ev[0] == 'request' and kind != 'request':
                self.pending.append(ev)

    def serve_plain(self, ev):
        """Answers a request plainly once its body is in: the body, or the path, echoed."""
        _, sid, fields, ended = ev
        if not ended:
            self.wait_for('end', sid)
        body = self.bodies.get(sid) or fields[':path'].encode()
        self.respond(sid, body, extra=[('content-length', str(len(body)))])


def script(conn, ev):
    _, sid, fields, ended = ev
    # A query only tells connections apart in the events.
    path = fields[':path'].split('?')[0]
    if path == '/goaway-higher':
        conn.serve_plain(ev)
        conn.send(frame(GOAWAY, 0, 0, struct.pack('>II', 1, 0)), frame(GOAWAY, 0, 0, struct.pack('>II', 3, 0)))
    elif path == '/goaway-midflight':
        # Two more requests follow this one; only this one is kept.
        others = []
        while len(others) < 2:
            nxt = conn.next_event()
            if nxt[0] == 'request':
                others.append(nxt)
        conn.send(frame(GOAWAY, 0, 0, struct.pack('>II', sid, 0)))
        conn.serve_plain(ev)
    elif path == '/stray-ping-ack':
        conn.send(frame(PING, ACK, 0, b'12345678'))
    elif path == '/data-beyond-window':
        # Four full frames without waiting for any WINDOW_UPDATE: one byte beyond a window of 65535, and nothing after
        # it that the other side would leave unread.
        out = [conn.headers(sid, [(':status', '200')])]
        out += [frame(DATA, 0, sid, b'x' * 16384) for _ in range(4)]
        conn.send(*out)
    elif path == '/continuation-interleaved':
        block = conn.enc.encode([(':status', '200'), ('x-long', 'v' * 100)])
        conn.send(frame(HEADERS, 0, sid, block[:10]), frame(PING, 0, 0, b'abcdefgh'), frame(CONTINUATION, END_HEADERS, sid, block[10:]))
    elif path == '/late-frames':
        # Frames for streams that closed long ago: allowed, and to be ignored.
        conn.send(window_update(1, 100), frame(RST_STREAM, 0, 3, struct.pack('>I', 8)))
        conn.serve_plain(ev)
    elif path.startswith('/content-length/'):
        declared, sent = (int(x) for x in path.split('/')[2:4])
        conn.send(conn.headers(sid, [(':status', '200'), ('content-length', str(declared))], end_stream=sent == 0))
        if sent:
            conn.send(frame(DATA, END_STREAM, sid, b'y' * sent))
    elif path.startswith('/status/'):
        conn.respond(sid, b'status', status=int(path.split('/')[2]))
    elif path == '/trailers':
        conn.respond(sid, b'body with trailers', trailers=[('x-checksum', 'abc123'), ('x-count', '2')])
    elif path == '/rst-after-end':
        # The whole response, then no interest in the rest of the request.
        conn.respond(sid, b'early answer')
        conn.send(frame(RST_STREAM, 0, sid, struct.pack('>I', 0)))
    elif path == '/window-zero':
        # Stream windows are not given back meanwhile: only SETTINGS move this stream's window.
        conn.grant_stream = False
        conn.send(settings([(4, 0)]))
        conn.wait_for('settings_ack')
        conn.send(frame(PING, 0, 0, b'zerowin!'))
        conn.wait_for('ping_ack')
        stalled = len(conn.bodies.get(sid, b''))
        event(conn.id, 'STALLED %d' % stalled)
        # Twice the first window: the stream may send 131070 bytes in all without any WINDOW_UPDATE (it keeps back a
        # rest of at most 256).
        conn.send(settings([(4, 131070)]))
        while len(conn.bodies[sid]) < 131070 - 256 and sid not in conn.ended:
            conn.next_event()
        resumed = len(conn.bodies[sid])
        conn.grant_stream = True
        conn.send(window_update(sid, resumed))
        if sid not in conn.ended:
            conn.wait_for('end', sid)
        body = conn.bodies[sid]
        answer = ('%d %d %d %s' % (stalled, resumed, len(body), hashlib.sha256(body).hexdigest())).encode()
        conn.respond(sid, answer)
    elif path == '/connection-window-held':
        # The connection's window is given back only once the client used it up (it keeps back a rest of at most 256);
        # stream windows as usual. Then the whole body is taken in.
        conn.grant_connection = False
        start = conn.received
        while conn.received - start < 65535 - 256 and sid not in conn.ended:
            conn.next_event()
        held = conn.received - start
        event(conn.id, 'CONNECTION-STALLED %d' % held)
        conn.grant_connection = True
        conn.send(window_update(0, held))
        if sid not in conn.ended:
            conn.wait_for('end', sid)
        body = conn.bodies[sid]
        conn.respond(sid, ('%d %d %s' % (held, len(body), hashlib.sha256(body).hexdigest())).encode())
    elif path == '/ping-flood':
        # Never reads again: every PING asks for an ACK that cannot leave.
        burst = frame(PING, 0, 0, b'flooding') * 4096
        try:
            for _ in range(400):
                conn.sock.sendall(burst)
        except OSError:
            pass
        conn.sock.settimeout(10)
        try:
            while True:
                conn.next_event()
        except (Closed, OSError):
            pass
        return False
    else:
        conn.serve_plain(ev)
    return True


def serve(sock, conn_id):
    conn = Conn(sock, conn_id)
    conn.pending = []
    try:
        if conn.read_exact(24) != b'PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n':
            return
        conn.send(settings([(3, 100)]))
        while True:
            ev = conn.pending.pop(0) if conn.pending else conn.next_event()
            if ev[0] != 'request':
                continue
            event(conn_id, 'PATH ' + ev[2][':path'])
            if not script(conn, ev):
                return
    except (Closed, OSError):
        pass
    finally:
        event(conn_id, 'CLOSED')
        sock.close()


def main():
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    # Small buffers, so that a peer that stops reading soon stops the writer at the other end.
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    listener.bind(('127.0.0.1', 0))
    listener.listen(64)
    print('PORT', listener.getsockname()[1], flush=True)
    conn_id = 0
    while True:
        sock, _ = listener.accept()
        conn_id += 1
        event(conn_id, 'OPEN')
        threading.Thread(target=serve, args=(sock, conn_id), daemon=True).start()


if __name__ == '__main__':
    main()
