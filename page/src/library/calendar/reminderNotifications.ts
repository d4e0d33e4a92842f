// The reminders' notifications inside the program: the web view's notifications (which the shell
// shows on the desktop) and the shell's own notification facility for the permission and the clicks.
import type { NorvuBridge } from '../../foundation/bridge';
import type { NotificationDecision, ReminderNotifications } from './reminders';

/** Sent by the shell to the window whose page showed a notification the user clicked: {tag}. */
export const NOTIFICATION_CLICKED_EVENT = 'notification-clicked';
/** A notification that neither showed nor failed within this time counts as not shown. */
const SHOW_WAIT_MS = 10_000;

function decision(): NotificationDecision {
  return typeof Notification === 'undefined' ? 'denied' : Notification.permission;
}

function show(tag: string, title: string, body: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const notification = new Notification(title, { body, tag });
    const timer = setTimeout(() => reject(new Error('The notification was not shown.')), SHOW_WAIT_MS);
    notification.onshow = () => {
      clearTimeout(timer);
      resolve();
    };
    notification.onerror = () => {
      clearTimeout(timer);
      reject(new Error('The notification was not shown.'));
    };
  });
}

export function desktopNotifications(bridge: NorvuBridge): ReminderNotifications {
  return {
    permission: decision,
    shellGranted: async () => (await bridge.invoke('plugin:notification|is_permission_granted')) === true,
    requestPermission: async () =>
      typeof Notification === 'undefined' ? 'denied' : await Notification.requestPermission(),
    show,
    onClick: (handler) =>
      bridge.listen(NOTIFICATION_CLICKED_EVENT, (payload) => {
        const tag = (payload as { tag?: unknown } | null)?.tag;
        if (typeof tag === 'string') handler(tag);
      }),
  };
}
