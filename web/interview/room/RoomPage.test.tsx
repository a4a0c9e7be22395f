import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { prefsStore } from '../../frame/prefs';
import { renderRoom, settle } from '../testing/room';

beforeEach(() => {
  vi.useFakeTimers();
  prefsStore.update({ captions: true, transcript: false, startWithCamera: false });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the room screen', () => {
  it('runs an interview without a microphone: spoken greeting, menu commands, a typed answer and the end', async () => {
    const r = renderRoom();
    for (let i = 0; i < 4; i++) await settle();

    // No microphone: muted, the transcript opens, the pill reads introductions.
    expect(screen.getByRole('button', { name: 'No mic' })).toBeDisabled();
    expect(screen.getByRole('heading', { name: 'Live transcript' })).toBeInTheDocument();
    expect(screen.getByLabelText('Introductions')).toBeInTheDocument();
    // Closed by hand, it stays closed; the menu opens it again.
    fireEvent.click(screen.getByRole('button', { name: 'Close transcript' }));
    await settle();
    expect(screen.queryByRole('heading', { name: 'Live transcript' })).toBeNull();
    await r.menu('toggle-transcript');
    expect(r.menuState).toHaveBeenLastCalledWith({
      inCall: true,
      muted: true,
      cameraOff: true,
      captions: true,
      transcript: true,
    });

    // The greeting: the stage becomes the interrupt button and shows the caption.
    const s = r.engine.current;
    act(() => {
      s.receive({ type: 'control', text: 'conversation-chain-start' });
      s.receive({ type: 'audio', audio: 'UklGRg==', display_text: { text: 'Hello, I am Amara.' } });
      s.receive({ type: 'backend-synth-complete' });
    });
    await settle();
    expect(screen.getByRole('button', { name: 'Interrupt the interviewer' })).toBeInTheDocument();
    expect(screen.getByText('Hello, I am Amara.', { selector: '.vl-room-caption' })).toBeInTheDocument();
    expect(screen.getByText('The interviewer is speaking')).toHaveAttribute('role', 'status');

    // Menu commands act even though the shell ignores them on this page.
    await r.menu('toggle-captions');
    expect(prefsStore.get().captions).toBe(false);
    expect(screen.queryByText('Hello, I am Amara.', { selector: '.vl-room-caption' })).toBeNull();
    expect(r.menuState).toHaveBeenLastCalledWith(expect.objectContaining({ inCall: true, captions: false }));
    await r.menu('interrupt');
    await settle();
    expect(r.speaker.busy()).toBe(false);
    expect(screen.queryByRole('button', { name: 'Interrupt the interviewer' })).toBeNull();

    // A typed answer goes to the engine and into the transcript; the box empties.
    act(() => s.receive({ type: 'control', text: 'conversation-chain-end' }));
    await settle();
    const box = screen.getByRole('textbox', { name: 'Type your answer' });
    fireEvent.change(box, { target: { value: 'Five years of support work' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(s.sent).toContainEqual({
      type: 'text-input',
      text: '[[TYPED]]Five years of support work',
      images: [],
    });
    expect(box).toHaveValue('');
    const transcript = screen.getByRole('complementary');
    expect(within(transcript).getByText('Five years of support work')).toBeInTheDocument();
    expect(within(transcript).getByText('typed')).toBeInTheDocument();
    expect(screen.getByLabelText('Question 1 of about 4')).toBeInTheDocument();

    // The menu's end command opens the dialog; ending completes and moves to the completion page.
    await r.menu('end');
    const dialog = screen.getByRole('alertdialog', { name: 'End the interview now?' });
    expect(dialog).toHaveTextContent("Harbour & Pine receives what you've said so far.");
    fireEvent.click(within(dialog).getByRole('button', { name: 'End interview' }));
    for (let i = 0; i < 10; i++) await act(() => vi.advanceTimersByTimeAsync(500));
    expect(r.api.complete).toHaveBeenCalled();
    expect(screen.getByTestId('probe')).toHaveTextContent('/complete');
    expect(screen.getByTestId('probe')).toHaveTextContent('"answered":1');

    r.view.unmount();
    expect(r.menuState).toHaveBeenLastCalledWith({ inCall: false });
  });

  it('moves through the More menu by keyboard and gives focus back when it closes', async () => {
    const r = renderRoom();
    for (let i = 0; i < 4; i++) await settle();
    const more = screen.getByRole('button', { name: 'More' });
    fireEvent.click(more);
    const menu = within(screen.getByRole('menu'));
    const items = [menu.getByRole('menuitemcheckbox'), menu.getByRole('menuitem')];
    expect(items).toHaveLength(2);
    expect(items[0]).toHaveFocus();
    const cases: [string, number][] = [
      ['ArrowDown', 1],
      ['ArrowDown', 0],
      ['ArrowUp', 1],
      ['Home', 0],
      ['End', 1],
    ];
    for (const [key, index] of cases) {
      fireEvent.keyDown(document.activeElement as Element, { key });
      expect(items[index]).toHaveFocus();
    }
    fireEvent.keyDown(document.activeElement as Element, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(more).toHaveFocus();
    r.view.unmount();
  });

  it('goes to the failure page when the room fails', async () => {
    const r = renderRoom();
    for (let i = 0; i < 4; i++) await settle();
    act(() => r.engine.current.receive({ type: 'interview-session-gone' }));
    for (let i = 0; i < 4; i++) await settle();
    expect(screen.getByTestId('probe').textContent).toMatch(/^\/state\//);
  });
});
