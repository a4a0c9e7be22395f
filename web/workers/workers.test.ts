import { describe, expect, it, vi } from 'vitest';
import { cleanTranscript, createRecogniser, type FileProgress, type RecogniserAnswer } from './recogniser';
import {
  cachedFetch,
  createSynthesiser,
  isCacheable,
  type DownloadProgress,
  type SynthesiserAnswer,
} from './synthesiser';

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('recogniser worker', () => {
  it('loads one pipeline for concurrent loads, sums progress per file, and transcribes after it', async () => {
    const answers: RecogniserAnswer[] = [];
    const gate = deferred<void>();
    let report!: (p: FileProgress) => void;
    const run = vi.fn(async () => [{ text: ' Hello ' }, { text: 'world [BLANK_AUDIO]' }]);
    const loader = vi.fn(async (_model: string, onProgress: (p: FileProgress) => void) => {
      report = onProgress;
      await gate.promise;
      return run;
    });
    const handle = createRecogniser(loader, (a) => answers.push(a));
    const loads = [handle({ type: 'load', id: 1, model: 'm' }), handle({ type: 'load', id: 2, model: 'm' })];
    const text = handle({ type: 'transcribe', id: 3, audio: new Float32Array(16) });
    report({ file: 'a', loaded: 5, total: 10 });
    report({ file: 'b', loaded: 1 });
    report({ file: 'b', loaded: 2, total: 4 });
    report({ file: 'a', loaded: 10, total: 10 });
    gate.resolve();
    await Promise.all([...loads, text]);
    expect(loader).toHaveBeenCalledTimes(1);
    expect(answers).toEqual([
      { type: 'progress', id: 1, loaded: 5, total: 10 },
      { type: 'progress', id: 1, loaded: 7, total: 14 },
      { type: 'progress', id: 1, loaded: 12, total: 14 },
      { type: 'done', id: 1 },
      { type: 'done', id: 2 },
      { type: 'done', id: 3, text: 'Hello  world' },
    ]);
    expect(run).toHaveBeenCalledWith(expect.any(Float32Array), { chunk_length_s: 30, stride_length_s: 5 });
    await handle({ type: 'load', id: 4, model: 'other' });
    expect(loader).toHaveBeenCalledTimes(1);
  });

  it('refuses to transcribe without a model, and tries a failed load again', async () => {
    const answers: RecogniserAnswer[] = [];
    const loader = vi
      .fn()
      .mockRejectedValueOnce(new Error('offline'))
      .mockResolvedValueOnce(async () => ({ text: 'ok' }));
    const handle = createRecogniser(loader, (a) => answers.push(a));
    await handle({ type: 'transcribe', id: 1, audio: new Float32Array(1) });
    await handle({ type: 'load', id: 2, model: 'm' });
    await handle({ type: 'transcribe', id: 3, audio: new Float32Array(1) });
    await handle({ type: 'load', id: 4, model: 'm' });
    await handle({ type: 'transcribe', id: 5, audio: new Float32Array(1) });
    expect(answers).toEqual([
      { type: 'error', id: 1, message: 'speech model not loaded' },
      { type: 'error', id: 2, message: 'offline' },
      { type: 'error', id: 3, message: 'speech model not loaded' },
      { type: 'done', id: 4 },
      { type: 'done', id: 5, text: 'ok' },
    ]);
  });

  it.each([
    [{ text: ' [BLANK_AUDIO] ' }, ''],
    [{ text: '[music] hi (Music playing) (silence) (noise) [Sound]' }, 'hi'],
    [[{ text: 'a' }, { text: 'b' }], 'a b'],
    [null, ''],
    [{ text: '(laughs) fine' }, '(laughs) fine'],
  ])('cleans %j to %j', (result, text) => {
    expect(cleanTranscript(result)).toBe(text);
  });
});

function synthSetup() {
  const answers: { answer: SynthesiserAnswer; transfer?: Transferable[] }[] = [];
  const kokoroCalls: string[] = [];
  const piperGates: ReturnType<typeof deferred<void>>[] = [];
  const engines = {
    loadKokoro: vi.fn(async (onProgress: (p: DownloadProgress) => void) => {
      onProgress({ name: 'model.onnx', loaded: 1, total: 2 });
      onProgress({ name: 'voices.bin', loaded: 5 });
      return async (text: string, voice: string) => {
        kokoroCalls.push(`${voice}:${text}`);
        return new ArrayBuffer(4);
      };
    }),
    loadPiper: vi.fn(async (voice: string) => {
      const gate = deferred<void>();
      piperGates.push(gate);
      await gate.promise;
      if (voice === 'broken') throw new Error('no such voice');
      return async () => new ArrayBuffer(8);
    }),
  };
  const handle = createSynthesiser(engines, (answer, transfer) => answers.push({ answer, transfer }));
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return {
    handle,
    answers,
    engines,
    kokoroCalls,
    piperGates,
    settle,
    ids: () => answers.map((a) => a.answer),
  };
}

