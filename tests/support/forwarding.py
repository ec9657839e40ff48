"""What the tests' reverse proxies share: one request forwarded to a
server on 127.0.0.1 and its answer sent back, with the headers that only
concern one connection left out, and the proxy's server itself."""
import http.client
import http.server
import os
import signal
import threading

HOP_HEADERS = ("transfer-encoding", "connection", "content-length")


def forward(handler, body, target_port, keep_header=lambda name: True, change_body=lambda data: data):
    """Sends handler's request (with body) to 127.0.0.1:target_port and its
    answer back; keep_header(name in lower case) may leave headers out,
    change_body(bytes) may change the answer's body."""
    conn = http.client.HTTPConnection("127.0.0.1", target_port, timeout=60)
    headers = {k: v for k, v in handler.headers.items() if k.lower() not in ("host", "connection")}
    conn.request(handler.command, handler.path, body=body, headers=headers)
    answer = conn.getresponse()
    data = change_body(answer.read())
    handler.send_response(answer.status, answer.reason)
    for k, v in answer.getheaders():
        if k.lower() not in HOP_HEADERS and keep_header(k.lower()):
            handler.send_header(k, v)
    handler.send_header("Content-Length", str(len(data)))
    handler.end_headers()
    handler.wfile.write(data)
    conn.close()


def serve(target_port, keep_header=lambda command, name: True, change_body=lambda data: data, before=lambda: None,
          first_line=lambda port: "%d %d" % (port, os.getpid()), beside=None):
    """Listens on 127.0.0.1 on a free port, prints first_line(port) and
    forwards each request to 127.0.0.1:target_port (after before() has
    returned; keep_header takes the request's method and the header's name
    in lower case); beside, when given, runs on a thread of its own. Stops on
    SIGTERM."""

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def relay(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else None
            before()
            forward(self, body, target_port, lambda name: keep_header(self.command, name), change_body)

        do_GET = do_PUT = do_DELETE = do_PROPFIND = do_REPORT = do_OPTIONS = do_HEAD = relay

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
    print(first_line(server.server_address[1]), flush=True)
    if beside:
        threading.Thread(target=beside, daemon=True).start()
    server.serve_forever()
