"""OpenRouter as the one-click connection meets it, over TLS on 127.0.0.1:443: GET /auth sends the browser
straight back to its callback_url with a fixed code, POST /api/v1/auth/keys trades that code for a fixed key,
GET /api/v1/models lists two models to that key. Every request is recorded; anything else gets 404."""

import ssl
import threading
import urllib.parse
from http.server import ThreadingHTTPServer

from fake_server import JsonHandler, ServedInBackground

CODE = "fake-auth-code-0123456789"
KEY = "sk-or-v1-fake-exchanged-key-0123456789"
MODELS = ["fake-vendor/model-one", "fake-vendor/model-two:free"]


class Request:
    def __init__(self, method, path, headers, body):
        self.method, self.path, self.headers, self.body = method, path, headers, body
        self.route, _, query = path.partition("?")
        self.query = urllib.parse.parse_qsl(query, keep_blank_values=True)


class FakeOpenRouter(ServedInBackground):
    def __init__(self, certificate, key, port=443):
        self.requests = []
        self._lock = threading.Lock()
        fake = self

        class Handler(JsonHandler):
            def _serve(self):
                length = int(self.headers.get("Content-Length") or 0)
                request = Request(self.command, self.path, dict(self.headers.items()),
                                  self.rfile.read(length) if length else b"")
                with fake._lock:
                    fake.requests.append(request)
                answer = fake._answer(request)
                if answer is None:
                    self.send_json(404, {"error": {"message": "not found"}})
                else:
                    self.send_json(*answer)

            do_GET = do_POST = _serve

        class TlsServer(ThreadingHTTPServer):
            daemon_threads = True

            # The handshake happens in the connection's own thread, so a stalled client holds up no other.
            def finish_request(self, request, client_address):
                try:
                    connection = context.wrap_socket(request, server_side=True)
                except (ssl.SSLError, OSError):
                    return
                with connection:
                    self.RequestHandlerClass(connection, client_address, self)

            def handle_error(self, request, client_address):
                pass

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        self.server = TlsServer(("127.0.0.1", port), Handler)

    def _answer(self, request):
        """(status, body, headers) of a known route, or None."""
        if request.method == "GET" and request.route == "/auth":
            callback = dict(request.query).get("callback_url")
            if not callback:
                return 400, {"error": {"message": "no callback_url"}}
            return 302, b"", {"Location": f"{callback}?code={CODE}"}
        if request.method == "POST" and request.route == "/api/v1/auth/keys":
            return 200, {"key": KEY, "user_id": "fake-user"}
        if request.method == "GET" and request.route == "/api/v1/models":
            if request.headers.get("Authorization") != f"Bearer {KEY}":
                return 401, {"error": {"message": "no auth credentials found"}}
            return 200, {"data": [{"id": model, "name": model} for model in MODELS]}
        return None

    def seen(self, method, route):
        with self._lock:
            return [r for r in self.requests if r.method == method and r.route == route]
