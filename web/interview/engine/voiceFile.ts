// Turning a voice recording into a custom interviewer voice file through the voice engine.
import { host } from '../../host/bridge';
import { getT } from '../../i18n/current';
import { createEngineConnection, type SocketFactory } from './connection';
import { engineAddress } from './handshake';

export const VOICE_FILE_TIMEOUT_MS = 90_000;
const SLICE_BYTES = 32_768;

export interface VoiceFileDeps {
  ensure?: typeof host.engine.ensure;
  makeSocket?: SocketFactory;
}

/** Base64 of the bytes, encoded in slices so a long recording never overflows the stack. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let at = 0; at < bytes.length; at += SLICE_BYTES) {
    binary += String.fromCharCode(...bytes.subarray(at, at + SLICE_BYTES));
  }
  return btoa(binary);
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Answers the voice file, or raises an Error whose message is the text to show. */
export async function makeVoiceFile(audio: Blob, deps: VoiceFileDeps = {}): Promise<Blob> {
  const t = getT();
  let url: string;
  try {
    url = await engineAddress(deps.ensure ?? (() => host.engine.ensure()));
  } catch {
    throw new Error(t('room.voiceFile.notRunning'));
  }
  const conn = createEngineConnection(url, deps.makeSocket);
  try {
    try {
      await conn.connect();
    } catch {
      throw new Error(t('room.voiceFile.unreachable'));
    }
    const bytes = new Uint8Array(await audio.arrayBuffer());
    conn.send({ type: 'voice-file-create', audio: bytesToBase64(bytes) });
    let answer;
    try {
      answer = await conn.waitFor(['voice-file-ready', 'voice-file-error'], VOICE_FILE_TIMEOUT_MS);
    } catch {
      throw new Error(t('room.voiceFile.tooLong'));
    }
    if (answer.type === 'voice-file-ready' && typeof answer.data === 'string') {
      try {
        return new Blob([base64ToBytes(answer.data) as BlobPart], { type: 'application/octet-stream' });
      } catch {
        // undecodable data counts as a failed creation
      }
    }
    const text = typeof answer.message === 'string' ? answer.message : '';
    throw new Error(/cloning/i.test(text) ? t('room.voiceFile.cantClone') : t('room.voiceFile.failed'));
  } finally {
    conn.close();
  }
}
