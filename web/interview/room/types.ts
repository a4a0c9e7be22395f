// The room's records: the interview session it runs, its transcript and what it exposes.

export interface SessionPersona {
  id: string;
  name: string;
  voice: string;
  custom?: boolean;
  photoUrl?: string | null;
}

/** The interview session the service created (the fields the room reads). */
export interface InterviewSession {
  sessionId: string;
  token: string;
  format: 'VIDEO' | 'AUDIO' | string;
  durationMin: number;
  totalQuestions: number;
  extension?: { allowed: boolean; extraMin: number } | null;
  llm: { baseUrl: string };
  persona: SessionPersona;
  voiceFileUrl?: string | null;
  role: {
    title: string;
    kind?: string;
    requireCamera?: boolean;
    requireMic?: boolean;
    allowAttachments?: boolean;
    [field: string]: unknown;
  };
  company: { name: string; [field: string]: unknown };
  candidate?: { name: string } | null;
  documents?: string[] | null;
  [field: string]: unknown;
}

export interface TranscriptLine {
  id: string;
  who: 'you' | 'ai';
  text: string;
  /** Elapsed interview seconds when the line was created. */
  t: number;
  pending?: boolean;
  typed?: boolean;
  interrupted?: boolean;
  file?: { name: string };
}

export type Phase = 'starting' | 'live' | 'reconnecting' | 'ending' | 'ended' | 'failed';
export type Turn = 'thinking' | 'interviewer' | 'you';
export type FailureKind = 'interviewer' | 'engine' | 'ended-elsewhere' | 'server' | 'connection';
export type EndReason = 'completed' | 'left' | 'time' | 'server';

/** What the completion page receives. */
export interface RoomResult {
  reason: EndReason;
  elapsedSec: number;
  answered: number;
}

/** The service's answer to the state call. */
export interface ServiceState {
  state: string;
  questionIndex?: number;
  totalQuestions?: number;
  closing?: boolean;
  paused?: boolean;
  elapsedSec: number;
  remainingSec: number;
  limitMin?: number;
  extraMin?: number;
  endsEarly?: boolean;
}

export interface ExtensionStep {
  minutes: number;
  totalMin: number;
}

export interface ExtensionOptions {
  steps: ExtensionStep[];
  block: 'max_reached' | 'ended' | 'not_allowed' | null | string;
  maxExtraMin: number;
}

export interface ExtensionAdded {
  limitMin: number;
  extraMin: number;
  remainingSec: number;
}

/** A failed extension call: the text to show, with the service's code and details. */
export class ExtensionError extends Error {
  readonly code: string;
  readonly details: unknown;
  constructor(message: string, code: string, details: unknown) {
    super(message);
    this.name = 'ExtensionError';
    this.code = code;
    this.details = details;
  }
}

/** A file to share: a new upload, or a document already in the candidate's library. */
export type ShareItem = { file: File } | { documentId: string };

export interface ShareResult {
  ok: boolean;
  left: number;
  /** What went through; a library document also names its document id. */
  shared: { id: string; name: string; documentId?: string }[];
  error?: string;
  code?: string;
}

export type VideoState = 'connecting' | 'live' | 'off';
/** Which video notice to show: the video stopped after running, or never connected. */
export type VideoNotice = 'stopped' | 'didnt-connect';
