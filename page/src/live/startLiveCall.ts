// What the main window's page does for the live call when it loads.
import { exposeHandle } from '../foundation/pageHandles';
import { exposePreviewHandle } from '../foundation/previewHooks';
import { callLibrary } from '../library/stores';
import { liveCallController } from './liveCall';

/**
 * Ties the controller to the call library and the page handles, and takes back a call an earlier page
 * left unsaved (inside the program, a recording that page left running is stopped first).
 */
export function wireLiveCall(): Promise<void> {
  callLibrary.pendingCallID = () => liveCallController.pendingCallID;
  exposeHandle('liveCall', liveCallController);
  exposePreviewHandle('liveCall', liveCallController);
  return liveCallController.recover();
}
