// A saved call's call.json as the backup reads it: any JSON object, whatever the page makes of it.
import { callJsonPath, callJsonText, type JsonObject } from '../library/record';
import { nestedDeeperThan } from './jsonDepth';
import { isNotText, type SyncFiles } from './syncHost';

/** The value when the text is a JSON object the backup can take (not nested too deep), else nothing. */
export function parseJsonObject(text: string | undefined): JsonObject | undefined {
  if (text === undefined) return undefined;
  try {
    const value: unknown = JSON.parse(text);
    const isObject = typeof value === 'object' && value !== null && !Array.isArray(value);
    return isObject && !nestedDeeperThan(value) ? (value as JsonObject) : undefined;
  } catch {
    return undefined;
  }
}

export interface LocalCall {
  /** call.json exists (also when it is not text or not an object). */
  exists: boolean;
  record: JsonObject | undefined;
}

/** Reads call.json; a file that is not UTF-8 text exists but has no record. */
export async function readLocalCall(files: SyncFiles, callKey: string): Promise<LocalCall> {
  try {
    const text = await files.readText(callJsonPath(callKey));
    return { exists: text !== undefined, record: parseJsonObject(text === undefined ? text : callJsonText(text)) };
  } catch (error) {
    if (isNotText(error)) return { exists: true, record: undefined };
    throw error;
  }
}
