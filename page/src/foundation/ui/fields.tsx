import {
  forwardRef,
  useId,
  useLayoutEffect,
  useRef,
  type InputHTMLAttributes,
  type ReactNode,
  type SelectHTMLAttributes,
  type TextareaHTMLAttributes,
} from 'react';
import { classes } from './buttons';

type NativeInput = Omit<InputHTMLAttributes<HTMLInputElement>, 'onChange' | 'value'>;

export interface TextFieldProps extends NativeInput {
  value: string;
  onChange: (text: string) => void;
  /** Width in pixels; fills its place when absent. */
  width?: number;
}

/** A one-line text box. Name it with `aria-label` or wrap it in `Labelled`. */
export const TextField = forwardRef<HTMLInputElement, TextFieldProps>(function TextField(
  { value, onChange, width, className, style, type = 'text', ...rest },
  ref,
) {
  return (
    <input
      ref={ref}
      type={type}
      className={classes('ui-field', className)}
      style={width === undefined ? style : { width, ...style }}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      spellCheck={false}
      {...rest}
    />
  );
});

type NativeTextArea = Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, 'onChange' | 'value'>;

export interface TextAreaProps extends NativeTextArea {
  value: string;
  onChange: (text: string) => void;
  /** Grows to fit its text instead of scrolling (up to `maxHeight` pixels when given). */
  grow?: boolean;
  maxHeight?: number;
}

/** A multi-line text box; with `grow`, the growing text box. */
export const TextArea = forwardRef<HTMLTextAreaElement, TextAreaProps>(function TextArea(
  { value, onChange, grow = false, maxHeight, className, style, ...rest },
  outerRef,
) {
  const own = useRef<HTMLTextAreaElement | null>(null);
  const sized = useRef(false);
  useLayoutEffect(() => {
    const box = own.current;
    if (!grow || !box) return;
    // An empty box is already one row high. Measuring it as it appears would lay out the whole page
    // inside the render that shows it (the main window's first one) rather than in the frame after.
    if (!sized.current && value === '') return;
    sized.current = true;
    box.style.height = 'auto';
    const wanted = box.scrollHeight + (box.offsetHeight - box.clientHeight);
    box.style.height = `${maxHeight === undefined ? wanted : Math.min(wanted, maxHeight)}px`;
    box.style.overflowY = maxHeight !== undefined && wanted > maxHeight ? 'auto' : 'hidden';
  }, [grow, maxHeight, value]);
  return (
    <textarea
      {...rest}
      ref={(node) => {
        own.current = node;
        if (typeof outerRef === 'function') outerRef(node);
        else if (outerRef) outerRef.current = node;
      }}
      className={classes('ui-field', grow && 'ui-field--growing', className)}
      style={style}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      rows={grow ? 1 : rest.rows}
    />
  );
});

export interface SelectOption {
  value: string;
  label: string;
  disabled?: boolean;
}

type NativeSelect = Omit<SelectHTMLAttributes<HTMLSelectElement>, 'onChange' | 'value'>;

export interface SelectProps extends NativeSelect {
  value: string;
  onChange: (value: string) => void;
  options: readonly SelectOption[];
  width?: number;
}

/** A drop-down list of options. Name it with `aria-label` or wrap it in `Labelled`. */
export const Select = forwardRef<HTMLSelectElement, SelectProps>(function Select(
  { value, onChange, options, width, className, style, ...rest },
  ref,
) {
  return (
    <select
      ref={ref}
      className={classes('ui-field', className)}
      style={width === undefined ? style : { width, ...style }}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      {...rest}
    >
      {options.map((option) => (
        <option key={option.value} value={option.value} disabled={option.disabled}>
          {option.label}
        </option>
      ))}
    </select>
  );
});

export interface SwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  /** The accessible name (switches have no visible label of their own). */
  label: string;
  disabled?: boolean;
  id?: string;
}

/** A 40 × 22 px on/off button with the role of a switch. */
export function Switch({ checked, onChange, label, disabled, id }: SwitchProps) {
  return (
    <button
      id={id}
      type="button"
      role="switch"
      className="ui-switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={() => onChange(!checked)}
    />
  );
}

export interface CheckboxProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  children: ReactNode;
  disabled?: boolean;
  className?: string;
}

/** A check box with its visible label. */
export function Checkbox({ checked, onChange, children, disabled, className }: CheckboxProps) {
  return (
    <label className={classes('ui-checkbox', className)}>
      <input
        type="checkbox"
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.target.checked)}
      />
      <span>{children}</span>
    </label>
  );
}

export interface LabelledProps {
  label: ReactNode;
  children: (id: string) => ReactNode;
  className?: string;
}

/** A visible label above a field; the child receives the id to put on the field. */
export function Labelled({ label, children, className }: LabelledProps) {
  const id = useId();
  return (
    <div className={classes('ui-labelled', className)}>
      <label htmlFor={id}>{label}</label>
      {children(id)}
    </div>
  );
}
