import { adapter } from '../foundation/adapter';
import { CallLibrary } from './callLibrary';

/** The main window page's one call library. */
export const callLibrary = new CallLibrary(adapter);
