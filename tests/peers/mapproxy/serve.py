#!/usr/bin/python3
"""Run MapProxy on loopback without serve-develop's reloader.
- binds 127.0.0.1:PORT (0 = any free port) and prints "READY <port>" once listening;
- rewrites srs=/crs= EPSG:102067 (or ESRI:102067) to EPSG:5514 before MapProxy sees it
  (same axes and numbers, so the answer is the EPSG:5514 image);
  unless VELMO_PEER_NO_ALIAS=1 (then it answers as a server that does not know the code);
- appends the query of every request, one line each and before answering, to the file
  VELMO_PEER_LOG names (when set), so a test can count what a client asked for;
- sets MAPSERVER_CONFIG_FILE to mapserver.conf beside the config unless already set;
- stops by itself after LIFETIME seconds (0 = never).
usage: serve.py mapproxy.yaml [PORT] [LIFETIME]"""
import logging, os, re, sys, threading

ALIAS = re.compile(r"(?i)((?:^|&)(?:srs|crs)=)(?:EPSG|ESRI)(?::|%3A)102067(?=&|$)")

def alias_102067(app):
    def wrapped(environ, start_response):
        qs = environ.get("QUERY_STRING", "")
        if "102067" in qs:
            environ["QUERY_STRING"] = ALIAS.sub(r"\1EPSG:5514", qs)
        return app(environ, start_response)
    return wrapped

def request_log(app, path):
    lock = threading.Lock()
    def wrapped(environ, start_response):
        with lock, open(path, "a") as log:
            log.write(environ.get("QUERY_STRING", "") + "\n")
        return app(environ, start_response)
    return wrapped

def main():
    conf = os.path.abspath(sys.argv[1])
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    lifetime = float(sys.argv[3]) if len(sys.argv) > 3 else 3600
    os.environ.setdefault("MAPSERVER_CONFIG_FILE",
                          os.path.join(os.path.dirname(conf), "mapserver.conf"))
    logging.basicConfig(level=logging.WARNING)
    from mapproxy.wsgiapp import make_wsgi_app
    from mapproxy.util.ext.serving import ThreadedWSGIServer
    app = make_wsgi_app(conf)
    if os.environ.get("VELMO_PEER_NO_ALIAS") != "1":
        app = alias_102067(app)
    if os.environ.get("VELMO_PEER_LOG"):
        app = request_log(app, os.environ["VELMO_PEER_LOG"])
    srv = ThreadedWSGIServer("127.0.0.1", port, app)
    srv.daemon_threads = True
    if lifetime > 0:
        t = threading.Timer(lifetime, srv.shutdown)
        t.daemon = True
        t.start()
    print("READY %d" % srv.server_port, flush=True)
    srv.serve_forever()

main()
