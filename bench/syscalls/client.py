# Sequential requests to a server on 127.0.0.1:PORT, one connection each
# ("Connection: close"), so a tracer sees one whole exchange per request.
#   client.py PORT signin PASSWORD        start exchange and sign-in as admin;
#                                         prints the session cookie
#   client.py PORT get TARGET N [COOKIE]  N GETs of TARGET; fails on any
#                                         reply that is not 200 OK
import re
import socket
import sys

port = int(sys.argv[1])


def exchange(raw):
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(raw)
        chunks = []
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            chunks.append(chunk)
    return b"".join(chunks)


def request(method, target, cookie=None, body=None):
    head = f"{method} {target} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n"
    if cookie:
        head += f"Cookie: {cookie}\r\n"
    if body is not None:
        head += (f"Origin: http://127.0.0.1:{port}\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\n"
                 f"Content-Length: {len(body)}\r\n")
    head += "\r\n"
    return exchange(head.encode() + (body.encode() if body is not None else b""))


def ok(reply):
    return reply.startswith(b"HTTP/1.1 200")


def sign_in(password):
    reply = request("GET", "/")
    found = re.search(rb"Set-Cookie: (IW_Vintrel=[^;\r]*)", reply)
    if not found:
        sys.exit("no session cookie in the reply to GET /")
    cookie = found.group(1).decode()
    session_id = cookie.split("=", 1)[1].split("_")[0]
    fields = f"IW_width=800&IW_height=600&IW_SessionID_={session_id}&IW_TrackID_=1"
    request("GET", "/$/StartCheck?IW_AjaxID=1&" + fields, cookie)
    request("POST", "/", cookie, fields)
    reply = request("POST", "/Login.php", cookie, f"username=admin&passw={password}")
    if not ok(reply):
        sys.exit("sign-in failed: " + reply[:300].decode(errors="replace"))
    print(cookie)


def get(target, count, cookie):
    for i in range(count):
        reply = request("GET", target, cookie)
        if not ok(reply):
            sys.exit(f"request {i + 1} of {target} failed: "
                     + reply[:300].decode(errors="replace"))


if sys.argv[2] == "signin":
    sign_in(sys.argv[3])
elif sys.argv[2] == "get":
    get(sys.argv[3], int(sys.argv[4]), sys.argv[5] if len(sys.argv) > 5 else None)
else:
    sys.exit("usage: client.py PORT signin PASSWORD | client.py PORT get TARGET N [COOKIE]")
