"""The sign-in service's form API of the stand-in, under /api/sso/v1/, and its silent
authorisation.

  POST /login/password   account, password, remember   an account of the option "sso_accounts"
  POST /login/code       email, code, remember          a code sent by /email/code
  POST /login/sms        phone, code, remember          a code sent by /sms/code
  POST /email/code       email, purpose                 "sends" the option "sso_code"; a second
  POST /sms/code         phone, purpose                 request for the same address within
                                                        "sso_resend_s" seconds is answered 429
  POST /wechat/qr                                       opens an attempt: state, qrcode_url,
                                                        login_url, qr_content
  GET  /wechat/status    state, client_id               the next status of "wechat_statuses";
                                                        "success" carries session_id and code
  POST /token/exchange   code                           the attempt's user details
  GET  /web/handoff      client_id, cookie zuvra_sid    {"handoff_url": ...}, 401 without a session

A successful sign-in answers session_id (a service session), user_id, display_name, email,
avatar_url and totp_required (the account's "totp"). GET /authorize with prompt=none issues a
code only for the service session named by the cookie zuvra_sid; else it redirects with
error=login_required. Codes live "sso_code_ttl_s" seconds. Every answer is the service's own
wording, so tests see the texts users would read.
"""

import functools
import secrets
import threading
import time

# Held by each handler of this file; never while the stand-in's own endpoints run.
LOCK = threading.Lock()

DEFAULT_OPTIONS = {
    "sso_accounts": {
        "tester@example.com": {"password": "correct horse", "user_id": "u-1001", "display_name": "测试用户",
                               "email": "tester@example.com", "avatar_url": "", "totp": False},
        "guarded": {"password": "pw", "user_id": "u-2002", "display_name": "双重", "email": "",
                    "avatar_url": "", "totp": True},
    },
    "sso_code": "246810",
    "sso_code_ttl_s": 300,
    "sso_resend_s": 60,
    "wechat_statuses": ["pending", "scanned", "success"],
    "wechat_user": {"user_id": "u-3003", "display_name": "微信用户", "email": "wx@example.com",
                    "avatar_url": "https://img.example/a.png"},
}

CLIENT_REFUSED = (401, {"error": "invalid_client", "error_description": "未知的客户端"})


