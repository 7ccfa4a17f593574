#!/usr/bin/python3
"""The release server of the updater tests: HTTPS on the loopback with the
test's own certificate, answering from a routes file that the test rewrites
between passes.

usage: https_server.py ROOT CERT KEY

Prints the port it listens on, then serves until it is ended. Each request
reads ROOT/routes.json, {"/path": ROUTE}, where ROUTE may hold:
  "status"    status code (200)
  "file"      body: the bytes of ROOT/<file>
  "body"      body: this text
  "location"  a Location header (give a 3xx status with it)
  "stall"     seconds to wait after the headers, before the body
  "endless"   stream bytes without a length until the client goes away
  "truncate"  declare the whole length, send half of it and close
Every request is appended to ROOT/requests.log as "<path> <Accept header>".
"""
import json
import os
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT, CERT, KEY = sys.argv[1:4]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write(f"{self.path} {self.headers.get('Accept', '')}\n")
        with open(os.path.join(ROOT, "routes.json")) as f:
            route = json.load(f).get(self.path)
        if route is None:
            route = {"status": 404, "body": "not here"}
        body = b""
        if "file" in route:
            with open(os.path.join(ROOT, route["file"]), "rb") as f:
                body = f.read()
        elif "body" in route:
            body = route["body"].encode()
        self.send_response(route.get("status", 200))
        if "location" in route:
            self.send_header("Location", route["location"])
        self.send_header("Connection", "close")
        if route.get("endless"):
            self.end_headers()
            block = b"x" * 65536
            try:
                for _ in range(4096):  # 256 MiB at most, should a client never stop
                    self.wfile.write(block)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
            self.close_connection = True
            return
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.flush()
        if route.get("stall"):
            time.sleep(route["stall"])
        if route.get("truncate"):
            body = body[: len(body) // 2]
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass
        self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that hung up on a refused body is no error here


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    server = Server(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
