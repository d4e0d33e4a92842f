import { useTick } from '../hooks';
import { classes } from './buttons';
import { useReducedMotion } from './motion';

/** Three 3 px bars: moving in the live colour while active, still in the secondary colour when idle. */
export function LevelBars({ active, className }: { active: boolean; className?: string }) {
  const reduced = useReducedMotion();
  const moving = active && !reduced;
  return (
    <span className={classes('ui-level-bars', active && 'ui-level-bars--active', className)} aria-hidden="true">
      {moving ? <MovingBars /> : [10, 16, 10].map((height, bar) => <span key={bar} style={{ height }} />)}
    </span>
  );
}

function MovingBars() {
  useTick(120);
  const time = Date.now() / 1000;
  return (
    <>
      {[0, 1, 2].map((bar) => (
        <span key={bar} style={{ height: 6 + 10 * Math.abs(Math.sin(time * 4 + bar * 1.3)) }} />
      ))}
    </>
  );
}

/** Three 6 px dots that fade in turn while something is being written. */
export function ThinkingDots({ label = 'Thinking' }: { label?: string }) {
  return (
    <span className="ui-thinking" role="status" aria-label={label}>
      <span />
      <span />
      <span />
    </span>
  );
}

/** A level from 0 to 1 as a filled bar, read out as a meter. */
export function LevelMeter({ value, label, className }: { value: number; label: string; className?: string }) {
  const level = Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0;
  return (
    <div
      className={classes('ui-meter', className)}
      role="meter"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={1}
      aria-valuenow={Math.round(level * 100) / 100}
    >
      <div className="ui-meter__fill" style={{ width: `${level * 100}%` }} />
    </div>
  );
}
