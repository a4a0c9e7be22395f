// Speaks the interviewer's clips through the streaming avatar, lip-synced, and falls back to
// the voice alone whenever the video is not there: no token, no client, no stream within
// 14 s, or a dropped stream (restarted in the background up to five times).
import type { SessionApi } from '../room/sessionApi';
import type { VideoState } from '../room/types';
import type { Clip, Speaker, SpeakerEvents } from '../speaking/player';
import { applySink } from '../speaking/player';
import { AVATAR_EVENTS, type AvatarSession, type AvatarSessionFactory } from './session';
import { wavToPcm } from './wavToPcm';

export const STREAM_WAIT_MS = 14_000;
export const WATCHDOG_EXTRA_MS = 4000;
export const MAX_RESTARTS = 5;
export const RESTART_DELAY_MS = 2000;
const KEEP_ALIVE_MS = 60_000;

export interface AvatarPresenter extends Speaker {
  start(restart?: 'restart'): Promise<void>;
  close(): void;
  attach(element: HTMLVideoElement | null): void;
  readonly state: VideoState;
}

export interface PresenterDeps {
  api: Pick<SessionApi, 'video' | 'videoEvent'>;
  loadClient: () => Promise<AvatarSessionFactory>;
  /** The fallback speech player, with the events the presenter gives it. */
  createFallback: (events: SpeakerEvents) => Speaker;
  onState?: (state: VideoState) => void;
  log?: (...args: unknown[]) => void;
}

