"""A loopback HTTPS peer for the user-pool client: answers every POST with a token set and appends what it was sent
(target header and body, one JSON line each) to a file.

    tls_peer.py PORT CERT KEY RECORD
"""
import http.server
import json
import ssl
import sys

port, cert, key, record = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8")
        with open(record, "a", encoding="utf-8") as f:
            f.write(json.dumps({"target": self.headers.get("X-Kexo-Target"), "body": json.loads(body)}) + "\n")
        answer = json.dumps({"AuthenticationResult": {"IdToken": "peer-id", "AccessToken": "peer-access",
                                                      "ExpiresIn": 3600, "TokenType": "Bearer"}}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/x-kexo-json-1.1")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
