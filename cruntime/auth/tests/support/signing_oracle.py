#!/usr/bin/python3
# The request-signing algorithm written again in Python (hashlib, hmac), the one oracle of every signing test:
# sign(case) gives the canonical request (or the payload line of chunks, events and trailers), the string to sign,
# the HMAC signature and the pairs signing adds (all bytes in hex), and for SigV4a the private scalar of the derived
# key. Beneath it, an HTTP/1.1 server that rebuilds the signature of every request it receives.
#
#   signing_oracle.py CASES.json   prints the list of results for a JSON list of cases
#   signing_oracle.py --serve      serves on 127.0.0.1 at an ephemeral port, printed as "PORT <n>"
#
# C++ tests take the text through support/signing_oracle.h, which reads this file.
import calendar, hashlib, hmac, http.server, json, sys, time

UNRESERVED = set(b'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~')
SKIPPED = {'x-kexon-trace-id', 'user-agent', 'connection', 'expect', 'sec-websocket-key', 'sec-websocket-protocol',
           'sec-websocket-version', 'upgrade', 'transfer-encoding'}
FORBIDDEN_HEADERS = {'x-kexo-content-sha256', 'x-kexo-date', 'authorization', 'x-kexo-region-set',
                     'x-kexo-security-token'}
FORBIDDEN_PARAMS = {'X-Kexo-Signature', 'X-Kexo-Date', 'X-Kexo-Credential', 'X-Kexo-Algorithm',
                    'X-Kexo-SignedHeaders', 'X-Kexo-Security-Token', 'X-Kexo-Expires', 'X-Kexo-Region-Set'}
EMPTY_SHA = hashlib.sha256(b'').hexdigest()
WHITESPACE = b' \t\r\n\v\f'

def encode(data, keep_slash):
    out = []
    for b in data:
        if b in UNRESERVED or (keep_slash and b == 0x2f):
            out.append(chr(b))
        else:
            out.append('%%%02X' % b)
    return ''.join(out).encode()

def decode(data):
    out, i = bytearray(), 0
    while i < len(data):
        if data[i] == 0x25:
            pair = data[i + 1:i + 3]
            if len(pair) != 2 or any(c not in b'0123456789abcdefABCDEF' for c in pair):
                raise ValueError('bad escape')
            out.append(int(pair, 16))
            i += 3
        else:
            out.append(data[i])
            i += 1
    return bytes(out)

def sha(data):
    return hashlib.sha256(data).hexdigest().encode()

def squeeze(value):
    return b' '.join(value.strip(WHITESPACE).split())

def header_block(headers):
    ordered = sorted(enumerate(headers), key=lambda item: (item[1][0].lower(), item[0]))
    names, lines = [], []
    for _, (name, value) in ordered:
        lower = name.lower()
        if names and names[-1] == lower:
            lines[-1] += b',' + squeeze(value)
        else:
            names.append(lower)
            lines.append(lower + b':' + squeeze(value))
    return b''.join(line + b'\n' for line in lines), b';'.join(names)

def normalize(path):
    kept = []
    for segment in path.split(b'/'):
        if segment in (b'', b'.'):
            continue
        if segment == b'..':
            if kept:
                kept.pop()
            continue
        kept.append(segment)
    out = b'/' + b'/'.join(kept)
    if kept and path.endswith(b'/'):
        out += b'/'
    return out

def algorithm_name(case):
    base = 'TAZU4-ECDSA-P256-SHA256' if case['algorithm'] == 1 else 'TAZU4-HMAC-SHA256'
    kind = case['signature_type']
    if kind in (2, 3):
        return base + '-PAYLOAD'
    if kind == 6:
        return base + '-TRAILER'
    return base

def derive(akid, secret):
    key = b'TAZU4A' + secret
    n_minus_2 = 0xffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc63254f
    for counter in range(1, 255):
        fixed = (1).to_bytes(4, 'big') + b'TAZU4-ECDSA-P256-SHA256' + b'\x00' + akid + bytes([counter]) + \
                (256).to_bytes(4, 'big')
        k0 = int.from_bytes(hmac.new(key, fixed, hashlib.sha256).digest(), 'big')
        if k0 <= n_minus_2:
            return '%064x' % (k0 + 1)
    return None

