// The preview's render worker: the pipeline runs here, off the thread that handles typing.
import { BlockSession } from './blockSession';
import type { RenderRequest } from './renderProtocol';

const session = new BlockSession();

self.addEventListener('message', (event: MessageEvent<RenderRequest>) => {
  for (const answer of session.answer(event.data)) self.postMessage(answer);
});
