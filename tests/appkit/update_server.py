"""A release service stand-in for the update checker's tests, on 127.0.0.1 only.

Usage: update_server.py FOLDER. Binds an ephemeral loopback port and writes it to
FOLDER/port. Each request reads FOLDER/routes.json afresh: an object from request path (with
its query) to a route:

  status       status code (200)
  body         text of the body, or body_hex for raw bytes
  location     a Location header (with status 3xx)
  delay_s      seconds to wait before the status line
  dribble      [bytes, interval_s]: send the body that many bytes at a time
  hang         never answer (until the server ends)

Every request is appended to FOLDER/requests.log as one JSON line (path and headers); a
request without the checker's headers gets 400. The server ends by itself after 300 s, and
no wait in it lasts longer than that.
"""

import http.server
import json
import os
import sys
import threading
import time

FOLDER = sys.argv[1]
LIFETIME_S = 300
STARTED = time.monotonic()
LOG_LOCK = threading.Lock()
REQUIRED = {
    "Accept": "application/vnd.github+json",
    "X-GitHub-Api-Version": "2022-11-28",
}


def routes():
    try:
        with open(os.path.join(FOLDER, "routes.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def sleep_bounded(seconds):
    time.sleep(max(0.0, min(seconds, LIFETIME_S - (time.monotonic() - STARTED))))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        headers = {k: v for k, v in self.headers.items()}
        with LOG_LOCK, open(os.path.join(FOLDER, "requests.log"), "a", encoding="utf-8") as log:
            log.write(json.dumps({"path": self.path, "headers": headers}) + "\n")

        route = routes().get(self.path, {"status": 404, "body": "{\"message\": \"Not Found\"}"})
        if route.get("hang"):
            sleep_bounded(LIFETIME_S)
            return
        if any(headers.get(k) != v for k, v in REQUIRED.items()) or not headers.get("User-Agent", "").endswith("-UpdateChecker"):
            route = {"status": 400, "body": "missing headers"}
        sleep_bounded(route.get("delay_s", 0))

        body = bytes.fromhex(route["body_hex"]) if "body_hex" in route else route.get("body", "").encode("utf-8")
        self.send_response(route.get("status", 200))
        if "location" in route:
            self.send_header("Location", route["location"])
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        step, interval = route.get("dribble", [len(body) or 1, 0])
        for start in range(0, len(body), step):
            self.wfile.write(body[start:start + step])
            self.wfile.flush()
            sleep_bounded(interval)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that gave up (the checker's limits at work) is no fault here.
        pass


def main():
    server = Server(("127.0.0.1", 0), Handler)
    threading.Timer(LIFETIME_S, lambda: os._exit(0)).start()
    port_file = os.path.join(FOLDER, "port")
    with open(port_file + ".part", "w", encoding="utf-8") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".part", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
