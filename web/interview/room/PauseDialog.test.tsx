import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_PREFS, prefsStore } from '../../frame/prefs';
import { testSession } from '../testing/fakes';
import { fakeMediaDevices, openRoom, settle } from '../testing/room';

const devices = [
  { kind: 'audioinput', deviceId: 'mic-1', label: 'Built-in microphone' },
  { kind: 'audioinput', deviceId: 'mic-2', label: 'USB headset' },
  { kind: 'videoinput', deviceId: 'cam-1', label: 'Built-in camera' },
] as MediaDeviceInfo[];

const pause = () => screen.queryByRole('alertdialog');

beforeEach(() => {
  vi.useFakeTimers();
  prefsStore.update({ ...DEFAULT_PREFS, transcript: false, startWithCamera: false });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const cases = [
  {
    device: 'microphone',
    kind: 'audio',
    role: { title: 'Support engineer', requireMic: true },
    title: 'Your microphone is off',
    body: "Harbour & Pine asks for the microphone to be on for this interview, so it's paused. The interviewer is waiting and the clock has stopped. Your answers so far are saved.",
    turnOn: 'Turn microphone on',
    choose: 'Choose another microphone',
    off: [true, false],
  },
  {
    device: 'camera',
    kind: 'video',
    role: { title: 'Support engineer', requireCamera: true },
    title: 'Your camera is off',
    body: "Harbour & Pine asks for the camera to be on for this interview, so it's paused. The interviewer is waiting and the clock has stopped. Your answers so far are saved.",
    turnOn: 'Turn camera on',
    choose: 'Choose another camera',
    off: [false, true],
  },
] as const;

describe('the pause dialog', () => {
  it.each(cases)(
    'holds the interview while the required $device is off, and turning it on resumes',
    async ({ kind, role, title, body, turnOn, choose, off }) => {
      const media = fakeMediaDevices(devices);
      const r = await openRoom(testSession({ role }));
      expect(pause()).toBeNull();
      expect(r.api.device).toHaveBeenLastCalledWith(true, true);
      fireEvent.click(screen.getByRole('button', { name: 'Transcript' }));
      await settle();
      expect(screen.getByRole('textbox', { name: 'Type your answer' })).toBeEnabled();

      // The device goes away mid-interview and cannot be opened again.
      media.working[kind] = false;
      act(() => media.last(kind).track.end());
      await settle();

      const dialog = screen.getByRole('alertdialog', { name: title });
      expect(dialog).toHaveTextContent(body);
      expect(dialog).toHaveTextContent(
        'If another app is using it, close that app first. The team sees how long it was off, never any video or audio.',
      );
      expect(within(dialog).getByRole('button', { name: choose })).toHaveFocus();
      expect(r.api.device).toHaveBeenLastCalledWith(...off);
      expect(screen.getByRole('textbox', { name: 'Type your answer' })).toBeDisabled();

      // Only the device coming back ends the hold: Escape does not dismiss it.
      fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
      expect(pause()).toBeInTheDocument();
      // Still not working: turning it on tries again and the hold stays.
      const requests = media.getUserMedia.mock.calls.length;
      fireEvent.click(within(dialog).getByRole('button', { name: turnOn }));
      await settle();
      expect(media.getUserMedia.mock.calls.length).toBeGreaterThan(requests);
      expect(pause()).toBeInTheDocument();

      media.working[kind] = true;
      fireEvent.click(within(pause()!).getByRole('button', { name: turnOn }));
      await settle();
      expect(pause()).toBeNull();
      expect(r.api.device).toHaveBeenLastCalledWith(true, true);
      expect(screen.getByRole('textbox', { name: 'Type your answer' })).toBeEnabled();
    },
  );

  it('stops the clock while held and starts it again when the device is back', async () => {
    const media = fakeMediaDevices(devices);
    const r = await openRoom(testSession({ role: { title: 'Support engineer', requireMic: true } }));
    // The service's clock stands still while the room is paused, as the room reports.
    r.api.state.mockImplementation(async () => ({ state: 'LIVE', elapsedSec: 20, remainingSec: 580 }));
    await act(() => vi.advanceTimersByTimeAsync(4000));
    const clock = () => document.querySelector('.vl-room-clock')?.textContent;
    expect(clock()).toMatch(/^00:2\d/);

    media.working.audio = false;
    act(() => media.last('audio').track.end());
    await act(() => vi.advanceTimersByTimeAsync(4000));
    const held = clock();
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(clock()).toBe(held);

    media.working.audio = true;
    fireEvent.click(screen.getByRole('button', { name: 'Turn microphone on' }));
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(clock()).not.toBe(held);
  });

  it('"Choose another" opens the device settings in its place and comes back while still off', async () => {
    const media = fakeMediaDevices(devices);
    await openRoom(testSession({ role: { title: 'Support engineer', requireMic: true } }));
    media.working.audio = false;
    act(() => media.last('audio').track.end());
    await settle();

    fireEvent.click(screen.getByRole('button', { name: 'Choose another microphone' }));
    await settle();
    const settings = screen.getByRole('dialog', { name: 'Audio and video' });
    expect(pause()).toBeNull();
    expect(within(settings).getByLabelText('Microphone')).toHaveFocus();

    // Closed with the microphone still off, the hold is back.
    fireEvent.click(within(settings).getByRole('button', { name: 'Done' }));
    await settle();
    expect(screen.getByRole('alertdialog', { name: 'Your microphone is off' })).toBeInTheDocument();

    // Another microphone that works ends it.
    fireEvent.click(screen.getByRole('button', { name: 'Choose another microphone' }));
    await settle();
    media.working.audio = true;
    fireEvent.change(screen.getByLabelText('Microphone'), { target: { value: 'mic-2' } });
    await settle();
    expect(media.getUserMedia).toHaveBeenLastCalledWith({
      audio: expect.objectContaining({ deviceId: { exact: 'mic-2' } }),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    await settle();
    expect(pause()).toBeNull();
    expect(prefsStore.get().micId).toBe('mic-2');
  });

  it('never holds an interview whose devices are optional', async () => {
    const media = fakeMediaDevices(devices);
    prefsStore.update({ startWithCamera: true });
    await openRoom();
    media.working.audio = false;
    media.working.video = false;
    act(() => {
      media.last('audio').track.end();
      media.last('video').track.end();
    });
    await settle();
    expect(pause()).toBeNull();
    expect(screen.getByRole('button', { name: 'No mic' })).toBeDisabled();
  });
});
