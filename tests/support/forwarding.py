"""What the tests' reverse proxies share: one request forwarded to a
server on 127.0.0.1 and its answer sent back, with the headers that only
concern one connection left out."""
import http.client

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
