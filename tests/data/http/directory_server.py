#!/usr/bin/env python3
"""A users-directory web server for tests, on 127.0.0.1 and a free port.

Serves the routes of a JSON file: {"/path": {"status": 200, "headers": {...},
"body": "...", "digest": "user:password"}}. A route with "digest" asks for
HTTP digest authentication (MD5, qop=auth) first. With --cert and --key it
speaks https. Prints the port on the first line of its output, then the path
of each request it answers.
"""
import argparse
import hashlib
import http.server
import json
import re
import ssl
import sys

REALM = "directory"
NONCE = "5f2a9c0e7b1d4c3a"


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


class Handler(http.server.BaseHTTPRequestHandler):
    routes = {}

    def log_message(self, *args):
        pass

    def authorized(self, credentials):
        header = self.headers.get("Authorization", "")
        if not header.startswith("Digest "):
            return False
        fields = dict(re.findall(r'(\w+)="?([^",]*)"?', header[7:]))
        user, password = credentials.split(":", 1)
        if fields.get("username") != user or fields.get("nonce") != NONCE:
            return False
        ha1 = md5(f"{user}:{REALM}:{password}")
        ha2 = md5(f"GET:{fields.get('uri', '')}")
        expected = md5(f"{ha1}:{NONCE}:{fields.get('nc')}:{fields.get('cnonce')}:{fields.get('qop')}:{ha2}")
        return fields.get("response") == expected

    def do_GET(self):
        print(self.path, flush=True)
        route = self.routes.get(self.path.split("?")[0])
        if route is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if "digest" in route and not self.authorized(route["digest"]):
            self.send_response(401)
            self.send_header("WWW-Authenticate", f'Digest realm="{REALM}", nonce="{NONCE}", qop="auth"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = route.get("body", "").encode()
        self.send_response(route.get("status", 200))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    options = parser.parse_args()
    with open(options.routes, encoding="utf-8") as file:
        Handler.routes = json.load(file)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if options.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
