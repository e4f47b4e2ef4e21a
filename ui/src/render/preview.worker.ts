// The preview's render worker: the pipeline runs here, off the thread that handles typing. A large fresh
// text it has rendered by helpers, workers of this same code, a few side by side: each is given one part's
// blocks and ends once it has answered, and the next part goes to a new one.
import type { HelperWork } from './blockRender';
import { BlockSession } from './blockSession';
import type { HandOverRequest, RenderMessage, ShapesMessage, StateMessage, StepsRequest, TakeOverRequest } from './renderProtocol';
import { packState, unpackState } from './stateTransfer';

const session = new BlockSession();

const post = (answers: Iterable<unknown>) => {
  for (const answer of answers) self.postMessage(answer);
};

/** Has the parts rendered, `helpers` at a time; where workers cannot start here, the session renders all itself. */
const helpersOf = typeof Worker === 'undefined' ? undefined : startHelpers;

function startHelpers(seq: number, work: HelperWork[], helpers: number) {
  const queue = [...work];
  const next = () => {
    const part = queue.shift();
    if (!part) return;
    let answered = false;
    const pass = (shapes: ShapesMessage['shapes']) => {
      if (answered) return;
      answered = true;
      post(session.adopt({ kind: 'shapes', seq, part: part.part, shapes }));
      next();
    };
    let helper: Worker;
    try {
      helper = new Worker(self.location.href, { type: 'module', name: `preview-helper-${part.part}` });
    } catch (error) {
      console.error('[preview] 辅助渲染线程无法启动', error);
      // The session renders what no helper made; after this turn, once it waits for the part.
      setTimeout(() => pass([]), 0);
      return;
    }
    helper.addEventListener('message', (event: MessageEvent<{ shapes: ShapesMessage['shapes'] }>) => {
      helper.terminate();
      pass(event.data.shapes);
    });
    helper.addEventListener('error', (event) => {
      console.error('[preview] 辅助渲染线程出错', event.message);
      helper.terminate();
      pass([]);
    });
    helper.postMessage({ kind: 'renderSteps', steps: part.steps } satisfies StepsRequest);
  };
  for (let lane = 0; lane < helpers; lane++) next();
}

type Message = RenderMessage | StepsRequest | HandOverRequest | TakeOverRequest;

self.addEventListener('message', (event: MessageEvent<Message>) => {
  const message = event.data;
  if (!('kind' in message)) return post(session.answer(session.take(message), helpersOf));
  switch (message.kind) {
    case 'renderSteps':
      self.postMessage({ shapes: session.renderSteps(message.steps) });
      break;
    case 'handOver': {
      const state = session.handOver();
      const packed = state && packState(state);
      self.postMessage({ kind: 'state', state: packed } satisfies StateMessage, { transfer: packed ? [packed] : [] });
      break;
    }
    case 'takeOver':
      session.takeOver(unpackState(message.state));
      break;
  }
});
