// The outline's worker: parses texts for their headings off the thread that handles typing.
import { outlineAnswer } from './outlineAnswer';
import type { OutlineRequest } from './outlineClient';

self.addEventListener('message', (event: MessageEvent<OutlineRequest>) => {
  self.postMessage(outlineAnswer(event.data));
});
