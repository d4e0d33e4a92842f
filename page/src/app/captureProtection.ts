import type { Adapter } from '../foundation/adapterTypes';
import { errorText } from '../foundation/errorText';
import type { PrefsStore } from '../foundation/prefs';
import { ObservableStore } from '../foundation/store';

/**
 * Keeps the windows' capture protection in step with the preference, and remembers whether the system
 * refused it: where it cannot work (X11) the views show it off and say why, while the preference is kept.
 */
export class CaptureProtection extends ObservableStore {
  /** The refusal of the last request, shown in place of the switch's state. */
  error: string | undefined;
  private lastSent: boolean | undefined;

  constructor(
    private readonly prefs: PrefsStore,
    private readonly windows: Pick<Adapter, 'setHiddenFromCapture'>,
  ) {
    super();
  }

  /** Sends the preference now and after each change of it; failures are not retried. */
  start(): () => void {
    this.sync();
    return this.prefs.subscribe(() => this.sync());
  }

  /** Whether the windows are kept out of screen capture, as far as the system told. */
  get active(): boolean {
    return this.error === undefined && this.prefs.prefs.hideFromCapture;
  }

  private sync(): void {
    const wanted = this.prefs.prefs.hideFromCapture;
    if (wanted === this.lastSent) return;
    this.lastSent = wanted;
    this.windows.setHiddenFromCapture(wanted).then(
      () => this.settle(wanted, undefined),
      (failure: unknown) => this.settle(wanted, errorText(failure)),
    );
  }

  private settle(sent: boolean, error: string | undefined): void {
    if (sent !== this.lastSent || error === this.error) return;
    this.error = error;
    this.changed();
  }
}
