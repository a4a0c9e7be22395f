import { describe, expect, it } from 'vitest';
import {
  announcement,
  clockState,
  elapsedText,
  freshNotice,
  pausedDevice,
  questionPill,
  reportedDevices,
  stepNotice,
  type ExtensionNoticeState,
} from './screenState';
import type { TranscriptLine } from './types';

const you: TranscriptLine = { id: '1', who: 'you', text: 'hi', t: 3 };
const ai: TranscriptLine = { id: '2', who: 'ai', text: 'hello', t: 1 };

describe('question pill', () => {
  it.each([
    [
      'introductions until the candidate speaks',
      { index: 0, total: 4 },
      [ai],
      { index: 0, total: 4, marks: 4 },
    ],
    [
      'a candidate line counts as the first question',
      { index: 0, total: 4 },
      [ai, you],
      { index: 1, total: 4, marks: 4 },
    ],
    ['the service index wins', { index: 3, total: 4 }, [], { index: 3, total: 4, marks: 4 }],
    ['the index never passes the total', { index: 9, total: 4 }, [you], { index: 4, total: 4, marks: 4 }],
    ['a zero total reads as one', { index: 0, total: 0 }, [you], { index: 1, total: 1, marks: 1 }],
    ['at most ten step marks', { index: 12, total: 14 }, [], { index: 12, total: 14, marks: 10 }],
  ])('%s', (_, progress, lines, expected) => {
    expect(questionPill({ progress, lines })).toEqual(expected);
  });
});

describe('clock', () => {
  it.each([
    [0, '00:00'],
    [65, '01:05'],
    [6000, '100:00'],
    [-3, '00:00'],
  ])('%i s reads %s', (s, text) => expect(elapsedText(s)).toBe(text));

  it.each([
    [
      'minutes left, rounded up',
      { elapsed: 10, remaining: 61 },
      false,
      { over: false, wrapping: false, minutes: 2 },
    ],
    [
      'never below one minute',
      { elapsed: 10, remaining: 5 },
      false,
      { over: false, wrapping: false, minutes: 1 },
    ],
    [
      'past the limit: over and wrapping up',
      { elapsed: 700, remaining: -1 },
      false,
      { over: true, wrapping: true, minutes: 1 },
    ],
    [
      'closing wraps up without the over style',
      { elapsed: 10, remaining: 300 },
      true,
      { over: false, wrapping: true, minutes: 5 },
    ],
  ])('%s', (_, clock, closing, expected) => expect(clockState(clock, closing)).toEqual(expected));
});

describe('devices', () => {
  it.each([
    ['nothing required', { requireCamera: false, requireMic: false }, 'off', false, null, null],
    [
      'a required camera that is off',
      { requireCamera: true, requireMic: true },
      'off',
      false,
      'camera',
      { camera: false, mic: true },
    ],
    [
      'a camera still starting is not off',
      { requireCamera: true, requireMic: false },
      'starting',
      true,
      null,
      { camera: true, mic: true },
    ],
    [
      'a required microphone without a stream',
      { requireCamera: false, requireMic: true },
      'off',
      false,
      'microphone',
      { camera: true, mic: false },
    ],
  ] as const)('%s', (_, rules, camera, hasMic, paused, reported) => {
    const p = pausedDevice(rules, camera, hasMic);
    expect(p).toBe(paused);
    expect(reportedDevices(rules, p)).toEqual(reported);
  });
});

describe('announcement', () => {
  it.each([
    ['reconnecting', 'you', true, 'reconnecting'],
    ['starting', 'interviewer', true, null],
    ['live', 'interviewer', true, 'interviewer'],
    ['live', 'thinking', true, 'thinking'],
    ['live', 'you', true, 'youSpeak'],
    ['live', 'you', false, 'youType'],
  ] as const)('%s / %s / mic %s', (phase, turn, mic, expected) => {
    expect(announcement({ phase, turn }, mic)).toBe(expected);
  });
});

describe('extra-time notice', () => {
  const run = (start: ExtensionNoticeState, seconds: number[], limitSec = 600, extra = {}) => {
    let state = start;
    const shown: string[] = [];
    for (const remaining of seconds) {
      const out = stepNotice(state, {
        limitSec,
        remaining,
        live: true,
        closing: false,
        paused: false,
        ...extra,
      });
      state = out.state;
      if (out.step) shown.push(`${out.step.show}@${remaining}${out.step.chime ? '+chime' : ''}`);
    }
    return { shown, state };
  };

  it('shows the lead at 3 minutes with the chime, then the reminder once at a minute', () => {
    expect(run(freshNotice(600), [200, 150, 90, 60, 30]).shown).toEqual(['lead@150+chime', 'remind@60']);
  });

  it('with 50 s left at the first chance, shows only the lead', () => {
    expect(run(freshNotice(600), [50, 40, 10]).shown).toEqual(['lead@50+chime']);
  });

  it('a dismissed notice stays away for this limit; a new limit starts over', () => {
    const first = run(freshNotice(600), [180]);
    const dismissed = { ...first.state, dismissed: true };
    expect(run(dismissed, [60, 30]).shown).toEqual([]);
    expect(run(dismissed, [170], 900).shown).toEqual(['lead@170+chime']);
  });

  it.each([
    ['not live', { live: false }],
    ['closing', { closing: true }],
    ['paused', { paused: true }],
  ])('nothing while %s', (_, extra) => {
    expect(run(freshNotice(600), [120], 600, extra).shown).toEqual([]);
  });

  it('nothing once time has run out', () => {
    expect(run(freshNotice(600), [0, -5]).shown).toEqual([]);
  });
});
