// What the completion page shows: which form, the numbers, the team words and the way out.
import type { FlowRecord } from '../../shell/flow';
import type { InterviewSession, RoomResult } from '../room/types';

export type CompletionForm = 'no-answer' | 'own-practice' | 'workspace-practice' | 'thanks';

export function resultOf(flow: FlowRecord): RoomResult | null {
  const r = flow.result as Partial<RoomResult> | undefined;
  if (!r || typeof r !== 'object' || typeof r.elapsedSec !== 'number') return null;
  return { reason: r.reason ?? 'completed', elapsedSec: r.elapsedSec, answered: r.answered ?? 0 };
}

export function formOf(flow: FlowRecord): CompletionForm {
  if (flow.practice?.self) return 'own-practice';
  if (flow.practice) return 'workspace-practice';
  if (resultOf(flow)?.answered === 0) return 'no-answer';
  return 'thanks';
}

/** Minutes shown: at least one once there was a result. */
export function minutesOf(result: RoomResult | null): number {
  return result ? Math.max(1, Math.round(result.elapsedSec / 60)) : 0;
}

export function endedEarly(result: RoomResult | null): boolean {
  return result?.reason === 'left';
}

const TEAM_WORDS: Record<string, string> = {
  HIRING: 'hiring',
  INTERNAL: 'panel',
  CONTRACTOR: 'team',
  VOLUNTEER: 'volunteer',
  BOARD: 'nominations',
  REFERENCE: 'hiring',
  EXIT: 'people',
  STAFF_FEEDBACK: 'people',
  ADMISSIONS: 'admissions',
  AWARD: 'selection',
  AUDITION: 'casting',
  VISA: 'relocation',
  ACCESS: 'security',
  MEMBERSHIP: 'membership',
  TENANCY: 'letting',
  LOAN: 'credit',
  VENDOR: 'procurement',
  CLIENT_INTAKE: 'team',
  RESEARCH: 'research',
  FEEDBACK: 'team',
  MOCK: 'team',
};

/** The catalogue key of the team that reviews this kind of interview; unknown kinds hire. */
export function teamKey(kind: string | undefined): string {
  return `complete.team.${TEAM_WORDS[kind ?? ''] ?? 'hiring'}`;
}

export function firstName(name: string | undefined | null): string {
  return (name ?? '').trim().split(/\s+/)[0] ?? '';
}

/** Where the page's way out leads (the flow is reset on the way). */
export function finishPath(flow: FlowRecord, session: Pick<InterviewSession, 'sessionId'> | null): string {
  if (flow.practice?.self && session) return `/me/practice/${encodeURIComponent(session.sessionId)}`;
  if (flow.practice) return `/dashboard/interviews/${encodeURIComponent(flow.practice.roleId)}`;
  return flow.home;
}

// ---- the candidate's own practice run ----

export interface PracticeScoring {
  overall: number;
  summary?: string;
  strengths?: string[];
  concerns?: string[];
}

export interface PracticeRun {
  state: string;
  answered?: number;
  insights?: { scoring?: PracticeScoring | null; previousOverall?: number | null } | null;
}

export const FINAL_STATES = new Set(['SCORED', 'FAILED', 'ABANDONED']);
export const FIRST_POLL_MS = 600;
export const NEXT_POLL_MS = 3000;
export const MAX_POLLS = 61;

/** The change since the last run: its direction, and its size with a full stop whatever the locale. */
export function deltaOf(
  overall: number,
  previous: number | null | undefined,
): { dir: 'up' | 'down'; delta: string } | null {
  if (previous === null || previous === undefined || !Number.isFinite(previous)) return null;
  const diff = overall - previous;
  const size = Math.round(Math.abs(diff) * 10 + 1e-9) / 10;
  return { dir: diff >= 0 ? 'up' : 'down', delta: size.toFixed(1) };
}

/**
 * Polls the run until it is final or the requests run out; failures count as requests.
 * Returns the stop function.
 */
export function pollPractice(
  fetchRun: () => Promise<PracticeRun>,
  onRun: (run: PracticeRun) => void,
  timers: { set: typeof setTimeout; clear: typeof clearTimeout } = { set: setTimeout, clear: clearTimeout },
): () => void {
  let stopped = false;
  let made = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const round = async () => {
    made += 1;
    let final = false;
    try {
      const run = await fetchRun();
      if (stopped) return;
      onRun(run);
      final = FINAL_STATES.has(run.state);
    } catch {
      // A failed request is one of the attempts; the page keeps what it showed.
    }
    if (stopped || final || made >= MAX_POLLS) return;
    timer = timers.set(() => void round(), NEXT_POLL_MS);
  };
  timer = timers.set(() => void round(), FIRST_POLL_MS);
  return () => {
    stopped = true;
    if (timer !== null) timers.clear(timer);
  };
}
