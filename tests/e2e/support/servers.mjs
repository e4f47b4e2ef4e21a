// A web server on 127.0.0.1 that only counts what reaches it, for suites that show the page
// cannot send anything to another host.

import { once } from 'node:events';
import { createServer } from 'node:http';

/**
 * Starts the server for the test `t` (closed when it ends). Answers `{url(path), requests()}`:
 * an address on it, and how many requests have reached it so far.
 */
export async function startCountingServer(t) {
    let requests = 0;
    const server = createServer((request, response) => {
        requests += 1;
        response.setHeader('Access-Control-Allow-Origin', '*');
        response.end('reached');
    });
    server.listen(0, '127.0.0.1');
    await once(server, 'listening');
    t.after(() => server.close());
    return {
        url: (path) => `http://127.0.0.1:${server.address().port}${path}`,
        requests: () => requests,
    };
}
