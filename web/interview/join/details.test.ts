import { describe, expect, it } from 'vitest';
import type { ServiceError } from '../../api/errors';
import {
  aboutSentence,
  kindIntroKey,
  needKey,
  sessionsBody,
  sessionsErrorAction,
  submitProblem,
  type SubmitInput,
} from './details';
import type { PublicInterview } from './types';

const ready: SubmitInput = {
  name: 'Ngozi Eze',
  personal: false,
  locationRequired: true,
  locationConfirmed: true,
  consent: true,
  askingCode: true,
  emailCode: '123 456',
  resend: false,
};

describe('submit checks, in order', () => {
  it.each<[string, Partial<SubmitInput>, string | null]>([
    [
      'everything wrong stops at the name',
      { name: ' N ', locationConfirmed: false, consent: false, emailCode: '1' },
      'join.details.nameRequired',
    ],
    ['a personal passcode needs no typed name', { name: '', personal: true }, null],
    [
      'then the location',
      { locationConfirmed: false, consent: false, emailCode: '1' },
      'join.details.locationNeeded',
    ],
    ['a location only when required', { locationRequired: false, locationConfirmed: false }, null],
    ['then the consent', { consent: false, emailCode: '1' }, 'join.details.consentRequired'],
    ['then the e-mail code', { emailCode: '12345' }, 'join.details.codeRequired'],
    ['digits are counted after removing the rest', { emailCode: '12-34 56' }, null],
    ['seven digits are too many', { emailCode: '1234567' }, 'join.details.codeRequired'],
    ['"Send a new code" skips the code check', { emailCode: '', resend: true }, null],
    ['no code asked, no code checked', { askingCode: false, emailCode: '' }, null],
  ])('%s', (_, change, key) => {
    expect(submitProblem({ ...ready, ...change })?.key ?? null).toBe(key);
  });

  it('points at the field to focus', () => {
    expect(submitProblem({ ...ready, name: '' })?.field).toBe('name');
    expect(submitProblem({ ...ready, emailCode: '' })?.field).toBe('emailCode');
  });
});

describe('where a refusal of the sessions call leads', () => {
  const err = (
    status: number,
    code: string,
    message = 'From the service.',
    details?: unknown,
  ): ServiceError => ({
    status,
    code,
    message,
    ...(details === undefined ? {} : { details }),
  });
  it.each<[string, unknown, ReturnType<typeof sessionsErrorAction>]>([
    ['no connection', err(0, 'network'), { kind: 'message', key: 'join.cantReach' }],
    ['401 signs out', err(401, 'unauthorized'), { kind: 'signed-out' }],
    [
      'an e-mail code is asked for',
      err(400, 'verify_email', 'We sent a code.'),
      { kind: 'verify-email', text: 'We sent a code.' },
    ],
    ['a wrong e-mail code', err(400, 'wrong_email_code'), { kind: 'message', text: 'From the service.' }],
    ['location required', err(400, 'location_required'), { kind: 'message', text: 'From the service.' }],
    ['location unknown', err(400, 'location_unknown'), { kind: 'message', text: 'From the service.' }],
    [
      'a region refusal names the place',
      err(403, 'region', 'No.', { place: { label: 'Federal Capital Territory, Nigeria' } }),
      {
        kind: 'state',
        to: '/state/region?place=Federal%20Capital%20Territory%2C%20Nigeria',
        unavailable: null,
      },
    ],
    [
      'a region refusal without a place',
      err(403, 'region'),
      { kind: 'state', to: '/state/region', unavailable: null },
    ],
    ['a paused role', err(409, 'paused'), { kind: 'state', to: '/state/paused', unavailable: 'paused' }],
    // Another device may close the session, so the interview stays available for "Try again".
    [
      'in progress elsewhere',
      err(409, 'in_progress'),
      { kind: 'state', to: '/state/in_progress', unavailable: null },
    ],
    [
      'any other failure shows its message',
      err(500, 'error', 'Broken.'),
      { kind: 'message', text: 'Broken.' },
    ],
    ['a failure without words', err(500, 'error', ''), { kind: 'message', key: 'common.somethingWrong' }],
    ['not a service error', new Error('x'), { kind: 'message', key: 'common.somethingWrong' }],
  ])('%s', (_, error, action) => {
    expect(sessionsErrorAction(error)).toEqual(action);
  });
});

describe('the sessions call body', () => {
  const interview: PublicInterview = {
    code: 'PC4T-9WMX',
    available: true,
    personal: true,
    invite: { name: 'Ngozi Eze', email: 'candidate@example.com', phone: '+234 803' },
    company: { name: 'Harbour & Pine Ltd' },
    role: { title: 'Finance Analyst', locationRequired: false },
  };
  const base = {
    interview,
    accountEmail: 'other@example.com',
    name: '  Typed Name ',
    phone: ' ',
    inviteToken: 'tok',
    emailCode: null,
    location: { lat: 6.5, lon: 3.4, accuracy: 50 },
    os: 'linux',
    appVersion: '1.0.1',
    userAgent: 'Mozilla/5.0 (X11; Linux x86_64)',
  };

  it('a personal passcode sends the invitation details', () => {
    expect(sessionsBody(base)).toEqual({
      name: 'Ngozi Eze',
      email: 'candidate@example.com',
      phone: '+234 803',
      consent: true,
      inviteToken: 'tok',
      client: { os: 'linux', appVersion: '1.0.1', device: 'PC' },
    });
  });

  it('otherwise the typed name, the account address, and the location only when needed', () => {
    const open = {
      ...interview,
      personal: false,
      invite: null,
      role: { title: 'x', locationRequired: true },
    };
    const body = sessionsBody({
      ...base,
      interview: open,
      emailCode: '123456',
      inviteToken: null,
      userAgent: 'Macintosh',
    });
    expect(body).toEqual({
      name: 'Typed Name',
      email: 'other@example.com',
      consent: true,
      emailCode: '123456',
      location: { lat: 6.5, lon: 3.4, accuracy: 50 },
      client: { os: 'linux', appVersion: '1.0.1', device: 'Mac' },
    });
  });
});

describe('the aside', () => {
  it.each([
    ['We move produce', 'We move produce.'],
    ['We move produce!  \n', 'We move produce!'],
    ['Why not?', 'Why not?'],
    ['', ''],
  ])('%j reads %j', (about, sentence) => {
    expect(aboutSentence(about)).toBe(sentence);
  });

  it('an unknown kind introduces itself as hiring', () => {
    expect(kindIntroKey('SOMETHING_NEW')).toBe('join.kindIntro.HIRING');
    expect(kindIntroKey('RESEARCH')).toBe('join.kindIntro.RESEARCH');
  });

  it.each([
    [{ requireCamera: true, requireMic: true, format: 'VIDEO' }, 'join.need.VIDEO.both'],
    [{ requireCamera: true }, 'join.need.AUDIO.camera'],
    [{ requireMic: true, format: 'AUDIO' }, 'join.need.AUDIO.mic'],
    [{}, 'join.need.AUDIO.none'],
  ])('%o needs %s', (role, key) => {
    expect(needKey({ title: 'x', ...role })).toBe(key);
  });
});
