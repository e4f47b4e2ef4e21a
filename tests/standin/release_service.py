"""The release service of the stand-in: the published release and its two download pages.

  GET /api/v1/app/version             the release named by the option "release" (a JSON object
                                      answered as it is; DEFAULT_RELEASE when it is unset or null)
  GET /api/v1/app/download/portable   a small page standing for the download; the query is kept
  GET /api/v1/app/download/installer  in the request log, so tests see the "c" the link carried

Tests publish a release with POST /_standin/options {"release": {...}}; every switch of the
stand-in applies to these paths as to any other.
"""

DEFAULT_RELEASE = {
    "version": "0.1.7",
    "download_url": "https://downloads.example/zuvra-markdown-0.1.7.zip",
    "installer_url": "",
    "notes": "",
    "mandatory": False,
}


def routes(state):
    """The handlers, reading the stand-in's current state through `state()`."""

    def version(handler, query, form):
        return 200, state()["options"].get("release") or DEFAULT_RELEASE

    def download(kind):
        def page(handler, query, form):
            return 200, "zuvra-markdown %s download" % kind
        return page

    return {
        ("GET", "/api/v1/app/version"): version,
        ("GET", "/api/v1/app/download/portable"): download("portable"),
        ("GET", "/api/v1/app/download/installer"): download("installer"),
    }
