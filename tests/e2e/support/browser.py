#!/usr/bin/env python3
"""A stand-in web browser for the end-to-end suites, registered as the desktop's program for http
and https addresses. It is started with one address, like a browser the desktop opens a link in.

    browser.py STATE_DIR ADDRESS

STATE_DIR/mode says what it does (read at each start; "follow" when the file is missing):
  follow   load the address and follow its redirects (at most 10), as a browser would
  ignore   only note the address: a user who never finishes signing in

Each start appends one JSON line to STATE_DIR/visits.jsonl once it is done:
  {"address": ..., "pages": [{"url", "status", "location", "body"}, ...], "error": text or null}
"""

import http.client
import json
import os
import sys
import urllib.parse

MAX_HOPS = 10
TIMEOUT_S = 30


def load(address):
    split = urllib.parse.urlsplit(address)
    if split.scheme != "http":
        raise ValueError("the stand-in browser loads http addresses only: " + address)
    connection = http.client.HTTPConnection(split.hostname, split.port or 80, timeout=TIMEOUT_S)
    try:
        target = split.path or "/"
        if split.query:
            target += "?" + split.query
        # Like a browser: the connection stays open after the request (keep-alive).
        connection.request("GET", target, headers={"Accept": "text/html", "Connection": "keep-alive"})
        response = connection.getresponse()
        body = response.read().decode("utf-8", "replace")
        return {
            "url": address,
            "status": response.status,
            "location": response.getheader("Location"),
            "content_type": response.getheader("Content-Type"),
            "body": body,
        }
    finally:
        connection.close()


def main():
    state_dir, address = sys.argv[1], sys.argv[2]
    try:
        with open(os.path.join(state_dir, "mode"), encoding="utf-8") as f:
            mode = f.read().strip() or "follow"
    except FileNotFoundError:
        mode = "follow"
    visit = {"address": address, "pages": [], "error": None}
    try:
        if mode == "follow":
            current = address
            for _ in range(MAX_HOPS + 1):
                page = load(current)
                visit["pages"].append(page)
                if not (300 <= page["status"] < 400 and page["location"]):
                    break
                current = urllib.parse.urljoin(current, page["location"])
    except Exception as error:  # noted for the suite, which shows it on failure
        visit["error"] = "%s: %s" % (type(error).__name__, error)
    with open(os.path.join(state_dir, "visits.jsonl"), "a", encoding="utf-8") as f:
        f.write(json.dumps(visit, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()
