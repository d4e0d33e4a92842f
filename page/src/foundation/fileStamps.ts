// A file's stamp (size, modification time, change time) stands for its contents in the caches: a call
// file whose stamp is unchanged since it was read is not read again. A stamp only vouches for what it
// can tell apart: two writes within one step of the file system's clock get the same times.
import type { FileStatEntry } from './records';

/**
 * How close to when it was taken a stamp's time may be before it is not trusted: a file system may keep
 * times in steps of up to 2 s (FAT, some network folders), and a network folder's clock may run apart
 * from ours by a little, so an edit made just after the read could keep the stamp as it was.
 */
export const STAMP_SETTLE_MS = 3000;

export const sameStamp = (a: FileStatEntry, b: FileStatEntry | undefined): boolean =>
  b !== undefined && a.size === b.size && a.modifiedMs === b.modifiedMs && a.changedMs === b.changedMs;

/**
 * Whether the stamp, taken at `takenAt` (ms) or later, tells every later edit apart: its file's last change
 * lies at least a clock step away from when it was taken. The change time is the time of the last change
 * whatever the modification time was set to; without one (none, or 0 where the file system keeps none), the
 * modification time stands in. A time well ahead of the clock (the clock was put back since, or the file
 * came with its times from elsewhere) tells later edits apart too: they get the clock's times, not that one.
 * Such a file is read once per change, not at every start until the clock passes its time.
 */
export function settledStamp(stamp: FileStatEntry, takenAt: number): boolean {
  const lastChange = stamp.changedMs ? stamp.changedMs : stamp.modifiedMs;
  return lastChange <= takenAt - STAMP_SETTLE_MS || lastChange >= takenAt + STAMP_SETTLE_MS;
}
