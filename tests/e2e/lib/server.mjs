// Starts the real server of a build folder in a temporary working directory
// with a fresh demo database, and stops it again.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

// The program has no port option: it always listens here.
export const PORT = 8888;
export const BASE_URL = `http://127.0.0.1:${PORT}`;
export const USER = "admin";
export const PASSWORD = "e2e-Secret-42";

const PORT_FREE_WAIT_MS = 30_000;
const START_WAIT_MS = 20_000;
const STOP_WAIT_MS = 10_000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function buildFolder() {
  const folder = process.env.VINTREL_BUILD;
  if (!folder) throw new Error("VINTREL_BUILD is not set; run the tests through tests/e2e/run <build-folder>");
  return path.resolve(folder);
}

function portAnswers() {
  return new Promise((resolve) => {
    const socket = net.connect({ host: "127.0.0.1", port: PORT });
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

// Another test run on this machine may hold the port for a while.
async function waitForFreePort() {
  const deadline = Date.now() + PORT_FREE_WAIT_MS;
  while (await portAnswers()) {
    if (Date.now() > deadline) throw new Error(`Port ${PORT} is in use by another program; stop it and run again`);
    await sleep(500);
  }
}

async function ping() {
  try {
    const reply = await fetch(`${BASE_URL}/$/ping`, { signal: AbortSignal.timeout(2000) });
    return reply.ok && (await reply.text()) === "Pong";
  } catch {
    return false;
  }
}

export class TestServer {
  constructor() {
    this.build = buildFolder();
    this.workDir = fs.mkdtempSync(path.join(os.tmpdir(), "vintrel-e2e-"));
    this.child = null;
    this.exitPromise = null;
  }

  // Makes DataBase/Mydata.db3 with the demo data and a known password.
  makeDatabase() {
    fs.mkdirSync(path.join(this.workDir, "DataBase"), { recursive: true });
    const maker = path.join(this.build, "tools", "vintrel-make-demo-db");
    const result = spawnSync(maker, [path.join("DataBase", "Mydata.db3"), "--password", PASSWORD, "--user", USER], {
      cwd: this.workDir,
      encoding: "utf8",
    });
    if (result.status !== 0) {
      throw new Error(`${maker} failed (${result.error?.message ?? `exit ${result.status}`}): ${result.stderr}`);
    }
  }

  async start() {
    await waitForFreePort();
    const log = fs.openSync(path.join(this.workDir, "server.log"), "a");
    this.child = spawn(path.join(this.build, "vintrel"), [], {
      cwd: this.workDir,
      stdio: ["ignore", log, log],
    });
    fs.closeSync(log);
    const child = this.child;
    // A test run that dies must not leave the server holding the port.
    process.once("exit", () => {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
    });
    this.exitPromise = new Promise((resolve) => this.child.once("exit", (code, signal) => resolve({ code, signal })));
    const deadline = Date.now() + START_WAIT_MS;
    while (!(await ping())) {
      if (this.child.exitCode !== null || this.child.signalCode !== null) {
        throw new Error(`The server ended at start:\n${this.log()}`);
      }
      if (Date.now() > deadline) throw new Error(`The server did not answer /$/ping:\n${this.log()}`);
      await sleep(200);
    }
  }

  log() {
    try {
      return fs.readFileSync(path.join(this.workDir, "server.log"), "utf8");
    } catch {
      return "";
    }
  }

  // Stops with SIGTERM, as an operator would; reports how it ended.
  async stop() {
    if (!this.child || this.child.exitCode !== null || this.child.signalCode !== null) return this.exitPromise;
    this.child.kill("SIGTERM");
    const ended = await Promise.race([this.exitPromise, sleep(STOP_WAIT_MS).then(() => null)]);
    if (!ended) {
      this.child.kill("SIGKILL");
      await this.exitPromise;
      throw new Error("The server did not stop within 10 s of SIGTERM");
    }
    return ended;
  }

  async restart() {
    await this.stop();
    await this.start();
  }

  async dispose() {
    try {
      await this.stop();
    } finally {
      if (!process.env.VINTREL_E2E_KEEP) fs.rmSync(this.workDir, { recursive: true, force: true });
    }
  }
}

export async function startServer() {
  const server = new TestServer();
  server.makeDatabase();
  await server.start();
  return server;
}
