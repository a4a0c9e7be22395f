// The voice engine client registers here how it turns a recording into a voice file, so the
// workspace platform can offer it without the shell depending on the engine client.

export type VoiceFileMaker = (audio: Blob) => Promise<Blob>;

let maker: VoiceFileMaker | null = null;

export function registerVoiceFileMaker(next: VoiceFileMaker | null): void {
  maker = next;
}

export function voiceFileMaker(): VoiceFileMaker | null {
  return maker;
}
