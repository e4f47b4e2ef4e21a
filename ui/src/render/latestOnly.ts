// A worker that takes one request at a time: of the requests made while one is in flight, only the latest
// waits. Where no worker can run (or its code fails to load), the same answers are made on this thread.
// Between requests the worker can be let rest: it hands over what it knows (it answers
// { kind: 'handOver' } with { kind: 'state', state }) and ends, and the state waits here. The next request,
// or an early `wake`, starts a new worker that goes on from it ({ kind: 'takeOver', state }). A worker's
// heap keeps the room its largest work took, and even an idle one holds its own copy of the code; a
// resting one holds nothing but what is still known.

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
  /** Ends the worker once it handed over what it knows, then calls `done`; none on this thread. */
  rest?: (done: () => void) => void;
  /** Starts a resting worker again. */
  wake?: () => void;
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
  #restWanted = false;
  /** The worker was asked for its state and has not answered yet: no request goes meanwhile. */
  #handingOver = false;
  /** A wake came while the worker was handing over: it goes on working instead. */
  #stayAwake = false;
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

  /** Lets the worker rest as soon as no request is in flight (see above); nothing on this thread. */
  rest() {
    if (!this.#channel.rest) return;
    this.#restWanted = true;
    this.#pump();
  }

  /** Starts a resting worker ahead of the request that is coming, so that it loads meanwhile. */
  wake() {
    this.#restWanted = false;
    this.#stayAwake = true;
    this.#channel.wake?.();
  }

  /** Whether requests go to a worker. */
  get inWorker(): boolean {
    return this.#channel.rest !== undefined;
  }

  #pump() {
    if (this.#inFlight || this.#handingOver) return;
    if (this.#restWanted && this.#channel.rest) {
      this.#restWanted = false;
      this.#stayAwake = false;
      this.#handingOver = true;
      this.#channel.rest(() => {
        this.#handingOver = false;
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
  #workerChannel(): Channel<Req> | null {
    if (typeof Worker === 'undefined') return null;
    let worker: Worker;
    try {
      worker = this.#options.startWorker();
    } catch (error) {
      console.error(`${this.#options.tag} 后台线程无法启动，改在界面线程处理`, error);
      return null;
    }
    let onState: ((state: unknown) => void) | null = null;
    worker.addEventListener('message', (event: MessageEvent<Ans | StateMessage>) => {
      const data = event.data;
      if (isState(data)) {
        onState?.(data.state);
        onState = null;
      } else this.#receive(data);
    });
    worker.addEventListener('error', (event) => {
      console.error(`${this.#options.tag} 后台线程出错，改在界面线程处理`, event.message);
      this.#channel.close();
      this.#channel = this.#localChannel();
      this.#handingOver = false;
      const again = this.#waiting ?? this.#inFlight;
      this.#inFlight = null;
      this.#waiting = again ? { ...this.#options.restart(again), seq: this.nextSeq() } : null;
      this.#pump();
    });
    return {
      send: (request) => worker.postMessage(this.#options.encode ? this.#options.encode(request) : request),
      // A buffer moves to the new worker rather than being copied.
      takeOver: (state) => worker.postMessage({ kind: 'takeOver', state }, state instanceof ArrayBuffer ? [state] : []),
      close: () => worker.terminate(),
      rest: (done) => {
        onState = (state) => {
          // A worker that cannot hand over now goes on working.
          if (state !== null && !this.#closed && !this.#stayAwake) {
            worker.terminate();
            this.#channel = this.#restingChannel(state);
          }
          done();
        };
        worker.postMessage({ kind: 'handOver' });
      },
    };
  }

  /** Where requests go while the worker rests: the first starts a new one that goes on from `state`. */
  #restingChannel(state: unknown): Channel<Req> {
    const resting: Channel<Req> = {
      send: (request) => {
        if (this.#closed) return;
        resting.wake!();
        if (this.#channel === resting) {
          // No worker can start: this thread answers, and it knows nothing of the page's blocks.
          this.#channel = this.#localChannel();
          this.#inFlight = { ...this.#options.restart(request), seq: request.seq };
          this.#channel.send(this.#inFlight);
        } else this.#channel.send(request);
      },
      close: () => {},
      rest: (done) => done(),
      wake: () => {
        if (this.#channel !== resting || this.#closed) return;
        const next = this.#workerChannel();
        if (!next) return;
        next.takeOver!(state);
        this.#channel = next;
      },
    };
    return resting;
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
