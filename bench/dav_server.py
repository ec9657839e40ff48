#!/usr/bin/env python3
"""A CalDAV collection at /cal/ whose every REPORT is answered with the
multistatus in FILE, for bench/hostile.sh: a subscription's refresh reads
it as it reads a server's answer. PROPFIND of depth 0 tells a calendar
collection with a fixed change tag. Prints its port, then serves until
killed.

  dav_server.py FILE
"""
import http.server
import sys

BODY = open(sys.argv[1], "rb").read()
COLLECTION = (b'<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" '
              b'xmlns:c="urn:ietf:params:xml:ns:caldav" xmlns:cs="http://calendarserver.org/ns/">'
              b'<d:response><d:href>/cal/</d:href><d:propstat><d:prop><d:resourcetype>'
              b'<d:collection/><c:calendar/></d:resourcetype><cs:getctag>1</cs:getctag>'
              b'</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>')


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, body):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.send_response(207)
        self.send_header("Content-Type", "application/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_PROPFIND(self):
        self.answer(COLLECTION)

    def do_REPORT(self):
        self.answer(BODY)


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
