import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_PREFS, prefsStore, type Prefs } from '../../frame/prefs';
import { fakeMediaDevices, openRoom, settle } from '../testing/room';

const devices = [
  { kind: 'audioinput', deviceId: 'mic-1', label: 'Built-in microphone (8086:a0c8)' },
  { kind: 'audioinput', deviceId: 'mic-2', label: '' },
  { kind: 'audioinput', deviceId: 'communications', label: 'Communications - Built-in microphone' },
  { kind: 'audioinput', deviceId: 'default', label: 'Default - Built-in microphone' },
  { kind: 'videoinput', deviceId: 'cam-1', label: 'Integrated camera' },
  { kind: 'videoinput', deviceId: 'cam-2', label: 'Webcam C920 (046d:082d)' },
  { kind: 'audiooutput', deviceId: 'spk-1', label: 'Speakers' },
  { kind: 'audiooutput', deviceId: 'spk-2', label: 'Headphones' },
] as MediaDeviceInfo[];

const settings = () => screen.getByRole('dialog', { name: 'Audio and video' });
const optionTexts = (select: HTMLElement) =>
  Array.from(select.querySelectorAll('option'), (o) => o.textContent);

beforeEach(() => {
  vi.useFakeTimers();
  prefsStore.update({ ...DEFAULT_PREFS, transcript: false, startWithCamera: true });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the devices dialog', () => {
  it.each([
    ['the Settings button', () => screen.getByRole('button', { name: 'Settings' })],
    ['the More menu', () => screen.getByRole('button', { name: 'More' })],
    ['the native menu', () => screen.getByRole('button', { name: 'Captions' })],
  ])('opens from %s and gives focus back when closed', async (from, opener) => {
    fakeMediaDevices(devices);
    const r = await openRoom();
    expect(screen.queryByRole('dialog')).toBeNull();
    const back = opener();
    back.focus();
    if (from === 'the native menu') await r.menu('devices');
    else if (from === 'the More menu') {
      fireEvent.click(back);
      fireEvent.click(screen.getByRole('menuitem', { name: 'Settings' }));
    } else fireEvent.click(back);
    await settle();

    expect(within(settings()).getByLabelText('Microphone')).toHaveFocus();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(back).toHaveFocus();
  });

  it("lists the system's devices by name, numbers unnamed ones and leaves out the aliases", async () => {
    const media = fakeMediaDevices(devices);
    await openRoom();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    await settle();
    const d = within(settings());
    expect(optionTexts(d.getByLabelText('Microphone'))).toEqual([
      'System default',
      'Built-in microphone',
      'Microphone 2',
    ]);
    expect(optionTexts(d.getByLabelText('Camera'))).toEqual([
      'System default',
      'Integrated camera',
      'Webcam C920',
    ]);
    // The web view here cannot send sound to a chosen output.
    expect(d.queryByLabelText('Speaker')).toBeNull();
    expect(d.getAllByRole('switch')).toHaveLength(3);
    for (const [name, help] of [
      ['Noise suppression', 'Reduces fans, generators and street noise'],
      ['Echo cancellation', 'Stops the interviewer hearing itself on speakers'],
      ['Mirror my video', 'Flip your preview like a mirror'],
    ]) {
      expect(d.getByRole('switch', { name, description: help })).toHaveAttribute('aria-checked', 'true');
    }

    // A camera plugged in while the dialog is open shows up.
    media.devices.push({ kind: 'videoinput', deviceId: 'cam-3', label: '' });
    act(() => void navigator.mediaDevices.dispatchEvent(new Event('devicechange')));
    await settle();
    expect(optionTexts(d.getByLabelText('Camera')).at(-1)).toBe('Camera 3');

    fireEvent.click(d.getByRole('button', { name: 'Done' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  const mic = (fields: object) => ({ audio: expect.objectContaining(fields) });
  it.each<[string, (d: ReturnType<typeof within>) => void, Partial<Prefs>, 'audio' | 'video' | null, object]>(
    [
      [
        'another microphone',
        (d) => fireEvent.change(d.getByLabelText('Microphone'), { target: { value: 'mic-2' } }),
        { micId: 'mic-2' },
        'audio',
        mic({ deviceId: { exact: 'mic-2' } }),
      ],
      [
        'another camera',
        (d) => fireEvent.change(d.getByLabelText('Camera'), { target: { value: 'cam-2' } }),
        { cameraId: 'cam-2' },
        'video',
        { video: expect.objectContaining({ deviceId: { exact: 'cam-2' }, width: { ideal: 1280 } }) },
      ],
      [
        'noise suppression off',
        (d) => fireEvent.click(d.getByRole('switch', { name: 'Noise suppression' })),
        { noiseSuppression: false },
        'audio',
        mic({ noiseSuppression: false, echoCancellation: true }),
      ],
      [
        'echo cancellation off',
        (d) => fireEvent.click(d.getByRole('switch', { name: 'Echo cancellation' })),
        { echoCancellation: false },
        'audio',
        mic({ noiseSuppression: true, echoCancellation: false }),
      ],
    ],
  )('stores %s at once and reopens that stream', async (_, choose, pref, kind, request) => {
    const media = fakeMediaDevices(devices);
    await openRoom();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    await settle();
    const before = media.last(kind!);

    choose(within(settings()));
    await settle();
    expect(prefsStore.get()).toMatchObject(pref);
    expect(media.getUserMedia).toHaveBeenLastCalledWith(request);
    // The old stream is let go, and the dialog stays open for more changes.
    expect(before.track.stopped).toBe(true);
    expect(media.last(kind!)).not.toBe(before);
    expect(settings()).toBeInTheDocument();
  });

  it('flips the own view at once when the mirror is switched off', async () => {
    fakeMediaDevices(devices);
    await openRoom();
    const own = screen.getByLabelText('Your video');
    expect(own).toHaveClass('vl-room-mirror');
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    await settle();
    fireEvent.click(within(settings()).getByRole('switch', { name: 'Mirror my video' }));
    expect(prefsStore.get().mirror).toBe(false);
    expect(screen.getByLabelText('Your video')).not.toHaveClass('vl-room-mirror');
  });

  it('offers the speaker where sound can go to a chosen output, and plays through the one chosen', async () => {
    const proto = HTMLMediaElement.prototype as unknown as Record<string, unknown>;
    proto.setSinkId = () => Promise.resolve();
    try {
      fakeMediaDevices(devices);
      const r = await openRoom();
      act(() => r.engine.current.receive({ type: 'control', text: 'conversation-chain-start' }));
      fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
      await settle();
      const speaker = within(settings()).getByLabelText('Speaker');
      expect(optionTexts(speaker)).toEqual(['System default', 'Speakers', 'Headphones']);
      fireEvent.change(speaker, { target: { value: 'spk-2' } });
      await settle();
      expect(prefsStore.get().speakerId).toBe('spk-2');
      expect(r.speaker.sink).toBe('spk-2');
    } finally {
      delete proto.setSinkId;
    }
  });
});
