import { forwardRef, type ButtonHTMLAttributes, type ReactNode } from 'react';
import { Icon, type IconName } from './Icon';

export type ButtonVariant = 'secondary' | 'primary' | 'ghost' | 'danger' | 'link';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  /** "secondary" (the standard small button) unless given. */
  variant?: ButtonVariant;
  /** "small" is 26 px high; "large" is the main action of a full-window step or dialog. */
  size?: 'small' | 'large';
  /** An icon before the label. */
  icon?: IconName;
  children?: ReactNode;
}

function classes(...names: (string | false | undefined)[]): string {
  return names.filter(Boolean).join(' ');
}

/** The page's button. A plain <button type="button"> underneath, so Enter and Space work. */
export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = 'secondary', size = 'small', icon, className, children, type = 'button', ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      className={classes(
        'ui-button',
        variant !== 'secondary' && `ui-button--${variant}`,
        size === 'large' && 'ui-button--large',
        className,
      )}
      {...rest}
    >
      {icon && <Icon name={icon} size={size === 'large' ? 16 : 14} />}
      {children}
    </button>
  );
});

export interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'children' | 'title'> {
  icon: IconName;
  /** Shown as the tooltip and read as the button's name. */
  label: string;
  /** Icon size in pixels; 15 unless given. */
  iconSize?: number;
}

/** A 28 px square button with an icon; its label is both tooltip and accessible name. */
export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { icon, label, iconSize = 15, className, type = 'button', ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      className={classes('ui-icon-button', className)}
      title={label}
      aria-label={label}
      {...rest}
    >
      <Icon name={icon} size={iconSize} />
    </button>
  );
});

export { classes };
