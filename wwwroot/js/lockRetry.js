// The server never waits for the database: a statement that meets another
// session's lock fails at once with "database is locked" and has changed
// nothing, so the same request can simply be sent again. Requests that get
// that answer are tried again for a while before the user is told.

export const DATABASE_LOCKED = /database (table )?is locked|database is busy/i;

// How long a request keeps trying after its first "locked" answer.
export const LOCK_RETRY_TOTAL_MS = 2000;
const FIRST_PAUSE_MS = 50;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs attempt() until it resolves, fails otherwise than by isLocked(error),
// or LOCK_RETRY_TOTAL_MS have passed; then rejects with the last error.
// The pauses double from one try to the next, each scaled by a random
// factor from 0.5 to 1.5 so that sessions that collided do not collide
// again in step; the last pause is cut so that the last try comes at the
// end of the total.
export async function retryWhileLocked(attempt, {
  isLocked, totalMs = LOCK_RETRY_TOTAL_MS, wait = sleep, now = () => performance.now(), random = Math.random,
}) {
  const start = now();
  let pause = FIRST_PAUSE_MS;
  for (;;) {
    try {
      return await attempt();
    } catch (error) {
      if (!isLocked(error)) throw error;
      const left = totalMs - (now() - start);
      if (left <= 0) throw error;
      await wait(Math.min(left, pause * (0.5 + random())));
      pause *= 2;
    }
  }
}
