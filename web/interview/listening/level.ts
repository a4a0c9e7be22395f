// The microphone level meter: how loud the candidate is, from 0 to 1.
import { useEffect, useState } from 'react';

const FFT_SIZE = 1024;
const EVERY_MS = 60;

/** The level shown for a block of samples: min(1, (6 × RMS)^0.7). */
export function levelOf(samples: Float32Array): number {
  if (samples.length === 0) return 0;
  let sum = 0;
  for (const s of samples) sum += s * s;
  const rms = Math.sqrt(sum / samples.length);
  return Math.min(1, Math.pow(6 * rms, 0.7));
}

/**
 * Reports the stream's level on animation frames, at most every 60 ms. Answers a function that
 * stops and closes the analyser's audio context.
 */
export function watchLevel(stream: MediaStream, onLevel: (level: number) => void): () => void {
  if (stream.getAudioTracks().length === 0) {
    onLevel(0);
    return () => undefined;
  }
  let ctx: AudioContext;
  try {
    ctx = new AudioContext();
  } catch {
    onLevel(0);
    return () => undefined;
  }
  const analyser = ctx.createAnalyser();
  analyser.fftSize = FFT_SIZE;
  const source = ctx.createMediaStreamSource(stream);
  source.connect(analyser);
  const samples = new Float32Array(FFT_SIZE);
  let last = 0;
  let frame = 0;
  let stopped = false;
  const tick = (now: number) => {
    if (stopped) return;
    if (now - last >= EVERY_MS) {
      last = now;
      analyser.getFloatTimeDomainData(samples);
      onLevel(levelOf(samples));
    }
    frame = requestAnimationFrame(tick);
  };
  frame = requestAnimationFrame(tick);
  return () => {
    stopped = true;
    cancelAnimationFrame(frame);
    source.disconnect();
    void ctx.close().catch(() => undefined);
  };
}

/** The level of the stream for a page; 0 without a stream. */
export function useMicLevel(stream: MediaStream | null): number {
  const [level, setLevel] = useState(0);
  useEffect(() => {
    if (!stream) return undefined;
    const stop = watchLevel(stream, setLevel);
    return () => {
      stop();
      setLevel(0);
    };
  }, [stream]);
  return stream ? level : 0;
}
