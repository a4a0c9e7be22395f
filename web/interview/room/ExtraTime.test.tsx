import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { prefsStore } from '../../frame/prefs';
import { fakeSessionApi, testSession } from '../testing/fakes';
import { openRoom, settle } from '../testing/room';
import { ADDED_TOAST_MS, REMIND_HIDE_MS } from './RoomPage';
import type { ExtensionOptions } from './types';

const session = testSession({ extension: { allowed: true, extraMin: 0 } });
const steps = [
  { minutes: 10, totalMin: 20 },
  { minutes: 20, totalMin: 30 },
];

/**
 * A live room whose service has `remainingSec` left of a ten-minute limit when it opens; its
 * clock runs with the test's time and adding time moves its limit.
 */
async function roomWith(remainingSec: number, options: Partial<ExtensionOptions> = {}) {
  const api = fakeSessionApi();
  const opened = Date.now();
  let extraMin = 0;
  const elapsedSec = () => 600 - remainingSec + Math.floor((Date.now() - opened) / 1000);
  const left = () => (10 + extraMin) * 60 - elapsedSec();
  api.state.mockImplementation(async () => ({
    state: 'LIVE',
    elapsedSec: elapsedSec(),
    remainingSec: left(),
    limitMin: 10 + extraMin,
    extraMin,
  }));
  api.extensionOptions.mockResolvedValue({ steps, block: null, maxExtraMin: 30, ...options });
  api.addTime.mockImplementation(async (minutes) => {
    extraMin += minutes;
    return { limitMin: 10 + extraMin, extraMin, remainingSec: left() };
  });
  const room = await openRoom(session, api);
  await second();
  return room;
}

const second = () => act(() => vi.advanceTimersByTimeAsync(1000));
const notice = () => screen.queryByRole('status', { name: 'Extra time' });
const dialog = () => screen.getByRole('dialog', { name: 'Add time' });
const clock = () => document.querySelector('.vl-room-clock');
const stage = () => document.querySelector('.vl-room-notice');

