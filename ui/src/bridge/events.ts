/** Payload of every event the native side sends to the page, by event name. */
export interface NativeEvents {
  /** A file handed over by a second launch or the command line: its absolute path. */
  'open-file': string;
  /** The user asked to quit (tray menu or the quit command); the interface confirms and finishes. */
  'tray:request-quit': null;
  /** The window came back from the tray after being closed: close only hides it. */
  'tray:hint': null;
  /** Files from another program were dropped on the window: their local paths, in the source's order. */
  'drag-drop': DragDropEvent;
}

/** A drag over the window from another program; the shell sends only drops. */
export interface DragDropEvent {
  type: 'enter' | 'over' | 'leave' | 'drop';
  paths?: string[];
}

/** Name of a native event. */
export type NativeEventName = keyof NativeEvents;

/** Receives the payload of one native event. */
export type NativeEventHandler<K extends NativeEventName> = (payload: NativeEvents[K]) => void;
