// The few whole calls kept in memory (the call page, the chat's and the notes' calls), least recently
// used first out, so that memory follows what the user looks at rather than how many calls are saved.
import type { CallRecord } from '../record';

export const RECORD_CACHE_SIZE = 32;

export class CallRecordCache {
  private readonly records = new Map<string, CallRecord>();

  constructor(private readonly capacity = RECORD_CACHE_SIZE) {}

  get(id: string): CallRecord | undefined {
    const record = this.records.get(id);
    if (record) {
      this.records.delete(id);
      this.records.set(id, record);
    }
    return record;
  }

  set(record: CallRecord): void {
    this.records.delete(record.id);
    this.records.set(record.id, record);
    for (const oldest of this.records.keys()) {
      if (this.records.size <= this.capacity) break;
      this.records.delete(oldest);
    }
  }

  delete(id: string): void {
    this.records.delete(id);
  }

  get size(): number {
    return this.records.size;
  }
}
