import { useEffect, useRef, useState } from 'react';
import { host } from '../../host/bridge';
import { useT } from '../../i18n/LocaleProvider';
import { usePrefs } from '../hooks';
import { prefsStore } from '../prefs';
import { Button } from '../shared/ui/Button';
import { Chooser, type ChooserOption } from '../shared/ui/Chooser';
import { Field } from '../shared/ui/Field';
import { Switch } from '../shared/ui/Switch';
import { errorToast } from '../shared/ui/toasts';
import { canChooseSpeaker, devicesOf, listDevices, type DeviceKind } from './devices';
import { LevelMeter } from './LevelMeter';

const VOICE_SAMPLE = './media/voices/alba.mp3';
const KIND_KEY: Record<DeviceKind, string> = {
  videoinput: 'prefs.av.kind.camera',
  audioinput: 'prefs.av.kind.microphone',
  audiooutput: 'prefs.av.kind.speaker',
};

function stop(stream: MediaStream | null): void {
  stream?.getTracks().forEach((track) => track.stop());
}

async function openStream(constraints: MediaStreamConstraints): Promise<MediaStream | null> {
  try {
    return (await navigator.mediaDevices?.getUserMedia?.(constraints)) ?? null;
  } catch {
    return null;
  }
}

/** Media in the desktop's app scheme plays more reliably from an in-memory copy. */
async function playableUrl(path: string): Promise<{ url: string; revoke: () => void }> {
  if (host.kind !== 'desktop') return { url: path, revoke: () => undefined };
  const res = await fetch(path);
  if (!res.ok) throw new Error(`sample ${res.status}`);
  const url = URL.createObjectURL(await res.blob());
  return { url, revoke: () => URL.revokeObjectURL(url) };
}

