#!/usr/bin/env python3
"""Stand-in of the sign-in service and the cloud services, for tests only.

Listens on 127.0.0.1 (one or more ports sharing one state) and prints one JSON line with the
ports, {"ports": [...]}, once every listener is bound. Nothing here is part of the program.

Control, under /_standin/ (never logged):
  POST /_standin/reset              forget tokens, switches, options and the log
  GET  /_standin/log                every request so far: port, method, path, query, headers
                                    (names in lower case), body
  POST /_standin/switch             {"path": "/token", ...switches}: how that path answers from
                                    now on; {"path": ..., "clear": true} removes them
  POST /_standin/options            merges service options (see OPTIONS)
  POST /_standin/issue              signs a user in out of band: answers a fresh token set

Switches, per path (any path, also one the stand-in does not serve):
  delay_ms         wait before answering
  drop             close the connection without an answer
  status, body, content_type, headers
                   answer this instead of the endpoint's own answer
  malformed        a body that is not JSON
  duplicate_keys   the endpoint's own JSON answer with its first member written twice
  truncate         announce more body than is sent, then close
  stall_body_ms    send the head and half the body, wait, then the rest
  redirects        answer that many 302 hops (same path, query hop=N) before the answer itself
  redirect_to      the address the last hop points to instead (e.g. another listener's origin)
  redirect_status  status of the hops (302 by default)
  times            the switches hold for that many requests, then are removed
  huge_body        {"mib": N, "prefix": "...", "suffix": "...", "length": true}: a 200 answer of
                   prefix, N MiB of "a" and suffix, written 1 MiB at a time so the stand-in stays
                   small (e.g. prefix '{"access_token": "' and suffix '"}' for a 700 MiB token);
                   "length": false sends no Content-Length and closes the connection at the end

The sign-in service: /.well-known/openid-configuration, /authorize (redirects to redirect_uri
with code and state, or with error), /token (authorization_code with PKCE S256 and single-use
codes; refresh_token with optional rotation), /userinfo (Bearer access token).

Hostile answers, for the client's checks:
  tokens           the option "token_extra" merges into every token answer, e.g.
                   {"access_token": "at\r\nX-Injected: 1"} or {"refresh_token": "rt\u0000cut"}
  redirects away   start with --ports 2 and switch /token to {"redirects": 1, "redirect_status":
                   307, "redirect_to": "<origin of the second port>/token"}: the log, whose entries
                   carry the port, shows whatever reached the second port
  documents        the document service's options "hostile_docs" and "listing_entries" (see
                   doc_service.py): names with "../", "/", NUL, control characters and 300-byte
                   names, and a listing of 100,000 entries

Later services belong in ROUTES: the sign-in form API under /api/sso/v1/ and the document and
release services under /api/v1/.
"""

import argparse
import base64
import hashlib
import json
import secrets
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()

DEFAULT_OPTIONS = {
    "client_id": None,            # when set, /authorize and /token refuse any other client
    "authorize": "approve",       # "approve", "deny" (error=access_denied), "tamper_state"
    "rotate_refresh": False,      # a refresh issues a new refresh token and revokes the old one
    "refresh_returns_refresh": True,  # without rotation, echo the refresh token in the answer
    "expires_in": 3600,           # null: the member is left out of token answers
    "token_extra": {},            # members merged into every token answer (may replace any)
    "user": {"sub": "u-1001", "name": "测试用户", "email": "tester@example.com", "picture": None},
}


def fresh_state():
    return {
        "options": json.loads(json.dumps(DEFAULT_OPTIONS)),
        "switches": {},
        "log": [],
        "codes": {},      # code -> {client_id, redirect_uri, challenge, scope, nonce, used}
        "refresh": {},    # refresh token -> {client_id, scope, active}
        "access": {},     # access token -> sub
    }


STATE = fresh_state()


def b64url(data: bytes) -> str:
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


def token_set(client_id, scope, with_refresh=True, refresh=None):
    """Issues an access token (and a refresh token) and records them. Caller holds LOCK."""
    opts = STATE["options"]
    access = "at-" + secrets.token_urlsafe(18)
    STATE["access"][access] = opts["user"]["sub"]
    answer = {"access_token": access, "token_type": "Bearer", "scope": scope}
    if opts["expires_in"] is not None:
        answer["expires_in"] = opts["expires_in"]
    if with_refresh:
        refresh = refresh or "rt-" + secrets.token_urlsafe(18)
        STATE["refresh"][refresh] = {"client_id": client_id, "scope": scope, "active": True}
        answer["refresh_token"] = refresh
    answer.update(opts["token_extra"])
    return answer


def oauth_error(error, description):
    return 400, {"error": error, "error_description": description}


# --- the sign-in service ---------------------------------------------------------------------

