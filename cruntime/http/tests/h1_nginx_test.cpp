// Pipelining into nginx up to its keepalive_requests limit: nginx closes after the last allowed response, and the
// requests beyond it learn that the connection closed.
#include "support/h1_harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <string>
#include <vector>

namespace httptest::h1nginx {

using httptest::Exchange;

// A port that was free a moment ago (nginx needs it in its configuration).
uint32_t freePort() {
    httptest::Listener probe;
    return probe.port;
}

// nginx with a configuration, prefix and pid file of its own in a temporary folder; killed with the object.
struct Nginx {
    httptest::TempDir dir;
    uint32_t port = 0;
    std::unique_ptr<iotest::Peer> process;

    explicit Nginx(int keepaliveRequests) {
        for (const char *sub : {"logs", "tmp"})
            std::filesystem::create_directories(dir.path / sub);
        port = freePort();
        std::string d = dir.path.string();
        std::string conf = "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + d +
                           "/nginx.pid;\nerror_log " + d +
                           "/logs/error.log;\nevents { worker_connections 64; }\n"
                           "http {\n  access_log off;\n  keepalive_requests " +
                           std::to_string(keepaliveRequests) + ";\n  client_body_temp_path " + d +
                           "/tmp/body;\n  proxy_temp_path " + d + "/tmp/proxy;\n  fastcgi_temp_path " + d +
                           "/tmp/fastcgi;\n  uwsgi_temp_path " + d + "/tmp/uwsgi;\n  scgi_temp_path " + d +
                           "/tmp/scgi;\n  server {\n    listen 127.0.0.1:" + std::to_string(port) +
                           ";\n    location / { return 200 \"from nginx\\n\"; }\n  }\n}\n";
        std::string path = dir.write("nginx.conf", conf);
        process = std::make_unique<iotest::Peer>(
            std::vector<std::string>{"/usr/sbin/nginx", "-p", d, "-c", path, "-e", d + "/logs/error.log"});
        bool up = iotest::Signal::waitFor(
            [&] {
                int fd = httptest::connectLoopback(port);
                if (fd < 0)
                    return false;
                ::close(fd);
                return true;
            },
            std::chrono::milliseconds(10000));
        if (!up)
            port = 0;
    }
    std::string errors() const {
        std::ifstream in(dir.path / "logs" / "error.log");
        return std::string(std::istreambuf_iterator<char>(in), {}) + process->text();
    }
};

class Http1Nginx : public httptest::ClientLoops {};

TEST_F(Http1Nginx, PipelinedRequestsBeyondKeepaliveRequestsLearnTheConnectionClosed) {
    Nginx nginx(5);
    ASSERT_NE(nginx.port, 0u) << nginx.errors();
    tazu_http_connection *connection = connect(nginx.port);
    ASSERT_NE(connection, nullptr);
    // All nine are made on the channel's thread: made from another thread, a request after nginx's fifth answer was
    // read is refused at once (no stream, nothing to complete), and the streams that were queued when nginx closed
    // would go untested.
    std::vector<std::unique_ptr<Exchange>> exchanges;
    onChannel(connection, [&] {
        for (int i = 0; i < 9; ++i)
            exchanges.push_back(httptest::request(connection, {"GET", "/item" + std::to_string(i)}));
    });
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(exchanges[i]->stream, nullptr) << httptest::errorName(exchanges[i]->error);
        ASSERT_TRUE(exchanges[i]->complete.wait(std::chrono::milliseconds(10000))) << "no stream hangs";
        EXPECT_EQ(exchanges[i]->completions, 1);
        if (i < 5) {
            EXPECT_EQ(exchanges[i]->error, 0) << httptest::errorName(exchanges[i]->error);
            EXPECT_EQ(exchanges[i]->status, 200);
            std::lock_guard<std::mutex> lock(exchanges[i]->mutex);
            EXPECT_EQ(exchanges[i]->body, "from nginx\n");
        } else {
            EXPECT_EQ(exchanges[i]->error, TAZU_ERROR_HTTP_CONNECTION_CLOSED)
                << httptest::errorName(exchanges[i]->error);
        }
    }
    EXPECT_EQ(exchanges[4]->header("Connection"), "close") << "nginx said the fifth was its last";
    EXPECT_TRUE(lastConnected().shutdown.wait(std::chrono::milliseconds(10000)));
}

} // namespace httptest::h1nginx
