// A worker that takes one request at a time: of the requests made while one is in flight, only the latest
// waits. Where no worker can run (or its code fails to load), the same answers are made on this thread.
// The worker can be renewed between requests: a new worker is started and takes over what the old one
// knows (it answers { kind: 'handOver' } with { kind: 'state', state } and goes on from
// { kind: 'takeOver', state }), and the old one ends. A worker's heap keeps the room its largest work
// took; a new one holds only what is still known.

interface Sequenced {
  seq: number;
}

export interface LatestOnlyOptions<Req extends Sequenced, Ans extends Sequenced> {
  /** Starts the worker; written at the call site so that the bundler finds the worker's code. */
  startWorker: () => Worker;
  /** Answers requests on this thread instead (its code may load on first use). */
  local: () => (request: Req) => Promise<Iterable<Ans>>;
  /** Whether an answer is its request's last one. */
  isLast: (answer: Ans) => boolean;
  /** The request to make again, in full, after the worker was replaced by the local answers. */
  restart: (request: Req) => Req;
  onAnswer: (answer: Ans) => void;
  /** What goes to the worker for a request (by default the request itself), made as it is sent. */
  encode?: (request: Req) => unknown;
  /** Console tag for a worker that fails. */
  tag: string;
}

interface Channel<Req> {
  send(request: Req): void;
  close(): void;
  /** Tells a new worker to go on from the state its predecessor handed over; none on this thread. */
  takeOver?: (state: unknown) => void;
  /** Replaces the worker by one that goes on from what it knows, then calls `done`; none on this thread. */
  renew?: (done: () => void) => void;
}

interface StateMessage {
  kind: 'state';
  state: unknown;
}

const isState = (message: unknown): message is StateMessage =>
  typeof message === 'object' && message !== null && (message as { kind?: unknown }).kind === 'state';

export class LatestOnly<Req extends Sequenced, Ans extends Sequenced> {
  #options: LatestOnlyOptions<Req, Ans>;
  #channel: Channel<Req>;
  #seq = 0;
  #inFlight: Req | null = null;
  #waiting: Req | null = null;
  #renewWanted = false;
  #renewing = false;
  #closed = false;

  constructor(options: LatestOnlyOptions<Req, Ans>) {
    this.#options = options;
    this.#channel = this.#workerChannel() ?? this.#localChannel();
  }

  /** Sequence number for the next request. */
  nextSeq() {
    return ++this.#seq;
  }

  /** Sends `request` once the one in flight is answered; replaces a request still waiting. */
  request(request: Req) {
    this.#waiting = request;
    this.#pump();
  }

  /** The request waiting, if any (so that a new one can carry over what it asked). */
  get waiting(): Req | null {
    return this.#waiting;
  }

  close() {
    this.#closed = true;
    this.#channel.close();
  }

  /** Renews the worker as soon as no request is in flight (see above); nothing on this thread. */
  renew() {
    if (!this.#channel.renew) return;
    this.#renewWanted = true;
    this.#pump();
  }

  /** Whether requests go to a worker. */
  get inWorker(): boolean {
    return this.#channel.renew !== undefined;
  }

  #pump() {
    if (this.#inFlight || this.#renewing) return;
    if (this.#renewWanted && this.#channel.renew) {
      this.#renewWanted = false;
      this.#renewing = true;
      this.#channel.renew(() => {
        this.#renewing = false;
        this.#pump();
      });
      return;
    }
    if (!this.#waiting) return;
    this.#inFlight = this.#waiting;
    this.#waiting = null;
    this.#channel.send(this.#inFlight);
  }

  #receive(answer: Ans) {
    if (!this.#inFlight || answer.seq !== this.#inFlight.seq) return;
    this.#options.onAnswer(answer);
    if (this.#options.isLast(answer)) {
      this.#inFlight = null;
      this.#pump();
    }
  }

  /** A channel to a new worker; null when none can start. */
  #workerChannel(renewing = false): Channel<Req> | null {
    if (typeof Worker === 'undefined') return null;
    let worker: Worker;
    try {
      worker = this.#options.startWorker();
    } catch (error) {
      if (renewing) console.error(`${this.#options.tag} 新的后台线程无法启动，继续使用原线程`, error);
      else console.error(`${this.#options.tag} 后台线程无法启动，改在界面线程处理`, error);
      return null;
    }
    let handingOver: ((state: unknown) => void) | null = null;
    worker.addEventListener('message', (event: MessageEvent<Ans | StateMessage>) => {
      const data = event.data;
      if (isState(data)) {
        handingOver?.(data.state);
        handingOver = null;
      } else this.#receive(data);
    });
    worker.addEventListener('error', (event) => {
      console.error(`${this.#options.tag} 后台线程出错，改在界面线程处理`, event.message);
      this.#channel.close();
      this.#channel = this.#localChannel();
      this.#renewing = false;
      const again = this.#waiting ?? this.#inFlight;
      this.#inFlight = null;
      this.#waiting = again ? { ...this.#options.restart(again), seq: this.nextSeq() } : null;
      this.#pump();
    });
    return {
      send: (request) => worker.postMessage(this.#options.encode ? this.#options.encode(request) : request),
      takeOver: (state) => worker.postMessage({ kind: 'takeOver', state }),
      close: () => worker.terminate(),
      renew: (done) => {
        handingOver = (state) => {
          // A worker that cannot hand over now, or a new one that cannot start, leaves the old one working.
          const next = state === null || this.#closed ? null : this.#workerChannel(true);
          if (next) {
            next.takeOver!(state);
            worker.terminate();
            this.#channel = next;
          }
          done();
        };
        worker.postMessage({ kind: 'handOver' });
      },
    };
  }

  #localChannel(): Channel<Req> {
    const answer = this.#options.local();
    let closed = false;
    return {
      send: (request) => {
        void answer(request).then(
          (iterable) => {
            const answers = iterable[Symbol.iterator]();
            const next = () => {
              if (closed) return;
              const step = answers.next();
              if (step.done) return;
              this.#receive(step.value);
              setTimeout(next, 0);
            };
            setTimeout(next, 0);
          },
          (error: unknown) => console.error(`${this.#options.tag} 无法处理`, error),
        );
      },
      close: () => (closed = true),
    };
  }
}
