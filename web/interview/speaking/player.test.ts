import { describe, expect, it } from 'vitest';
import { createSpeechPlayer, type AudioLike } from './player';

class FakeAudio implements AudioLike {
  onended: ((ev: Event) => void) | null = null;
  onerror: ((ev: Event | string) => void) | null = null;
  volume = 0;
  paused = false;
  sinks: string[] = [];
  constructor(
    readonly src: string,
    private readonly refuse: boolean,
  ) {}
  play() {
    return this.refuse ? Promise.reject(new Error('NotAllowedError')) : Promise.resolve();
  }
  pause() {
    this.paused = true;
  }
  async setSinkId(id: string) {
    this.sinks.push(id);
  }
  end() {
    this.onended?.(new Event('ended'));
  }
}

function setup(refuse: (src: string) => boolean = () => false) {
  const events: string[] = [];
  const made: FakeAudio[] = [];
  const player = createSpeechPlayer(
    {
      onStart: () => events.push('start'),
      onSentence: (text) => events.push(`sentence:${text}`),
      onIdle: () => events.push('idle'),
    },
    (src) => {
      const a = new FakeAudio(src, refuse(src));
      made.push(a);
      return a;
    },
  );
  return { player, events, made };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe('speech player', () => {
  it('plays pushed clips in order as one run: one start, a sentence each, one idle', async () => {
    const { player, events, made } = setup();
    player.push({ audio: 'QQ==', text: 'One.' });
    player.push({ audio: 'Qg==', text: 'Two.' });
    await tick();
    expect(made[0]?.src).toBe('data:audio/wav;base64,QQ==');
    expect(made[0]?.volume).toBe(1);
    made[0]?.end();
    await tick();
    expect(player.busy()).toBe(true);
    made[1]?.end();
    await tick();
    expect(events).toEqual(['start', 'sentence:One.', 'sentence:Two.', 'idle']);
    expect(player.busy()).toBe(false);
  });

  it('gives captions for clips without audio and ends the run', () => {
    const { player, events } = setup();
    player.push({ audio: '', text: 'Only text.' });
    expect(events).toEqual(['start', 'sentence:Only text.', 'idle']);
  });

  it('goes on past a clip that cannot play', async () => {
    const { player, events, made } = setup((src) => src.endsWith('QQ=='));
    player.push({ audio: 'QQ==', text: 'Bad.' });
    player.push({ audio: 'Qg==', text: 'Good.' });
    await tick();
    await tick();
    made[1]?.end();
    await tick();
    expect(events).toEqual(['start', 'sentence:Bad.', 'sentence:Good.', 'idle']);
  });

  it('stops once: idle fires and no sentence of the stopped reply follows', async () => {
    const { player, events, made } = setup();
    player.push({ audio: 'QQ==', text: 'One.' });
    player.push({ audio: 'Qg==', text: 'Two.' });
    await tick();
    player.stop();
    player.stop();
    made[0]?.end();
    await tick();
    expect(events).toEqual(['start', 'sentence:One.', 'idle']);
    expect(made[0]?.paused).toBe(true);
    expect(made).toHaveLength(1);
  });

  it('routes clips to the chosen speaker, now and for the next clip', async () => {
    const { player, made } = setup();
    player.push({ audio: 'QQ==', text: 'One.' });
    player.push({ audio: 'Qg==', text: 'Two.' });
    await tick();
    player.setSink('spk-2');
    expect(made[0]?.sinks).toEqual(['spk-2']);
    made[0]?.end();
    await tick();
    expect(made[1]?.sinks).toEqual(['spk-2']);
  });
});
