// Timing helpers of the page benchmarks.

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? 0;
}

/** Milliseconds that a synchronous piece of work takes. */
export function timeSync(run: () => unknown): number {
  const started = performance.now();
  run();
  return performance.now() - started;
}