export function createAvatarPresenter(events: SpeakerEvents, deps: PresenterDeps): AvatarPresenter {
  let state: VideoState = 'connecting';
  let session: AvatarSession | null = null;
  let video: HTMLVideoElement | null = null;
  const queue: Clip[] = [];
  let speaking: { timer: ReturnType<typeof setTimeout> } | null = null;
  let local = false;
  let playing = false;
  let closed = false;
  let restarts = 0;
  let gen = 0;
  let sinkId = '';
  let waitTimer: ReturnType<typeof setTimeout> | null = null;
  let keepAlive: ReturnType<typeof setInterval> | null = null;
  const log = deps.log ?? (() => undefined);

  const setState = (next: VideoState) => {
    if (state === next) return;
    state = next;
    deps.onState?.(next);
  };
  const report = (event: 'started' | 'stop') => void deps.api.videoEvent(event).catch(() => undefined);
  const cancelWait = () => {
    if (waitTimer !== null) clearTimeout(waitTimer);
    waitTimer = null;
  };
  const stopKeepAlive = () => {
    if (keepAlive !== null) clearInterval(keepAlive);
    keepAlive = null;
  };

  const fallback = deps.createFallback({
    onSentence: (text) => events.onSentence?.(text),
    onIdle: () => {
      if (!local) return;
      local = false;
      next();
    },
  });

  const applyOutput = () => {
    if (video && sinkId) void applySink(video as { setSinkId?: (id: string) => Promise<void> }, sinkId);
  };

  const finishClip = () => {
    if (!speaking) return;
    clearTimeout(speaking.timer);
    speaking = null;
    next();
  };

  function next(): void {
    for (;;) {
      if (state === 'connecting') return; // clips wait for the video, at most the 14 s wait
      if (speaking || local) return;
      const clip = queue.shift();
      if (!clip) {
        const was = playing;
        playing = false;
        if (was) events.onIdle?.();
        return;
      }
      if (!playing) {
        playing = true;
        events.onStart?.();
      }
      if (state !== 'live' || !session) {
        local = true;
        fallback.push(clip);
        return;
      }
      const pcm = clip.audio ? wavToPcm(clip.audio) : null;
      if (!pcm) {
        if (clip.text) events.onSentence?.(clip.text);
        continue;
      }
      if (clip.text) events.onSentence?.(clip.text);
      speaking = { timer: setTimeout(finishClip, pcm.seconds * 1000 + WATCHDOG_EXTRA_MS) };
      try {
        session.repeatAudio(pcm.pcm);
      } catch (error) {
        log('[avatar] repeatAudio failed', error);
        clearTimeout(speaking.timer);
        speaking = null;
        continue;
      }
      return;
    }
  }

  const goToVoice = () => {
    cancelWait();
    setState('off');
    if (!speaking && !local) next();
  };

  async function start(restart?: 'restart'): Promise<void> {
    if (restart && closed) return;
    closed = false;
    const mine = ++gen;
    const first = !restart;
    if (first) {
      setState('connecting');
      cancelWait();
      waitTimer = setTimeout(() => {
        waitTimer = null;
        if (state === 'connecting') goToVoice();
      }, STREAM_WAIT_MS);
    }

    let token: string | undefined;
    try {
      const answer = await deps.api.video();
      token = typeof answer?.token === 'string' && answer.token ? answer.token : undefined;
    } catch (error) {
      log('[avatar] no video token', error);
      if (gen === mine) goToVoice();
      return;
    }
    if (gen !== mine) return;
    if (!token || closed) {
      if (first) goToVoice();
      return;
    }

    let factory: AvatarSessionFactory;
    try {
      factory = await deps.loadClient();
    } catch (error) {
      log('[avatar] client did not load', error);
      if (first && gen === mine) goToVoice();
      return;
    }
    if (gen !== mine || closed) return;

    let created: AvatarSession;
    try {
      created = factory(token);
    } catch (error) {
      log('[avatar] session could not be made', error);
      if (first) goToVoice();
      return;
    }
    session = created;
    const current = () => session === created;
    created.on(AVATAR_EVENTS.streamReady, () => {
      if (!current() || closed) return;
      if (video) created.attach(video);
      applyOutput();
      setState('live');
      report('started');
      cancelWait();
      stopKeepAlive();
      if (created.keepAlive) {
        keepAlive = setInterval(() => void created.keepAlive?.().catch(() => undefined), KEEP_ALIVE_MS);
      }
      if (!speaking && !local) next();
    });
    created.on(AVATAR_EVENTS.disconnected, () => {
      if (!current()) return;
      session = null;
      stopKeepAlive();
      report('stop');
      finishClipQuietly();
      goToVoice();
      if (!closed && restarts < MAX_RESTARTS) {
        restarts += 1;
        setTimeout(() => void start('restart'), RESTART_DELAY_MS);
      }
    });
    created.on(AVATAR_EVENTS.speakStarted, () => {
      if (current()) log('[avatar] speaking');
    });
    created.on(AVATAR_EVENTS.speakEnded, () => {
      if (current()) finishClip();
    });

    try {
      await created.start();
      if (gen !== mine && session !== created) void created.stop().catch(() => undefined);
    } catch (error) {
      log('[avatar] session did not start', error);
      if (current()) {
        session = null;
        report('stop');
        if (first) goToVoice();
      }
    }
  }

  // A dropped stream ends the clip it was saying; the queue then goes on by voice.
  function finishClipQuietly() {
    if (!speaking) return;
    clearTimeout(speaking.timer);
    speaking = null;
  }

  const stop = () => {
    queue.length = 0;
    if (speaking) {
      clearTimeout(speaking.timer);
      speaking = null;
      try {
        session?.interrupt();
      } catch {
        // the avatar may already be gone
      }
    }
    local = false;
    fallback.stop();
    const was = playing;
    playing = false;
    if (was) events.onIdle?.();
  };

  return {
    start,
    push(clip) {
      queue.push(clip);
      if (!speaking && !local) next();
    },
    busy: () => playing || queue.length > 0,
    stop,
    setSink(id) {
      sinkId = id;
      fallback.setSink(id);
      applyOutput();
    },
    attach(element) {
      video = element;
      if (element && state === 'live' && session) session.attach(element);
      applyOutput();
    },
    close() {
      closed = true;
      gen += 1;
      cancelWait();
      stopKeepAlive();
      stop();
      const s = session;
      session = null;
      if (s) {
        void s.stop().catch(() => undefined);
        report('stop');
      }
      state = 'off'; // without telling: the room is closing
    },
    get state() {
      return state;
    },
  };
}
