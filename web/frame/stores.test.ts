import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_PREFS, PREFS_KEY, PrefsStore, readAppMode, readPrefs } from './prefs';
import { applyTheme, parseThemePref, ThemeStore } from './theme';
import { compareVersions } from './version';

/** A controllable prefers-color-scheme media query. */
function fakeSystemScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: dark,
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
  };
  vi.stubGlobal('matchMedia', () => query);
  return {
    set(next: boolean) {
      query.matches = next;
      listeners.forEach((l) => l());
    },
  };
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('theme', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
    ['sepia', 'system'],
    [null, 'system'],
  ])('stored %j reads as %s', (stored, pref) => {
    expect(parseThemePref(stored)).toBe(pref);
  });

  it('follows the system only while the preference is system', () => {
    const system = fakeSystemScheme(false);
    const store = new ThemeStore();
    const seen: string[] = [];
    store.subscribe((s) => seen.push(`${s.pref}:${s.theme}`));
    system.set(true);
    store.setPref('light');
    system.set(false);
    system.set(true);
    expect(seen).toEqual(['system:dark', 'light:light']);
    expect(localStorage.getItem('vl.theme')).toBe('light');
  });

  it('picks up a change made in another window', () => {
    fakeSystemScheme(false);
    const store = new ThemeStore();
    localStorage.setItem('vl.theme', 'dark');
    window.dispatchEvent(new StorageEvent('storage', { key: 'vl.theme' }));
    expect(store.get()).toEqual({ pref: 'dark', theme: 'dark' });
  });

  it('still changes for the page when storage throws', () => {
    fakeSystemScheme(false);
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const store = new ThemeStore();
    expect(store.get().pref).toBe('system');
    store.setPref('dark');
    expect(store.get().theme).toBe('dark');
  });

  it('applies the theme to the document and restores the previous look', () => {
    document.body.style.background = 'red';
    const restore = applyTheme('light');
    expect(document.documentElement.getAttribute('data-vl-theme')).toBe('light');
    expect(document.documentElement.style.colorScheme).toBe('light');
    expect(document.body.style.background).toBe('rgb(244, 245, 247)');
    restore();
    expect(document.documentElement.hasAttribute('data-vl-theme')).toBe(false);
    expect(document.body.style.background).toBe('red');
  });
});

describe('preferences record', () => {
  it.each([
    ['missing', null, DEFAULT_PREFS],
    ['corrupt', '{not json', DEFAULT_PREFS],
    ['an array', '[1,2]', DEFAULT_PREFS],
    [
      'older, without notifySound, with a field from elsewhere',
      JSON.stringify({ mirror: false, notifyCompleted: false, futureField: 7 }),
      { ...DEFAULT_PREFS, mirror: false, notifyCompleted: false, notifySound: false, futureField: 7 },
    ],
  ])('%s reads as expected', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(PREFS_KEY, stored);
    expect(readPrefs()).toEqual(expected);
  });

  it('merges updates, writes the whole record and notifies', () => {
    localStorage.setItem(PREFS_KEY, JSON.stringify({ futureField: 'kept' }));
    const store = new PrefsStore();
    const seen = vi.fn();
    store.subscribe(seen);
    store.update({ micId: 'mic-2' });
    expect(JSON.parse(localStorage.getItem(PREFS_KEY) ?? '{}')).toEqual({
      ...DEFAULT_PREFS,
      futureField: 'kept',
      micId: 'mic-2',
    });
    expect(seen).toHaveBeenCalledWith(expect.objectContaining({ micId: 'mic-2' }));
  });

  it.each([
    ['business', 'business'],
    ['personal', 'personal'],
    ['Personal', null],
    [null, null],
  ])('app mode %j reads as %j', (stored, mode) => {
    if (stored) localStorage.setItem('vl.mode', stored);
    expect(readAppMode()).toBe(mode);
  });
});

describe('version comparison', () => {
  it.each([
    ['1.2.10', '1.2.9', 1],
    ['1.3', '1.3.0', 0],
    ['2.0.0-beta', '1.9.9', 1],
    ['1.0.1', '1.0.1', 0],
    ['1.0.0', '1.0.1', -1],
    ['1.x.5', '1.0.4', 1],
    ['1.2.3.9', '1.2.3', 0],
    ['', '0.0.0', 0],
  ])('%s against %s', (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });
});
