// A spoken answer travels to the engine in chunks the engine accepts.
import type { EngineConnection } from './connection';

export const MAX_CHUNK_SAMPLES = 4096;

/** Sends the samples as `mic-audio-data` chunks of at most 4096, then `mic-audio-end`. */
export function sendSpokenAnswer(conn: Pick<EngineConnection, 'send'>, audio: Float32Array): void {
  for (let at = 0; at < audio.length; at += MAX_CHUNK_SAMPLES) {
    conn.send({ type: 'mic-audio-data', audio: Array.from(audio.subarray(at, at + MAX_CHUNK_SAMPLES)) });
  }
  conn.send({ type: 'mic-audio-end', images: [] });
}
