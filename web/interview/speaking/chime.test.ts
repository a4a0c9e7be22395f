import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { playChime } from './chime';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function chime(speaking: () => boolean) {
  const played: number[] = [];
  playChime({
    speaking,
    resolve: async (path) => path,
    makeAudio: () => {
      const el = {
        volume: 0,
        onended: null,
        onerror: null,
        pause: () => undefined,
        play: async () => {
          played.push(el.volume);
        },
      };
      return el;
    },
  });
  return played;
}

describe('chime', () => {
  it('plays at once when the interviewer is quiet', async () => {
    const played = chime(() => false);
    await vi.advanceTimersByTimeAsync(0);
    expect(played).toEqual([0.55]);
  });

  it('waits for the interviewer to stop, and plays quietly over speech after 6 s', async () => {
    let speaking = true;
    const first = chime(() => speaking);
    await vi.advanceTimersByTimeAsync(1000);
    speaking = false;
    await vi.advanceTimersByTimeAsync(250);
    expect(first).toEqual([0.55]);

    speaking = true;
    const second = chime(() => speaking);
    await vi.advanceTimersByTimeAsync(5750);
    expect(second).toEqual([]);
    await vi.advanceTimersByTimeAsync(250);
    expect(second).toEqual([0.25]);
  });

  it('lets a new request replace a waiting one', async () => {
    const first = chime(() => true);
    const second = chime(() => false);
    await vi.advanceTimersByTimeAsync(7000);
    expect(first).toEqual([]);
    expect(second).toEqual([0.55]);
  });
});