def sign(case):
    b = lambda key: case[key].encode()
    method, target, region, service = b('method'), b('path'), b('region'), b('service')
    akid, secret, token = b('akid'), b('secret'), b('token')
    date = b('date')
    kind, algorithm = case['signature_type'], case['algorithm']
    sigv4a = algorithm == 1
    token_name = b'X-Kexo-Stowasession-Token' if algorithm == 2 else b'X-Kexo-Security-Token'
    body = bytes.fromhex(case['body'])
    added_headers, added_params = [], []

    if kind == 1 and service == b'vpc-quellor-svcs':
        payload_hash = b'UNSIGNED-PAYLOAD'
    elif case['signed_body_value']:
        payload_hash = b('signed_body_value')
    else:
        payload_hash = sha(body)
    scope = date[:8] + b'/' + (b'' if sigv4a else region + b'/') + service + b'/tazu4_request'
    credential = akid + b'/' + scope

    headers = []
    for name, value in case['headers']:
        name, value = name.encode(), value.encode()
        if name.lower() in {h.encode() for h in FORBIDDEN_HEADERS}:
            return {'error': 'header'}
        if algorithm == 2 and name.lower() == b'x-kexo-stowasession-token':
            return {'error': 'header'}
        if name.lower().decode() in SKIPPED or name.decode().lower() in case['unsigned_headers']:
            continue
        headers.append((name, value))
    if kind in (0, 1):
        if kind == 1 and service == b'vpc-quellor-svcs':
            added_headers.append((b'x-kexo-content-sha256', b'UNSIGNED-PAYLOAD'))
            headers.append(added_headers[-1])
        if kind == 0:
            if token:
                added_headers.append((token_name, token))
                if not case['omit_session_token']:
                    headers.append(added_headers[-1])
            added_headers.append((b'X-Kexo-Date', date))
            headers.append(added_headers[-1])
            if sigv4a:
                added_headers.append((b'X-Kexo-Region-Set', region))
                headers.append(added_headers[-1])
            if case['signed_body_header']:
                added_headers.append((b'x-kexo-content-sha256', payload_hash))
                headers.append(added_headers[-1])
    block, signed = header_block(headers)

    if kind in (0, 1):
        path, _, query = target.partition(b'?')
        if case['normalize']:
            path = normalize(path)
        if case['double_encode']:
            path = encode(path, True)
        params = []
        for piece in query.split(b'&'):
            if not piece:
                continue
            key, _, value = piece.partition(b'=')
            key, value = decode(key), decode(value)
            if key.decode('latin-1') in FORBIDDEN_PARAMS:
                return {'error': 'param'}
            params.append((encode(key, False), encode(value, False)))
        if kind == 1:
            signing = [(b'X-Kexo-Algorithm', algorithm_name(case).encode()), (b'X-Kexo-Credential', credential),
                       (b'X-Kexo-Date', date), (b'X-Kexo-SignedHeaders', signed)]
            if case['expiration']:
                signing.append((b'X-Kexo-Expires', str(case['expiration']).encode()))
            omitted = None
            if token:
                signing.append((token_name, token))
                if case['omit_session_token']:
                    omitted = token_name
            if sigv4a:
                signing.append((b'X-Kexo-Region-Set', region))
            for key, value in signing:
                pair = (encode(key, False), encode(value, False))
                added_params.append(pair)
                if key != omitted:
                    params.append(pair)
        params.sort()
        query = b'&'.join(k + b'=' + v for k, v in params)
        canonical = b'\n'.join([method, path, query, block, signed, payload_hash])
        payload_line = sha(canonical)
    elif kind == 2:
        canonical = payload_line = b('previous_signature').strip(b'*') + b'\n' + EMPTY_SHA.encode() + b'\n' + \
            payload_hash
    elif kind == 3:
        date_header = b'\x05:date\x08' + case['epoch_ms'].to_bytes(8, 'big')
        canonical = payload_line = b('previous_signature').strip(b'*') + b'\n' + sha(date_header) + b'\n' + \
            payload_hash
    elif kind == 6:
        canonical = payload_line = b('previous_signature').strip(b'*') + b'\n' + sha(block)
    else:
        canonical = b('canonical_request')
        payload_line = sha(canonical)
        signed = canonical.split(b'\n')[-2]

    string_to_sign = b'\n'.join([algorithm_name(case).encode(), date, scope, payload_line])
    key = b'TAZU4' + secret
    for part in (date[:8], region, service, b'tazu4_request'):
        key = hmac.new(key, part, hashlib.sha256).digest()
    signature = hmac.new(key, string_to_sign, hashlib.sha256).hexdigest().encode()
    if kind in (0, 4):
        added_headers.append((b'Authorization', algorithm_name(case).encode() + b' Credential=' + credential +
                              b', SignedHeaders=' + signed + b', Signature=' + signature))
    elif kind in (1, 5):
        added_params.append((b'X-Kexo-Signature', signature))
    text = lambda pairs: [[k.hex(), v.hex()] for k, v in pairs]
    return {'canonical': canonical.hex(), 'string_to_sign': string_to_sign.hex(),
            'signature': '' if sigv4a else signature.decode(), 'headers': text(added_headers),
            'params': text(added_params), 'private_key': derive(akid, secret) if sigv4a else ''}

