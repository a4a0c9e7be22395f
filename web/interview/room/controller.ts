// The interview room's logic: binds the voice engine to the session, plays the interviewer,
// passes the candidate's spoken, typed and shared answers on, keeps the transcript and the
// clock in step with the service, reports required devices and brings the interview to an
// end. The screen renders the snapshot and calls the operations; nothing here draws.
import { isServiceError } from '../../api/errors';
import type { EngineStatus } from '../../host/bridge';
import { getT } from '../../i18n/current';
import type { EngineConnection, EngineMessage, SocketFactory } from '../engine/connection';
import { sendSpokenAnswer } from '../engine/answer';
import { bindEngine, EngineUnavailable, START_MARKER } from '../engine/handshake';
import type { AvatarPresenter } from '../avatar/presenter';
import type { Listener, ListenerCallbacks, ListenMode } from '../listening/listener';
import type { Speaker, SpeakerEvents } from '../speaking/player';
import type { SessionApi } from './sessionApi';
import {
  ExtensionError,
  type EndReason,
  type ExtensionAdded,
  type ExtensionOptions,
  type FailureKind,
  type InterviewSession,
  type Phase,
  type RoomResult,
  type ServiceState,
  type ShareItem,
  type ShareResult,
  type TranscriptLine,
  type Turn,
  type VideoNotice,
  type VideoState,
} from './types';

export const POLL_MS = 4000;
export const TICK_MS = 1000;
export const DEVICE_RECHECK_MS = 4000;
export const ERROR_GRACE_MS = 5000;
export const CLOSING_DELAY_MS = 1400;
export const SILENCE_LIMIT_MS = 90_000;
export const RECONNECT_LIMIT_MS = 90_000;
export const RECONNECT_PAUSE_MS = 2500;
export const COMPLETE_RETRIES_MS = [2000, 6000, 15_000, 30_000] as const;
export const DEVICE_ATTEMPTS = 8;
export const EMPTY_NOTICE_MS = 3500;
export const OUR_SIDE_NOTICE_MS = 6000;
export const VIDEO_NOTICE_MS = 9000;
export const ENGINE_CLOSE_DELAY_MS = 200;
/** The longest the hand-over waits for a listener whose detector is still loading. */
export const LISTENER_WAIT_MS = 15_000;
export const TYPED_MARKER = '[[TYPED]]';

export interface RoomInputs {
  stream: MediaStream | null;
  /** The candidate muted the microphone (never when the role requires it). */
  muted: boolean;
  /** A required camera or microphone is off. */
  paused: boolean;
  /** Given only when the role requires a camera or a microphone. */
  devices?: { camera: boolean; mic: boolean } | null;
  speakerId: string;
}

export interface RoomSnapshot {
  phase: Phase;
  turn: Turn;
  failure: FailureKind | null;
  /** The sentence now being spoken. */
  caption: string;
  lines: readonly TranscriptLine[];
  clock: { elapsed: number; remaining: number };
  progress: { index: number; total: number };
  closing: boolean;
  /** A transient message for the stage's notice line, already in the page's language. */
  notice: string | null;
  /** The listener hears real speech. */
  youSpeaking: boolean;
  /** Voice input could not start; typed answers keep working. */
  voiceInputFailed: boolean;
  /** Video interviews only. */
  videoState?: VideoState;
  videoNotice: VideoNotice | null;
  extension: { allowed: boolean; extraMin: number; limitMin: number };
  endsEarly: boolean;
}

export interface RoomDeps {
  api: SessionApi;
  ensureEngine: () => Promise<EngineStatus>;
  makeSocket?: SocketFactory;
  createSpeaker: (events: SpeakerEvents) => Speaker;
  /** Video interviews: the avatar presenter, which speaks in place of the speech player. */
  createAvatar?: (events: SpeakerEvents, onState: (state: VideoState) => void) => AvatarPresenter;
  createListener: (callbacks: ListenerCallbacks) => Listener;
  online?: () => boolean;
  log?: (...args: unknown[]) => void;
}

