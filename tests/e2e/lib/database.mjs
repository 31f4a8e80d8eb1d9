// The test server's database file as another program sees it, through
// Python's sqlite3 module (python3 is installed by scripts/bootstrap).
import { spawn, spawnSync } from "node:child_process";
import path from "node:path";
import readline from "node:readline";

export function databaseFile(server) {
  return path.join(server.workDir, "DataBase", "Mydata.db3");
}

// Takes SQLite's exclusive lock, says "locked", holds it until a line
// arrives on stdin, then commits and says "released".
const LOCK_HOLDER = `
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN EXCLUSIVE")
print("locked", flush=True)
sys.stdin.readline()
db.execute("COMMIT")
print("released", flush=True)
`;

// Resolves once another program holds the file's exclusive lock: every
// statement of the server then fails with "database is locked".
// release() resolves once the lock is given up.
export async function holdDatabaseLock(file) {
  const child = spawn("python3", ["-B", "-c", LOCK_HOLDER, file], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: child.stdout });
  const ended = new Promise((resolve) => child.once("exit", resolve));
  const says = (word) => new Promise((resolve, reject) => {
    lines.on("line", (line) => line === word && resolve());
    ended.then((code) => reject(new Error(`the lock holder ended (exit ${code}) before it said "${word}"`)));
  });
  const released = says("released");
  released.catch(() => {});
  await says("locked");
  return {
    async release() {
      child.stdin.end("\n");
      await released;
      await ended;
    },
  };
}

const UPDATE_PRODUCT = `
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
values = json.loads(sys.argv[3])
quoted = lambda name: '"' + name.replace('"', '""') + '"'
sets = ", ".join(quoted(name) + " = ?" for name in values)
changed = db.execute("update product set " + sets + " where codeID = ?", [*values.values(), sys.argv[2]]).rowcount
db.commit()
sys.exit(0 if changed == 1 else 3)
`;

// Writes values ({column: text}) into the product with this code, as
// another program could: with commas, quotes or line breaks that the front
// end's editor cannot send.
export function setProductValues(file, code, values) {
  const result = spawnSync("python3", ["-B", "-c", UPDATE_PRODUCT, file, code, JSON.stringify(values)], { encoding: "utf8" });
  if (result.status !== 0) throw new Error(`update of ${code} failed (exit ${result.status}): ${result.stderr}`);
}

export function historyFile(server) {
  return path.join(server.workDir, "DataBase", "History.db3");
}

const DAMAGE_NEWEST_ENTRY = `
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
changed = db.execute("update entry_row set after = x'00' where entry = (select max(id) from entry)").rowcount
db.commit()
sys.exit(0 if changed > 0 else 3)
`;

// Damages the row images of the newest history entry, as a program other
// than the server could.
export function damageNewestHistoryEntry(file) {
  const result = spawnSync("python3", ["-B", "-c", DAMAGE_NEWEST_ENTRY, file], { encoding: "utf8" });
  if (result.status !== 0) throw new Error(`damaging the newest entry failed (exit ${result.status}): ${result.stderr}`);
}