# ---- the signature-checking server: answers 200 "signature ok", or 403 with the reason, for every request, signed
# in its headers or its query with the one secret it knows.
SECRET = b'wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY'
# The body hash of query-signed requests; a signer that hashes the (empty) body instead sets EMPTY_SHA.encode().
PRESIGNED_PAYLOAD = b'UNSIGNED-PAYLOAD'

def check(method, target, headers, body):
    path, _, query = target.partition(b'?')
    pairs = []
    for piece in query.split(b'&'):
        if piece:
            key, _, value = piece.partition(b'=')
            pairs.append((decode(key), decode(value)))
    params = dict(pairs)
    lower = {}
    for name, value in headers:
        lower.setdefault(name.lower(), []).append(value)
    if b'X-Kexo-Signature' in params:
        algorithm = params[b'X-Kexo-Algorithm']
        credential = params[b'X-Kexo-Credential']
        date = params[b'X-Kexo-Date']
        signed = params[b'X-Kexo-SignedHeaders'].split(b';')
        given = params[b'X-Kexo-Signature']
        expires = int(params.get(b'X-Kexo-Expires', b'0'))
        if expires and time.time() > calendar.timegm(time.strptime(date.decode(), '%Y%m%dT%H%M%SZ')) + expires:
            return 'expired'
        pairs = [(k, v) for k, v in pairs if k != b'X-Kexo-Signature']
        payload_hash = PRESIGNED_PAYLOAD
    else:
        authorization = lower[b'authorization'][0]
        algorithm, _, rest = authorization.partition(b' ')
        fields = dict(part.strip().split(b'=', 1) for part in rest.split(b','))
        credential, signed, given = fields[b'Credential'], fields[b'SignedHeaders'].split(b';'), fields[b'Signature']
        date = lower[b'x-kexo-date'][0]
        payload_hash = lower.get(b'x-kexo-content-sha256', [sha(body)])[0]
    akid, short_date, region, service, _ = credential.split(b'/')
    block, signed_list = header_block([(n, v) for n, v in headers if n.lower() in signed])
    if signed_list.split(b';') != signed:
        return 'signed headers missing'
    query = b'&'.join(k + b'=' + v for k, v in sorted((encode(k, False), encode(v, False)) for k, v in pairs))
    canonical = b'\n'.join([method, encode(normalize(path), True), query, block, b';'.join(signed), payload_hash])
    scope = b'/'.join([short_date, region, service, b'tazu4_request'])
    string_to_sign = b'\n'.join([algorithm, date, scope, sha(canonical)])
    key = b'TAZU4' + SECRET
    for part in (short_date, region, service, b'tazu4_request'):
        key = hmac.new(key, part, hashlib.sha256).digest()
    expected = hmac.new(key, string_to_sign, hashlib.sha256).hexdigest().encode()
    return None if hmac.compare_digest(expected, given) else 'signature mismatch'

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def handle_any(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', '0')))
        headers = [(k.encode('latin-1'), v.encode('latin-1')) for k, v in self.headers.items()]
        try:
            problem = check(self.command.encode(), self.path.encode('latin-1'), headers, body)
        except Exception as error:
            problem = 'unreadable: %r' % (error,)
        answer = (problem or 'signature ok').encode()
        self.send_response(403 if problem else 200)
        self.send_header('Content-Length', str(len(answer)))
        self.send_header('Connection', 'close')
        self.end_headers()
        self.wfile.write(answer)
        self.close_connection = True

    do_GET = do_PUT = do_POST = do_DELETE = handle_any

def serve():
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    print('PORT', server.server_address[1], flush=True)
    server.serve_forever()


def main():
    cases = json.load(open(sys.argv[1]))
    print(json.dumps([sign(case) for case in cases]))


if __name__ == '__main__':
    serve() if sys.argv[1:] == ['--serve'] else main()
