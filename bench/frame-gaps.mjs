// The longest pause between animation frames in the page: the stretch in which the window could
// not paint. Started just before the step being measured; stopping returns the gap in ms.

export const startFrameGaps = (app) =>
    app.execute(() => {
        window.__gaps = { last: performance.now(), longest: 0, stop: false };
        const tick = (now) => {
            const gaps = window.__gaps;
            gaps.longest = Math.max(gaps.longest, now - gaps.last);
            gaps.last = now;
            if (!gaps.stop) requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
    });

export const stopFrameGaps = (app) =>
    app.execute(() => {
        window.__gaps.stop = true;
        return window.__gaps.longest;
    });
