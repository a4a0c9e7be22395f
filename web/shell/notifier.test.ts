import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { NOTIFY_EVERY_MS, startCompletionNotifier, type ActivityItem } from './notifier';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

it('notifies only interviews completed since the previous check, at most three at a time', async () => {
  const item = (type: string, createdAt: string, message = createdAt): ActivityItem => ({
    type,
    createdAt,
    message,
  });
  const answers: Array<ActivityItem[] | Error> = [
    [item('interview.completed', '2026-12-16T10:00:00Z')],
    new Error('offline'),
    [
      item('role.created', '2026-12-16T10:06:00Z'),
      item('interview.completed', '2026-12-16T10:05:00Z', 'E'),
      item('interview.completed', '2026-12-16T10:04:00Z', 'D'),
      item('interview.completed', '2026-12-16T10:03:00Z', 'C'),
      item('interview.completed', '2026-12-16T10:02:00Z', 'B'),
      item('interview.completed', '2026-12-16T10:00:00Z', 'old'),
    ],
    [item('interview.completed', '2026-12-16T10:05:00Z', 'E')],
  ];
  const notify = vi.fn();
  let sound = false;
  const stop = startCompletionNotifier({
    fetchActivity: async () => {
      const next = answers.shift() ?? [];
      if (next instanceof Error) throw next;
      return { items: next };
    },
    enabled: () => true,
    sound: () => sound,
    allowed: async () => true,
    notify,
    title: () => 'Interview completed',
    now: () => Date.now(),
  });
  await vi.advanceTimersByTimeAsync(0);
  expect(notify).not.toHaveBeenCalled(); // the first check only remembers
  await vi.advanceTimersByTimeAsync(NOTIFY_EVERY_MS); // failure ignored
  sound = true;
  await vi.advanceTimersByTimeAsync(NOTIFY_EVERY_MS);
  expect(notify.mock.calls).toEqual([
    ['Interview completed', 'E', false],
    ['Interview completed', 'D', false],
    ['Interview completed', 'C', false],
  ]);
  await vi.advanceTimersByTimeAsync(NOTIFY_EVERY_MS);
  expect(notify).toHaveBeenCalledTimes(3);
  stop();
});

it('stays quiet while the preference is off', async () => {
  const fetchActivity = vi.fn(async () => ({ items: [] }));
  const stop = startCompletionNotifier({
    fetchActivity,
    enabled: () => false,
    sound: () => false,
    allowed: async () => true,
    notify: vi.fn(),
    title: () => '',
    now: () => Date.now(),
  });
  await vi.advanceTimersByTimeAsync(3 * NOTIFY_EVERY_MS);
  expect(fetchActivity).not.toHaveBeenCalled();
  stop();
});