export function AvTab() {
  const t = useT();
  const prefs = usePrefs();
  const [devices, setDevices] = useState<MediaDeviceInfo[]>([]);
  // Streams are kept with the settings they were opened for, so a stale one never shows.
  const [cam, setCam] = useState<{ key: string; stream: MediaStream | null } | null>(null);
  const [mik, setMik] = useState<{ key: string; stream: MediaStream | null } | null>(null);
  const [playing, setPlaying] = useState(false);
  const video = useRef<HTMLVideoElement>(null);
  const micKey = `${prefs.micId}|${prefs.noiseSuppression}|${prefs.echoCancellation}`;
  const camera = cam?.key === prefs.cameraId ? cam.stream : null;
  const mic = mik?.key === micKey ? mik.stream : null;
  const audio = useRef<HTMLAudioElement | null>(null);

  useEffect(() => {
    let live = true;
    const refresh = () => void listDevices().then((list) => live && setDevices(list));
    refresh();
    navigator.mediaDevices?.addEventListener?.('devicechange', refresh);
    return () => {
      live = false;
      navigator.mediaDevices?.removeEventListener?.('devicechange', refresh);
    };
  }, []);

  useEffect(() => {
    let live = true;
    let stream: MediaStream | null = null;
    const key = prefs.cameraId;
    void openStream({ video: key ? { deviceId: { exact: key } } : true }).then((s) => {
      if (!live) return stop(s);
      stream = s;
      setCam({ key, stream: s });
      // Labels appear once access is granted.
      void listDevices().then((list) => live && setDevices(list));
    });
    return () => {
      live = false;
      stop(stream);
    };
  }, [prefs.cameraId]);

  useEffect(() => {
    let live = true;
    let stream: MediaStream | null = null;
    const key = micKey;
    void openStream({
      audio: {
        ...(prefs.micId ? { deviceId: { exact: prefs.micId } } : {}),
        noiseSuppression: prefs.noiseSuppression,
        echoCancellation: prefs.echoCancellation,
      },
    }).then((s) => {
      if (!live) return stop(s);
      stream = s;
      setMik({ key, stream: s });
    });
    return () => {
      live = false;
      stop(stream);
    };
  }, [micKey, prefs.micId, prefs.noiseSuppression, prefs.echoCancellation]);

  useEffect(() => {
    if (video.current) video.current.srcObject = camera;
  }, [camera]);

  useEffect(() => () => audio.current?.pause(), []);

  const options = (kind: DeviceKind): ChooserOption[] => [
    { value: '', label: t('prefs.av.systemDefault') },
    ...devicesOf(devices, kind).map((d, i) => ({
      value: d.id,
      label: d.label || t('prefs.av.unnamed', { kind: t(KIND_KEY[kind]), n: i + 1 }),
    })),
  ];

  const playVoice = async () => {
    audio.current?.pause();
    setPlaying(true);
    let revoke: () => void = () => undefined;
    try {
      const source = await playableUrl(VOICE_SAMPLE);
      revoke = source.revoke;
      const el = new Audio(source.url);
      audio.current = el;
      const sink = el as HTMLAudioElement & { setSinkId?: (id: string) => Promise<void> };
      if (prefs.speakerId && sink.setSinkId) await sink.setSinkId(prefs.speakerId).catch(() => undefined);
      el.onended = () => {
        setPlaying(false);
        revoke();
      };
      await el.play();
    } catch (err) {
      setPlaying(false);
      revoke();
      errorToast(err);
    }
  };

  const noCamera = cam?.key === prefs.cameraId && !cam.stream;
  return (
    <div className="vl-prefs-av">
      <div className="vl-prefs-preview">
        {noCamera ? (
          <div className="vl-prefs-nocam">{t('prefs.av.noCamera')}</div>
        ) : (
          <video
            ref={video}
            className={prefs.mirror ? 'vl-mirror' : undefined}
            autoPlay
            muted
            playsInline
            aria-label={t('prefs.av.preview')}
          />
        )}
        <p className="vl-muted">{t('prefs.av.previewNote')}</p>
      </div>
      <div className="vl-prefs-fields">
        <Field label={t('prefs.av.camera')}>
          {(c) => (
            <Chooser
              {...c}
              options={options('videoinput')}
              value={prefs.cameraId}
              onChange={(v) => prefsStore.update({ cameraId: v })}
            />
          )}
        </Field>
        <Field label={t('prefs.av.microphone')}>
          {(c) => (
            <Chooser
              {...c}
              options={options('audioinput')}
              value={prefs.micId}
              onChange={(v) => prefsStore.update({ micId: v })}
            />
          )}
        </Field>
        <LevelMeter stream={mic} label={t('prefs.av.level')} />
        {canChooseSpeaker() ? (
          <Field label={t('prefs.av.speaker')}>
            {(c) => (
              <Chooser
                {...c}
                options={options('audiooutput')}
                value={prefs.speakerId}
                onChange={(v) => prefsStore.update({ speakerId: v })}
              />
            )}
          </Field>
        ) : (
          <p className="vl-note">{t('prefs.av.systemOutput')}</p>
        )}
        <Button loading={playing} onClick={() => void playVoice()}>
          {t('prefs.av.playVoice', { name: 'Amara' })}
        </Button>
        <Switch
          label={t('prefs.av.noiseSuppression')}
          checked={prefs.noiseSuppression}
          onChange={(v) => prefsStore.update({ noiseSuppression: v })}
        />
        <Switch
          label={t('prefs.av.echoCancellation')}
          checked={prefs.echoCancellation}
          onChange={(v) => prefsStore.update({ echoCancellation: v })}
        />
        <Switch
          label={t('prefs.av.mirror')}
          checked={prefs.mirror}
          onChange={(v) => prefsStore.update({ mirror: v })}
        />
        <Switch
          label={t('prefs.av.startWithCamera')}
          checked={prefs.startWithCamera}
          onChange={(v) => prefsStore.update({ startWithCamera: v })}
        />
      </div>
    </div>
  );
}
