#!/usr/bin/python3
"""A small HTTP server that misbehaves on purpose, for the tests of clients.

Listens on 127.0.0.1 on a free port and prints the port on its first line.
Every method is answered by path:
  /status/N          status N with a short text body
  /big               100 MB of zeros with a Content-Length
  /big-chunked       100 MB of zeros, chunked, with no Content-Length
  /loop/N            302 to /loop/N+1, without end
  /to-file           302 to a file: URL
  /to-echo           302 to /echo on this server
  /to-localhost      302 to /echo on this server named localhost (another host)
  /to-port/N         302 to /echo on port N of 127.0.0.1 (another server)
  /slow              headers at once, then one byte a second for 10 minutes
  /silent            accepts, then says nothing for 10 minutes
  /feed.ics          an iCalendar feed with ETag "feed-1"; 304 on If-None-Match
  /static.ics        the feed as a plain file server sends it: Last-Modified,
                     no ETag; 304 on If-Modified-Since of that date
  /static-count      how /static.ics was answered: "200 N, 304 M"
  /long-etag.ics     the feed with an ETag of 80 000 bytes
  /xml/NAME/         a 207 answer with the XML body NAME (see BODIES)
  /cut-short/        a sync-collection answer always cut short (507) under a
                     new token, with one new member of 20 000 bytes
  /cut-short-cycle/  the same without members, its token t-1, t-2, t-1, ...
  /multiget/         every href a REPORT names sent back with 100 bytes of data
  /echo              200 with the request's method, headers and body as text
  /to-http           302 to /echo on this server through plain http
With the arguments CERT KEY (PEM files) it serves https.
Stops on SIGTERM.
"""
import http.server
import re
import signal
import ssl
import sys
import time

BIG = 100 * 1024 * 1024
PIECE = b"\0" * 65536

FEED = (
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//feed//EN\r\n"
    "BEGIN:VEVENT\r\nUID:feed-event-1@test\r\nDTSTAMP:20260101T000000Z\r\n"
    "DTSTART:20260105T090000Z\r\nDTEND:20260105T100000Z\r\nSUMMARY:Feed event\r\n"
    "END:VEVENT\r\nEND:VCALENDAR\r\n"
)

STATIC_COUNT = {200: 0, 304: 0}
CUT_SHORT = [0]

def multistatus(inner):
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav">' + inner +
            '</d:multistatus>')