def routes(state, authorize):
    """The handlers, reading the stand-in's current state through `state()`; `authorize` is the
    stand-in's own authorisation endpoint, which a silent request reaches once its cookie checks."""

    def option(name):
        opts = state()["options"]
        return opts[name] if name in opts else DEFAULT_OPTIONS[name]

    def store():
        return state().setdefault("sso", {"sessions": {}, "codes": {}, "sent": {}, "attempts": {}})

    def client_ok(values):
        wanted = state()["options"].get("client_id")
        return not wanted or values.get("client_id") == wanted

    def one(form):
        return {k: v[-1] for k, v in form.items()}

    def new_session(user):
        sid = "sid-" + secrets.token_urlsafe(18)
        store()["sessions"][sid] = dict(user)
        return sid

    def signed_in(user, totp=False):
        sid = new_session(user)
        return 200, {"session_id": sid, "user_id": user.get("user_id", ""),
                     "display_name": user.get("display_name", ""), "email": user.get("email", ""),
                     "avatar_url": user.get("avatar_url", ""), "totp_required": totp}

    def login_password(handler, query, form):
        f = one(form)
        if not client_ok(f):
            return CLIENT_REFUSED
        account = option("sso_accounts").get(f.get("account", ""))
        if not account or account["password"] != f.get("password"):
            return 401, {"error": "invalid_credentials", "error_description": "账号或密码错误"}
        return signed_in(account, bool(account.get("totp")))

    def login_code(address_field):
        def login(handler, query, form):
            f = one(form)
            if not client_ok(f):
                return CLIENT_REFUSED
            address = f.get(address_field, "")
            sent = store()["codes"].get(address)
            if not sent or sent["code"] != f.get("code"):
                return 400, {"error": "invalid_code", "error_description": "验证码错误"}
            if time.time() > sent["expires"]:
                return 400, {"error": "code_expired", "error_description": "验证码已过期，请重新获取"}
            del store()["codes"][address]
            user = {"user_id": "u-" + address, "display_name": "",
                    "email": address if address_field == "email" else "", "avatar_url": ""}
            return signed_in(user)
        return login

    def send_code(address_field):
        def send(handler, query, form):
            f = one(form)
            if not client_ok(f):
                return CLIENT_REFUSED
            address = f.get(address_field, "")
            if not address:
                return 400, {"error": "invalid_request", "error_description": "请输入手机号或邮箱"}
            now = time.time()
            last = store()["sent"].get(address)
            if last is not None and now - last < option("sso_resend_s"):
                return 429, {}
            store()["sent"][address] = now
            store()["codes"][address] = {"code": option("sso_code"), "expires": now + option("sso_code_ttl_s")}
            return 200, {"sent": True, "channel": address_field, "cooldown": option("sso_resend_s")}
        return send

    def wechat_qr(handler, query, form):
        if not client_ok(one(form)):
            return CLIENT_REFUSED
        attempt = "wx-" + secrets.token_urlsafe(12)
        store()["attempts"][attempt] = {"polls": 0, "code": "wxc-" + secrets.token_urlsafe(12)}
        origin = handler.origin()
        return 200, {"state": attempt, "qrcode_url": origin + "/wechat/page?state=" + attempt,
                     "login_url": origin + "/wechat/login?state=" + attempt,
                     "qr_content": "https://wx.example/confirm?s=" + attempt}

    def wechat_status(handler, query, form):
        q = one(query)
        if not client_ok(q):
            return CLIENT_REFUSED
        attempt = store()["attempts"].get(q.get("state", ""))
        if attempt is None:
            return 404, {"error": "unknown_state", "error_description": "二维码已失效"}
        statuses = option("wechat_statuses")
        status = statuses[min(attempt["polls"], len(statuses) - 1)]
        attempt["polls"] += 1
        if status != "success":
            return 200, {"status": status}
        user = option("wechat_user")
        attempt["session_id"] = attempt.get("session_id") or new_session(user)
        return 200, {"status": "success", "code": attempt["code"], "session_id": attempt["session_id"],
                     "user_id": user["user_id"]}

    def token_exchange(handler, query, form):
        f = one(form)
        if not client_ok(f):
            return CLIENT_REFUSED
        for attempt in store()["attempts"].values():
            if attempt["code"] == f.get("code"):
                user = option("wechat_user")
                return 200, {"user_id": user["user_id"], "display_name": user["display_name"],
                             "email": user["email"], "avatar_url": user["avatar_url"], "phone": ""}
        return 400, {"error": "invalid_code", "error_description": "授权码无效"}

    def cookie_session(handler):
        for part in handler.headers.get("Cookie", "").split(";"):
            name, _, value = part.strip().partition("=")
            if name == "zuvra_sid" and value in store()["sessions"]:
                return value
        return None

    def web_handoff(handler, query, form):
        if not client_ok(one(query)):
            return CLIENT_REFUSED
        sid = cookie_session(handler)
        if sid is None:
            return 401, {"error": "invalid_session"}
        return 200, {"handoff_url": handler.origin() + "/account/handoff?ticket=" + secrets.token_urlsafe(12)}

    def silent_authorize(handler, query, form):
        if query.get("prompt", [""])[-1] == "none":
            redirect_uri = query.get("redirect_uri", [""])[-1]
            with LOCK:
                known = cookie_session(handler) is not None
            if not known:
                sep = "&" if "?" in redirect_uri else "?"
                return 302, None, {"Location": redirect_uri + sep + "error=login_required&state=" +
                                   query.get("state", [""])[-1]}
        return authorize(handler, query, form)

    def locked(handler_function):
        @functools.wraps(handler_function)
        def run(handler, query, form):
            with LOCK:
                return handler_function(handler, query, form)
        return run

    login_email, login_sms = login_code("email"), login_code("phone")
    send_email, send_sms = send_code("email"), send_code("phone")
    (login_password, login_email, login_sms, send_email, send_sms, wechat_qr, wechat_status, token_exchange,
     web_handoff) = map(locked, (login_password, login_email, login_sms, send_email, send_sms, wechat_qr,
                                 wechat_status, token_exchange, web_handoff))

    base = "/api/sso/v1"
    return {
        ("POST", base + "/login/password"): login_password,
        ("POST", base + "/login/code"): login_email,
        ("POST", base + "/login/sms"): login_sms,
        ("POST", base + "/email/code"): send_email,
        ("POST", base + "/sms/code"): send_sms,
        ("POST", base + "/wechat/qr"): wechat_qr,
        ("GET", base + "/wechat/status"): wechat_status,
        ("POST", base + "/token/exchange"): token_exchange,
        ("GET", base + "/web/handoff"): web_handoff,
        ("GET", "/authorize"): silent_authorize,
    }
