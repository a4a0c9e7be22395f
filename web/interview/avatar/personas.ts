// The interviewer personas as the room shows them, and their portraits.
import type { SessionPersona } from '../room/types';

export interface Persona {
  id: string;
  name: string;
  description: string;
  voice: string;
  /** The streaming avatar of video interviews; none for audio-only personas. */
  avatarId: string | null;
}

export const PERSONAS: readonly Persona[] = [
  { id: 'amara', name: 'Amara', description: 'Warm and steady', voice: 'alba', avatarId: null },
  { id: 'claire', name: 'Claire', description: 'Bright and direct', voice: 'fantine', avatarId: null },
  {
    id: 'amina',
    name: 'Amina',
    description: 'Calm and clear',
    voice: 'cosette',
    avatarId: '40b4f000-f783-4bba-a327-ea58b1a6fdf2',
  },
  {
    id: 'anthony',
    name: 'Anthony',
    description: 'Friendly and focused',
    voice: 'jean',
    avatarId: '91342979-4c4c-44f1-bd3b-1c846d20341e',
  },
];

export function findPersona(id: string): Persona | undefined {
  return PERSONAS.find((p) => p.id === id);
}

/** Whether a persona serves video interviews (unknown ids count as audio). */
export function isVideoPersona(id: string): boolean {
  return Boolean(findPersona(id)?.avatarId);
}

export function defaultPersonaId(format: string): string {
  return format === 'VIDEO' ? 'amina' : 'amara';
}

/** First letters of the first two words, upper-cased; "?" for an empty name. */
export function initials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean).slice(0, 2);
  if (words.length === 0) return '?';
  return words.map((w) => Array.from(w)[0]!.toUpperCase()).join('');
}

export type Portrait = { kind: 'image'; src: string } | { kind: 'initials'; text: string };

/** A custom character's photo or initials; a built-in persona's still from the asset store. */
export function portraitOf(persona: Pick<SessionPersona, 'id' | 'name' | 'custom' | 'photoUrl'>): Portrait {
  if (persona.custom) {
    return persona.photoUrl
      ? { kind: 'image', src: persona.photoUrl }
      : { kind: 'initials', text: initials(persona.name) };
  }
  return { kind: 'image', src: `./personas/${persona.id}.jpg` };
}
