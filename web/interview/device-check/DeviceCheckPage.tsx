// The device check: camera, microphone, speakers, the voice engine and the connection, and the
// one line that says what still blocks the start.
import './deviceCheck.css';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useSession } from '../../api/SessionProvider';
import { usePrefs } from '../../frame/hooks';
import { prefsStore } from '../../frame/prefs';
import { Button } from '../../frame/shared/ui/Button';
import { Spinner } from '../../frame/shared/ui/Spinner';
import { host, type EngineStatus } from '../../host/bridge';
import { firstName, initials } from '../../i18n/format';
import { useT } from '../../i18n/LocaleProvider';
import { useFlow } from '../../shell/flow';
import { FullPage } from '../../shell/layout/FullPage';
import { mediaUrl } from '../../shell/media';
import { useRouter } from '../../shell/RouterProvider';
import { useMicLevel } from '../listening/level';
import { CaptureError, openMicrophone, type CaptureErrorKind } from '../listening/microphone';
import { preloadVoiceActivity } from '../listening/vad';
import { applySink } from '../speaking/player';
import { voiceSamplePath } from '../speaking/voices';
import { openCamera, stopStream } from './camera';
import {
  blockingLine,
  checkRows,
  deviceOptions,
  HEARD_LEVEL,
  isEngineDown,
  measureConnection,
  roomPath,
  startLine,
  type CheckState,
  type ConnectionResult,
  type PickerKind,
  type RowState,
} from './checks';

const SLOW_AFTER_MS = 6000;
const RECHECK_MS = 4000;
const METER_SEGMENTS = 14;
const ROW_ICONS: Record<RowState, string> = { ok: '✓', bad: '✕', warn: '!', todo: '•', wait: '' };

interface SessionView {
  role?: { title?: string; requireCamera?: boolean; requireMic?: boolean } | null;
  company?: { name?: string } | null;
  persona?: { voice?: string } | null;
}

const kindOf = (error: unknown): CaptureErrorKind => (error instanceof CaptureError ? error.kind : 'missing');

/** A stream held by the page; every replaced or dropped stream has its tracks stopped. */
function useHeldStream(): [MediaStream | null, (next: MediaStream | null) => void] {
  const [stream, setStream] = useState<MediaStream | null>(null);
  const held = useRef<MediaStream | null>(null);
  const set = useCallback((next: MediaStream | null) => {
    if (held.current && held.current !== next) stopStream(held.current);
    held.current = next;
    setStream(next);
  }, []);
  useEffect(() => () => stopStream(held.current), []);
  return [stream, set];
}

function useDevices(): { list: MediaDeviceInfo[]; refresh: () => void } {
  const [list, setList] = useState<MediaDeviceInfo[]>([]);
  const refresh = useCallback(() => {
    const md = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
    if (!md?.enumerateDevices) return;
    md.enumerateDevices().then(setList, () => undefined);
  }, []);
  useEffect(() => {
    refresh();
    const md = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
    md?.addEventListener?.('devicechange', refresh);
    return () => md?.removeEventListener?.('devicechange', refresh);
  }, [refresh]);
  return { list, refresh };
}

