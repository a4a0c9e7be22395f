import { useEffect, useState } from 'react';

const SEGMENTS = 16;

/** A 16-segment level meter for a microphone stream. */
export function LevelMeter({ stream, label }: { stream: MediaStream | null; label: string }) {
  const [level, setLevel] = useState(0);

  useEffect(() => {
    if (!stream || typeof AudioContext === 'undefined') return;
    const ctx = new AudioContext();
    const analyser = ctx.createAnalyser();
    analyser.fftSize = 1024;
    ctx.createMediaStreamSource(stream).connect(analyser);
    const samples = new Float32Array(analyser.fftSize);
    let frame = 0;
    const tick = () => {
      analyser.getFloatTimeDomainData(samples);
      let sum = 0;
      for (const s of samples) sum += s * s;
      const rms = Math.sqrt(sum / samples.length);
      // Speech sits around -40 to -10 dBFS; map that range onto the segments.
      const db = 20 * Math.log10(rms || 1e-8);
      setLevel(Math.max(0, Math.min(SEGMENTS, Math.round(((db + 60) / 50) * SEGMENTS))));
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => {
      cancelAnimationFrame(frame);
      void ctx.close();
    };
  }, [stream]);

  const shown = stream ? level : 0;
  return (
    <div
      className="vl-meter"
      role="meter"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={SEGMENTS}
      aria-valuenow={shown}
    >
      {Array.from({ length: SEGMENTS }, (_, i) => (
        <span key={i} className={i < shown ? 'vl-meter-seg vl-meter-on' : 'vl-meter-seg'} />
      ))}
    </div>
  );
}