def discovery(handler, query, form):
    origin = handler.origin()
    return 200, {
        "issuer": origin,
        "authorization_endpoint": origin + "/authorize",
        "token_endpoint": origin + "/token",
        "userinfo_endpoint": origin + "/userinfo",
        "response_types_supported": ["code"],
        "code_challenge_methods_supported": ["S256"],
    }


def authorize(handler, query, form):
    q = {k: v[0] for k, v in query.items()}
    with LOCK:
        opts = STATE["options"]
        redirect_uri = q.get("redirect_uri")
        if not redirect_uri or q.get("response_type") != "code":
            return 400, {"error": "invalid_request", "error_description": "bad authorisation request"}
        if opts["client_id"] and q.get("client_id") != opts["client_id"]:
            return 400, {"error": "invalid_client", "error_description": "unknown client"}
        if q.get("code_challenge_method") != "S256" or not q.get("code_challenge"):
            return 400, {"error": "invalid_request", "error_description": "PKCE S256 required"}
        outcome = opts["authorize"]
        state = q.get("state", "")
        if outcome == "deny":
            params = {"error": "access_denied", "state": state}
        else:
            code = "code-" + secrets.token_urlsafe(18)
            STATE["codes"][code] = {
                "client_id": q.get("client_id"), "redirect_uri": redirect_uri,
                "challenge": q["code_challenge"], "scope": q.get("scope", ""),
                "nonce": q.get("nonce"), "used": False,
            }
            params = {"code": code, "state": state + "x" if outcome == "tamper_state" else state}
    sep = "&" if "?" in redirect_uri else "?"
    return 302, None, {"Location": redirect_uri + sep + urllib.parse.urlencode(params)}


def token(handler, query, form):
    f = {k: v[0] for k, v in form.items()}
    with LOCK:
        opts = STATE["options"]
        client_id = f.get("client_id")
        if opts["client_id"] and client_id != opts["client_id"]:
            return 401, {"error": "invalid_client", "error_description": "unknown client"}
        grant = f.get("grant_type")
        if grant == "authorization_code":
            entry = STATE["codes"].get(f.get("code", ""))
            if not entry or entry["used"]:
                return oauth_error("invalid_grant", "unknown or used code")
            entry["used"] = True
            if entry["client_id"] != client_id or entry["redirect_uri"] != f.get("redirect_uri"):
                return oauth_error("invalid_grant", "client or redirect_uri differ")
            verifier = f.get("code_verifier", "")
            if b64url(hashlib.sha256(verifier.encode("ascii", "replace")).digest()) != entry["challenge"]:
                return oauth_error("invalid_grant", "PKCE verification failed")
            answer = token_set(client_id, entry["scope"])
            answer["id_token"] = "idt-" + secrets.token_urlsafe(18)
            return 200, answer
        if grant == "refresh_token":
            presented = f.get("refresh_token", "")
            entry = STATE["refresh"].get(presented)
            if not entry or not entry["active"] or entry["client_id"] != client_id:
                return oauth_error("invalid_grant", "unknown or revoked refresh token")
            if opts["rotate_refresh"]:
                entry["active"] = False
                return 200, token_set(client_id, entry["scope"])
            answer = token_set(client_id, entry["scope"], with_refresh=False)
            if opts["refresh_returns_refresh"]:
                answer["refresh_token"] = presented
            return 200, answer
        return oauth_error("unsupported_grant_type", "grant_type")


def userinfo(handler, query, form):
    auth = handler.headers.get("Authorization", "")
    with LOCK:
        if not auth.startswith("Bearer ") or auth[7:] not in STATE["access"]:
            return 401, {"error": "invalid_token"}
        return 200, dict(STATE["options"]["user"])


ROUTES = {
    ("GET", "/.well-known/openid-configuration"): discovery,
    ("GET", "/authorize"): authorize,
    ("POST", "/token"): token,
    ("GET", "/userinfo"): userinfo,
}

import release_service  # noqa: E402  (the release service, in a file of its own)

ROUTES.update(release_service.routes(lambda: STATE))

import doc_service  # noqa: E402  (the document service, whose paths carry keys and hashes)

RESOLVERS = [doc_service.routes(lambda: STATE, LOCK)]

import sso_forms  # noqa: E402  (the sign-in form API, in a file of its own)

ROUTES.update(sso_forms.routes(lambda: STATE, authorize))


# --- control ---------------------------------------------------------------------------------

