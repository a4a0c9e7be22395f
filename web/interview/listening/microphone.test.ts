import { describe, expect, it, vi } from 'vitest';
import { levelOf } from './level';
import { CaptureError, captureErrorKind, openMicrophone } from './microphone';

const prefs = { micId: 'usb-mic', echoCancellation: true, noiseSuppression: false };
const named = (name: string) => Object.assign(new Error(name), { name });

describe('microphone', () => {
  it.each([
    ['NotAllowedError', 'denied'],
    ['SecurityError', 'denied'],
    ['NotFoundError', 'missing'],
    ['OverconstrainedError', 'missing'],
    ['NotReadableError', 'busy'],
    ['AbortError', 'busy'],
    ['TypeError', 'missing'],
  ])('sorts %s as %s', (name, kind) => {
    expect(captureErrorKind(named(name))).toBe(kind);
  });

  it('falls back to the default microphone when the preferred one is gone', async () => {
    const stream = {} as MediaStream;
    const gum = vi.fn().mockRejectedValueOnce(named('OverconstrainedError')).mockResolvedValueOnce(stream);
    await expect(openMicrophone(prefs, gum)).resolves.toBe(stream);
    expect(gum.mock.calls).toEqual([
      [
        {
          audio: {
            deviceId: { exact: 'usb-mic' },
            channelCount: 1,
            echoCancellation: true,
            noiseSuppression: false,
            autoGainControl: true,
          },
        },
      ],
      [{ audio: { echoCancellation: true, noiseSuppression: false, autoGainControl: true } }],
    ]);
  });

  it('raises other failures with their kind and no second try', async () => {
    const gum = vi.fn().mockRejectedValue(named('NotAllowedError'));
    const error = await openMicrophone(prefs, gum).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(CaptureError);
    expect((error as CaptureError).kind).toBe('denied');
    expect(gum).toHaveBeenCalledTimes(1);
  });

  it.each([
    [new Float32Array(0), 0],
    [new Float32Array(1024), 0],
    [new Float32Array(1024).fill(0.5), 1],
    [new Float32Array(1024).fill(0.1), Math.pow(0.6, 0.7)],
  ])('level of a block', (samples, level) => {
    expect(levelOf(samples)).toBeCloseTo(level, 6);
  });
});
