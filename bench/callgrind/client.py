# Sends N requests of one kind to the program on 127.0.0.1:PORT, one
# connection each: client.py PORT ping|static|login|grid N. "static" asks
# for a 15 KB file of the web root; "login" and "grid" first go through the
# start exchange and sign in (user admin, password benchpw), then "login"
# asks whether the session has signed in (Login.php?iflogin=1).
import socket, sys, time, re
port = int(sys.argv[1]); kind = sys.argv[2]; n = int(sys.argv[3])
def exchange(raw):
    for _ in range(600):
        try:
            s = socket.create_connection(("127.0.0.1", port)); break
        except OSError:
            time.sleep(0.1)
    s.sendall(raw)
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk: break
        data += chunk
    s.close()
    return data
def req(method, target, cookie=None, body=None):
    h = f"{method} {target} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n"
    if cookie: h += f"Cookie: {cookie}\r\n"
    if body is not None:
        h += f"Origin: http://127.0.0.1:{port}\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: {len(body)}\r\n"
    h += "\r\n"
    return exchange(h.encode() + (body.encode() if body else b""))
cookie = None
if kind in ("grid", "login"):
    r = req("GET", "/")
    m = re.search(rb"Set-Cookie: (IW_Vintrel=[^;]*)", r)
    cookie = m.group(1).decode()
    sid = cookie.split("=")[1].split("_")[0]
    fields = f"IW_width=800&IW_height=600&IW_SessionID_={sid}&IW_TrackID_=1"
    req("GET", "/$/StartCheck?IW_AjaxID=1&" + fields, cookie)
    req("POST", "/", cookie, fields)
    r = req("POST", "/Login.php", cookie, "username=admin&passw=benchpw")
    assert b"200 OK" in r.split(b"\r\n")[0], r[:300]
targets = {"ping": "/$/ping", "static": "/css/app.css", "login": "/Login.php?iflogin=1",
           "grid": "/GridData.php?Action=Q_ID&id=A10&page=1&rows=10"}
target = targets[kind]
for i in range(n):
    r = req("GET", target, cookie)
    if i == 0: 
        assert r.startswith(b"HTTP/1.1 200"), r[:300]
        if kind == "grid": assert b'"rows"' in r, r[-300:]
        if kind == "login": assert r.endswith(b"\r\n\r\n10"), r[-300:]
print("ok", kind, n)
