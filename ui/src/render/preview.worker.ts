// The preview's render worker: the pipeline runs here, off the thread that handles typing. The same code
// serves as a helper that renders one part of a large text for the render worker.
import { BlockSession } from './blockSession';
import type { RenderRequest, ShapesMessage, ShapesRequest } from './renderProtocol';

const session = new BlockSession();

self.addEventListener('message', (event: MessageEvent<RenderRequest | ShapesMessage | ShapesRequest>) => {
  const message = event.data;
  if ('kind' in message && message.kind === 'shapesFor') {
    self.postMessage({ kind: 'shapes', shapes: session.shapesFor(message) });
    return;
  }
  const answers = 'kind' in message ? session.adopt(message) : session.answer(message);
  for (const answer of answers) self.postMessage(answer);
});
