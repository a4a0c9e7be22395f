// The details page's rules: the aside's texts, the submit checks in their order, the sessions
// call's body and where each of its refusals leads.
import { isServiceError } from '../../api/errors';
import type { PublicInterview, PublicRole } from './types';

const KINDS = new Set([
  'HIRING',
  'INTERNAL',
  'CONTRACTOR',
  'VOLUNTEER',
  'BOARD',
  'REFERENCE',
  'EXIT',
  'STAFF_FEEDBACK',
  'ADMISSIONS',
  'AWARD',
  'AUDITION',
  'VISA',
  'ACCESS',
  'MEMBERSHIP',
  'TENANCY',
  'LOAN',
  'VENDOR',
  'CLIENT_INTAKE',
  'RESEARCH',
  'FEEDBACK',
  'MOCK',
]);
// Kinds that ask about a job, so the level and workplace mean something.
const JOB_KINDS = new Set(['HIRING', 'INTERNAL']);

/** The catalogue key of the kind's introduction; an unknown kind reads as a hiring one. */
export function kindIntroKey(kind: string | null | undefined): string {
  return `join.kindIntro.${kind && KINDS.has(kind) ? kind : 'HIRING'}`;
}

export function hasJobFields(kind: string | null | undefined): boolean {
  return JOB_KINDS.has(kind && KINDS.has(kind) ? kind : 'HIRING');
}

/** The company's own words, ending in a full stop unless they end in one already. */
export function aboutSentence(about: string | null | undefined): string {
  const text = (about ?? '').trimEnd();
  if (!text) return '';
  return /[.!?]$/.test(text) ? text : `${text}.`;
}

export type NeedDevices = 'both' | 'camera' | 'mic' | 'none';

export function neededDevices(role: PublicRole): NeedDevices {
  if (role.requireCamera && role.requireMic) return 'both';
  if (role.requireCamera) return 'camera';
  if (role.requireMic) return 'mic';
  return 'none';
}

export const isVideo = (role: PublicRole): boolean => role.format === 'VIDEO';

/** The "You'll need" text's key for the required devices and the format. */
export function needKey(role: PublicRole): string {
  return `join.need.${isVideo(role) ? 'VIDEO' : 'AUDIO'}.${neededDevices(role)}`;
}

export interface SubmitInput {
  name: string;
  personal: boolean;
  locationRequired: boolean;
  locationConfirmed: boolean;
  consent: boolean;
  /** The service asked for an e-mail code. */
  askingCode: boolean;
  emailCode: string;
  /** "Send a new code": submitted without the code and its check. */
  resend: boolean;
}

export type SubmitProblem = { key: string; field?: 'name' | 'emailCode' };

/** The first reason the form cannot be sent yet, in the order the candidate meets them. */
export function submitProblem(input: SubmitInput): SubmitProblem | null {
  if (!input.personal && input.name.trim().length < 2)
    return { key: 'join.details.nameRequired', field: 'name' };
  if (input.locationRequired && !input.locationConfirmed) return { key: 'join.details.locationNeeded' };
  if (!input.consent) return { key: 'join.details.consentRequired' };
  if (input.askingCode && !input.resend && digitsOf(input.emailCode).length !== 6) {
    return { key: 'join.details.codeRequired', field: 'emailCode' };
  }
  return null;
}

export function digitsOf(text: string): string {
  return text.replace(/\D/g, '');
}

export interface Coordinates {
  lat: number;
  lon: number;
  accuracy: number;
}

export interface SessionsBodyInput {
  interview: PublicInterview;
  accountEmail: string;
  name: string;
  phone: string;
  inviteToken: string | null | undefined;
  emailCode: string | null;
  location: Coordinates | null;
  os: string;
  appVersion: string;
  userAgent: string;
}

export interface SessionsBody {
  name: string;
  email: string;
  phone?: string;
  consent: true;
  inviteToken?: string;
  emailCode?: string;
  location?: Coordinates;
  client: { os: string; appVersion: string; device: string };
}

/** The sessions call's body: the invitation's details for a personal passcode, else the form's. */
export function sessionsBody(input: SessionsBodyInput): SessionsBody {
  const invite = input.interview.personal ? input.interview.invite : null;
  const name = invite ? (invite.name ?? '') : input.name.trim();
  const email = invite ? (invite.email ?? '') : input.accountEmail;
  const phone = invite ? (invite.phone ?? '') : input.phone.trim();
  const body: SessionsBody = {
    name,
    email,
    consent: true,
    client: {
      os: input.os,
      appVersion: input.appVersion,
      device: input.userAgent.includes('Mac') ? 'Mac' : 'PC',
    },
  };
  if (phone) body.phone = phone;
  if (input.inviteToken) body.inviteToken = input.inviteToken;
  if (input.emailCode) body.emailCode = input.emailCode;
  if (input.interview.role.locationRequired && input.location) body.location = input.location;
  return body;
}

export type SessionsErrorAction =
  /** Show a text on the page (a catalogue key or the service's own message). */
  | { kind: 'message'; key?: string; text?: string }
  | { kind: 'signed-out' }
  | { kind: 'verify-email'; text: string }
  /** Replace the page with a state page; `unavailable` marks the interview as not available. */
  | { kind: 'state'; to: string; unavailable: string | null };

function placeOf(details: unknown): string {
  if (typeof details !== 'object' || details === null) return '';
  const place = (details as { place?: unknown }).place;
  if (typeof place === 'string') return place;
  if (typeof place === 'object' && place !== null) {
    const label = (place as { label?: unknown }).label;
    if (typeof label === 'string') return label;
  }
  return '';
}

/** Where a refusal of the sessions call leads. */
export function sessionsErrorAction(error: unknown): SessionsErrorAction {
  if (!isServiceError(error)) return { kind: 'message', key: 'common.somethingWrong' };
  if (error.code === 'network') return { kind: 'message', key: 'join.cantReach' };
  if (error.status === 401) return { kind: 'signed-out' };
  switch (error.code) {
    case 'verify_email':
      return { kind: 'verify-email', text: error.message };
    case 'wrong_email_code':
    case 'location_required':
    case 'location_unknown':
      return { kind: 'message', text: error.message };
    case 'region': {
      const place = placeOf(error.details);
      return {
        kind: 'state',
        to: place ? `/state/region?place=${encodeURIComponent(place)}` : '/state/region',
        unavailable: null,
      };
    }
  }
  if (error.status === 409 && error.code && error.code !== 'error') {
    return {
      kind: 'state',
      to: `/state/${encodeURIComponent(error.code)}`,
      unavailable: error.code === 'in_progress' ? null : error.code,
    };
  }
  return error.message
    ? { kind: 'message', text: error.message }
    : { kind: 'message', key: 'common.somethingWrong' };
}