describe('synthesiser worker', () => {
  it('warms Kokoro once and switches its voice without loading again', async () => {
    const s = synthSetup();
    await s.handle({ type: 'load', id: 1, engine: 'kokoro', voice: 'af_heart' });
    await s.handle({ type: 'load', id: 2, engine: 'kokoro', voice: 'af_heart' });
    await s.handle({ type: 'load', id: 3, engine: 'kokoro', voice: 'bm_george' });
    await s.handle({ type: 'speak', id: 4, text: 'Welcome.' });
    expect(s.engines.loadKokoro).toHaveBeenCalledTimes(1);
    expect(s.kokoroCalls).toEqual(['af_heart:Hello.', 'bm_george:Welcome.']);
    expect(s.ids()).toEqual([
      { type: 'progress', id: 1, loaded: 1, total: 2 },
      { type: 'done', id: 1 },
      { type: 'done', id: 2 },
      { type: 'done', id: 3 },
      { type: 'done', id: 4, wav: expect.any(ArrayBuffer) },
    ]);
    const last = s.answers.at(-1)!;
    expect(last.transfer).toEqual([(last.answer as { wav: ArrayBuffer }).wav]);
  });

  it('runs loads one at a time, keeps the previous voice when one fails, and makes speech wait', async () => {
    const s = synthSetup();
    const first = s.handle({ type: 'load', id: 1, engine: 'piper', voice: 'en_GB-alba' });
    const second = s.handle({ type: 'load', id: 2, engine: 'piper', voice: 'broken' });
    const speech = s.handle({ type: 'speak', id: 3, text: 'Hi.' });
    await s.settle();
    expect(s.engines.loadPiper).toHaveBeenCalledTimes(1);
    s.piperGates[0]!.resolve();
    await first;
    await s.settle();
    expect(s.engines.loadPiper).toHaveBeenCalledTimes(2);
    s.piperGates[1]!.resolve();
    await Promise.all([second, speech]);
    expect(s.ids()).toEqual([
      { type: 'done', id: 1 },
      { type: 'error', id: 2, message: 'no such voice' },
      { type: 'done', id: 3, wav: expect.any(ArrayBuffer) },
    ]);
  });

  it('refuses to speak before a voice is loaded', async () => {
    const s = synthSetup();
    await s.handle({ type: 'speak', id: 1, text: 'Hi.' });
    expect(s.ids()).toEqual([{ type: 'error', id: 1, message: 'voice not loaded' }]);
  });
});

describe('voice download cache', () => {
  it.each([
    ['https://huggingface.co/diffusionstudio/piper-voices/resolve/main/en_GB-alba.onnx', undefined, true],
    [
      'https://cdn.jsdelivr.net/npm/onnxruntime-web@1.22.0-dev.20250409-89f8206ba4/dist/ort.wasm',
      'GET',
      true,
    ],
    ['https://cdn.jsdelivr.net/npm/@huggingface/transformers@3.5.1/dist/x.js', undefined, true],
    ['https://cdn.jsdelivr.net/npm/onnxruntime-web/dist/ort.wasm', undefined, false],
    ['https://huggingface.co/diffusionstudio/piper-voices/x', 'POST', false],
    ['http://huggingface.co/diffusionstudio/piper-voices/x', undefined, false],
    ['https://example.com/onnxruntime-web@1/x', undefined, false],
  ])('%s (%s) cacheable: %s', (url, method, cacheable) => {
    expect(isCacheable(url, method)).toBe(cacheable);
  });

  it('answers from the cache, stores good answers, and falls back when the cache fails', async () => {
    const stored = new Map<string, Response>();
    const cache = {
      match: async (url: string) => stored.get(url)?.clone(),
      put: async (url: string, res: Response) => void stored.set(url, res),
    };
    const caches = { open: async () => cache } as unknown as CacheStorage;
    const plain = vi.fn(async () => new Response('bytes'));
    const url = 'https://huggingface.co/diffusionstudio/piper-voices/v.onnx';
    const f = cachedFetch(plain, caches);
    expect(await (await f(url)).text()).toBe('bytes');
    expect(await (await f(url)).text()).toBe('bytes');
    expect(plain).toHaveBeenCalledTimes(1);

    const broken = { open: async () => Promise.reject(new Error('blocked')) } as unknown as CacheStorage;
    expect(await (await cachedFetch(plain, broken)(url)).text()).toBe('bytes');
    await cachedFetch(plain, caches)('https://example.com/x');
    expect(plain).toHaveBeenCalledTimes(3);
  });
});
