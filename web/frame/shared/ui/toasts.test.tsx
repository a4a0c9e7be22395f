import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { errorToast, resetToasts, toast, ToastHost } from './toasts';

beforeEach(() => {
  vi.useFakeTimers();
  render(<ToastHost />);
});
afterEach(() => {
  act(() => resetToasts());
  vi.useRealTimers();
});

const texts = () => Array.from(document.querySelectorAll('.vl-toast-text')).map((e) => e.textContent);

describe('toasts', () => {
  it('keeps at most three, dropping the oldest when a fourth arrives', () => {
    act(() => {
      for (const m of ['one', 'two', 'three', 'four']) toast({ message: m });
    });
    expect(texts()).toEqual(['two', 'three', 'four']);
  });

  it('hides a toast after 4.2 s and an error toast after 7 s', () => {
    act(() => {
      toast({ message: 'Saved' });
      errorToast({ status: 409, code: 'conflict', message: 'Already taken' });
      errorToast(new Error('internal detail'));
    });
    expect(texts()).toEqual(['Saved', 'Already taken', 'Something went wrong. Please try again.']);
    expect(screen.getAllByRole('alert')).toHaveLength(2);
    act(() => vi.advanceTimersByTime(4199));
    expect(texts()).toHaveLength(3);
    act(() => vi.advanceTimersByTime(1));
    expect(texts()).toEqual(['Already taken', 'Something went wrong. Please try again.']);
    act(() => vi.advanceTimersByTime(2800));
    expect(texts()).toEqual([]);
  });

  it('keeps a toast with an action until the action or Dismiss is pressed', () => {
    const undo = vi.fn();
    act(() => {
      toast({ message: 'Candidate moved', action: { label: 'Undo', onClick: undo } });
      toast({ message: 'Role paused', action: { label: 'Resume', onClick: vi.fn() } });
    });
    act(() => vi.advanceTimersByTime(60_000));
    expect(texts()).toEqual(['Candidate moved', 'Role paused']);
    act(() => screen.getByRole('button', { name: 'Undo' }).click());
    expect(undo).toHaveBeenCalledTimes(1);
    act(() => screen.getByRole('button', { name: 'Dismiss' }).click());
    expect(texts()).toEqual([]);
  });
});