export interface RoomController {
  getSnapshot(): RoomSnapshot;
  subscribe(listener: () => void): () => void;
  /** Opens the room: the live call and the engine handshake. Once. */
  open(): void;
  setInputs(inputs: Partial<RoomInputs>): void;
  interrupt(): void;
  sendTyped(text: string): boolean;
  shareFiles(items: readonly ShareItem[], note: string, userToken: string | null): Promise<ShareResult>;
  leave(): void;
  retry(): void;
  extensionOptions(userToken: string | null): Promise<ExtensionOptions>;
  addTime(minutes: number, userToken: string | null): Promise<ExtensionAdded>;
  /** The video element of a video interview (or null when it goes). */
  attachVideo(element: HTMLVideoElement | null): void;
  /** The room unmounts: stop everything, tell the engine, never call `complete`. */
  dispose(): void;
}

interface Chain {
  synthDone: boolean;
  acked: boolean;
  chainOpen: boolean;
  aiLine: string | null;
  heard: string[];
}

const openChain = (): Chain => ({ synthDone: false, acked: false, chainOpen: true, aiLine: null, heard: [] });

let lineCounter = 0;
function lineId(): string {
  lineCounter += 1;
  return `l${Date.now().toString(36)}${lineCounter.toString(36)}`;
}

