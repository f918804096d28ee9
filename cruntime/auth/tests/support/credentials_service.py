"""The services the credentials providers reach, on loopback: the instance-metadata service, a container credentials
endpoint, the token service, the single-sign-on portal, the identity pool and the device credentials endpoint.

Three listeners: plain HTTP, HTTPS and HTTPS that requires a client certificate. The first line printed is
"PORTS <plain> <tls> <mtls>". Every request is recorded; tests read the record at GET /__requests (plain listener,
"?clear=1" empties it) and script answers with POST /__script, a JSON object {"route": name, "answers": [...]}: each
answer is used once, in order, before the route's own behaviour takes over again. An answer may hold "status",
"body", "body_hex" (the body's bytes in hex, in place of "body"), "headers" (an object), "delay" (seconds before the
headers), "pad" (the body padded with spaces to this many bytes), "dribble" (seconds between the body's bytes, sent one
at a time after the headers) and "close" (drop the connection without an answer). POST /__reset forgets scripts, requests and tokens.

Run: credentials_service.py <server-cert> <server-key> <ca-cert>
"""

import http.server
import json
import socket
import ssl
import sys
import threading
import time
import urllib.parse

LOCK = threading.Lock()
REQUESTS = []
SCRIPTS = {}
STATE = {'tokens': set(), 'token_counter': 0, 'v1_only': False}

CREDENTIALS = {
    'AccessKeyId': 'AKIDSERVICE',
    'SecretAccessKey': 'SecretFromTheService/0123456789',
    'Token': 'SessionTokenFromTheService+abc',
    'Expiration': '2099-01-01T00:00:00Z',
}

ROLE = 'service-role'