export function DeviceCheckPage() {
  const t = useT();
  const { api, me } = useSession();
  const { flow } = useFlow();
  const router = useRouter();
  const prefs = usePrefs();
  const session = (flow.session ?? {}) as SessionView;
  const practice = flow.practice;
  const requireCamera = Boolean(session.role?.requireCamera);
  const requireMic = Boolean(session.role?.requireMic);
  const company = session.company?.name || practice?.company || '';
  const roleTitle = session.role?.title || practice?.roleTitle || '';
  const name = firstName(practice ? me?.user?.name : flow.details?.name);
  const voice = session.persona?.voice ?? '';

  const [camOn, setCamOn] = useState(() => requireCamera || prefs.startWithCamera);
  const [micOn, setMicOn] = useState(true);
  const [camStream, setCamStream] = useHeldStream();
  const [micStream, setMicStream] = useHeldStream();
  const [camError, setCamError] = useState<CaptureErrorKind | null>(null);
  const [micError, setMicError] = useState<CaptureErrorKind | null>(null);
  const [heard, setHeard] = useState(false);
  const [speakerTested, setSpeakerTested] = useState(false);
  const [engine, setEngine] = useState<EngineStatus | null>(null);
  const [connection, setConnection] = useState<ConnectionResult>(null);
  const [slow, setSlow] = useState(false);
  const devices = useDevices();
  const refreshDevices = devices.refresh;

  useEffect(() => {
    preloadVoiceActivity();
    const timer = setTimeout(() => setSlow(true), SLOW_AFTER_MS);
    return () => clearTimeout(timer);
  }, []);

  // Camera: opened while on, again when the chosen camera changes.
  useEffect(() => {
    if (!camOn) {
      setCamStream(null);
      return undefined;
    }
    let live = true;
    setCamStream(null);
    openCamera(prefs.cameraId).then(
      (stream) => {
        if (!live) return stopStream(stream);
        setCamStream(stream);
        setCamError(null);
        refreshDevices();
      },
      (error: unknown) => live && setCamError(kindOf(error)),
    );
    return () => {
      live = false;
    };
  }, [camOn, prefs.cameraId, setCamStream, refreshDevices]);

  // Microphone: opened again when the chosen microphone or its processing changes.
  const { micId, noiseSuppression, echoCancellation } = prefs;
  useEffect(() => {
    let live = true;
    setMicStream(null);
    void (async () => {
      await host.media.ask('microphone').catch(() => false);
      try {
        const stream = await openMicrophone({ micId, noiseSuppression, echoCancellation });
        if (!live) return stopStream(stream);
        setMicStream(stream);
        setMicError(null);
        refreshDevices();
      } catch (error) {
        if (live) setMicError(kindOf(error));
      }
    })();
    return () => {
      live = false;
    };
  }, [micId, noiseSuppression, echoCancellation, setMicStream, refreshDevices]);

  const level = useMicLevel(micOn ? micStream : null);
  // Once heard, always heard: derived while rendering rather than in an effect.
  if (level > HEARD_LEVEL && !heard) setHeard(true);

  // Voice engine: asked to run on opening and when the voice changes; every event replaces it.
  useEffect(() => {
    let live = true;
    host.engine.ensure().then(
      (status) => live && setEngine(status),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [voice]);
  useEffect(() => host.engine.onStatus((status) => setEngine(status)), []);

  // Connection: measured on opening, then every 4 s while it fails.
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    void measureConnection(() => api.get('/v1/client-config')).then((result) => {
      if (live) setConnection(result);
    });
    return () => {
      live = false;
    };
  }, [api, attempt]);
  useEffect(() => {
    if (connection !== 'failed') return undefined;
    const timer = setTimeout(() => setAttempt((n) => n + 1), RECHECK_MS);
    return () => clearTimeout(timer);
  }, [connection, attempt]);

  // Speaker test: one sample at a time, stopped when the page goes.
  const sample = useRef<HTMLAudioElement | null>(null);
  const stopSample = () => {
    sample.current?.pause();
    sample.current = null;
  };
  useEffect(() => stopSample, []);
  const testSpeaker = async () => {
    stopSample();
    const audio = new Audio();
    sample.current = audio;
    setSpeakerTested(true);
    try {
      audio.src = await mediaUrl(voiceSamplePath(voice));
      if (prefs.speakerId)
        await applySink(audio as { setSinkId?: (id: string) => Promise<void> }, prefs.speakerId);
      if (sample.current === audio) await audio.play();
    } catch {
      // A sample that cannot play leaves the other checks as they are.
    }
  };

  const state: CheckState = {
    requireCamera,
    requireMic,
    camOn,
    camStream: Boolean(camStream),
    camError,
    micOn,
    micStream: Boolean(micStream),
    micError,
    heard,
    speakerTested,
    engine: engine?.state ?? null,
    connection,
    slow,
  };
  const rows = checkRows(state);
  const blocked = blockingLine(state, company) !== null;
  const line = startLine(state, company, name);
  const engineDown = isEngineDown(state.engine);

  const start = () => {
    if (engine && !['ready', 'starting', 'checking'].includes(engine.state)) {
      router.navigate('/state/engine');
      return;
    }
    stopStream(camStream);
    prefsStore.update({ startWithCamera: camOn });
    router.navigate(roomPath(state), { replace: true });
  };

  const unnamed = (kind: 'camera' | 'microphone' | 'speaker') => (n: number) =>
    t('deviceCheck.deviceN', { kind, n });
  const canPickSpeaker = typeof HTMLMediaElement !== 'undefined' && 'setSinkId' in HTMLMediaElement.prototype;

  const hints: string[] = [];
  if (micError === 'busy')
    hints.push(requireMic ? 'deviceCheck.hints.micBusyRequired' : 'deviceCheck.hints.micBusy');
  if (micError === 'missing') {
    hints.push(requireMic ? 'deviceCheck.hints.micMissingRequired' : 'deviceCheck.hints.micMissing');
  }
  if (camError === 'busy' && camOn) hints.push('deviceCheck.hints.cameraBusy');

  return (
    <FullPage wide onBack={() => router.backTo(practice ? flow.home : '/join/details')}>
      <p className="cv-muted">
        {practice
          ? t('deviceCheck.headerPractice', { role: roleTitle })
          : t('deviceCheck.headerInterview', { role: roleTitle, company })}
      </p>
      <h1 className="cv-title">{practice ? t('deviceCheck.headingPractice') : t('deviceCheck.heading')}</h1>
      <div className="cv-dc">
        <div className="cv-dc-left">
          <Preview
            stream={camOn ? camStream : null}
            camOn={camOn}
            camError={camError}
            mirror={prefs.mirror}
            name={name}
            fullName={practice ? me?.user?.name : flow.details?.name}
          />
          <div className="cv-dc-toggles">
            <button
              type="button"
              className={micOn ? 'cv-dc-round' : 'cv-dc-round cv-dc-round-off'}
              disabled={requireMic}
              onClick={() => setMicOn((on) => !on)}
            >
              {requireMic
                ? t('deviceCheck.micRequired')
                : micOn
                  ? t('deviceCheck.mute')
                  : t('deviceCheck.unmute')}
            </button>
            <button
              type="button"
              className={camOn ? 'cv-dc-round' : 'cv-dc-round cv-dc-round-off'}
              disabled={requireCamera}
              onClick={() => setCamOn((on) => !on)}
            >
              {requireCamera
                ? t('deviceCheck.cameraRequired')
                : camOn
                  ? t('deviceCheck.cameraTurnOff')
                  : t('deviceCheck.cameraTurnOn')}
            </button>
          </div>
          <div className="cv-dc-pickers">
            <Picker
              label={t('deviceCheck.pickCamera')}
              value={prefs.cameraId}
              options={deviceOptions(devices.list, 'videoinput', unnamed('camera'))}
              onPick={(id) => prefsStore.update({ cameraId: id })}
            />
            <Picker
              label={t('deviceCheck.pickMic')}
              value={prefs.micId}
              options={deviceOptions(devices.list, 'audioinput', unnamed('microphone'))}
              onPick={(id) => prefsStore.update({ micId: id })}
            />
            {canPickSpeaker && (
              <Picker
                label={t('deviceCheck.pickSpeaker')}
                value={prefs.speakerId}
                options={deviceOptions(devices.list, 'audiooutput' as PickerKind, unnamed('speaker'))}
                onPick={(id) => prefsStore.update({ speakerId: id })}
              />
            )}
          </div>
        </div>
        <div className="cv-dc-right">
          <ul className="cv-dc-rows" aria-label={t('deviceCheck.checks')}>
            {rows.map((row) => (
              <li
                key={row.id}
                className={`cv-dc-row cv-dc-${row.state}`}
                data-row={row.id}
                data-state={row.state}
              >
                <span className="cv-dc-icon" aria-hidden="true">
                  {row.state === 'wait' ? <Spinner /> : ROW_ICONS[row.state]}
                </span>
                <span className="cv-dc-label">{t(row.label)}</span>
                <span className="cv-dc-note">{t(row.note, row.values)}</span>
              </li>
            ))}
          </ul>
          <div className="cv-dc-meter-row">
            <span id="dc-level">{t('deviceCheck.micLevel')}</span>
            <Meter level={micOn ? level : 0} />
            <Button size="sm" onClick={() => void testSpeaker()}>
              {t('deviceCheck.testSpeaker')}
            </Button>
          </div>
          {hints.map((key) => (
            <p key={key} className="cv-warning">
              {t(key)}
            </p>
          ))}
          {micError === 'denied' && (
            <p className="cv-error">
              {t.rich(requireMic ? 'deviceCheck.hints.micDeniedRequired' : 'deviceCheck.hints.micDenied', {
                button: (chunks) => (
                  <button
                    key="fix"
                    type="button"
                    className="cv-linklike"
                    onClick={() => router.navigate('/state/mic')}
                  >
                    {chunks}
                  </button>
                ),
              })}
            </p>
          )}
          <div className="cv-actions">
            <Button variant="primary" size="lg" disabled={blocked} onClick={start}>
              {engine?.state === 'starting' ? (
                <>
                  <Spinner /> {t('deviceCheck.preparing')}
                </>
              ) : practice ? (
                t('deviceCheck.startPractice')
              ) : (
                t('deviceCheck.start')
              )}
            </Button>
            {engineDown && (
              <Button onClick={() => router.navigate('/state/engine')}>{t('deviceCheck.fixEngine')}</Button>
            )}
          </div>
          <p className="cv-dc-line" role="status" aria-live="polite">
            {line ? t(line.key, line.values) : ''}
          </p>
        </div>
      </div>
    </FullPage>
  );
}

