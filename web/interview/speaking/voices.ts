// The interviewer voices the engine speaks with, and their samples in the asset store.

export const VOICES = [
  { id: 'alba', name: 'Alba' },
  { id: 'fantine', name: 'Fantine' },
  { id: 'cosette', name: 'Cosette' },
  { id: 'eponine', name: 'Eponine' },
  { id: 'azelma', name: 'Azelma' },
  { id: 'marius', name: 'Marius' },
  { id: 'javert', name: 'Javert' },
  { id: 'jean', name: 'Jean' },
] as const;

export type VoiceId = (typeof VOICES)[number]['id'];

/** The default voice, also every custom interviewer character's. */
export const DEFAULT_VOICE: VoiceId = 'alba';

export function isVoiceId(id: unknown): id is VoiceId {
  return VOICES.some((v) => v.id === id);
}

export function voiceSamplePath(id: string): string {
  return `./media/voices/${isVoiceId(id) ? id : DEFAULT_VOICE}.mp3`;
}
