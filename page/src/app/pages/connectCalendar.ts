import type { Adapter } from '../../foundation/adapterTypes';
import { serverBase } from '../../foundation/serverApi';
import { openServerLink } from '../../foundation/serverLinks';

/** Opens the calendar connection: the server's own address when it gave one (https only), else the account page. */
export async function connectCalendar(
  connectUrl: string | undefined,
  adapter: Pick<Adapter, 'openURL'>,
): Promise<void> {
  if (connectUrl && (await openServerLink(connectUrl, adapter.openURL))) return;
  await adapter.openURL(`${serverBase()}/account#calendar`);
}
