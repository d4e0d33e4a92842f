// The adapter's file members as the page's stores use them: their changes pass the page's write
// hold, so that an account switch of the backup never races a store's write.
import { adapter } from './adapter';
import { pageWriteHold } from './writeHold';

export const storeFiles = pageWriteHold.wrap(adapter);
