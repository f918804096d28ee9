#pragma once

// Real HTTP/1.1 peers on loopback: Python's http.server (as `python3 -m http.server`, and as an HTTP/1.1 handler of
// ours that echoes what the standard library parsed), plain sockets to talk to them, and curl as a client.

#include "http_test_support.h"
#include "tls_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace httptest {

constexpr const char *kPython = QUORVEL_PYTHON;

// The HTTP/1.1 handler: /echo (any method) answers with lines describing the request as the standard library parsed
// it ("method", "path", "version", "header N: V", "chunk <size> <extensions>", "trailer N: V", "body <hex>"; the chunk
// framing is read by hand, the trailer fields by http.client); /chunked sends a chunked body with a
// trailer; /cached answers a matching If-None-Match with 304; /length sends a body with Content-Length.
constexpr const char *kHttpPeerScript = R"PY(
import http.client, http.server, sys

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
                chunks.append({'size': size, 'ext': ext.decode('latin-1')})
                if size == 0:
                    break
                body += self.rfile.read(size)
                if self.rfile.read(2) != b'\r\n':
                    raise ValueError('chunk end')
            trailers = list(http.client.parse_headers(self.rfile).items())
        else:
            body = self.rfile.read(int(self.headers.get('Content-Length', '0')))
        return body, chunks, trailers

    def echo(self):
        body, chunks, trailers = self.read_body()
        lines = ['method ' + self.command, 'path ' + self.path, 'version ' + self.request_version]
        lines += ['header %s: %s' % kv for kv in self.headers.items()]
        lines += ['chunk %d %s' % (c['size'], c['ext']) for c in chunks]
        lines += ['trailer %s: %s' % kv for kv in trailers]
        lines.append('body ' + body.hex())
        answer = ('\n'.join(lines) + '\n').encode('latin-1')
        self.send_response(200)
        self.send_header('Content-Type', 'text/plain')
        self.send_header('Content-Length', str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def chunked(self, with_body):
        self.send_response(200)
        self.send_header('Content-Type', 'text/plain')
        self.send_header('Transfer-Encoding', 'chunked')
        self.send_header('Trailer', 'X-Checksum')
        self.end_headers()
        if with_body:
            for piece in (b'hello ', b'chunked ', b'world'):
                self.wfile.write(b'%x\r\n%s\r\n' % (len(piece), piece))
            self.wfile.write(b'0\r\nX-Checksum: 5d41402a\r\n\r\n')

    def route(self, with_body):
        if self.path.startswith('/echo'):
            return self.echo()
        if self.path == '/chunked':
            return self.chunked(with_body)
        if self.path == '/cached' and self.headers.get('If-None-Match') == '"v1"':
            self.send_response(304)
            self.send_header('ETag', '"v1"')
            self.end_headers()
            return
        body = b'fixed length body\r\n'
        self.send_response(200)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if with_body:
            self.wfile.write(body)

    def do_GET(self):
        self.route(True)

    def do_HEAD(self):
        self.route(False)

    do_POST = do_PUT = echo

server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print('PORT', server.server_address[1], flush=True)
server.serve_forever()
)PY";

// A folder of the test's own, removed with it.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tazu-http-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) != nullptr)
            path = tmpl;
    }
    ~TempDir() {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    std::string write(const std::string &name, const std::string &content) const {
        std::ofstream(path / name, std::ios::binary) << content;
        return (path / name).string();
    }
};

// A peer process whose first output line names its port.
struct PortPeer {
    iotest::Peer process;
    uint32_t port = 0;
    PortPeer(const std::vector<std::string> &argv, const std::string &portPattern) : process(argv) {
        std::regex re(portPattern);
        (void)iotest::Signal::waitFor(
            [&] {
                std::smatch m;
                std::string t = process.text();
                if (std::regex_search(t, m, re))
                    port = static_cast<uint32_t>(std::stoul(m[1]));
                return port != 0;
            },
            std::chrono::milliseconds(15000));
    }
};

// The HTTP/1.1 handler above, started once per test process.
inline PortPeer &httpPeer() {
    static TempDir dir;
    static PortPeer peer({kPython, "-u", dir.write("http_peer.py", kHttpPeerScript)}, "PORT ([0-9]+)");
    return peer;
}

inline int connectLoopback(uint32_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const std::string &bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// One read of whatever has arrived within |limit|: "" at end of stream or time-out; |*closed| tells which.
inline std::string readSome(int fd, bool *closed, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    *closed = false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0)
        return {};
    char buf[65536];
    ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) {
        *closed = true;
        return {};
    }
    return std::string(buf, static_cast<size_t>(n));
}

// Sends |request| and collects everything until the peer closes (bounded).
inline std::string exchange(uint32_t port, const std::string &request) {
    int fd = connectLoopback(port);
    if (fd < 0)
        return {};
    std::string response;
    if (sendAll(fd, request)) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        bool closed = false;
        while (!closed && std::chrono::steady_clock::now() < deadline)
            response += readSome(fd, &closed);
    }
    ::close(fd);
    return response;
}

// A listening socket on 127.0.0.1 with an ephemeral port.
struct Listener {
    int fd = -1;
    uint32_t port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return;
        port = ntohs(addr.sin_port);
    }
    ~Listener() {
        if (fd >= 0)
            ::close(fd);
    }
    // The next connection within |limit|, or -1.
    int accept(std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) const {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0)
            return -1;
        return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

// Pieces of 1 to 97 bytes, the same for every run.
inline std::vector<std::string> randomPieces(const std::string &bytes, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<std::string> pieces;
    for (size_t at = 0; at < bytes.size();) {
        size_t n = std::min<size_t>(1 + gen() % 97, bytes.size() - at);
        pieces.push_back(bytes.substr(at, n));
        at += n;
    }
    return pieces;
}

} // namespace httptest
