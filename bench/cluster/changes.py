# Changes for bench/cluster/run against instances on 127.0.0.1:PORT, one
# connection per request ("Connection: close"):
#
#   changes.py paths PRODUCTS            the update targets of wrk's change
#                                        rows: each product of the file
#                                        PRODUCTS (tab-separated rows of the
#                                        product table) with its stock + 1,
#                                        then each as it was
#   changes.py sign-in PORT PASSWORD [N] N sessions (1), each through the start
#                                        exchange and signed in as admin;
#                                        prints their cookies
#   changes.py write PORTS PASSWORD PRODUCTS FIRST LABEL LOG STOPFILE
#                                        one writer per port (comma-
#                                        separated), each in a session of its
#                                        own, updates products one after the
#                                        other (after a refusal a pause of
#                                        5-30 ms) until STOPFILE exists: every
#                                        product once, from line FIRST of
#                                        PRODUCTS on, its name set to
#                                        "failover-LABEL-PORT-N". LOG gets a
#                                        line per request: port, sent and
#                                        answered (ns, wall clock), the
#                                        outcome ("ack" for 200 "完成！"),
#                                        code, name
#   changes.py first-ack LOG AFTER_NS EXCEPT_PORT
#                                        ms from AFTER_NS to the first ack of
#                                        a change sent at or after it through
#                                        another port than EXCEPT_PORT;
#                                        nothing when there is none
#   changes.py outcomes LOG AFTER_NS     the outcomes of changes sent at or
#                                        after AFTER_NS, counted by port and
#                                        kind
#   changes.py check PORTS PASSWORD LOG...
#                                        every acknowledged change of the
#                                        logs must show in the data through
#                                        each port (one session each, a
#                                        code-and-name search of all rows);
#                                        prints the counts and every lost one,
#                                        exits 1 when any is lost
#   changes.py compare-shell FILE LOG... the same against the engine's shell's
#                                        output (FILE: its "code|name" lines)
import html
import json
import os
import random
import re
import socket
import sys
import threading
import time
import urllib.parse

MARKER = "failover-"
TIMEOUT_SECONDS = 60


def head(port, target, cookie=None, body=None):
    text = f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n"
    if body is not None:
        text = text.replace("GET ", "POST ", 1)
    if cookie:
        text += f"Cookie: {cookie}\r\n"
    if body is not None:
        text += (f"Origin: http://127.0.0.1:{port}\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\n"
                 f"Content-Length: {len(body)}\r\n")
    return (text + "\r\n" + (body or "")).encode()


def exchange(port, raw):
    with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT_SECONDS) as s:
        s.sendall(raw)
        chunks = []
        while True:
            got = s.recv(1 << 20)
            if not got:
                break
            chunks.append(got)
    return b"".join(chunks)


def split_reply(reply):
    header, _, body = reply.partition(b"\r\n\r\n")
    status = int(header.split(b" ", 2)[1]) if header.startswith(b"HTTP/1.1 ") else 0
    if re.search(rb"(?i)^transfer-encoding: *chunked", header, re.M):
        plain = b""
        while body:
            size_text, _, rest = body.partition(b"\r\n")
            size = int(size_text.split(b";")[0], 16)
            if size == 0:
                break
            plain += rest[:size]
            body = rest[size + 2:]
        body = plain
    return status, body


def sign_in(port, password):
    reply = exchange(port, head(port, "/"))
    found = re.search(rb"Set-Cookie: (IW_Vintrel=[^;\r]*)", reply)
    if not found:
        raise RuntimeError(f"port {port}: no session cookie in the reply to GET /")
    cookie = found.group(1).decode()
    session_id = cookie.split("=", 1)[1].split("_")[0]
    fields = f"IW_width=800&IW_height=600&IW_SessionID_={session_id}&IW_TrackID_=1"
    exchange(port, head(port, "/$/StartCheck?IW_AjaxID=1&" + fields, cookie))
    exchange(port, head(port, "/", cookie, fields))
    status, body = split_reply(exchange(port, head(port, "/Login.php", cookie, f"username=admin&passw={password}")))
    if status != 200 or body != b"1":
        raise RuntimeError(f"port {port}: sign-in failed: {status} {body[:300].decode(errors='replace')}")
    return cookie