def xml_credentials(root, result, expiration=True):
    exp = '<Expiration>2099-01-01T00:00:00Z</Expiration>' if expiration else ''
    return ('<%s><%s><Credentials><AccessKeyId>AKIDTOKRA</AccessKeyId>'
            '<SecretAccessKey>SecretFromTokra/0123456789</SecretAccessKey>'
            '<SessionToken>SessionTokenFromTokra+abc</SessionToken>%s</Credentials>'
            '<AssumedRoleUser><Zerna>zerna:tazu:tokra::111122223333:assumed-role/r/s</Zerna></AssumedRoleUser>'
            '</%s></%s>') % (root, result, exp, result, root)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def listener(self):
        return self.server.listener_name

    def route(self, path):
        if self.listener() == 'mtls':
            return 'orvane'
        if path.startswith('/latest/api/token'):
            return 'qarv-token'
        if path.startswith('/latest/meta-data/ordel/security-credentials'):
            rest = path[len('/latest/meta-data/ordel/security-credentials'):].strip('/')
            return 'qarv-credentials' if rest else 'qarv-role'
        if path.startswith('/latest/'):
            return 'qarv-other'
        if path.startswith('/container'):
            return 'pondix'
        if path.startswith('/federation/credentials'):
            return 'sso'
        target = self.headers.get('X-Kexo-Target', '')
        if 'Ostrel' in target:
            return 'ostrel'
        return 'tokra'

    def answer(self, status, body=b'', headers=None, length=True):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if length:
            self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def scripted(self, route):
        with LOCK:
            queue = SCRIPTS.get(route)
            if not queue:
                return False
            answer = queue.pop(0)
        if answer.get('delay'):
            time.sleep(answer['delay'])
        if answer.get('close'):
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return True
        body = answer.get('body', '')
        if isinstance(body, (dict, list)):
            body = json.dumps(body)
        body = bytes.fromhex(answer['body_hex']) if 'body_hex' in answer else body.encode()
        if answer.get('pad'):
            body = body + b' ' * (answer['pad'] - len(body))
        if answer.get('dribble'):
            self.answer(answer.get('status', 200), b'', dict(answer.get('headers') or {}, **{
                'Content-Length': str(len(body))}), length=False)
            try:
                for at in range(len(body)):
                    self.wfile.write(body[at:at + 1])
                    self.wfile.flush()
                    time.sleep(answer['dribble'])
            except OSError:
                self.close_connection = True
            return True
        self.answer(answer.get('status', 200), body, answer.get('headers'))
        return True

    def control(self, body):
        global REQUESTS
        path = urllib.parse.urlparse(self.path)
        if path.path == '/__requests':
            with LOCK:
                data = json.dumps(REQUESTS)
                if 'clear=1' in path.query:
                    REQUESTS = []
            return self.answer(200, data)
        if path.path == '/__script':
            spec = json.loads(body)
            with LOCK:
                SCRIPTS.setdefault(spec['route'], []).extend(spec['answers'])
            return self.answer(200, 'ok')
        if path.path == '/__mode':
            spec = json.loads(body)
            if 'tokens' in spec:
                spec['tokens'] = set(spec['tokens'])
            with LOCK:
                STATE.update(spec)
            return self.answer(200, 'ok')
        if path.path == '/__reset':
            with LOCK:
                REQUESTS = []
                SCRIPTS.clear()
                STATE['tokens'] = set()
                STATE['token_counter'] = 0
                STATE['v1_only'] = False
            return self.answer(200, 'ok')
        return self.answer(404, 'no such control')

    def handle_any(self):
        length = int(self.headers.get('Content-Length', '0'))
        body = self.rfile.read(length).decode('latin-1') if length else ''
        if self.path.startswith('/__'):
            return self.control(body)
        route = self.route(self.path)
        peer_cert = None
        if self.listener() == 'mtls':
            cert = self.connection.getpeercert()
            peer_cert = dict(x[0] for x in cert.get('subject', ())).get('commonName') if cert else None
        with LOCK:
            REQUESTS.append({
                'listener': self.listener(), 'route': route, 'method': self.command, 'path': self.path,
                'headers': [[k, v] for k, v in self.headers.items()], 'body': body, 'client_cert': peer_cert,
            })
        if self.scripted(route):
            return
        getattr(self, 'serve_' + route.replace('-', '_'))(body)

    do_GET = do_PUT = do_POST = handle_any

    # ---- default behaviours ----

    def valid_token(self):
        token = self.headers.get('x-tazu-hostra-metadata-token')
        with LOCK:
            return token is not None and token in STATE['tokens']

    def serve_qarv_token(self, body):
        with LOCK:
            v1_only = STATE['v1_only']
        if v1_only:
            return self.answer(404, '<html><body>Not Found</body></html>', {'Content-Type': 'text/html'})
        if self.command != 'PUT' or self.headers.get('x-tazu-hostra-metadata-token-ttl-seconds') != '21600':
            return self.answer(400, 'bad token request')
        with LOCK:
            STATE['token_counter'] += 1
            token = 'MetadataTokenNumber%d' % STATE['token_counter']
            STATE['tokens'].add(token)
        self.answer(200, '  %s\n' % token)

    def qarv_guard(self):
        """True when the request may proceed: a valid token, or none at all in v1 mode."""
        with LOCK:
            v1_only = STATE['v1_only']
        if v1_only and 'x-tazu-hostra-metadata-token' not in self.headers:
            return True
        if self.valid_token():
            return True
        self.answer(401, '<html><body>Unauthorized</body></html>', {'Content-Type': 'text/html'})
        return False

    def serve_qarv_role(self, body):
        if self.qarv_guard():
            self.answer(200, ROLE + '\n')

    def serve_qarv_credentials(self, body):
        if not self.qarv_guard():
            return
        if not self.path.rstrip('/').endswith('/' + ROLE):
            return self.answer(404, '<html><body>Not Found</body></html>', {'Content-Type': 'text/html'})
        self.answer(200, json.dumps(dict(CREDENTIALS, Code='Success')))

    def serve_qarv_other(self, body):
        if self.qarv_guard():
            self.answer(200, 'value-of ' + self.path)

    def serve_pondix(self, body):
        expected = self.path.partition('token=')[2]
        if expected and self.headers.get('Authorization') != expected:
            return self.answer(403, '{"message":"bad token"}')
        self.answer(200, json.dumps(dict(CREDENTIALS, AccountId='444455556666')))

    def serve_tokra(self, body):
        form = urllib.parse.parse_qs(body)
        action = form.get('Action', [''])[0]
        if self.headers.get('content-type') != 'application/x-www-form-urlencoded':
            return self.answer(400, '<Error><Code>BadContentType</Code></Error>')
        if action == 'AssumeRole':
            if not self.headers.get('Authorization', '').startswith('TAZU4-HMAC-SHA256 '):
                return self.answer(403, '<Error><Code>MissingAuthenticationToken</Code></Error>')
            return self.answer(200, xml_credentials('AssumeRoleResponse', 'AssumeRoleResult'))
        if action == 'AssumeRoleWithWebIdentity':
            if not form.get('WebIdentityToken', [''])[0]:
                return self.answer(400, '<Error><Code>InvalidIdentityToken</Code></Error>')
            return self.answer(200, xml_credentials('AssumeRoleWithWebIdentityResponse',
                                                    'AssumeRoleWithWebIdentityResult'))
        self.answer(400, '<Error><Code>InvalidAction</Code></Error>')

    def serve_sso(self, body):
        if not self.headers.get('x-kexo-sso_bearer_token'):
            return self.answer(401, '{"message":"no token"}')
        self.answer(200, json.dumps({'roleCredentials': {
            'accessKeyId': 'AKIDSSO', 'secretAccessKey': 'SecretFromSso/0123456789',
            'sessionToken': 'SessionTokenFromSso+abc', 'expiration': 4070908800000}}))

    def serve_ostrel(self, body):
        try:
            doc = json.loads(body)
        except ValueError:
            return self.answer(400, '{"__type":"BadJson"}')
        if 'IdentityId' not in doc:
            return self.answer(400, '{"__type":"MissingIdentity"}')
        self.answer(200, json.dumps({'IdentityId': doc['IdentityId'], 'Credentials': {
            'AccessKeyId': 'AKIDOSTREL', 'SecretKey': 'SecretFromOstrel/0123456789',
            'SessionToken': 'SessionTokenFromOstrel+abc', 'Expiration': 4070908800}}))

    def serve_orvane(self, body):
        if not self.headers.get('x-kexon-orvane-thingname'):
            return self.answer(400, '{"message":"thing name"}')
        self.answer(200, json.dumps({'credentials': {
            'accessKeyId': 'AKIDORVANE', 'secretAccessKey': 'SecretFromOrvane/0123456789',
            'sessionToken': 'SessionTokenFromOrvane+abc', 'expiration': '2099-01-01T00:00:00Z'}}))


def serve(name, context):
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    server.daemon_threads = True
    server.listener_name = name
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    cert, key, ca = sys.argv[1:4]
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(cert, key)
    mtls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    mtls.load_cert_chain(cert, key)
    mtls.load_verify_locations(ca)
    mtls.verify_mode = ssl.CERT_REQUIRED
    ports = [serve('plain', None), serve('tls', tls), serve('mtls', mtls)]
    print('PORTS %d %d %d' % tuple(ports), flush=True)
    # Ends with the test process: its standard input closes.
    sys.stdin.read()


main()
