// A failure as text. Calls to the native side reject with its own text; other failures are Errors.

/** A failure's own text: an Error's message, anything else as a string. */
export const errorMessage = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** A failure as one line for the user: its text without a leading "Error:" and the blanks after it. */
export const failureText = (error: unknown): string => errorMessage(error).replace(/^Error:\s*/, '');