def read_products(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t") for line in f if line.strip()]


def update_target(row):
    return ("/GridData.php?Action=update&id=" + urllib.parse.quote(row[0]) + "&Rowdata=" +
            urllib.parse.quote(",".join(row)))


def paths(products_file):
    rows = read_products(products_file)
    changed = [row[:-1] + [str(int(row[-1]) + 1)] for row in rows]
    for row in changed + rows:
        print(update_target(row))


def outcome_of(status, body):
    text = body.decode(errors="replace")
    if status == 200 and text == "完成！":
        return "ack"
    # An error page: its heading and message, without the markup.
    parts = re.findall(r"<h1>(.*?)</h1>|<p>(?!<a )(.*?)</p>", text, re.S)
    if parts:
        text = " ".join(h or p for h, p in parts)
    text = re.sub(r"<[^>]*>", " ", html.unescape(text))
    text = re.sub(r"\s+", " ", text).strip()
    return f"{status}:{text[:200]}".replace("\t", " ")


def write(ports, password, products_file, first, label, log_path, stop_file):
    rows = read_products(products_file)
    lock = threading.Lock()
    next_row = [first]
    log = open(log_path, "a", encoding="utf-8", buffering=1)

    def take_row():
        with lock:
            index = next_row[0]
            next_row[0] += 1
        if index >= len(rows):
            raise RuntimeError("no products left for more changes")
        return rows[index]

    def writer(port):
        cookie = None
        count = 0
        while not os.path.exists(stop_file):
            if cookie is None:
                try:
                    cookie = sign_in(port, password)
                except (OSError, RuntimeError, ValueError, IndexError):
                    time.sleep(0.05)  # the instance is down: try again
                    continue
            row = take_row()
            count += 1
            name = f"{MARKER}{label}-{port}-{count}"
            target = update_target([row[0], row[1], name] + row[3:])
            sent = time.time_ns()
            try:
                status, body = split_reply(exchange(port, head(port, target, cookie)))
                outcome = outcome_of(status, body)
            except OSError as error:
                outcome = f"no answer:{type(error).__name__}"
            answered = time.time_ns()
            with lock:
                log.write(f"{port}\t{sent}\t{answered}\t{outcome}\t{row[0]}\t{name}\n")
            if outcome.startswith("no answer"):
                cookie = None  # the instance went away: its sessions with it
                time.sleep(0.05)
            elif outcome != "ack":
                # Refused (another writer holds the database, no leader yet):
                # a short pause that varies, as the page makes before it
                # sends a change again.
                time.sleep(random.uniform(0.005, 0.03))

    threads = [threading.Thread(target=writer, args=(int(port),)) for port in ports.split(",")]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def read_log(paths_):
    for path in paths_:
        with open(path, encoding="utf-8") as f:
            for line in f:
                port, sent, answered, outcome, code, name = line.rstrip("\n").split("\t")
                yield int(port), int(sent), int(answered), outcome, code, name


def first_ack(log_path, after, except_port):
    answers = [answered for port, sent, answered, outcome, _, _ in read_log([log_path])
               if outcome == "ack" and sent >= after and port != except_port]
    if answers:
        print(f"{(min(answers) - after) / 1e6:.0f}")


def outcomes(log_path, after):
    counts = {}
    for port, sent, _, outcome, _, _ in read_log([log_path]):
        if sent >= after:
            status, _, text = outcome.partition(":")
            key = (port, outcome if outcome == "ack" else status + ":" + re.sub(r"\d{3,}", "N", text))
            counts[key] = counts.get(key, 0) + 1
    for (port, outcome), count in sorted(counts.items()):
        print(f"    {port}  {count:6d} x {outcome}")


def acknowledged(log_paths):
    return {code: name for _, _, _, outcome, code, name in read_log(log_paths) if outcome == "ack"}


def attempted(log_paths):
    return {code: name for _, _, _, _, code, name in read_log(log_paths)}


def report(where, seen, log_paths):
    acks = acknowledged(log_paths)
    tried = attempted(log_paths)
    lost = sorted(code for code, name in acks.items() if seen.get(code) != name)
    unacked_present = sum(1 for code, name in tried.items() if code not in acks and seen.get(code) == name)
    strangers = sorted(code for code, name in seen.items() if tried.get(code) != name)
    print(f"  {where}: acknowledged {len(acks)}, in the data {len(acks) - len(lost)}, lost {len(lost)}; "
          f"unacknowledged but made {unacked_present}; names never sent {len(strangers)}")
    for code in lost[:20]:
        print(f"    LOST {code} {acks[code]} (the data: {seen.get(code)})")
    for code in strangers[:20]:
        print(f"    NEVER SENT {code} {seen[code]}")
    return len(lost) + len(strangers)


def check(ports, password, log_paths):
    failures = 0
    for port in (int(p) for p in ports.split(",")):
        cookie = sign_in(port, password)
        target = f"/GridData.php?Action=Q_DN&id=P&p_name={MARKER}&page=1&rows=-1"
        status, body = split_reply(exchange(port, head(port, target, cookie)))
        if status != 200:
            print(f"  port {port}: search failed: {status} {body[:300].decode(errors='replace')}")
            failures += 1
            continue
        rows = json.loads(body.decode()).get("rows") or []
        seen = {row["codeID"]: row["p_name"] for row in rows}
        failures += report(f"through port {port}", seen, log_paths)
    sys.exit(1 if failures else 0)


def compare_shell(shell_output, log_paths):
    seen = {}
    with open(shell_output, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("|")
            if len(parts) == 2 and parts[1].startswith(MARKER):
                seen[parts[0].strip()] = parts[1].strip()
    sys.exit(1 if report("the engine's shell", seen, log_paths) else 0)


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "paths":
        paths(args[0])
    elif command == "sign-in":
        for _ in range(int(args[2]) if len(args) > 2 else 1):
            print(sign_in(int(args[0]), args[1]))
    elif command == "write":
        write(args[0], args[1], args[2], int(args[3]), args[4], args[5], args[6])
    elif command == "first-ack":
        first_ack(args[0], int(args[1]), int(args[2]))
    elif command == "outcomes":
        outcomes(args[0], int(args[1]))
    elif command == "check":
        check(args[0], args[1], args[2:])
    elif command == "compare-shell":
        compare_shell(args[0], args[1:])
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    main()
