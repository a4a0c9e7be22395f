import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeSocket } from '../testing/fakes';
import { createEngineConnection } from './connection';
import { sendSpokenAnswer } from './answer';

function setup() {
  const sockets: FakeSocket[] = [];
  const conn = createEngineConnection('ws://engine.test/client-ws', (url) => {
    const s = new FakeSocket(url);
    sockets.push(s);
    return s;
  });
  return { conn, sockets, socket: () => sockets[sockets.length - 1]! };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('engine connection', () => {
  it('rejects once with engine-unreachable when the socket errors before opening', async () => {
    const { conn, socket } = setup();
    const closes = vi.fn();
    conn.onClose(closes);
    const connecting = conn.connect();
    socket().fail(); // an error, then the close that follows it
    await expect(connecting).rejects.toThrow('engine-unreachable');
    expect(closes).not.toHaveBeenCalled();
  });

  it('rejects with engine-timeout after 6 s and closes a socket that opens later', async () => {
    const { conn, socket } = setup();
    const connecting = conn.connect();
    const rejected = expect(connecting).rejects.toThrow('engine-timeout');
    await vi.advanceTimersByTimeAsync(6000);
    await rejected;
    expect(socket().readyState).toBe(3);
    socket().open();
    expect(conn.open).toBe(false);
  });

  it('beats every 10 s while open, and sends nothing once closed', async () => {
    const { conn, socket } = setup();
    const connecting = conn.connect();
    socket().open();
    await connecting;
    await vi.advanceTimersByTimeAsync(20_000);
    expect(socket().types()).toEqual(['heartbeat', 'heartbeat']);
    conn.close();
    conn.send({ type: 'frontend-playback-complete' });
    await vi.advanceTimersByTimeAsync(20_000);
    expect(socket().types()).toEqual(['heartbeat', 'heartbeat']);
  });

  it('reports its own close as expected and a dropped socket as unexpected', async () => {
    for (const [act, expected] of [
      [(c: ReturnType<typeof setup>) => c.conn.close(), true],
      [(c: ReturnType<typeof setup>) => c.socket().drop(), false],
    ] as const) {
      const c = setup();
      const closes: boolean[] = [];
      c.conn.onClose((e) => closes.push(e));
      const connecting = c.conn.connect();
      c.socket().open();
      await connecting;
      act(c);
      expect(closes).toEqual([expected]);
    }
  });

  it('passes parsed messages on, drops unparseable text, and times out a wait with the types named', async () => {
    const { conn, socket } = setup();
    const connecting = conn.connect();
    socket().open();
    await connecting;
    const seen: string[] = [];
    const off = conn.on((m) => seen.push(m.type));
    socket().receive('not json');
    socket().receive({ type: 'control', text: 'conversation-chain-start' });
    const waiting = conn.waitFor(['interview-session-ready', 'interview-session-error'], 20_000);
    socket().receive({ type: 'interview-session-ready' });
    await expect(waiting).resolves.toEqual({ type: 'interview-session-ready' });
    off();
    socket().receive({ type: 'audio' });
    expect(seen).toEqual(['control', 'interview-session-ready']);

    const late = conn.waitFor(['interview-session-ready', 'interview-session-error'], 20_000);
    const rejected = expect(late).rejects.toThrow(
      'timeout waiting for interview-session-ready/interview-session-error',
    );
    await vi.advanceTimersByTimeAsync(20_000);
    await rejected;
  });

  it.each([
    [4096, [4096]],
    [4097, [4096, 1]],
    [10_000, [4096, 4096, 1808]],
    [0, []],
  ])('sends %i samples as chunks of %j, then the end', (samples, sizes) => {
    const sent: { type: string; audio?: number[] }[] = [];
    sendSpokenAnswer({ send: (m) => sent.push(m as (typeof sent)[number]) }, new Float32Array(samples));
    expect(sent.slice(0, -1).map((m) => m.audio?.length)).toEqual(sizes);
    expect(sent.at(-1)).toEqual({ type: 'mic-audio-end', images: [] });
  });
});
