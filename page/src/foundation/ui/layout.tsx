import type { ReactNode } from 'react';
import { classes } from './buttons';

export interface PageFrameProps {
  title: string;
  children?: ReactNode;
  /** 640 px wide (Settings) instead of 760 px. */
  narrow?: boolean;
  /** Controls beside the title. */
  actions?: ReactNode;
}

/** A scrolling page of the main window with its Georgia title. */
export function PageFrame({ title, children, narrow = false, actions }: PageFrameProps) {
  return (
    <div className={classes('ui-page', narrow && 'ui-page--narrow')}>
      <div className="ui-page__inner">
        <header className="ui-page__title" style={actions ? { display: 'flex', alignItems: 'center' } : undefined}>
          <h1 className="ui-title" style={actions ? { flex: 1 } : undefined}>
            {title}
          </h1>
          {actions}
        </header>
        {children}
      </div>
    </div>
  );
}

/** A raised card with rounded corners. */
export function Card({ children, className }: { children: ReactNode; className?: string }) {
  return <div className={classes('ui-card', className)}>{children}</div>;
}

export interface SectionProps {
  title?: string;
  footer?: ReactNode;
  children: ReactNode;
  /** Extra content between the card and the footer (errors and status lines). */
  after?: ReactNode;
}

/** A settings-style section: a heading, a card of rows, an optional footer line. */
export function Section({ title, footer, children, after }: SectionProps) {
  return (
    <section className="ui-section" aria-label={title}>
      {title && <h2 className="ui-section__heading">{title}</h2>}
      <Card>{children}</Card>
      {after}
      {footer && <p className="ui-section__footer">{footer}</p>}
    </section>
  );
}

export interface RowProps {
  title: ReactNode;
  detail?: ReactNode;
  /** The control at the right (a switch, a button, a list). */
  children?: ReactNode;
  /** The control below the text instead of beside it (wide fields). */
  stacked?: boolean;
}

/** One row of a section: a title, an optional detail line under it, and a control at its right. */
export function Row({ title, detail, children, stacked = false }: RowProps) {
  return (
    <div className={classes('ui-row', stacked && 'ui-row--stacked')}>
      <div className="ui-row__text">
        <div className="ui-row__title">{title}</div>
        {detail !== undefined && detail !== '' && <div className="ui-row__detail">{detail}</div>}
      </div>
      {children !== undefined && <div className="ui-row__control">{children}</div>}
    </div>
  );
}

/** Keys of a shortcut, each drawn as a key cap: `<Keys keys="Ctrl Space" />`. */
export function Keys({ keys, label }: { keys: string; label?: string }) {
  return (
    <span className="ui-kbd" aria-label={label ?? keys}>
      {keys.split(' ').map((key, index) => (
        <kbd key={index}>{key}</kbd>
      ))}
    </span>
  );
}

export type BannerTone = 'neutral' | 'error' | 'accent' | 'live';

export interface BannerProps {
  children: ReactNode;
  tone?: BannerTone;
  actions?: ReactNode;
  className?: string;
}

/** A bar above a page's content; error banners are alerts, the others status lines. */
export function Banner({ children, tone = 'neutral', actions, className }: BannerProps) {
  return (
    <div
      className={classes('ui-banner', tone !== 'neutral' && `ui-banner--${tone}`, className)}
      role={tone === 'error' ? 'alert' : 'status'}
    >
      <div className="ui-banner__text">{children}</div>
      {actions && <div className="ui-banner__actions">{actions}</div>}
    </div>
  );
}

/** An error line in the error colour, announced as an alert. Renders nothing without text. */
export function ErrorLine({ children, className }: { children?: ReactNode; className?: string }) {
  if (children === undefined || children === null || children === '' || children === false) return null;
  return (
    <p className={classes('ui-error-line', className)} role="alert">
      {children}
    </p>
  );
}
