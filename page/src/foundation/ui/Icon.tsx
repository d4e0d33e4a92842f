import {
  AppWindow,
  ArrowRight,
  ArrowUp,
  AudioWaveform,
  Bookmark,
  Calendar,
  Check,
  ChevronDown,
  ChevronLeft,
  ChevronRight,
  ChevronUp,
  CircleHelp,
  Copy,
  ExternalLink,
  Eye,
  Expand,
  FileText,
  Folder,
  History,
  House,
  Library,
  ListChecks,
  LogOut,
  type LucideIcon,
  MessageCircle,
  MessageSquareHeart,
  Mic,
  Square,
  Minus,
  PanelRight,
  Pin,
  PinOff,
  Plus,
  RefreshCw,
  Search,
  Settings,
  Shrink,
  Slash,
  Sparkles,
  Trash2,
  Users,
  Video,
  WandSparkles,
  X,
  Zap,
} from 'lucide-react';

// Line drawings on a 24-unit grid with round caps and joins.
const drawings = {
  home: House,
  chat: MessageCircle,
  feedback: MessageSquareHeart,
  list: ListChecks,
  books: Library,
  gear: Settings,
  sidebar: PanelRight,
  plus: Plus,
  calendar: Calendar,
  users: Users,
  video: Video,
  chevronLeft: ChevronLeft,
  chevronRight: ChevronRight,
  chevronUp: ChevronUp,
  chevronDown: ChevronDown,
  x: X,
  minus: Minus,
  pin: Pin,
  pinOff: PinOff,
  copy: Copy,
  check: Check,
  bookmark: Bookmark,
  sparkles: Sparkles,
  trash: Trash2,
  folder: Folder,
  arrowUp: ArrowUp,
  arrowRight: ArrowRight,
  question: CircleHelp,
  window: AppWindow,
  shrink: Shrink,
  expand: Expand,
  simpler: WandSparkles,
  bolt: Zap,
  refresh: RefreshCw,
  eye: Eye,
  file: FileText,
  slash: Slash,
  history: History,
  external: ExternalLink,
  logout: LogOut,
  mic: Mic,
  stop: Square,
  waveform: AudioWaveform,
  search: Search,
} satisfies Record<string, LucideIcon>;

export type IconName = keyof typeof drawings | 'stop' | 'record';

/** Icons that play a small animation while the nearest link, button, summary or [data-icon-hover] is hovered. */
const animated: Partial<Record<IconName, string>> = {
  home: 'home',
  chat: 'chat',
  books: 'books',
  gear: 'gear',
  sidebar: 'sidebar',
  sparkles: 'sparkles',
  trash: 'trash',
  x: 'x',
};

export interface IconProps {
  name: IconName;
  /** Pixels; 16 unless given. */
  size?: number;
  /** In grid units; 2 unless given. */
  strokeWidth?: number;
  className?: string;
}

/** A line icon by name. Decorative: the control around it carries the accessible name. */
export function Icon({ name, size = 16, strokeWidth = 2, className }: IconProps) {
  const common = {
    className: className ? `ui-icon ${className}` : 'ui-icon',
    width: size,
    height: size,
    'aria-hidden': true,
    focusable: false,
    'data-icon': name,
    'data-animate': animated[name],
  } as const;
  if (name === 'stop') {
    return (
      <svg {...common} viewBox="0 0 24 24" fill="currentColor">
        <rect x="6" y="6" width="12" height="12" rx="2.5" />
      </svg>
    );
  }
  if (name === 'record') {
    return (
      <svg {...common} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={strokeWidth}>
        <circle cx="12" cy="12" r="9" />
        <circle cx="12" cy="12" r="4" fill="currentColor" stroke="none" />
      </svg>
    );
  }
  const Drawing = drawings[name];
  return <Drawing {...common} size={size} strokeWidth={strokeWidth} absoluteStrokeWidth={false} />;
}
