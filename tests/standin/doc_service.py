"""The document service of the stand-in: documents by key, images by hash, the quota.

Every request needs "Authorization: Bearer <token>" with a token the stand-in issued (401
otherwise); documents belong to the token's user, images are shared by hash.

  GET    /api/v1/docs                     the user's documents, oldest first (no content)
  GET    /api/v1/docs/{key}               one document with "content" and "assets"
  PUT    /api/v1/docs/{key}               {"title", "rel_path", "content", "assets"}: stores it under
                                          the key as given; answers {"rev", "unchanged"}
  DELETE /api/v1/docs/{key}               204, or 404 for a key it does not hold
  GET    /api/v1/quota                    {"limit_bytes", "used_bytes", "free_bytes"}
  GET    /api/v1/assets/{sha256}/content  the image's bytes, or 404
  POST   /api/v1/assets                   multipart/form-data with one part "file": stores the
                                          bytes under their SHA-256; answers the AssetAck

Options (POST /_standin/options):
  "quota_limit"      bytes, default 10 MiB
  "hostile_docs"     true: the listing also holds the documents of HOSTILE (titles and paths with
                     "../", a leading "/", NUL, control characters and 300-byte names), and each
                     answers GET with its text and image references of the same kinds
  "listing_entries"  N: the listing answers N generated documents instead of the stored ones
                     (e.g. 100000, for the panel), keys "gen" and the number, paths "dir<k>/doc<n>.md"
Every switch of the stand-in applies to these paths as to any other. The images the store holds, with how often
each was stored, are at GET /_standin/assets (hash -> {"size", "stores", "filename"}).
"""

import hashlib
import json
import re
import time

LONG = "n" * 300

# Documents whose names must never become paths as they are: key -> (title, rel_path, ref_paths).
HOSTILE = {
    "hostile-dotdot": ("../../../victim", "../../../victim.md", ["../../../victim.png"]),
    "hostile-absolute": ("/tmp/victim", "/tmp/victim.md", ["/tmp/victim.png"]),
    "hostile-slash": ("a/b/../../../c", "a/../../../c.md", ["img/../../../../c.png"]),
    "hostile-nul": ("x\u0000.md", "img/x.md\u0000.md", ["img/x.md\u0000.png"]),
    "hostile-control": ("bell\u0007", "bell\u0007.md", ["img/esc\u001b.png", "img/nl\n.png"]),
    "hostile-long": (LONG, LONG + ".md", ["img/" + LONG + ".png"]),
    # A path whose last piece names no file, so the title must stand in for the name.
    "hostile-title": ("../../../../victim-title", "notes/..", ["../victim-title.png"]),
}
HOSTILE_SHA = hashlib.sha256(b"hostile image").hexdigest()

DOC_PATH = re.compile(r"^/api/v1/docs/([^/]*)$")
ASSET_PATH = re.compile(r"^/api/v1/assets/([^/]*)/content$")


