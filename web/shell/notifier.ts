// The workspace's completion notifier: desktop notifications for interviews that finished
// since the last look. Failures are ignored; the next check simply tries again.

export const NOTIFY_EVERY_MS = 45_000;
const MAX_SHOWN = 3;

export interface ActivityItem {
  type?: string;
  createdAt?: string;
  message?: string;
}

export interface NotifierDeps {
  fetchActivity: () => Promise<{ items?: ActivityItem[] } | null>;
  enabled: () => boolean;
  sound: () => boolean;
  allowed: () => Promise<boolean>;
  notify: (title: string, body: string, silent: boolean) => void;
  title: () => string;
  now: () => number;
}

/** Starts checking at once and every 45 s; returns the stop function. */
export function startCompletionNotifier(deps: NotifierDeps): () => void {
  let seen: string | null = null;
  let stopped = false;
  const check = async () => {
    if (!deps.enabled()) return;
    let items: ActivityItem[];
    try {
      items = (await deps.fetchActivity())?.items ?? [];
    } catch {
      return;
    }
    if (stopped) return;
    const newest = items.find((i) => typeof i.createdAt === 'string')?.createdAt;
    if (seen === null) {
      seen = newest ?? new Date(deps.now()).toISOString();
      return;
    }
    const since = seen;
    const fresh = items.filter(
      (i) => i.type === 'interview.completed' && typeof i.createdAt === 'string' && i.createdAt > since,
    );
    if (newest && newest > since) seen = newest;
    if (fresh.length === 0) return;
    try {
      if (!(await deps.allowed())) return;
    } catch {
      return;
    }
    for (const item of fresh.slice(0, MAX_SHOWN))
      deps.notify(deps.title(), item.message ?? '', !deps.sound());
  };
  void check();
  const timer = setInterval(() => void check(), NOTIFY_EVERY_MS);
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}
