// The panel's grouping of the listing, done in idle slices as soon as the listing, the folders or
// the filter change, whether the section is open or not: a hundred thousand documents take longer
// to group than a frame lasts, and the section should open with its groups ready.
import { useEffect, useState } from 'react';
import type { CloudDoc } from '../bridge';
import { IDLE_SLICE_MS } from '../bridge/idleCallback';
import { cloudDocGroupSteps, type CloudDocGroup } from './CloudDocsPanelModel';

/**
 * The groups of `cloudDocGroups` for the latest inputs once they are done; until then those of the
 * inputs before (none at first). A grouping whose inputs change before it is done is dropped, so
 * what is shown always comes from one listing, one set of folders and one filter.
 */
export function useCloudDocGroups(docs: readonly CloudDoc[], dirs: readonly string[], query: string): CloudDocGroup[] {
  const [groups, setGroups] = useState<CloudDocGroup[]>([]);
  useEffect(() => {
    const steps = cloudDocGroupSteps(docs, dirs, query);
    let pending = 0;
    const slice = (timeLeft: () => number) => {
      for (;;) {
        const step = steps.next();
        if (step.done) {
          setGroups(step.value);
          return;
        }
        if (timeLeft() <= 0) break;
      }
      pending = window.requestIdleCallback((deadline) => slice(() => deadline.timeRemaining()));
    };
    // The first slice at once: a short listing, or a reorder, shows in the same frame.
    const end = performance.now() + IDLE_SLICE_MS;
    slice(() => end - performance.now());
    return () => window.cancelIdleCallback(pending);
  }, [docs, dirs, query]);
  return groups;
}
