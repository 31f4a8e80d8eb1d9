# Load for bench/replies/run against a server on 127.0.0.1:PORT, one
# connection per request ("Connection: close"):
#   load.py PORT signin PASSWORD         start exchange and sign-in as admin;
#                                        prints the session cookie
#   load.py PORT page COOKIE STOPFILE    GETs the whole product table, reading
#                                        every reply, until STOPFILE exists;
#                                        prints the pages read
#   load.py PORT ping N                  N sequential pings; prints p50, p99
#                                        and the slowest, in ms
#   load.py PORT unread COOKIES N PID    N whole-table requests spread over
#                                        the comma-separated COOKIES, never
#                                        read; pings meanwhile; prints the
#                                        slowest ping, PID's resident memory
#                                        once it has settled and the status
#                                        of each reply (peeked, not read)
import os
import re
import socket
import sys
import time

port = int(sys.argv[1])
WHOLE_TABLE = "/GridData.php?Action=Q_ID&id=A&page=1&rows=-1"


def head(method, target, cookie=None, body=None):
    text = f"{method} {target} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n"
    if cookie:
        text += f"Cookie: {cookie}\r\n"
    if body is not None:
        text += (f"Origin: http://127.0.0.1:{port}\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\n"
                 f"Content-Length: {len(body)}\r\n")
    return (text + "\r\n" + (body or "")).encode()


def exchange(raw):
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(raw)
        chunks = []
        buffer = bytearray(1 << 20)
        while True:
            got = s.recv_into(buffer)
            if not got:
                break
            chunks.append(bytes(buffer[:got]))
    return b"".join(chunks)


def sign_in(password):
    reply = exchange(head("GET", "/"))
    found = re.search(rb"Set-Cookie: (IW_Vintrel=[^;\r]*)", reply)
    if not found:
        sys.exit("no session cookie in the reply to GET /")
    cookie = found.group(1).decode()
    session_id = cookie.split("=", 1)[1].split("_")[0]
    fields = f"IW_width=800&IW_height=600&IW_SessionID_={session_id}&IW_TrackID_=1"
    exchange(head("GET", "/$/StartCheck?IW_AjaxID=1&" + fields, cookie))
    exchange(head("POST", "/", cookie, fields))
    reply = exchange(head("POST", "/Login.php", cookie, f"username=admin&passw={password}"))
    if not reply.startswith(b"HTTP/1.1 200"):
        sys.exit("sign-in failed: " + reply[:300].decode(errors="replace"))
    print(cookie)


def page(cookie, stop_file):
    pages = 0
    while not os.path.exists(stop_file):
        reply = exchange(head("GET", WHOLE_TABLE, cookie))
        if not reply.startswith(b"HTTP/1.1 200"):
            sys.exit("whole table failed: " + reply[:300].decode(errors="replace"))
        pages += 1
    print(pages)


def ping_ms():
    started = time.perf_counter()
    reply = exchange(head("GET", "/$/ping"))
    if not reply.endswith(b"Pong"):
        sys.exit("ping failed: " + reply[:300].decode(errors="replace"))
    return (time.perf_counter() - started) * 1000


def ping(count):
    times = sorted(ping_ms() for _ in range(count))
    print(f"{times[len(times) // 2]:.2f} {times[int(len(times) * 0.99)]:.2f} {times[-1]:.2f}")


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        return int(re.search(r"VmRSS:\s+(\d+)", status.read()).group(1))


def unread(cookies, count, pid):
    clients = []
    for i in range(count):
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.connect(("127.0.0.1", port))
        s.sendall(head("GET", WHOLE_TABLE, cookies[i % len(cookies)]))
        clients.append(s)
    # Pings while the documents are built and held, until the server's
    # memory has not moved by more than 1 MB for two seconds (at most 60 s).
    slowest = 0.0
    last, steady_since, started = resident_kb(pid), time.time(), time.time()
    while time.time() - steady_since < 2 and time.time() - started < 60:
        slowest = max(slowest, ping_ms())
        time.sleep(0.01)
        now = resident_kb(pid)
        if abs(now - last) > 1024:
            last, steady_since = now, time.time()
    statuses = {}
    for s in clients:
        status = s.recv(12, socket.MSG_PEEK)[9:12].decode() or "closed"
        statuses[status] = statuses.get(status, 0) + 1
    print(f"{slowest:.1f} {resident_kb(pid) // 1024} "
          + ",".join(f"{n}x{status}" for status, n in sorted(statuses.items())))
    for s in clients:
        s.close()


mode = sys.argv[2]
if mode == "signin":
    sign_in(sys.argv[3])
elif mode == "page":
    page(sys.argv[3], sys.argv[4])
elif mode == "ping":
    ping(int(sys.argv[3]))
elif mode == "unread":
    unread(sys.argv[3].split(","), int(sys.argv[4]), int(sys.argv[5]))
else:
    sys.exit("usage: see the head of this file")