beforeEach(() => {
  vi.useFakeTimers();
  prefsStore.update({ captions: true, transcript: false, startWithCamera: false, notifySound: false });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('extra time', () => {
  it('offers more time near the end; a chip adds it and the clock runs to the new limit', async () => {
    const r = await roomWith(150);
    expect(notice()).toHaveTextContent('3 minutes left. Need more time?');
    expect(r.api.extensionOptions).toHaveBeenCalledWith(null);

    const chip = within(notice()!).getByRole('button', { name: '+10 min' });
    chip.focus();
    fireEvent.click(chip);
    await settle();
    // The notice gives way to the dialog, which arrives with the step chosen.
    expect(notice()).toBeNull();
    expect(dialog()).toHaveTextContent('+10 min · 20 min in total');
    expect(within(dialog()).getByRole('button', { name: 'Back' })).toBeInTheDocument();

    fireEvent.click(within(dialog()).getByRole('button', { name: 'Add 10 minutes' }));
    await settle();
    expect(r.api.addTime).toHaveBeenCalledWith(10, null);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(notice()).toBeNull();
    expect(stage()).toHaveTextContent('10 minutes added. The interview can now run to 20 minutes.');
    expect(clock()).toHaveTextContent('13 min left');
    // The chip went with the notice, so the keyboard lands on Add time.
    expect(screen.getByRole('button', { name: 'Add time' })).toHaveFocus();

    // The message goes after a while; the new limit starts with no notice until its own end nears.
    await act(() => vi.advanceTimersByTimeAsync(ADDED_TOAST_MS));
    expect(stage()).toBeNull();
    expect(notice()).toBeNull();
  });

  it('opens from Add time by keyboard, lists the steps, goes back, and gives focus back on Escape', async () => {
    await roomWith(400);
    expect(notice()).toBeNull();
    const add = screen.getByRole('button', { name: 'Add time' });
    add.focus();
    fireEvent.click(add);
    await settle();

    const d = dialog();
    expect(d).toHaveTextContent('The interview keeps running while you choose.');
    const choices = within(d).getAllByRole('button', { name: /^\+\d+ min/ });
    expect(choices.map((b) => b.textContent)).toEqual(['+10 min 20 min in total', '+20 min 30 min in total']);
    expect(d.contains(document.activeElement)).toBe(true);

    // Choosing and going back keep the keyboard inside the dialog.
    choices[1]!.focus();
    fireEvent.click(choices[1]!);
    expect(d).toHaveTextContent('+20 min · 30 min in total');
    expect(d.contains(document.activeElement)).toBe(true);
    within(d).getByRole('button', { name: 'Back' }).focus();
    fireEvent.click(within(d).getByRole('button', { name: 'Back' }));
    expect(within(d).getAllByRole('button', { name: /^\+\d+ min/ })).toHaveLength(2);
    expect(d.contains(document.activeElement)).toBe(true);

    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(add).toHaveFocus();
  });

  it('gives focus back to the chip that opened it when the dialog closes without adding', async () => {
    await roomWith(150);
    const chip = within(notice()!).getByRole('button', { name: '+20 min' });
    chip.focus();
    fireEvent.click(chip);
    await settle();
    expect(dialog()).toHaveTextContent('+20 min · 30 min in total');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(notice()).toHaveTextContent('3 minutes left. Need more time?');
    expect(chip).toHaveFocus();
  });

  it.each([
    ['max_reached', 'This interview already has the most extra time it can have (30 minutes).'],
    ['ended', 'The interview is ending, so no more time can be added.'],
    ['not_allowed', "This interview doesn't offer extra time."],
  ])('says why no time can be added (%s)', async (block, text) => {
    const r = await roomWith(400, { block, steps: [] });
    fireEvent.click(screen.getByRole('button', { name: 'Add time' }));
    await settle();
    expect(dialog()).toHaveTextContent(text);
    expect(within(dialog()).queryByRole('button', { name: /^\+/ })).toBeNull();
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Done' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(r.api.addTime).not.toHaveBeenCalled();
  });

  it.each([
    [
      'the service says why',
      { status: 409, code: 'max_reached', message: 'No more time can be added.' },
      'No more time can be added.',
    ],
    [
      'the connection drops',
      { status: 0, code: 'network', message: "Can't reach Velmora." },
      "The extra time wasn't added. Try again.",
    ],
  ])('keeps the choice and shows the reason when adding fails (%s)', async (_, error, text) => {
    const r = await roomWith(400);
    r.api.addTime.mockRejectedValueOnce(error);
    fireEvent.click(screen.getByRole('button', { name: 'Add time' }));
    await settle();
    fireEvent.click(within(dialog()).getByRole('button', { name: /^\+10 min/ }));
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Add 10 minutes' }));
    await settle();

    expect(within(dialog()).getByRole('alert')).toHaveTextContent(text);
    expect(dialog()).toHaveTextContent('+10 min · 20 min in total');
    expect(clock()).toHaveTextContent('7 min left');

    // Trying again works and clears the message.
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Add 10 minutes' }));
    await settle();
    expect(r.api.addTime).toHaveBeenCalledTimes(2);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(stage()).toHaveTextContent('10 minutes added. The interview can now run to 20 minutes.');
  });

  it('shows why the options did not load', async () => {
    const r = await roomWith(400);
    r.api.extensionOptions.mockRejectedValueOnce({ status: 500, code: 'server', message: 'Try later.' });
    fireEvent.click(screen.getByRole('button', { name: 'Add time' }));
    await settle();
    expect(within(dialog()).getByRole('alert')).toHaveTextContent('Try later.');
    expect(within(dialog()).getByRole('button', { name: 'Done' })).toBeInTheDocument();
  });

  it('reminds once at the last minute and puts the reminder away by itself', async () => {
    const r = await roomWith(100);
    expect(notice()).toHaveTextContent('2 minutes left. Need more time?');
    for (let i = 0; i < 40; i++) await second();
    expect(notice()).toHaveTextContent('1 minute left. Need more time?');
    expect(r.api.extensionOptions).toHaveBeenCalledTimes(2);
    await act(() => vi.advanceTimersByTimeAsync(REMIND_HIDE_MS));
    expect(notice()).toBeNull();
    for (let i = 0; i < 20; i++) await second();
    expect(notice()).toBeNull();
  });

  it.each(['Not now', 'Close'])('"%s" puts the notice away for the rest of this limit', async (button) => {
    await roomWith(150);
    fireEvent.click(within(notice()!).getByRole('button', { name: button }));
    expect(notice()).toBeNull();
    // Past the one-minute mark the reminder stays away too.
    for (let i = 0; i < 100; i++) await second();
    expect(clock()).toHaveTextContent('1 min left');
    expect(notice()).toBeNull();
  });

  it('offers nothing when the interview allows no extension, and nothing while it is closing', async () => {
    const plain = await openRoom(testSession());
    await second();
    expect(screen.queryByRole('button', { name: 'Add time' })).toBeNull();
    plain.view.unmount();

    const api = fakeSessionApi();
    api.state.mockResolvedValue({ state: 'LIVE', elapsedSec: 500, remainingSec: 100, closing: true });
    await openRoom(session, api);
    await second();
    expect(screen.getByRole('button', { name: 'Add time' })).toBeDisabled();
    expect(notice()).toBeNull();
  });
});
