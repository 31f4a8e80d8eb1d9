// Loads that may overlap, of which only the latest may still show what it
// brought: a load begun later, or a view cleared meanwhile, puts an earlier
// one out of date.
export class LatestLoad {
  #latest = 0;

  // Begins a load; returns the check whether it is still the latest.
  begin() {
    const ticket = ++this.#latest;
    return () => ticket === this.#latest;
  }

  // Puts every load begun so far out of date.
  cancel() {
    ++this.#latest;
  }
}
