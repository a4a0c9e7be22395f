// The interview room: the stage, the candidate's own view, the controls, the transcript and
// the dialogs, around the room session controller.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useSession } from '../../api/SessionProvider';
import { usePrefs } from '../../frame/hooks';
import { prefsStore } from '../../frame/prefs';
import { Button } from '../../frame/shared/ui/Button';
import { AudioIcon, LockIcon, MicOffIcon, VideoIcon } from '../../frame/shared/ui/icons';
import { Spinner } from '../../frame/shared/ui/Spinner';
import { host } from '../../host/bridge';
import { useT } from '../../i18n/LocaleProvider';
import { useFlow } from '../../shell/flow';
import { useRouter } from '../../shell/RouterProvider';
import type { Params } from '../../shell/routes';
import { ShortcutsSheet } from '../../shell/ShortcutsSheet';
import { initials } from '../avatar/personas';
import { PersonaPortrait } from '../avatar/PersonaPortrait';
import { useMicLevel } from '../listening/level';
import { playChime } from '../speaking/chime';
import type { RoomDeps } from './controller';
import { DevicesDialog, EndDialog, EndingOverlay, PauseDialog, type PracticeKind } from './RoomDialogs';
import { ExtraTimeDialog, ExtraTimeNotice } from './ExtraTime';
import { useRoomMedia } from './media';
import {
  announcement,
  clockState,
  elapsedText,
  freshNotice,
  pausedDevice,
  questionPill,
  reportedDevices,
  stepNotice,
  type ExtensionNoticeState,
} from './screenState';
import { FILES_PER_ROOM, TranscriptPanel } from './TranscriptPanel';
import type { ExtensionStep, InterviewSession, RoomResult } from './types';
import { useRoom } from './useRoom';
import { DocumentsPanel } from '../documents/DocumentsPanel';
import './room.css';

export const REMIND_HIDE_MS = 12_000;
export const ADDED_TOAST_MS = 7000;

const isMac = () => typeof navigator !== 'undefined' && /Mac/.test(navigator.userAgent);

type OpenDialog = 'end' | 'devices' | 'shortcuts' | null;

export function RoomPage({ deps }: { deps?: RoomDeps; params?: Params }) {
  const { flow } = useFlow();
  const session = flow.session as InterviewSession;
  return <Room session={session} deps={deps} />;
}