function failureOf(error: unknown, online: boolean): FailureKind {
  if (error instanceof EngineUnavailable) return 'engine';
  if (isServiceError(error)) {
    if (error.code === 'ai_unavailable') return 'interviewer';
    if (error.status === 400 || error.status === 404) return 'ended-elsewhere';
    if (error.status > 0) return 'server';
    if (error.code === 'network') return 'connection';
  }
  if (!online) return 'connection';
  return 'engine';
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function createRoomController(
  session: InterviewSession,
  onEnded: (result: RoomResult) => void,
  deps: RoomDeps,
  initial: Partial<RoomInputs> = {},
): RoomController {
  const t = getT();
  const log = deps.log ?? ((...args: unknown[]) => console.warn(...args));
  const online =
    deps.online ?? (() => (typeof navigator === 'undefined' ? true : navigator.onLine !== false));
  const video = session.format === 'VIDEO' && Boolean(deps.createAvatar);

  let inputs: RoomInputs = {
    stream: null,
    muted: false,
    paused: false,
    devices: null,
    speakerId: '',
    ...initial,
  };

  // ---- state ----
  let phase: Phase = 'starting';
  let turn: Turn = 'thinking';
  let failure: FailureKind | null = null;
  let caption = '';
  let lines: TranscriptLine[] = [];
  let notice: string | null = null;
  let noticeTimer: ReturnType<typeof setTimeout> | null = null;
  let youSpeaking = false;
  let voiceInputFailed = false;
  let videoState: VideoState | undefined = video ? 'connecting' : undefined;
  let videoNotice: VideoNotice | null = null;
  let videoNoticeTimer: ReturnType<typeof setTimeout> | null = null;
  let chain: Chain = { ...openChain(), chainOpen: false, acked: true };
  let bargeDeferred = false;
  let service: ServiceState | null = null;
  let closing = false;
  let extraMin = session.extension?.extraMin ?? 0;
  let base = { elapsed: 0, remaining: session.durationMin * 60, at: Date.now() };
  let clock = { elapsed: 0, remaining: session.durationMin * 60 };

  let conn: EngineConnection | null = null;
  let offMessages: (() => void) | null = null;
  let offClose: (() => void) | null = null;
  let ended = false;
  let disposed = false;
  let opened = false;
  let reconnecting = false;
  let silentSince: number | null = null;
  let lastAccepted: string | null = null;
  let reportingDevices = false;

  const timers = new Set<ReturnType<typeof setTimeout>>();
  const later = (ms: number, fn: () => void) => {
    const id = setTimeout(() => {
      timers.delete(id);
      fn();
    }, ms);
    timers.add(id);
    return id;
  };
  const cancel = (id: ReturnType<typeof setTimeout> | null) => {
    if (id === null) return;
    clearTimeout(id);
    timers.delete(id);
  };
  let errorTimer: ReturnType<typeof setTimeout> | null = null;
  let pollTimer: ReturnType<typeof setInterval> | null = null;
  let tickTimer: ReturnType<typeof setInterval> | null = null;
  let deviceTimer: ReturnType<typeof setInterval> | null = null;

  // ---- snapshot ----
  const subscribers = new Set<() => void>();
  let snapshot: RoomSnapshot;
  const build = (): RoomSnapshot => ({
    phase,
    turn,
    failure,
    caption,
    lines,
    clock,
    progress: {
      index: service?.questionIndex ?? 0,
      total: service?.totalQuestions ?? session.totalQuestions,
    },
    closing,
    notice,
    youSpeaking,
    voiceInputFailed,
    ...(videoState ? { videoState } : {}),
    videoNotice,
    extension: {
      allowed: Boolean(session.extension?.allowed),
      extraMin,
      limitMin: service?.limitMin ?? session.durationMin + extraMin,
    },
    endsEarly: Boolean(service?.endsEarly),
  });
  snapshot = build();
  const emit = () => {
    snapshot = build();
    for (const s of [...subscribers]) s();
  };

  // ---- speaker and listener ----
  const speakerEvents: SpeakerEvents = {
    onStart: () => {
      if (ended) return;
      setTurn('interviewer');
    },
    onSentence: (text) => {
      if (ended) return;
      chain.heard.push(text);
      caption = text;
      const line = chain.aiLine ? lines.find((l) => l.id === chain.aiLine) : undefined;
      if (line) {
        lines = lines.map((l) => (l === line ? { ...l, text: `${l.text} ${text}`.trim() } : l));
      } else {
        const id = lineId();
        chain.aiLine = id;
        lines = [...lines, { id, who: 'ai', text, t: elapsedNow() }];
      }
      silentSince = null;
      emit();
    },
    onIdle: () => {
      if (ended) return;
      acknowledge();
      if (!chain.chainOpen && phase === 'live') giveTurn();
      else emit();
    },
  };

  let presenter: AvatarPresenter | null = null;
  let speaker: Speaker;
  if (video && deps.createAvatar) {
    presenter = deps.createAvatar(speakerEvents, (state) => onVideoState(state));
    speaker = presenter;
  } else {
    speaker = deps.createSpeaker(speakerEvents);
  }
  if (inputs.speakerId) speaker.setSink(inputs.speakerId);

  let listener: Listener | null = null;
  let listenerStream: MediaStream | null = null;
  // The listener whose detector is still loading, and the hand-over waiting for it.
  let starting: Listener | null = null;
  let turnHeld: ReturnType<typeof setTimeout> | null = null;

  const listenerCallbacks = (owner: () => Listener | null): ListenerCallbacks => ({
    onSpeaking: () => {
      if (owner() !== listener || ended) return;
      youSpeaking = true;
      silentSince = null;
      emit();
    },
    onBargeIn: () => {
      if (owner() !== listener) return;
      onBargeIn();
    },
    onAnswer: (audio) => {
      if (owner() !== listener) return;
      onSpokenAnswer(audio);
    },
  });

  function startListener(stream: MediaStream | null) {
    if (listener) listener.destroy();
    listener = null;
    starting = null;
    listenerStream = stream;
    if (!stream || ended || disposed) {
      releaseTurn();
      return;
    }
    let made: Listener | null = null;
    made = deps.createListener(listenerCallbacks(() => made));
    listener = made;
    starting = made;
    const mine = made;
    voiceInputFailed = false;
    mine.start(stream).then(
      () => {
        if (listener !== mine || ended || disposed) {
          mine.destroy();
          return;
        }
        applyListenMode();
        listenerReady(mine);
      },
      (error: unknown) => {
        if (listener !== mine) return;
        log('[listener]', error);
        listener = null;
        mine.destroy();
        voiceInputFailed = true;
        listenerReady(mine);
        emit();
      },
    );
    applyListenMode();
  }

  function listenerReady(which: Listener) {
    if (starting !== which) return;
    starting = null;
    releaseTurn();
  }

  function listenMode(): ListenMode {
    if (phase !== 'live' || inputs.muted || inputs.paused) return 'off';
    return turn === 'you' ? 'answer' : 'barge';
  }
  function applyListenMode() {
    listener?.setMode(listenMode());
  }

  // ---- helpers ----
  function elapsedNow(): number {
    return Math.max(0, Math.round(base.elapsed + (Date.now() - base.at) / 1000));
  }

  function setTurn(next: Turn) {
    cancel(turnHeld);
    turnHeld = null;
    if (next === 'you') bargeDeferred = false;
    else youSpeaking = false;
    turn = next;
    silentSince = null;
    applyListenMode();
    emit();
  }

  function showNotice(text: string | null, ms?: number) {
    cancel(noticeTimer);
    noticeTimer = null;
    notice = text;
    if (text && ms) {
      noticeTimer = later(ms, () => {
        noticeTimer = null;
        if (notice === text) {
          notice = null;
          emit();
        }
      });
    }
    emit();
  }

  const hasPending = () => lines.some((l) => l.who === 'you' && l.pending);
  const dropPending = () => {
    lines = lines.filter((l) => !(l.who === 'you' && l.pending));
  };
  const engineOpen = () => conn !== null && conn.open;

  function acknowledge() {
    if (chain.synthDone && !chain.acked && !speaker.busy()) {
      chain.acked = true;
      conn?.send({ type: 'frontend-playback-complete' });
    }
  }

  // Speech from before the detector runs is never heard, so while the listener is still
  // loading the candidate is not yet told to speak: the turn waits for it (or its failure),
  // though never longer than LISTENER_WAIT_MS.
  function giveTurn() {
    if (!starting) {
      handOver();
      return;
    }
    if (turnHeld !== null) return;
    if (turn === 'interviewer') setTurn('thinking');
    turnHeld = later(LISTENER_WAIT_MS, () => {
      turnHeld = null;
      if (phase === 'live' && !ended) handOver();
    });
  }
  function releaseTurn() {
    if (turnHeld !== null && phase === 'live' && !ended) handOver();
  }
  function handOver() {
    setTurn('you');
    if (closing) later(CLOSING_DELAY_MS, () => void end('completed'));
  }

  function onVideoState(state: VideoState) {
    const before = videoState;
    videoState = state;
    if (state === 'live') {
      videoNotice = null;
      cancel(videoNoticeTimer);
    } else if (
      state === 'off' &&
      (before === 'live' || before === 'connecting') &&
      !ended &&
      phase !== 'ending'
    ) {
      videoNotice = before === 'live' ? 'stopped' : 'didnt-connect';
      cancel(videoNoticeTimer);
      videoNoticeTimer = later(VIDEO_NOTICE_MS, () => {
        videoNotice = null;
        emit();
      });
    }
    emit();
  }

  // ---- engine messages ----
  function onMessage(message: EngineMessage) {
    if (ended) return;
    switch (message.type) {
      case 'control':
        if (message.text === 'conversation-chain-start') {
          chain = openChain();
          if (turn !== 'interviewer') setTurn('thinking');
        } else if (message.text === 'conversation-chain-end') {
          chain.chainOpen = false;
          if (!speaker.busy()) giveTurn();
        }
        return;
      case 'audio': {
        if (turn === 'you' && !chain.chainOpen) return; // a late clip of an interrupted reply
        const display = message.display_text as { text?: unknown } | undefined;
        speaker.push({
          audio: typeof message.audio === 'string' ? message.audio : '',
          text: typeof display?.text === 'string' ? display.text : '',
        });
        return;
      }
      case 'backend-synth-complete':
        chain.synthDone = true;
        acknowledge();
        return;
      case 'user-input-transcription':
        onTranscription(typeof message.text === 'string' ? message.text.trim() : '');
        return;
      case 'interview-session-gone':
        cancel(errorTimer);
        speaker.stop();
        fail('ended-elsewhere');
        return;
      case 'error':
        log('[engine]', message.message);
        cancel(errorTimer);
        errorTimer = later(ERROR_GRACE_MS, () => {
          errorTimer = null;
          if (ended || phase !== 'live' || turn !== 'thinking' || speaker.busy()) return;
          chain.chainOpen = false;
          dropPending();
          showNotice(t('room.notice.ourSide'), OUR_SIDE_NOTICE_MS);
          giveTurn();
        });
        return;
      default:
        return;
    }
  }

  function onTranscription(text: string) {
    let pendingAt = -1;
    for (let i = lines.length - 1; i >= 0; i--) {
      if (lines[i]!.who === 'you' && lines[i]!.pending) {
        pendingAt = i;
        break;
      }
    }
    if (pendingAt < 0) {
      if (text) lines = [...lines, { id: lineId(), who: 'you', text, t: elapsedNow() }];
    } else if (text) {
      lines = lines.map((l, i) => (i === pendingAt ? { ...l, text, pending: false } : l));
    } else {
      lines = lines.filter((_, i) => i !== pendingAt);
    }
    if (!text) showNotice(t('room.notice.didntCatch'), EMPTY_NOTICE_MS);
    else emit();
    if (bargeDeferred && turn !== 'you') {
      bargeDeferred = false;
      listener?.takeOver();
      interrupt();
    }
  }

  // ---- candidate's answers ----
  function onSpokenAnswer(audio: Float32Array) {
    if (turn !== 'you' || !engineOpen() || ended) return;
    youSpeaking = false;
    lines = [...lines, { id: lineId(), who: 'you', text: '…', t: elapsedNow(), pending: true }];
    answered();
    if (conn) sendSpokenAnswer(conn, audio);
  }

  // The candidate answered: the reply just heard is over, so an interruption from now on
  // concerns only the next reply and never reports this one's sentences as cut off.
  function answered() {
    chain = { ...openChain(), chainOpen: false, acked: true };
    setTurn('thinking');
  }

  function onBargeIn() {
    if (turn === 'you' || ended) return;
    if (turn === 'thinking' && hasPending()) {
      bargeDeferred = true;
      return;
    }
    listener?.takeOver();
    interrupt();
  }

  function interrupt() {
    if (phase !== 'live' || turn === 'you') return;
    // No playback acknowledgement for a reply that was cut off.
    chain.acked = true;
    speaker.stop();
    const heard = chain.heard.join(' ');
    conn?.send({ type: 'interrupt-signal', text: heard });
    void deps.api.cut(heard).catch(() => undefined);
    if (chain.aiLine) {
      const id = chain.aiLine;
      lines = lines.map((l) => (l.id === id ? { ...l, interrupted: true } : l));
    }
    dropPending();
    chain = { ...openChain(), chainOpen: false, acked: true };
    caption = '';
    setTurn('you');
  }

  function sendTyped(text: string): boolean {
    const answer = text.trim();
    if (!answer || phase !== 'live' || !engineOpen()) return false;
    if (turn !== 'you') {
      if (hasPending()) return false;
      interrupt();
    }
    lines = [...lines, { id: lineId(), who: 'you', text: answer, t: elapsedNow(), typed: true }];
    answered();
    conn?.send({ type: 'text-input', text: `${TYPED_MARKER}${answer}`, images: [] });
    return true;
  }

  async function shareFiles(
    items: readonly ShareItem[],
    note: string,
    userToken: string | null,
  ): Promise<ShareResult> {
    const couldntShare = t('room.share.failed');
    if (phase !== 'live' || !engineOpen()) {
      return { ok: false, left: 0, shared: [], error: t('room.share.notRunning') };
    }
    if (hasPending()) return { ok: false, left: 0, shared: [], error: t('room.share.stillWriting') };
    const shared: ShareResult['shared'] = [];
    let error: string | undefined;
    let code: string | undefined;
    let left: number | undefined;
    for (const item of items) {
      try {
        const answer =
          'file' in item
            ? await deps.api.upload(item.file)
            : await deps.api.reuse(item.documentId, userToken);
        shared.push({
          id: answer.attachment.id,
          name: answer.attachment.name,
          // The room marks a library document as shared here by its document id.
          ...('documentId' in item ? { documentId: item.documentId } : {}),
        });
        if (typeof answer.left === 'number') left = answer.left;
      } catch (failure) {
        if (error === undefined) {
          if (isServiceError(failure) && failure.code === 'network') {
            error = t('room.share.network');
            code = failure.code;
          } else {
            error = isServiceError(failure) && failure.message ? failure.message : couldntShare;
            code = isServiceError(failure) ? failure.code : undefined;
          }
        }
      }
    }
    if (shared.length === 0) {
      return { ok: false, left: left ?? 0, shared, error: error ?? couldntShare, ...(code ? { code } : {}) };
    }
    if (!ended && phase === 'live') {
      if (turn !== 'you') interrupt();
      const at = elapsedNow();
      const trimmed = note.trim();
      lines = [
        ...lines,
        ...shared.map((s, i): TranscriptLine => ({
          id: lineId(),
          who: 'you',
          text: i === shared.length - 1 ? trimmed : '',
          t: at,
          typed: true,
          file: { name: s.name },
        })),
      ];
      answered();
      const markers = shared.map((s) => `[[FILE:${s.id}]]`).join('');
      conn?.send({ type: 'text-input', text: `${TYPED_MARKER}${markers} ${trimmed}`.trim(), images: [] });
    }
    const result: ShareResult = { ok: error === undefined, left: left ?? 0, shared };
    if (error !== undefined) {
      result.error = error;
      if (code) result.code = code;
    }
    return result;
  }

  // ---- engine connection ----
  async function handshake(): Promise<boolean> {
    const bound = await bindEngine(
      {
        baseUrl: session.llm.baseUrl,
        token: session.token,
        voice: session.persona.voice,
        voiceFileUrl: session.voiceFileUrl ?? undefined,
      },
      { ensure: deps.ensureEngine, makeSocket: deps.makeSocket, closed: () => ended || disposed },
    );
    if (!bound) return false;
    offMessages?.();
    offClose?.();
    const earlier = conn;
    conn = bound;
    earlier?.close();
    offMessages = bound.on(onMessage);
    offClose = bound.onClose((expected) => {
      if (expected || conn !== bound || ended || disposed) return;
      void reconnect();
    });
    chain = openChain();
    setTurn('thinking');
    bound.send({ type: 'text-input', text: START_MARKER, images: [] });
    return true;
  }

  function fail(kind: FailureKind) {
    if (disposed || phase === 'ending' || phase === 'ended' || phase === 'failed') return;
    failure = kind;
    phase = 'failed';
    ended = true;
    stopAll();
    applyListenMode();
    emit();
  }

  async function openRoom() {
    try {
      await deps.api.live();
      if (ended || disposed) return;
      if (presenter) void presenter.start();
      const ok = await handshake();
      if (!ok) return;
      phase = 'live';
      applyListenMode();
      emit();
      reportDevices();
    } catch (error) {
      if (ended || disposed) return;
      log('[room] could not open', error);
      fail(failureOf(error, online()));
    }
  }

  async function reconnect() {
    if (ended || disposed || reconnecting) return;
    reconnecting = true;
    phase = 'reconnecting';
    speaker.stop();
    dropPending();
    applyListenMode();
    emit();
    const started = Date.now();
    try {
      for (;;) {
        if (ended || disposed) return;
        try {
          if (await handshake()) {
            if (ended || disposed) return;
            phase = 'live';
            showNotice(null);
            applyListenMode();
            emit();
            reportDevices();
            return;
          }
          return; // closed meanwhile
        } catch (error) {
          log('[room] reconnect failed', error);
        }
        if (Date.now() - started >= RECONNECT_LIMIT_MS) break;
        await sleep(RECONNECT_PAUSE_MS);
        if (Date.now() - started >= RECONNECT_LIMIT_MS) break;
      }
      if (!ended && !disposed) fail('connection');
    } finally {
      reconnecting = false;
    }
  }

  // ---- service state, clock, devices ----
  async function poll() {
    let answer: ServiceState;
    try {
      answer = await deps.api.state();
    } catch {
      return; // tried again at the next poll
    }
    if (ended || disposed || !answer) return;
    service = answer;
    if (typeof answer.extraMin === 'number') extraMin = answer.extraMin;
    base = { elapsed: answer.elapsedSec, remaining: answer.remainingSec, at: Date.now() };
    clock = { elapsed: answer.elapsedSec, remaining: answer.remainingSec };
    if (inputs.devices && typeof answer.paused === 'boolean' && answer.paused !== inputs.paused)
      lastAccepted = null;
    if (answer.closing) closing = true;
    emit();
    if (closing && turn === 'you' && !speaker.busy()) {
      void end('completed');
      return;
    }
    if (answer.state !== 'LIVE' && answer.state !== 'CREATED') {
      void end('server');
      return;
    }
    const silent =
      answer.remainingSec <= 0 &&
      phase === 'live' &&
      turn === 'you' &&
      !(listener?.isSpeaking ?? false) &&
      !speaker.busy();
    if (!silent) silentSince = null;
    else if (silentSince === null) silentSince = Date.now();
    else if (Date.now() - silentSince > SILENCE_LIMIT_MS) void end('time');
  }

  function tick() {
    if (ended) return;
    if (inputs.paused) {
      base = { ...base, at: Date.now() };
    } else {
      const elapsed = elapsedNow();
      clock = { elapsed, remaining: Math.round(base.remaining - (elapsed - base.elapsed)) };
    }
    emit();
  }

  function deviceKey(): string | null {
    const d = inputs.devices;
    return d ? `${d.camera ? 1 : 0}${d.mic ? 1 : 0}` : null;
  }

  function reportDevices() {
    const key = deviceKey();
    if (key === null || phase !== 'live' || reportingDevices || key === lastAccepted) return;
    reportingDevices = true;
    void (async () => {
      try {
        for (let attempt = 0; attempt < DEVICE_ATTEMPTS; attempt++) {
          const now = deviceKey();
          if (now === null || now === lastAccepted || ended || disposed) return;
          const d = inputs.devices!;
          try {
            await deps.api.device(d.camera, d.mic);
            lastAccepted = now;
            if (deviceKey() !== now) continue; // changed while sending: report the new state
            return;
          } catch {
            await sleep(Math.min(8000, 500 * 2 ** attempt));
          }
        }
      } finally {
        reportingDevices = false;
      }
    })();
  }

  // ---- ending ----
  function stopAll() {
    speaker.stop();
    presenter?.close();
    listener?.destroy();
    listener = null;
    for (const id of timers) clearTimeout(id);
    timers.clear();
    turnHeld = null;
    errorTimer = null;
    noticeTimer = null;
    videoNoticeTimer = null;
    if (pollTimer !== null) clearInterval(pollTimer);
    if (tickTimer !== null) clearInterval(tickTimer);
    if (deviceTimer !== null) clearInterval(deviceTimer);
    pollTimer = tickTimer = deviceTimer = null;
    offMessages?.();
    offClose?.();
    offMessages = offClose = null;
    const c = conn;
    conn = null;
    if (c) {
      c.send({ type: 'interview-session-end' });
      setTimeout(() => c.close(), ENGINE_CLOSE_DELAY_MS);
    }
  }

  async function end(reason: EndReason) {
    if (ended) return;
    ended = true;
    const elapsedSec = elapsedNow();
    const answered = lines.filter((l) => l.who === 'you' && !l.pending).length;
    phase = 'ending';
    videoNotice = null;
    stopAll();
    emit();
    const complete = async (): Promise<boolean> => {
      try {
        await deps.api.complete({});
        return true;
      } catch {
        return false;
      }
    };
    if (!(await complete())) {
      void (async () => {
        for (const wait of COMPLETE_RETRIES_MS) {
          await sleep(wait);
          if (await complete()) return;
        }
      })();
    }
    phase = 'ended';
    emit();
    onEnded({ reason, elapsedSec, answered });
  }

  return {
    getSnapshot: () => snapshot,
    subscribe(fn) {
      subscribers.add(fn);
      return () => subscribers.delete(fn);
    },
    open() {
      if (opened || disposed) return;
      opened = true;
      startListener(inputs.stream);
      void poll();
      pollTimer = setInterval(() => void poll(), POLL_MS);
      tickTimer = setInterval(tick, TICK_MS);
      deviceTimer = setInterval(reportDevices, DEVICE_RECHECK_MS);
      void openRoom();
    },
    setInputs(next) {
      const before = inputs;
      inputs = { ...inputs, ...next };
      if ('stream' in next && next.stream !== listenerStream && opened) startListener(inputs.stream);
      if (inputs.speakerId !== before.speakerId) speaker.setSink(inputs.speakerId);
      if (inputs.muted !== before.muted || inputs.paused !== before.paused) applyListenMode();
      if ('devices' in next) reportDevices();
      emit();
    },
    interrupt,
    sendTyped,
    shareFiles,
    leave: () => void end('left'),
    retry: () => void reconnect(),
    async extensionOptions(userToken) {
      try {
        return await deps.api.extensionOptions(userToken);
      } catch (error) {
        throw extensionError(error);
      }
    },
    async addTime(minutes, userToken) {
      let answer: ExtensionAdded;
      try {
        answer = await deps.api.addTime(minutes, userToken);
      } catch (error) {
        throw extensionError(error);
      }
      const elapsed = elapsedNow();
      base = { elapsed, remaining: answer.remainingSec, at: Date.now() };
      clock = { elapsed, remaining: answer.remainingSec };
      if (service) {
        service = {
          ...service,
          limitMin: answer.limitMin,
          extraMin: answer.extraMin,
          remainingSec: answer.remainingSec,
        };
      }
      extraMin = answer.extraMin;
      emit();
      return answer;
    },
    attachVideo(element) {
      presenter?.attach(element);
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      if (!ended) {
        ended = true;
        stopAll();
      }
    },
  };

  function extensionError(error: unknown): ExtensionError {
    const message =
      isServiceError(error) && error.code !== 'network' && error.message
        ? error.message
        : t('room.extension.failed');
    return new ExtensionError(
      message,
      isServiceError(error) ? error.code : 'error',
      isServiceError(error) ? error.details : undefined,
    );
  }
}
