// The avatar service speaks 16-bit signed little-endian mono PCM at 24 kHz; the engine's
// clips are WAV files. This converts one to the other.

export const PCM_RATE = 24_000;

export interface PcmClip {
  /** Base64 of the PCM bytes. */
  pcm: string;
  /** Length in seconds. */
  seconds: number;
}

function decodeBase64(text: string): Uint8Array | null {
  try {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  } catch {
    return null;
  }
}

function encodeBase64(bytes: Uint8Array): string {
  let binary = '';
  const slice = 32_768;
  for (let at = 0; at < bytes.length; at += slice) {
    binary += String.fromCharCode(...bytes.subarray(at, at + slice));
  }
  return btoa(binary);
}

/** The clip as 24 kHz PCM, or null when it holds no usable WAV audio. */
export function wavToPcm(base64Wav: string): PcmClip | null {
  const bytes = decodeBase64(base64Wav);
  if (!bytes || bytes.length < 44) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const id = (at: number) => String.fromCharCode(bytes[at]!, bytes[at + 1]!, bytes[at + 2]!, bytes[at + 3]!);
  if (id(0) !== 'RIFF') return null;

  let format = 1;
  let channels = 1;
  let rate = PCM_RATE;
  let bits = 16;
  let data: { start: number; size: number } | null = null;
  for (let at = 12; at + 8 <= bytes.length;) {
    const chunk = id(at);
    const size = view.getUint32(at + 4, true);
    const body = at + 8;
    if (chunk === 'fmt ' && body + 16 <= bytes.length) {
      format = view.getUint16(body, true);
      channels = view.getUint16(body + 2, true);
      rate = view.getUint32(body + 4, true);
      bits = view.getUint16(body + 14, true);
    } else if (chunk === 'data') {
      data = { start: body, size: Math.min(size, bytes.length - body) };
      break;
    }
    at = body + size + (size % 2);
  }
  if (!data || channels === 0 || rate === 0) return null;

  const frameBytes = (channels * bits) / 8;
  if (frameBytes <= 0) return null;
  const frames = Math.floor(data.size / frameBytes);
  const input = new Float32Array(frames);
  for (let f = 0; f < frames; f++) {
    const at = data.start + f * frameBytes;
    if (format === 3 && bits === 32) input[f] = view.getFloat32(at, true);
    else if (bits === 16) input[f] = view.getInt16(at, true) / 32768;
    else if (bits === 32) input[f] = view.getInt32(at, true) / 2147483648;
    else input[f] = (view.getUint8(at) - 128) / 128;
  }

  const outLength = Math.floor((frames * PCM_RATE) / rate);
  const out = new Uint8Array(outLength * 2);
  const outView = new DataView(out.buffer);
  for (let i = 0; i < outLength; i++) {
    const pos = (i * rate) / PCM_RATE;
    const left = Math.floor(pos);
    const a = input[Math.min(left, frames - 1)] ?? 0;
    const b = input[Math.min(left + 1, frames - 1)] ?? a;
    const value = a + (b - a) * (pos - left);
    const scaled = Math.max(-32768, Math.min(32767, Math.round(value * 32767)));
    outView.setInt16(i * 2, scaled, true);
  }
  return { pcm: encodeBase64(out), seconds: outLength / PCM_RATE };
}