function Room({ session, deps }: { session: InterviewSession; deps?: RoomDeps }) {
  const t = useT();
  const prefs = usePrefs();
  const router = useRouter();
  const { flow, setFlow } = useFlow();
  const account = useSession();
  const practice: PracticeKind = flow.practice ? (flow.practice.self ? 'self' : 'workspace') : null;
  const rules = {
    requireCamera: Boolean(session.role.requireCamera),
    requireMic: Boolean(session.role.requireMic),
  };
  const company = session.company.name;
  const persona = session.persona;

  const [wantMuted, setWantMuted] = useState(() => router.query.get('muted') === '1');
  const [camOn, setCamOn] = useState(() => rules.requireCamera || prefs.startWithCamera);
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const [filesLeft, setFilesLeft] = useState(FILES_PER_ROOM);
  const [docsOpen, setDocsOpen] = useState(false);
  const [sharedIds, setSharedIds] = useState<string[]>([]);
  const [moreOpen, setMoreOpen] = useState(false);
  const [extraNotice, setExtraNotice] = useState<'lead' | 'remind' | null>(null);
  const [extraSteps, setExtraSteps] = useState<ExtensionStep[]>([]);
  const [extraDialog, setExtraDialog] = useState<{ open: boolean; step: number | null }>({
    open: false,
    step: null,
  });
  const [toast, setToast] = useState<string | null>(null);
  const noticeState = useRef<ExtensionNoticeState>(freshNotice(0));

  const media = useRoomMedia(prefs, camOn, () => {
    if (!rules.requireCamera) setCamOn(false);
  });
  const mic = media.mic;
  const muted = rules.requireMic ? false : wantMuted || !mic;
  const paused = pausedDevice(rules, media.cameraState, Boolean(mic));
  const devices = reportedDevices(rules, paused);

  const onEnded = useCallback(
    (result: RoomResult) => {
      setFlow((old) => ({ ...old, result }));
      router.navigate('/complete', { replace: true });
    },
    [router, setFlow],
  );
  const { room, snapshot } = useRoom({
    session,
    onEnded,
    deps,
    stream: mic,
    muted,
    paused: paused !== null,
    devices,
    speakerId: prefs.speakerId,
  });

  // A failure has its own page.
  useEffect(() => {
    if (snapshot?.phase === 'failed')
      router.navigate(`/state/${snapshot.failure ?? 'server'}`, { replace: true });
  }, [snapshot?.phase, snapshot?.failure, router]);

  // Without a microphone, answers are typed: the transcript opens.
  const transcriptOpen = prefs.transcript;
  // Opened once each time the microphone goes, so closing it by hand keeps it closed.
  const openedForNoMic = useRef(false);
  useEffect(() => {
    if (mic) {
      openedForNoMic.current = false;
      return;
    }
    if (!media.ready || openedForNoMic.current) return;
    openedForNoMic.current = true;
    if (!prefsStore.get().transcript) prefsStore.update({ transcript: true });
  }, [media.ready, mic]);

  // Muting disables the audio tracks.
  useEffect(() => {
    mic?.getAudioTracks().forEach((track) => {
      track.enabled = !muted;
    });
  }, [mic, muted]);

  const live = snapshot?.phase === 'live';
  const canType = live && paused === null;
  const speaking = snapshot?.turn === 'interviewer' && live;
  const allowsExtension = Boolean(session.extension?.allowed);
  const userToken = useCallback(
    () => (account.status === 'signed-in' ? account.getToken() : Promise.resolve(null)),
    [account],
  );

  // ---- native menu: mirror the state, obey the commands ----
  const menuState = { muted, cameraOff: !camOn, captions: prefs.captions, transcript: transcriptOpen };
  useEffect(() => {
    void host.setMenuState({ inCall: true, ...menuState });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [menuState.muted, menuState.cameraOff, menuState.captions, menuState.transcript]);
  useEffect(() => () => void host.setMenuState({ inCall: false }), []);

  const commands = useRef<(id: string) => void>(() => undefined);
  const obey = (id: string) => {
    switch (id) {
      case 'toggle-mute':
        if (!rules.requireMic && mic) setWantMuted((m) => !m);
        return;
      case 'toggle-camera':
        if (!rules.requireCamera) setCamOn((c) => !c);
        return;
      case 'toggle-captions':
        prefsStore.update({ captions: !prefs.captions });
        return;
      case 'toggle-transcript':
        prefsStore.update({ transcript: !prefs.transcript });
        return;
      case 'interrupt':
        if (speaking) room?.interrupt();
        return;
      case 'devices':
      case 'shortcuts':
      case 'end':
        setDialog(id);
        return;
    }
  };
  useEffect(() => {
    commands.current = obey;
  });
  useEffect(() => host.onMenu((id) => commands.current(id)), []);

  // ---- extra time ----
  const limitSec = (snapshot?.extension.limitMin ?? session.durationMin) * 60;
  const remaining = snapshot?.clock.remaining ?? 0;
  const closing = snapshot?.closing ?? false;
  useEffect(() => {
    if (!allowsExtension || !snapshot) return;
    const { state, step } = stepNotice(noticeState.current, {
      limitSec,
      remaining,
      live,
      closing,
      paused: paused !== null,
    });
    noticeState.current = state;
    if (!step) return;
    setExtraNotice(step.show);
    void userToken()
      .then((token) => room?.extensionOptions(token))
      .then((o) => o && setExtraSteps(o.block ? [] : o.steps))
      .catch(() => setExtraSteps([]));
    if (step.chime && prefs.notifySound) {
      playChime({ speaking: () => room?.getSnapshot().turn === 'interviewer', sinkId: prefs.speakerId });
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [remaining, limitSec, live, closing, paused]);
  useEffect(() => {
    if (extraNotice !== 'remind') return;
    const timer = setTimeout(() => setExtraNotice(null), REMIND_HIDE_MS);
    return () => clearTimeout(timer);
  }, [extraNotice]);
  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => setToast(null), ADDED_TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);
  // Closing the dialog gives focus back to what opened it; when that was a chip of a notice
  // that has since gone (time was added), the keyboard lands on Add time instead.
  const addTimeButton = useRef<HTMLButtonElement>(null);
  const extraWasOpen = useRef(false);
  useEffect(() => {
    if (extraDialog.open) {
      extraWasOpen.current = true;
      return;
    }
    if (!extraWasOpen.current) return;
    extraWasOpen.current = false;
    if (document.activeElement === document.body) addTimeButton.current?.focus();
  }, [extraDialog.open]);
  const dismissNotice = () => {
    noticeState.current = { ...noticeState.current, dismissed: true };
    setExtraNotice(null);
  };

  const name = session.candidate?.name || flow.details?.name || '';
  const youInitials = name ? initials(name) : t('room.self.you');
  const video =
    session.format === 'VIDEO' && snapshot?.videoState !== undefined && snapshot.videoState !== 'off';
  const level = useMicLevel(muted ? null : mic);
  const selfVideo = useRef<HTMLVideoElement>(null);
  useEffect(() => {
    if (selfVideo.current) selfVideo.current.srcObject = media.camera;
  }, [media.camera]);
  const attachVideo = useCallback((el: HTMLVideoElement | null) => room?.attachVideo(el), [room]);

  const pill = useMemo(
    () => (snapshot ? questionPill(snapshot) : { index: 0, total: 1, marks: 1 }),
    [snapshot],
  );
  const clock = snapshot ? clockState(snapshot.clock, snapshot.closing) : null;
  const said = snapshot ? announcement(snapshot, Boolean(mic)) : null;
  const questionText =
    pill.index > 0 ? t('room.question', { index: pill.index, total: pill.total }) : t('room.introductions');

  let notice: string | null = null;
  if (snapshot?.phase === 'reconnecting') notice = t('room.reconnectingNotice');
  else if (snapshot?.notice) notice = snapshot.notice;
  else if (toast) notice = toast;
  else if (snapshot?.endsEarly) notice = t('room.endsEarly');
  else if (snapshot?.videoNotice === 'stopped') notice = t('room.video.stopped');
  else if (snapshot?.videoNotice === 'didnt-connect') notice = t('room.video.didntConnect');

  if (!media.ready || !snapshot) {
    return (
      <main className="vl-room vl-room-loading" aria-busy="true">
        <Spinner />
      </main>
    );
  }

  const stageKeys = (e: KeyboardEvent<HTMLDivElement>) => {
    if (speaking && (e.key === 'Enter' || e.key === ' ')) {
      e.preventDefault();
      room?.interrupt();
    }
  };
  const deviceDesc =
    rules.requireCamera || rules.requireMic
      ? t('room.controls.required', {
          device:
            rules.requireCamera && rules.requireMic ? 'both' : rules.requireCamera ? 'camera' : 'microphone',
          company,
        })
      : null;
  const showExtraNotice = extraNotice !== null && !closing && live;

  return (
    <main className="vl-room">
      <h1 className="vl-sr">
        {practice
          ? t('room.headingPractice', { name: persona.name })
          : t('room.heading', { name: persona.name })}
      </h1>
      <header className="vl-room-top">
        <div className="vl-room-title">
          <span className="vl-room-lock" role="img" aria-label={t('room.private')} title={t('room.private')}>
            <LockIcon size="1em" />
          </span>
          <span>{session.role.title}</span>
          <span aria-hidden="true">·</span>
          <span>{practice ? t('room.practiceRun') : company}</span>
        </div>
        <div className="vl-room-pills">
          <div className="vl-room-pill" aria-label={questionText}>
            <span aria-hidden="true">{questionText}</span>
            <span className="vl-room-marks" aria-hidden="true">
              {Array.from({ length: pill.marks }, (_, i) => (
                <span key={i} className={i < pill.index ? 'vl-room-mark vl-room-mark-lit' : 'vl-room-mark'} />
              ))}
            </span>
          </div>
          {clock && (
            <div
              className={
                clock.over ? 'vl-room-pill vl-room-clock vl-room-over' : 'vl-room-pill vl-room-clock'
              }
            >
              <span
                className={clock.over ? 'vl-room-dot vl-room-dot-amber' : 'vl-room-dot'}
                aria-hidden="true"
              />
              {elapsedText(snapshot.clock.elapsed)} ·{' '}
              {clock.wrapping ? t('room.clock.wrapping') : t('room.clock.left', { minutes: clock.minutes })}
            </div>
          )}
        </div>
      </header>
      <div className="vl-sr" role="status" aria-live="polite">
        {said && t(`room.announce.${said}`)}
      </div>

      <div className="vl-room-body">
        <section className="vl-room-main">
          {/* The stage and the candidate's own view over its corner, whatever the controls' height. */}
          <div className="vl-room-view">
            <div
              className={speaking ? 'vl-room-stage vl-room-stage-live' : 'vl-room-stage'}
              role={speaking ? 'button' : undefined}
              tabIndex={speaking ? 0 : undefined}
              aria-label={speaking ? t('room.interrupt') : undefined}
              onClick={speaking ? () => room?.interrupt() : undefined}
              onKeyDown={stageKeys}
            >
              {video ? (
                <>
                  <video
                    ref={attachVideo}
                    className="vl-room-avatar"
                    aria-label={t('room.portrait.onVideo', { name: persona.name })}
                    autoPlay
                    playsInline
                  />
                  {snapshot.videoState === 'connecting' && (
                    <span className="vl-room-video-starting" role="status">
                      {t('room.portrait.startingVideo')}
                    </span>
                  )}
                </>
              ) : (
                <PersonaPortrait persona={persona} />
              )}
              <span className="vl-room-format">
                {video ? <VideoIcon size="1.1em" /> : <AudioIcon size="1.1em" />}
                {video ? t('room.format.video') : t('room.format.audio')}
              </span>
              {video && (
                <span className="vl-room-name-chip">
                  <span
                    className={speaking ? 'vl-room-mic vl-room-mic-on' : 'vl-room-mic'}
                    aria-hidden="true"
                  >
                    ●
                  </span>
                  {t('room.nameChip', { name: persona.name })}
                </span>
              )}
              {notice && <p className="vl-room-notice">{notice}</p>}
              {prefs.captions && snapshot.caption && speaking && (
                <p className="vl-room-caption">
                  <span className="vl-room-cc">{t('room.cc')}</span> {snapshot.caption}
                </p>
              )}
            </div>

            <div
              className={
                snapshot.youSpeaking && !muted ? 'vl-room-self vl-room-self-talking' : 'vl-room-self'
              }
            >
              {camOn && media.camera ? (
                <video
                  ref={selfVideo}
                  className={prefs.mirror ? 'vl-room-self-video vl-room-mirror' : 'vl-room-self-video'}
                  aria-label={t('room.self.video')}
                  autoPlay
                  muted
                  playsInline
                />
              ) : (
                <div className="vl-room-self-initials" aria-hidden="true">
                  {youInitials}
                </div>
              )}
              {muted && (
                <span className="vl-room-muted" role="img" aria-label={t('room.self.muted')}>
                  <MicOffIcon size={18} />
                </span>
              )}
              <span className="vl-room-self-label">{t('room.self.label')}</span>
            </div>
          </div>

          {showExtraNotice && (
            <ExtraTimeNotice
              remaining={remaining}
              steps={extraSteps}
              hidden={extraDialog.open}
              onChoose={(step) => setExtraDialog({ open: true, step })}
              onDismiss={dismissNotice}
            />
          )}

          <div className="vl-room-controls" role="toolbar" aria-label={t('room.controls.label')}>
            {deviceDesc && (
              <span id="vl-room-required" className="vl-sr">
                {deviceDesc}
              </span>
            )}
            <Button
              aria-describedby={deviceDesc ? 'vl-room-required' : undefined}
              aria-pressed={!mic || rules.requireMic ? undefined : wantMuted}
              disabled={!mic || rules.requireMic}
              onClick={() => setWantMuted((m) => !m)}
            >
              {!mic
                ? t('room.controls.noMic')
                : rules.requireMic
                  ? t('room.controls.micOn')
                  : wantMuted
                    ? t('room.controls.unmute')
                    : t('room.controls.mute')}
              {mic && !muted && (
                <span
                  className="vl-room-level"
                  aria-hidden="true"
                  style={{ width: `${Math.round(level * 26)}px` }}
                />
              )}
            </Button>
            <Button
              aria-describedby={deviceDesc ? 'vl-room-required' : undefined}
              disabled={rules.requireCamera}
              onClick={() => setCamOn((c) => !c)}
            >
              {rules.requireCamera
                ? t('room.controls.videoOn')
                : camOn
                  ? t('room.controls.stopVideo')
                  : t('room.controls.startVideo')}
            </Button>
            <Button
              aria-pressed={prefs.captions}
              onClick={() => prefsStore.update({ captions: !prefs.captions })}
            >
              {t('room.controls.captions')}
            </Button>
            <Button
              aria-pressed={transcriptOpen}
              onClick={() => prefsStore.update({ transcript: !prefs.transcript })}
            >
              {t('room.controls.transcript')}
            </Button>
            <Button onClick={() => setDialog('devices')}>{t('room.controls.settings')}</Button>
            {allowsExtension && (
              <Button
                ref={addTimeButton}
                disabled={!live || closing}
                onClick={() => setExtraDialog({ open: true, step: null })}
              >
                {t('room.controls.addTime')}
              </Button>
            )}
            <MoreMenu
              open={moreOpen}
              setOpen={setMoreOpen}
              transcript={transcriptOpen}
              onTranscript={() => prefsStore.update({ transcript: !prefs.transcript })}
              onSettings={() => setDialog('devices')}
            />
            <Button variant="danger" onClick={() => setDialog('end')}>
              <span className="vl-room-end-wide">
                {practice ? t('room.controls.endPractice') : t('room.controls.end')}
              </span>
              <span className="vl-room-end-narrow" aria-hidden="true">
                {t('room.controls.endShort')}
              </span>
            </Button>
          </div>
        </section>

        {transcriptOpen && (
          <TranscriptPanel
            lines={snapshot.lines}
            personaName={persona.name}
            canType={canType}
            attachments={Boolean(session.role.allowAttachments)}
            filesLeft={filesLeft}
            onSend={(text) => room?.sendTyped(text) ?? false}
            onAttach={() => setDocsOpen(true)}
            onClose={() => prefsStore.update({ transcript: false })}
          />
        )}
      </div>

      {docsOpen && room && (
        <DocumentsPanel
          session={session}
          practice={practice !== null}
          left={filesLeft}
          sharedIds={sharedIds}
          canShare={canType}
          clock={elapsedText(snapshot.clock.elapsed)}
          share={async (items, note) => room.shareFiles(items, note, await userToken())}
          onShared={(result) => {
            if (typeof result.left === 'number') setFilesLeft(result.left);
            setSharedIds((ids) => [
              ...ids,
              ...result.shared.flatMap((s) => (s.documentId ? [s.id, s.documentId] : [s.id])),
            ]);
          }}
          onClose={() => setDocsOpen(false)}
        />
      )}
      <EndDialog
        open={dialog === 'end'}
        practice={practice}
        company={company}
        onKeep={() => setDialog(null)}
        onEnd={() => {
          setDialog(null);
          room?.leave();
        }}
      />
      <DevicesDialog open={dialog === 'devices'} onClose={() => setDialog(null)} />
      <ShortcutsSheet open={dialog === 'shortcuts'} onClose={() => setDialog(null)} mac={isMac()} />
      <PauseDialog
        device={paused}
        open={paused !== null && live && dialog !== 'devices'}
        company={company}
        onTurnOn={() => {
          if (paused === 'camera') setCamOn(true);
          media.reopen();
        }}
        onChoose={() => setDialog('devices')}
      />
      {allowsExtension && (
        <ExtraTimeDialog
          open={extraDialog.open}
          initial={extraDialog.step}
          load={async () => {
            if (!room) throw new Error(t('room.extension.failed'));
            return room.extensionOptions(await userToken());
          }}
          add={async (minutes) => {
            if (!room) throw new Error(t('room.extension.failed'));
            return room.addTime(minutes, await userToken());
          }}
          onAdded={(added, minutes) => {
            setExtraDialog({ open: false, step: null });
            setExtraNotice(null);
            setToast(t('room.extra.added', { minutes, total: added.limitMin }));
          }}
          onClose={() => setExtraDialog({ open: false, step: null })}
        />
      )}
      {snapshot.phase === 'ending' && <EndingOverlay />}
    </main>
  );
}

function MoreMenu(props: {
  open: boolean;
  setOpen: (open: boolean) => void;
  transcript: boolean;
  onTranscript: () => void;
  onSettings: () => void;
}) {
  const { open, setOpen, transcript, onTranscript, onSettings } = props;
  const t = useT();
  const box = useRef<HTMLDivElement>(null);
  const toggle = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const away = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', away);
    return () => document.removeEventListener('mousedown', away);
  }, [open, setOpen]);
  // A menu button's keyboard pattern: opening moves focus to the first item.
  useEffect(() => {
    if (open) menu.current?.querySelector<HTMLElement>('[role^="menuitem"]')?.focus();
  }, [open]);
  /** Focus goes back to More; a dialog opened from the menu then returns it there too. */
  const close = () => {
    setOpen(false);
    toggle.current?.focus();
  };
  const onMenuKey = (e: KeyboardEvent<HTMLDivElement>) => {
    const items = Array.from(menu.current?.querySelectorAll<HTMLElement>('[role^="menuitem"]') ?? []);
    const at = items.indexOf(document.activeElement as HTMLElement);
    const go = (i: number) => {
      e.preventDefault();
      items[(i + items.length) % items.length]?.focus();
    };
    if (e.key === 'ArrowDown') go(at + 1);
    else if (e.key === 'ArrowUp') go(at - 1);
    else if (e.key === 'Home') go(0);
    else if (e.key === 'End') go(items.length - 1);
    else if (e.key === 'Tab') setOpen(false);
  };
  return (
    <div
      className="vl-room-more"
      ref={box}
      onKeyDown={(e) => {
        if (e.key === 'Escape' && open) {
          e.stopPropagation();
          close();
        }
      }}
    >
      <Button ref={toggle} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
        {t('room.controls.more')}
      </Button>
      {open && (
        <div className="vl-room-menu" role="menu" ref={menu} onKeyDown={onMenuKey}>
          <button
            type="button"
            role="menuitemcheckbox"
            tabIndex={-1}
            aria-checked={transcript}
            onClick={() => {
              close();
              onTranscript();
            }}
          >
            {t('room.controls.transcript')}
          </button>
          <button
            type="button"
            role="menuitem"
            tabIndex={-1}
            onClick={() => {
              close();
              onSettings();
            }}
          >
            {t('room.controls.settings')}
          </button>
        </div>
      )}
    </div>
  );
}