BODIES = {
    # Not XML at all.
    "garbage": "this is <not xml",
    # Well-formed, but no multistatus.
    "html": "<html><body>Welcome</body></html>",
    # An external entity that names a local file: it must not be read.
    "xxe": ('<?xml version="1.0"?>\n<!DOCTYPE d:multistatus [<!ENTITY x SYSTEM "file:///etc/hostname">]>\n'
            '<d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:response>'
            '<d:href>/xml/xxe/a.ics</d:href><d:propstat><d:prop><d:getetag>&x;</d:getetag>'
            '<c:calendar-data>&x;</c:calendar-data></d:prop>'
            '<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>'),
    # Entities that expand a thousand-fold at each level.
    "laughs": ('<?xml version="1.0"?>\n<!DOCTYPE m [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">'
               + "".join('<!ENTITY %s "%s">' % (chr(98 + i), ("&%s;" % chr(97 + i)) * 30) for i in range(6))
               + ']>\n<d:multistatus xmlns:d="DAV:"><d:response><d:href>&g;</d:href></d:response>'
               '</d:multistatus>'),
    # Nested a hundred thousand levels deep.
    "deep": multistatus("<d:x>" * 100000 + "</d:x>" * 100000),
    # Responses with odd hrefs: absolute URLs, percent-encoding, a member
    # without an ETag, a member whose propstat failed.
    "hrefs": multistatus(
        '<d:response><d:href>/xml/hrefs/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>'
        '<c:calendar/></d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>'
        '<d:response><d:href>/xml/hrefs/a%20b.ics</d:href><d:propstat><d:prop><d:getetag>"e1"</d:getetag>'
        '</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>'
        '<d:response><d:href>http://127.0.0.1:1/xml/hrefs/c.ics</d:href><d:propstat><d:prop>'
        '<d:getetag>"e2"</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>'
        '<d:response><d:href>d.ics</d:href><d:propstat><d:prop><d:getetag>"e3"</d:getetag></d:prop>'
        '<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>'
        '<d:response><d:href>/xml/hrefs/gone.ics</d:href><d:propstat><d:prop><d:getetag/></d:prop>'
        '<d:status>HTTP/1.1 404 Not Found</d:status></d:propstat></d:response>'),
    # A calendar whose one event has an href of 80 000 bytes and no data.
    "longhref": multistatus(
        '<d:response><d:href>/xml/longhref/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>'
        '<c:calendar/></d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>'
        '<d:response><d:href>/xml/longhref/' + "a" * 80000 + '.ics</d:href><d:propstat><d:prop>'
        '<d:getetag>"e1"</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>'),
    # A multiget's answer: a.ics sent (written %61.ics), c.ics gone (its own
    # 404), nothing said of b.ics, and x.ics that nobody asked for.
    "multiget": multistatus(
        '<d:response><d:href>/xml/multiget/%61.ics</d:href><d:propstat><d:prop><d:getetag>"a1"</d:getetag>'
        '<c:calendar-data>BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n</c:calendar-data></d:prop>'
        '<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>'
        '<d:response><d:href>/xml/multiget/c.ics</d:href><d:status>HTTP/1.1 404 Not Found</d:status>'
        '</d:response>'
        '<d:response><d:href>/xml/multiget/x.ics</d:href><d:propstat><d:prop><d:getetag>"x1"</d:getetag>'
        '<c:calendar-data>BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n</c:calendar-data></d:prop>'
        '<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>'),
    # A collection that is no calendar.
    "plain": multistatus(
        '<d:response><d:href>/xml/plain/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>'
        '</d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>'),
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_text(self, status, text, headers=()):
        body = text.encode()
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def answer(self):
        body = self.read_body()
        path = self.path.split("?")[0]
        if path.startswith("/status/"):
            code = int(path.split("/")[2])
            self.send_text(code, "status %d\n" % code)
        elif path == "/big":
            self.send_response(200)
            self.send_header("Content-Length", str(BIG))
            self.end_headers()
            self.stream(BIG)
        elif path == "/big-chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            sent = 0
            try:
                while sent < BIG:
                    self.wfile.write(b"%x\r\n" % len(PIECE) + PIECE + b"\r\n")
                    sent += len(PIECE)
                self.wfile.write(b"0\r\n\r\n")
            except OSError:
                pass
        elif path.startswith("/loop/"):
            n = int(path.split("/")[2])
            self.send_text(302, "", [("Location", "/loop/%d" % (n + 1))])
        elif path == "/to-file":
            self.send_text(302, "", [("Location", "file:///etc/passwd")])
        elif path == "/to-echo":
            self.send_text(302, "", [("Location", "/echo")])
        elif path == "/to-http":
            where = "http://127.0.0.1:%d/echo" % self.server.server_address[1]
            self.send_text(302, "", [("Location", where)])
        elif path.startswith("/to-port/"):
            where = "http://127.0.0.1:%d/echo" % int(path.split("/")[2])
            self.send_text(302, "", [("Location", where)])
        elif path == "/to-localhost":
            where = "http://localhost:%d/echo" % self.server.server_address[1]
            self.send_text(302, "", [("Location", where)])
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "600")
            self.end_headers()
            try:
                for _ in range(600):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass
        elif path == "/silent":
            time.sleep(600)
        elif path == "/feed.ics":
            etag = '"feed-1"'
            if self.headers.get("If-None-Match") == etag:
                self.send_response(304)
                self.send_header("ETag", etag)
                self.end_headers()
            else:
                self.send_text(200, FEED, [("ETag", etag), ("Content-Type", "text/calendar")])
        elif path == "/static.ics":
            modified = "Wed, 01 Jan 2025 00:00:00 GMT"
            if self.headers.get("If-Modified-Since") == modified:
                STATIC_COUNT[304] += 1
                self.send_response(304)
                self.send_header("Last-Modified", modified)
                self.end_headers()
            else:
                STATIC_COUNT[200] += 1
                self.send_text(200, FEED, [("Last-Modified", modified), ("Content-Type", "text/calendar")])
        elif path == "/long-etag.ics":
            self.send_text(200, FEED, [("ETag", '"' + "e" * 80000 + '"'), ("Content-Type", "text/calendar")])
        elif path == "/static-count":
            self.send_text(200, "200 %d, 304 %d" % (STATIC_COUNT[200], STATIC_COUNT[304]))
        elif path.startswith("/xml/"):
            name = path.split("/")[2]
            self.send_text(207, BODIES[name], [("Content-Type", "application/xml; charset=utf-8")])
        elif path == "/multiget/":
            hrefs = re.findall(r"<d:href>([^<]*)</d:href>", body.decode("utf-8", "replace"))
            self.send_text(207, multistatus("".join(
                '<d:response><d:href>%s</d:href><d:propstat><d:prop><d:getetag>"1"</d:getetag>'
                '<c:calendar-data>%s</c:calendar-data></d:prop><d:status>HTTP/1.1 200 OK</d:status>'
                '</d:propstat></d:response>' % (h, "x" * 100) for h in hrefs)),
                [("Content-Type", "application/xml; charset=utf-8")])
        elif path in ("/cut-short/", "/cut-short-cycle/"):
            CUT_SHORT[0] += 1
            n = CUT_SHORT[0]
            if path == "/cut-short-cycle/":
                self.send_text(207, multistatus(
                    '<d:response><d:href>/cut-short-cycle/</d:href><d:status>HTTP/1.1 507 Insufficient Storage'
                    '</d:status></d:response><d:sync-token>t-%d</d:sync-token>' % (1 + n % 2)),
                    [("Content-Type", "application/xml; charset=utf-8")])
                return
            self.send_text(207, multistatus(
                '<d:response><d:href>/cut-short/</d:href><d:status>HTTP/1.1 507 Insufficient Storage'
                '</d:status></d:response>'
                '<d:response><d:href>/cut-short/%d.ics</d:href><d:propstat><d:prop><d:getetag>"%d"</d:getetag>'
                '<c:calendar-data>%s</c:calendar-data></d:prop><d:status>HTTP/1.1 200 OK</d:status>'
                '</d:propstat></d:response><d:sync-token>t-%d</d:sync-token>' % (n, n, "x" * 20000, n)),
                [("Content-Type", "application/xml; charset=utf-8")])
        elif path == "/echo":
            text = self.command + "\n" + str(self.headers) + body.decode("utf-8", "replace")
            self.send_text(200, text)
        else:
            self.send_text(404, "no such path\n")

    def stream(self, size):
        sent = 0
        try:
            while sent < size:
                self.wfile.write(PIECE)
                sent += len(PIECE)
        except OSError:
            pass

    def __getattr__(self, name):
        if name.startswith("do_"):
            return self.answer
        raise AttributeError(name)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) == 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
