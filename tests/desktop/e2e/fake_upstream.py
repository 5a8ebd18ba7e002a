"""A provider on a loopback port speaking the OpenAI-style API: GET /v1/models lists its models, POST
/v1/chat/completions answers with a fixed reply and its token usage (whole or as an event stream). Every
request is recorded with the key it carried. Clearing `models_gate` holds the answers to /models (for at
most 20 s) until it is set again."""

import json
import threading
import time
from http.server import ThreadingHTTPServer

from fake_server import JsonHandler, ServedInBackground

REPLY = "pong from the fake upstream"
PROMPT_TOKENS, COMPLETION_TOKENS = 11, 7


class FakeUpstream(ServedInBackground):
    def __init__(self, models):
        self.models = list(models)
        self.requests = []  # (method, path, authorization, body)
        self.models_gate = threading.Event()
        self.models_gate.set()
        self._lock = threading.Lock()
        upstream = self

        class Handler(JsonHandler):
            def _record(self, body):
                with upstream._lock:
                    upstream.requests.append((self.command, self.path, self.headers.get("Authorization"), body))

            def do_GET(self):
                self._record(None)
                if self.path.rstrip("/").endswith("/models"):
                    upstream.models_gate.wait(20)
                    self.send_json(200, {"object": "list", "data": [
                        {"id": m, "object": "model", "created": 1700000000, "owned_by": "fake"} for m in upstream.models]})
                else:
                    self.send_json(404, {"error": {"message": "not found"}})

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                raw = self.rfile.read(length) if length else b""
                try:
                    body = json.loads(raw or b"{}")
                except ValueError:
                    body = None
                self._record(body)
                if not self.path.endswith("/chat/completions") or not isinstance(body, dict):
                    self.send_json(404, {"error": {"message": "not found"}})
                    return
                model = body.get("model", "")
                usage = {"prompt_tokens": PROMPT_TOKENS, "completion_tokens": COMPLETION_TOKENS,
                         "total_tokens": PROMPT_TOKENS + COMPLETION_TOKENS}
                base = {"id": "chatcmpl-fake", "created": int(time.time()), "model": model}
                if body.get("stream"):
                    chunks = [
                        dict(base, object="chat.completion.chunk", choices=[
                            {"index": 0, "delta": {"role": "assistant", "content": REPLY}, "finish_reason": None}]),
                        dict(base, object="chat.completion.chunk", choices=[
                            {"index": 0, "delta": {}, "finish_reason": "stop"}]),
                        dict(base, object="chat.completion.chunk", choices=[], usage=usage),
                    ]
                    text = "".join(f"data: {json.dumps(c)}\n\n" for c in chunks) + "data: [DONE]\n\n"
                    self.send_json(200, text.encode(), content_type="text/event-stream")
                    return
                self.send_json(200, dict(base, object="chat.completion", choices=[
                    {"index": 0, "message": {"role": "assistant", "content": REPLY}, "finish_reason": "stop"}],
                    usage=usage))

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.base_url = f"http://127.0.0.1:{self.port}/v1"

    def keys_seen(self, path_end):
        with self._lock:
            return [auth for _, path, auth, _ in self.requests if path.endswith(path_end)]
