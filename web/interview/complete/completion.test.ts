import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FlowRecord } from '../../shell/flow';
import {
  deltaOf,
  finishPath,
  formOf,
  MAX_POLLS,
  minutesOf,
  pollPractice,
  teamKey,
  type PracticeRun,
} from './completion';

describe('completion', () => {
  it.each([
    [20, 1],
    [89, 1],
    [90, 2],
    [0, 1],
  ])('%i s shows %i min', (elapsedSec, minutes) => {
    expect(minutesOf({ reason: 'completed', elapsedSec, answered: 1 })).toBe(minutes);
  });
  it('no result shows 0 min', () => expect(minutesOf(null)).toBe(0));

  const practice = { roleId: 'r 1', roleTitle: 'Engineer', company: 'Acme' };
  it.each([
    [
      'leaving a real interview before answering',
      { result: { reason: 'left', elapsedSec: 30, answered: 0 } },
      'no-answer',
    ],
    ['a real interview with answers', { result: { reason: 'left', elapsedSec: 30, answered: 2 } }, 'thanks'],
    [
      'own practice, even without answers',
      { practice: { ...practice, self: true }, result: { reason: 'left', elapsedSec: 3, answered: 0 } },
      'own-practice',
    ],
    [
      'a workspace practice run',
      { practice, result: { reason: 'completed', elapsedSec: 3, answered: 0 } },
      'workspace-practice',
    ],
  ])('%s', (_, extra, form) => {
    expect(formOf({ home: '/', ...extra } as FlowRecord)).toBe(form);
  });

  it.each([
    [{ home: '/me', practice: { ...practice, self: true } }, '/me/practice/s%2F1'],
    [{ home: '/me', practice }, '/dashboard/interviews/r%201'],
    [{ home: '/me/interviews' }, '/me/interviews'],
  ])('finishes to the right page', (flow, to) => {
    expect(finishPath(flow as FlowRecord, { sessionId: 's/1' })).toBe(to);
  });

  it.each([
    ['HIRING', 'complete.team.hiring'],
    ['BOARD', 'complete.team.nominations'],
    ['EXIT', 'complete.team.people'],
    ['SOMETHING_NEW', 'complete.team.hiring'],
    [undefined, 'complete.team.hiring'],
  ])('kind %s has its team words', (kind, key) => expect(teamKey(kind)).toBe(key));

  it.each([
    [6.75, 6.0, { dir: 'up', delta: '0.8' }],
    [6.0, 6.0, { dir: 'up', delta: '0.0' }],
    [5.2, 7.0, { dir: 'down', delta: '1.8' }],
    [7, null, null],
  ])('%s after %s', (overall, previous, expected) => expect(deltaOf(overall, previous)).toEqual(expected));
});

describe('practice polling', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('asks at 600 ms, then 3 s after each answer, and stops at a final state', async () => {
    const states = ['RUNNING', 'SCORING', 'SCORED'];
    const fetchRun = vi.fn(async (): Promise<PracticeRun> => ({
      state: states[fetchRun.mock.calls.length - 1] ?? 'SCORED',
    }));
    const seen: string[] = [];
    pollPractice(fetchRun, (run) => seen.push(run.state));
    await vi.advanceTimersByTimeAsync(599);
    expect(fetchRun).toHaveBeenCalledTimes(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetchRun).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(3000);
    await vi.advanceTimersByTimeAsync(3000);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(seen).toEqual(states);
    expect(fetchRun).toHaveBeenCalledTimes(3);
  });

  it('failed requests count, and it gives up after 61 requests', async () => {
    let calls = 0;
    const onRun = vi.fn();
    pollPractice(async () => {
      calls += 1;
      if (calls % 2) throw new Error('offline');
      return { state: 'SCORING' };
    }, onRun);
    await vi.advanceTimersByTimeAsync(600 + 3000 * 100);
    expect(calls).toBe(MAX_POLLS);
    expect(onRun).toHaveBeenCalledTimes(30);
  });

  it('stops when the page goes', async () => {
    const fetchRun = vi.fn(async () => ({ state: 'SCORING' }));
    const stop = pollPractice(fetchRun, () => undefined);
    await vi.advanceTimersByTimeAsync(600);
    stop();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(fetchRun).toHaveBeenCalledTimes(1);
  });
});
