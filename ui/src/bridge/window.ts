// Typed calls of the window family for the main window. Showing and hiding the window is not the
// page's to do (the native side does it); those calls are refused.
import { invoke } from './transport';

/** The same request as the window's own close button; the native side decides what it means. */
export const close = () => invoke<null>('window|close');

export const minimize = () => invoke<null>('window|minimize');

export const toggleMaximize = () => invoke<null>('window|toggle_maximize');

/** Moves the window with the mouse: call it from a press of the primary button that is still held. */
export const startDragging = () => invoke<null>('window|start_dragging');

export const setFullscreen = (fullscreen: boolean) => invoke<null>('window|set_fullscreen', { fullscreen });

export const setTitle = (title: string) => invoke<null>('window|set_title', { title });

export const isMaximized = () => invoke<boolean>('window|is_maximized');

export const isMinimized = () => invoke<boolean>('window|is_minimized');

export const isFullscreen = () => invoke<boolean>('window|is_fullscreen');

export const isFocused = () => invoke<boolean>('window|is_focused');

export const title = () => invoke<string>('window|title');

/** The content area in physical pixels (CSS pixels times `scaleFactor`). */
export const innerSize = () => invoke<{ width: number; height: number }>('window|inner_size');

export const scaleFactor = () => invoke<number>('window|scale_factor');
