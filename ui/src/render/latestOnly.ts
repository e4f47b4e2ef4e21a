// A worker that takes one request at a time: of the requests made while one is in flight, only the latest
// waits. Where no worker can run (or its code fails to load), the same answers are made on this thread.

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
  /** Called as a request goes to the worker (not for requests answered on this thread). */
  onSend?: (request: Req) => void;
  /** Console tag for a worker that fails. */
  tag: string;
}

interface Channel<Req> {
  send(request: Req): void;
  close(): void;
  /** Posts any further message to the worker; none on this thread. */
  post?: (message: unknown) => void;
}

export class LatestOnly<Req extends Sequenced, Ans extends Sequenced> {
  #options: LatestOnlyOptions<Req, Ans>;
  #channel: Channel<Req>;
  #seq = 0;
  #inFlight: Req | null = null;
  #waiting: Req | null = null;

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
    this.#channel.close();
  }

  /** Posts a further message to the worker; false when the requests are answered on this thread. */
  post(message: unknown): boolean {
    if (!this.#channel.post) return false;
    this.#channel.post(message);
    return true;
  }

  /** Whether requests go to a worker. */
  get inWorker(): boolean {
    return this.#channel.post !== undefined;
  }

  #pump() {
    if (this.#inFlight || !this.#waiting) return;
    this.#inFlight = this.#waiting;
    this.#waiting = null;
    if (this.inWorker) this.#options.onSend?.(this.#inFlight);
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

  #workerChannel(): Channel<Req> | null {
    if (typeof Worker === 'undefined') return null;
    let worker: Worker;
    try {
      worker = this.#options.startWorker();
    } catch (error) {
      console.error(`${this.#options.tag} 后台线程无法启动，改在界面线程处理`, error);
      return null;
    }
    worker.addEventListener('message', (event: MessageEvent<Ans>) => this.#receive(event.data));
    worker.addEventListener('error', (event) => {
      console.error(`${this.#options.tag} 后台线程出错，改在界面线程处理`, event.message);
      this.#channel.close();
      this.#channel = this.#localChannel();
      const again = this.#waiting ?? this.#inFlight;
      this.#inFlight = null;
      this.#waiting = again ? { ...this.#options.restart(again), seq: this.nextSeq() } : null;
      this.#pump();
    });
    return {
      send: (request) => worker.postMessage(request),
      post: (message) => worker.postMessage(message),
      close: () => worker.terminate(),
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
