// The tray's menu as the status-notifier host reads it (dbusmenu on the program's own bus name), and a
// click on one of its items.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const run = (cmd, args) => execFileSync(cmd, args, { encoding: 'utf8' });

const MENU = ['--session', '--dest', 'com.getnorvu.norvu', '--object-path', '/org/ayatana/NotificationItem/norvu/Menu'];

export function trayLayout() {
  const text = run('gdbus', ['call', ...MENU, '--method', 'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]']);
  // Each child: (int32 id, {props}, [children]); props hold label, enabled, type, shortcut.
  const items = [];
  for (const m of text.matchAll(/\((?:int32 )?(\d+), \{([^{}]*)\}, (?:@av )?\[\]\)/g)) {
    const props = m[2];
    const label = props.match(/'label': <'((?:[^'\\]|\\.)*)'>/);
    items.push({
      id: Number(m[1]),
      label: label ? label[1].replace(/\\t/g, '\t') : null,
      separator: /'type': <'separator'>/.test(props),
      enabled: !/'enabled': <false>/.test(props),
    });
  }
  return items;
}

/** Waits until the page has stopped rebuilding the menu: its revision holds for two seconds. */
export async function trayQuiet() {
  const revision = () => run('gdbus', ['call', ...MENU, '--method', 'com.canonical.dbusmenu.GetLayout', '--', '0', '0', '[]'])
    .match(/^\(uint32 (\d+)/)[1];
  let last = revision();
  for (let stable = 0; stable < 20; ) {
    await sleep(100);
    const now = revision();
    stable = now === last ? stable + 1 : 0;
    last = now;
  }
}

/** Clicks the item; the page rebuilds the menu as its stores change (a recording does often), so an
 * item whose id went away between reading the menu and clicking is looked up again. */
export function clickTray(label) {
  for (let attempt = 0; ; attempt++) {
    const item = trayLayout().find((i) => i.label === label);
    assert.ok(item, `tray item ${label}`);
    try {
      run('gdbus', ['call', ...MENU, '--method', 'com.canonical.dbusmenu.Event', '--', String(item.id), 'clicked', '<0>', '0']);
      return;
    } catch (error) {
      if (attempt >= 20 || !/does not refer to a menu item/.test(String(error.stderr ?? error.message))) throw error;
    }
  }
}