def control(handler, path, body):
    global STATE
    data = json.loads(body or "{}") if body else {}
    with LOCK:
        if path == "/_standin/reset":
            STATE = fresh_state()
            return {}
        if path == "/_standin/log":
            return STATE["log"]
        if path == "/_standin/assets":
            return doc_service.asset_summary(STATE)
        if path == "/_standin/switch":
            target = data.pop("path")
            if data.pop("clear", False):
                STATE["switches"].pop(target, None)
            else:
                STATE["switches"][target] = data
            return {}
        if path == "/_standin/options":
            STATE["options"].update(data)
            return STATE["options"]
        if path == "/_standin/issue":
            return token_set(data.get("client_id", STATE["options"]["client_id"]),
                             data.get("scope", "openid profile email offline_access"))
    return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "standin/1"

    def log_message(self, *args):
        pass

    def origin(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]

    def handle_any(self):
        split = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        text = body.decode("utf-8", "replace")
        self.raw_body = body

        if split.path.startswith("/_standin/"):
            answer = control(self, split.path, text)
            if answer is None:
                return self.answer(404, {"error": "not_found"})
            return self.answer(200, answer)

        query = urllib.parse.parse_qs(split.query, keep_blank_values=True)
        with LOCK:
            STATE["log"].append({
                "port": self.server.server_address[1], "method": self.command, "path": split.path,
                "query": split.query, "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": text,
            })
            switch = STATE["switches"].get(split.path)
            if switch is not None and "times" in switch:
                switch["times"] -= 1
                if switch["times"] <= 0:
                    del STATE["switches"][split.path]
            switch = dict(switch or {})

        if switch.get("delay_ms"):
            time.sleep(switch["delay_ms"] / 1000)
        if switch.get("drop"):
            self.close_connection = True
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            self.connection.close()
            return

        if switch.get("huge_body"):
            return self.stream_huge(switch["huge_body"])

        hop = int(query.get("hop", ["0"])[0] or 0)
        if switch.get("redirects", 0) > hop:
            if hop + 1 == switch["redirects"] and switch.get("redirect_to"):
                location = switch["redirect_to"]
            else:
                location = "%s?hop=%d" % (split.path, hop + 1)
            return self.answer(switch.get("redirect_status", 302), {"hop": hop}, {"Location": location})

        route = ROUTES.get((self.command, split.path))
        for resolve in RESOLVERS if route is None else []:
            route = route or resolve(self.command, split.path)
        if "status" in switch or "body" in switch or route is None:
            status = switch.get("status", 200 if "body" in switch else 404)
            payload = switch.get("body", {"error": "not_found"} if route is None else {})
            headers = {}
        else:
            form = urllib.parse.parse_qs(text, keep_blank_values=True) if self.command == "POST" else {}
            status, payload, *rest = route(self, query, form)
            headers = rest[0] if rest else {}
        headers.update(switch.get("headers", {}))
        if switch.get("malformed"):
            payload = "this is not json {"
        if switch.get("duplicate_keys") and isinstance(payload, dict) and payload:
            first = next(iter(payload))
            encoded = json.dumps(payload, ensure_ascii=False)
            payload = "{%s: %s, %s" % (json.dumps(first), json.dumps(payload[first]), encoded[1:])
        self.answer(status, payload, headers, switch)

    def answer(self, status, payload, headers=None, switch=None):
        switch = switch or {}
        if payload is None:
            data = b""
        elif isinstance(payload, bytes):
            data = payload
        elif isinstance(payload, str):
            data = payload.encode("utf-8")
        else:
            data = json.dumps(payload, ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", switch.get("content_type", "application/json; charset=utf-8"))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if switch.get("truncate"):
            self.send_header("Content-Length", str(len(data) + 100))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)
            self.wfile.flush()
            self.close_connection = True
            return
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if switch.get("stall_body_ms"):
            half = len(data) // 2
            self.wfile.write(data[:half])
            self.wfile.flush()
            time.sleep(switch["stall_body_ms"] / 1000)
            data = data[half:]
        self.wfile.write(data)
        self.wfile.flush()

    def stream_huge(self, spec):
        prefix = spec.get("prefix", "").encode("utf-8")
        suffix = spec.get("suffix", "").encode("utf-8")
        mib = int(spec.get("mib", 1))
        chunk = b"a" * (1 << 20)
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        if spec.get("length", True):
            self.send_header("Content-Length", str(len(prefix) + mib * len(chunk) + len(suffix)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        try:
            self.wfile.write(prefix)
            for _ in range(mib):
                self.wfile.write(chunk)
            self.wfile.write(suffix)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True  # the client stopped reading, as it should

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any

    def do_HEAD(self):
        self.handle_any()


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A client that stops reading a huge body resets its connection: that is the point.
        if not isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ports", type=int, default=1, help="how many listeners (each on a free port)")
    parser.add_argument("--port", type=int, action="append", default=[], help="a fixed port (repeatable)")
    parser.add_argument("--client-id", help="the only OAuth client accepted")
    args = parser.parse_args()
    if args.client_id:
        DEFAULT_OPTIONS["client_id"] = args.client_id
        STATE["options"]["client_id"] = args.client_id
    wanted = args.port or [0] * args.ports
    servers = [Server(("127.0.0.1", port), Handler) for port in wanted]
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"ports": [s.server_address[1] for s in servers]}), flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
