// The room's dialogs: ending, the held interview, the devices and the saving overlay.
import { useEffect, useState } from 'react';
import { usePrefs } from '../../frame/hooks';
import { canChooseSpeaker, listDevices } from '../../frame/preferences/devices';
import { prefsStore } from '../../frame/prefs';
import { Button } from '../../frame/shared/ui/Button';
import { Dialog } from '../../frame/shared/ui/Dialog';
import { MicOffIcon, VideoOffIcon } from '../../frame/shared/ui/icons';
import { Spinner } from '../../frame/shared/ui/Spinner';
import { Switch } from '../../frame/shared/ui/Switch';
import { useT } from '../../i18n/LocaleProvider';
import { deviceOptions, type PickerKind } from '../device-check/checks';
import type { PausedDevice } from './screenState';

export type PracticeKind = 'self' | 'workspace' | null;

export function EndDialog(props: {
  open: boolean;
  practice: PracticeKind;
  company: string;
  onKeep: () => void;
  onEnd: () => void;
}) {
  const { open, practice, company, onKeep, onEnd } = props;
  const t = useT();
  const body =
    practice === 'self'
      ? t('room.end.bodySelf')
      : practice === 'workspace'
        ? t('room.end.bodyWorkspace')
        : t('room.end.body', { company });
  return (
    <Dialog
      open={open}
      role="alertdialog"
      onClose={onKeep}
      title={practice ? t('room.end.titlePractice') : t('room.end.title')}
      footer={
        <>
          <Button onClick={onKeep}>{t('room.end.keep')}</Button>
          <Button variant="danger" onClick={onEnd}>
            {practice ? t('room.end.confirmPractice') : t('room.end.confirm')}
          </Button>
        </>
      }
    >
      <p>{body}</p>
    </Dialog>
  );
}

export function PauseDialog(props: {
  device: PausedDevice;
  open: boolean;
  company: string;
  onTurnOn: () => void;
  onChoose: () => void;
}) {
  const { device, open, company, onTurnOn, onChoose } = props;
  const t = useT();
  const which = device === 'camera' ? 'camera' : 'microphone';
  return (
    <Dialog
      open={open}
      role="alertdialog"
      // The interview stays held until the device is back; Escape does not dismiss that.
      onClose={() => undefined}
      title={t('room.pause.title', { device: which })}
      footer={
        <>
          <Button onClick={onChoose}>{t('room.pause.choose', { device: which })}</Button>
          <Button variant="primary" onClick={onTurnOn}>
            {t('room.pause.turnOn', { device: which })}
          </Button>
        </>
      }
    >
      <span className="vl-room-pause-icon">
        {which === 'camera' ? <VideoOffIcon size={32} /> : <MicOffIcon size={32} />}
      </span>
      <p>{t('room.pause.body', { device: which, company })}</p>
      <p className="vl-room-hint">{t('room.pause.hint')}</p>
    </Dialog>
  );
}

export function EndingOverlay() {
  const t = useT();
  return (
    <div className="vl-room-ending" role="status">
      <Spinner />
      <p>{t('room.ending')}</p>
    </div>
  );
}

const KIND_NAME = { audioinput: 'microphone', videoinput: 'camera', audiooutput: 'speaker' } as const;

/** Named and numbered as on the device check, so a device reads the same on both. */
function DevicePicker({
  kind,
  label,
  value,
  devices,
  onChange,
}: {
  kind: PickerKind;
  label: string;
  value: string;
  devices: readonly MediaDeviceInfo[];
  onChange: (id: string) => void;
}) {
  const t = useT();
  const choices = deviceOptions(devices, kind, (n) => t('deviceCheck.deviceN', { kind: KIND_NAME[kind], n }));
  const id = `vl-room-device-${kind}`;
  return (
    <div className="vl-room-device">
      <label htmlFor={id}>{label}</label>
      <select id={id} value={value} onChange={(e) => onChange(e.target.value)}>
        <option value="">{t('room.devices.systemDefault')}</option>
        {choices.map((d) => (
          <option key={d.id} value={d.id}>
            {d.label}
          </option>
        ))}
      </select>
    </div>
  );
}

/** Audio and video choices, stored at once; the room reopens its streams when they change. */
export function DevicesDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const t = useT();
  const prefs = usePrefs();
  const [devices, setDevices] = useState<MediaDeviceInfo[]>([]);
  // Listed while open, and again when a device is plugged in or taken out.
  useEffect(() => {
    if (!open) return;
    let live = true;
    const refresh = () => void listDevices().then((list) => live && setDevices(list));
    refresh();
    const md = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
    md?.addEventListener?.('devicechange', refresh);
    return () => {
      live = false;
      md?.removeEventListener?.('devicechange', refresh);
    };
  }, [open]);
  return (
    <Dialog
      open={open}
      onClose={onClose}
      title={t('room.devices.title')}
      footer={
        <Button variant="primary" onClick={onClose}>
          {t('room.devices.done')}
        </Button>
      }
    >
      <DevicePicker
        kind="audioinput"
        label={t('room.devices.microphone')}
        value={prefs.micId}
        devices={devices}
        onChange={(micId) => prefsStore.update({ micId })}
      />
      {canChooseSpeaker() && (
        <DevicePicker
          kind="audiooutput"
          label={t('room.devices.speaker')}
          value={prefs.speakerId}
          devices={devices}
          onChange={(speakerId) => prefsStore.update({ speakerId })}
        />
      )}
      <DevicePicker
        kind="videoinput"
        label={t('room.devices.camera')}
        value={prefs.cameraId}
        devices={devices}
        onChange={(cameraId) => prefsStore.update({ cameraId })}
      />
      <Switch
        checked={prefs.noiseSuppression}
        onChange={(noiseSuppression) => prefsStore.update({ noiseSuppression })}
        label={t('room.devices.noise')}
        description={t('room.devices.noiseHelp')}
      />
      <Switch
        checked={prefs.echoCancellation}
        onChange={(echoCancellation) => prefsStore.update({ echoCancellation })}
        label={t('room.devices.echo')}
        description={t('room.devices.echoHelp')}
      />
      <Switch
        checked={prefs.mirror}
        onChange={(mirror) => prefsStore.update({ mirror })}
        label={t('room.devices.mirror')}
        description={t('room.devices.mirrorHelp')}
      />
    </Dialog>
  );
}