def routes(state, lock):
    """The resolver of this service's paths: (method, path) -> handler or None. Handlers run
    under `lock`, the stand-in's one lock over its state."""

    def store():
        s = state()
        s.setdefault("docs", {})      # sub -> {key: record}, in insertion order
        s.setdefault("assets", {})    # sha256 -> {"bytes", "stores", "filename"}
        return s

    def user(handler):
        auth = handler.headers.get("Authorization", "")
        token = auth[7:] if auth.startswith("Bearer ") else None
        return store()["access"].get(token) if token else None

    def authorised(body):
        def run(handler, query, form):
            with lock:
                sub = user(handler)
                if sub is None:
                    return 401, {"error": "invalid_token"}
                return body(handler, sub)
        return run

    def listing(record):
        return {k: record[k] for k in ("doc_key", "title", "rel_path", "rev", "size_bytes",
                                       "content_sha", "updated_at")}

    def hostile_record(key):
        title, rel_path, refs = HOSTILE[key]
        content = "# hostile\n" + "".join("![](%s)\n" % ref for ref in refs)
        data = content.encode("utf-8")
        return {"doc_key": key, "title": title, "rel_path": rel_path, "rev": 1, "size_bytes": len(data),
                "content_sha": hashlib.sha256(data).hexdigest(), "updated_at": "2026-03-01T06:05:00Z",
                "content": content, "assets": [{"ref_path": ref, "sha256": HOSTILE_SHA} for ref in refs]}

    def generated(n):
        return {"doc_key": "gen%d" % n, "title": "doc%d" % n, "rel_path": "dir%d/doc%d.md" % (n % 100, n),
                "rev": 1, "size_bytes": 10, "content_sha": "0" * 64, "updated_at": "2026-03-01T06:05:00Z"}

    def list_docs(handler, sub):
        opts = store()["options"]
        if opts.get("listing_entries"):
            return 200, [generated(n) for n in range(int(opts["listing_entries"]))]
        docs = [listing(r) for r in store()["docs"].get(sub, {}).values()]
        if opts.get("hostile_docs"):
            docs += [listing(hostile_record(key)) for key in HOSTILE]
        return 200, docs

    def get_doc(key):
        def run(handler, sub):
            record = store()["docs"].get(sub, {}).get(key)
            if record is None and key in HOSTILE and store()["options"].get("hostile_docs"):
                record = hostile_record(key)
            if record is None:
                return 404, {"error": "not_found"}
            return 200, dict(listing(record), content=record["content"], assets=record["assets"])
        return run

    def put_doc(key):
        def run(handler, sub):
            try:
                put = json.loads(handler.raw_body.decode("utf-8"))
                title, rel_path, content, assets = put["title"], put["rel_path"], put["content"], put["assets"]
                assert all(isinstance(v, str) for v in (title, rel_path, content)) and isinstance(assets, list)
            except Exception:  # noqa: BLE001 - any unreadable body is the client's fault
                return 400, {"error": "bad_document"}
            docs = store()["docs"].setdefault(sub, {})
            old = docs.get(key)
            same = old is not None and (old["content"], old["assets"], old["title"], old["rel_path"]) == \
                (content, assets, title, rel_path)
            if same:
                return 200, {"rev": old["rev"], "unchanged": True}
            data = content.encode("utf-8")
            docs[key] = {
                "doc_key": key, "title": title, "rel_path": rel_path,
                "rev": (old["rev"] + 1) if old else 1, "size_bytes": len(data),
                "content_sha": hashlib.sha256(data).hexdigest(),
                "updated_at": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()),
                "content": content, "assets": assets,
            }
            return 200, {"rev": docs[key]["rev"], "unchanged": False}
        return run

    def delete_doc(key):
        def run(handler, sub):
            if store()["docs"].get(sub, {}).pop(key, None) is None:
                return 404, {"error": "not_found"}
            return 204, None
        return run

    def quota(handler, sub):
        s = store()
        used = sum(r["size_bytes"] for r in s["docs"].get(sub, {}).values())
        used += sum(len(a["bytes"]) for a in s["assets"].values())
        limit = s["options"].get("quota_limit", 10 * 1024 * 1024)
        return 200, {"limit_bytes": limit, "used_bytes": used, "free_bytes": limit - used}

    def asset_content(sha):
        def run(handler, sub):
            asset = store()["assets"].get(sha)
            if asset is None and sha == HOSTILE_SHA:
                return 200, b"hostile image", {"X-Content": "image"}
            if asset is None:
                return 404, {"error": "not_found"}
            return 200, asset["bytes"], {"X-Content": "image"}
        return run

    def upload_asset(handler, sub):
        part = first_file_part(handler.headers.get("Content-Type", ""), handler.raw_body)
        if part is None:
            return 400, {"error": "bad_multipart"}
        filename, data = part
        sha = hashlib.sha256(data).hexdigest()
        assets = store()["assets"]
        known = sha in assets
        entry = assets.setdefault(sha, {"bytes": data, "stores": 0, "filename": filename})
        entry["stores"] += 1
        return 200, {"sha256": sha, "filename": filename, "size_bytes": len(data), "untouched": known}

    def resolve(method, path):
        if method == "GET" and path == "/api/v1/docs":
            return authorised(list_docs)
        if method == "GET" and path == "/api/v1/quota":
            return authorised(quota)
        if method == "POST" and path == "/api/v1/assets":
            return authorised(upload_asset)
        match = DOC_PATH.match(path)
        if match:
            key = match.group(1)
            body = {"GET": get_doc, "PUT": put_doc, "DELETE": delete_doc}.get(method)
            return authorised(body(key)) if body else None
        match = ASSET_PATH.match(path)
        if match and method == "GET":
            return authorised(asset_content(match.group(1)))
        return None

    return resolve


def asset_summary(state):
    return {sha: {"size": len(a["bytes"]), "stores": a["stores"], "filename": a["filename"]}
            for sha, a in state.get("assets", {}).items()}


def first_file_part(content_type, body):
    """(filename, bytes) of the part named "file" of a multipart/form-data body, or None."""
    match = re.search(r'boundary="?([^";]+)"?', content_type)
    if not content_type.startswith("multipart/form-data") or not match:
        return None
    delimiter = b"--" + match.group(1).encode("ascii")
    pieces = body.split(delimiter)
    if len(pieces) < 3 or not pieces[-1].startswith(b"--"):
        return None
    for piece in pieces[1:-1]:
        if not piece.startswith(b"\r\n") or not piece.endswith(b"\r\n"):
            return None
        head, sep, data = piece[2:-2].partition(b"\r\n\r\n")
        if not sep:
            return None
        headers = head.decode("utf-8", "replace")
        name = re.search(r'name="([^"]*)"', headers)
        filename = re.search(r'filename="((?:[^"\\]|\\.)*)"', headers)
        if name and name.group(1) == "file" and filename:
            return filename.group(1), data
    return None
