/**
 * The page's shared components and style. Views compose these rather than styling one-offs, so every
 * window reads alike, works by keyboard with one visible focus ring, and respects reduced motion.
 * `style.css` holds the tokens (`--color-*`, `--space-*`, `--text-*`, `--radius-*`) and the classes
 * behind these components; the page entry imports it once.
 *
 * Controls
 * - `Button` {variant: secondary | primary | ghost | danger | link, size: small (26 px) | large, icon?}
 * - `IconButton` {icon, label}: 28 px square; label = tooltip = accessible name
 * - `Icon` {name, size = 16, strokeWidth = 2}: line icons by name (`IconName`), some animated on hover
 * - `Switch` {checked, onChange, label}: 40 × 22 px, role "switch"
 * - `Checkbox` {checked, onChange, children}: check box with its visible label
 * - `TextField` {value, onChange(text), width?}, `TextArea` {value, onChange, grow?, maxHeight?},
 *   `Select` {value, onChange, options: {value, label, disabled?}[]}, `Labelled` {label, children(id)}
 *
 * Layout
 * - `PageFrame` {title, narrow?, actions?}: a main-window page (760 px, or 640 px narrow) with its title
 * - `Section` {title, footer?, after?} of `Row` {title, detail?, stacked?, children = the control}
 * - `Card`, `Keys` {keys: "Ctrl Space"}
 *
 * Feedback
 * - `Banner` {tone: neutral | error | accent | live, actions?}: error banners are role "alert"
 * - `ErrorLine`: error text in role "alert"; nothing without text
 * - `LevelBars` {active}, `ThinkingDots`, `LevelMeter` {value 0..1, label}: role "meter"
 *
 * Overlays
 * - `Dialog` {title, onClose, footer?, initialFocus?}: 420 px modal
 * - `Overlay` {onClose, label | labelledBy, placement: center | top, className}: the modal layer under
 *   dialogs and palettes: holds focus, gives it back on close, Escape and a backdrop click close it
 *
 * Text
 * - `RichText` {parts, numberOf}: a model reply as paragraphs and bullets, bold runs, numbered citations
 *
 * Long lists
 * - `WindowedList` {items, itemKey, estimate, renderItem, as: ul | div}: draws only the items near the
 *   view, the focused one with its neighbours, and the first and last; `useListWindow` {keys, estimate}
 *   is its core for lists drawn in groups (days, calls), with `WindowGap` for the space of rows not drawn
 *
 * Hooks: `useEditedText(stored, save)` (a field a store update never overwrites while it has focus),
 * `useFlash()` → [on, flash] (1,200 ms), `useReducedMotion()`, `useFocusTrap(ref, initial?)`.
 *
 * Tabs: `moveInTabList(event, choose)` on a role "tablist" element: arrows, Home and End move and select.
 *
 * Focus: `useFocusRescue(element, fallback?)` keeps focus from falling to the page body when the focused
 * control goes away (it lands on the nearest element spread with `focusLanding`); `focusHeading(h1)`.
 */
export { Button, IconButton, type ButtonProps, type ButtonVariant, type IconButtonProps } from './buttons';
export {
  Checkbox,
  Labelled,
  Select,
  Switch,
  TextArea,
  TextField,
  type SelectOption,
  type SwitchProps,
  type TextFieldProps,
} from './fields';
export { Icon, type IconName, type IconProps } from './Icon';
export { Banner, Card, ErrorLine, Keys, PageFrame, Row, Section, type BannerTone } from './layout';
export { RichText, type RichPart, type RichTextProps } from './RichText';
export { LevelBars, LevelMeter, ThinkingDots } from './indicators';
export { Dialog, type DialogProps } from './Dialog';
export { Overlay, type OverlayProps } from './Overlay';
export { useEditedText, type EditedText } from './editedText';
export { FLASH_MS, useFlash, useReducedMotion } from './motion';
export { moveInTabList, tabKeyTarget } from './tabs';
export { focusableHeading, focusableIn, focusHeading, focusLanding, useFocusRescue, useFocusTrap } from './focus';
export { useListWindow, WindowedList, WindowGap, type ListWindow, type WindowedListProps } from './WindowedList';