function Picker({
  label,
  value,
  options,
  onPick,
}: {
  label: string;
  value: string;
  options: { id: string; label: string }[];
  onPick: (id: string) => void;
}) {
  const t = useT();
  const id = `dc-pick-${label}`;
  return (
    <div className="vl-field">
      <label className="vl-field-label" htmlFor={id}>
        {label}
      </label>
      <select id={id} className="cv-input" value={value} onChange={(e) => onPick(e.target.value)}>
        <option value="">{t('deviceCheck.systemDefault')}</option>
        {options.map((o) => (
          <option key={o.id} value={o.id}>
            {o.label}
          </option>
        ))}
      </select>
    </div>
  );
}

function Meter({ level }: { level: number }) {
  const lit = Math.round(level * METER_SEGMENTS);
  return (
    <span
      className="cv-dc-meter"
      role="meter"
      aria-labelledby="dc-level"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(level * 100)}
    >
      {Array.from({ length: METER_SEGMENTS }, (_, i) => (
        <span key={i} className={i < lit ? 'cv-dc-seg cv-dc-seg-on' : 'cv-dc-seg'} />
      ))}
    </span>
  );
}

function Preview({
  stream,
  camOn,
  camError,
  mirror,
  name,
  fullName,
}: {
  stream: MediaStream | null;
  camOn: boolean;
  camError: CaptureErrorKind | null;
  mirror: boolean;
  name: string;
  fullName: string | null | undefined;
}) {
  const t = useT();
  const video = useRef<HTMLVideoElement>(null);
  useEffect(() => {
    if (video.current) video.current.srcObject = stream;
  }, [stream]);
  const placeholder = useMemo(() => {
    if (camError === 'denied') {
      return t.rich('deviceCheck.cameraDenied', {
        button: (chunks) => (
          <button
            key="allow"
            type="button"
            className="cv-linklike"
            onClick={() => void host.media.openSettings('camera')}
          >
            {chunks}
          </button>
        ),
      });
    }
    if (camError && camOn) return t('deviceCheck.cameraMissing');
    return t('deviceCheck.cameraOff');
  }, [camError, camOn, t]);
  return (
    <figure className="cv-dc-preview">
      {stream ? (
        <video
          ref={video}
          className={mirror ? 'cv-dc-video cv-dc-mirror' : 'cv-dc-video'}
          autoPlay
          muted
          playsInline
          aria-label={t('deviceCheck.preview')}
        />
      ) : (
        <div className="cv-dc-placeholder">
          <span className="cv-initials" aria-hidden="true">
            {initials(fullName)}
          </span>
          {(camError || !camOn) && <p>{placeholder}</p>}
        </div>
      )}
      <figcaption className="cv-dc-chip">{name || t('deviceCheck.you')}</figcaption>
    </figure>
  );
}
