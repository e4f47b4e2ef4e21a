// The line icons of the title bar and the format toolbar: drawn on a 16-unit grid in the current
// text colour, so they follow the theme and the button states without colours of their own.
import type { ReactNode } from 'react';

const panelFrame = <rect x="2" y="3" width="12" height="10" rx="2" />;

const DRAWINGS = {
  sidebar: (
    <>
      {panelFrame}
      <path d="M6.2 3v10" />
    </>
  ),
  outline: (
    <>
      {panelFrame}
      <path d="M9.8 3v10" />
    </>
  ),
  chevronDown: <path d="M4.5 6.25 8 9.75l3.5-3.5" />,
  bold: <path d="M5 3h3.6a2.4 2.4 0 0 1 0 4.8H5zM5 7.8h4.2a2.6 2.6 0 0 1 0 5.2H5z" />,
  italic: <path d="M7 3h5M4 13h5M9.6 3 6.4 13" />,
  underline: <path d="M4.5 2.5v5a3.5 3.5 0 0 0 7 0v-5M3.5 13.5h9" />,
  strikethrough: (
    <path d="M11 4.6C10.5 3.6 9.4 3 8 3 6.3 3 5 3.9 5 5.2c0 .8.4 1.4 1.2 1.8M3 8h10M5 11c.5 1.2 1.7 2 3.1 2 1.8 0 3-1 3-2.4 0-.4-.1-.8-.3-1.1" />
  ),
  highlight: <path d="m9.6 2.8 3.6 3.6-5.4 5.4H4.2V8.2zM7.8 4.6l3.6 3.6M2.5 14h11" />,
  code: <path d="M5.8 4.5 2.5 8l3.3 3.5M10.2 4.5 13.5 8l-3.3 3.5" />,
  link: (
    <path d="M6.9 9.1a2.9 2.9 0 0 0 4.1 0l2-2a2.9 2.9 0 0 0-4.1-4.1l-.8.8M9.1 6.9a2.9 2.9 0 0 0-4.1 0l-2 2a2.9 2.9 0 0 0 4.1 4.1l.8-.8" />
  ),
  image: (
    <>
      <rect x="2" y="3" width="12" height="10" rx="2" />
      <circle cx="5.8" cy="6.4" r="1.1" />
      <path d="m2.4 11.6 3.4-3.2 2.8 2.6 2-1.8 3 2.6" />
    </>
  ),
  math: <path d="M12 3H4l4.4 5L4 13h8" />,
  table: (
    <>
      <rect x="2" y="3" width="12" height="10" rx="1.5" />
      <path d="M2 6.6h12M2 9.8h12M6 3v10M10 3v10" />
    </>
  ),
  taskList: (
    <>
      <rect x="2" y="2.8" width="4.2" height="4.2" rx="1" />
      <rect x="2" y="9" width="4.2" height="4.2" rx="1" />
      <path d="m2.9 4.9.9.9 1.5-1.7M8.8 4.9H14M8.8 11.1H14" />
    </>
  ),
  quote: <path d="M3 3.5v9M6 5h7M6 8h7M6 11h4.5" />,
  undo: <path d="M5 3.5 2.5 6 5 8.5M2.5 6h7a3.5 3.5 0 0 1 0 7H7" />,
  redo: <path d="M11 3.5 13.5 6 11 8.5M13.5 6h-7a3.5 3.5 0 0 0 0 7H9" />,
  save: <path d="M3 2.5h7.6L13 4.9v8.6H3zM5.5 2.5v3h5v-3M5.5 13.5v-4h5v4" />,
} satisfies Record<string, ReactNode>;

/** Name of a line icon. */
export type IconName = keyof typeof DRAWINGS;

export interface IconProps {
  name: IconName;
  /** Edge length in px; 16, or 12 for the chevron, when omitted. */
  size?: number;
  className?: string;
}

/** A 16 px line icon, hidden from assistive technology (its button carries the label). */
export function Icon({ name, size = name === 'chevronDown' ? 12 : 16, className }: IconProps) {
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.4}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {DRAWINGS[name]}
    </svg>
  );
}
