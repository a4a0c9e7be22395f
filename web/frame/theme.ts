// The colour theme: the stored preference, the theme it resolves to, and keeping both in
// step with the system and with other windows of the same origin.
import { readString, writeString } from './storage';

export type ThemePref = 'light' | 'dark' | 'system';
export type Theme = 'light' | 'dark';

export const THEME_KEY = 'vl.theme';
export const BACKGROUND: Record<Theme, string> = { dark: '#0f1115', light: '#f4f5f7' };

export function parseThemePref(value: string | null): ThemePref {
  return value === 'light' || value === 'dark' ? value : 'system';
}

function darkQuery(): MediaQueryList | null {
  try {
    return typeof window !== 'undefined' && window.matchMedia
      ? window.matchMedia('(prefers-color-scheme: dark)')
      : null;
  } catch {
    return null;
  }
}

export function resolveTheme(pref: ThemePref, systemDark: boolean): Theme {
  if (pref === 'system') return systemDark ? 'dark' : 'light';
  return pref;
}

export interface ThemeState {
  pref: ThemePref;
  theme: Theme;
}

type Listener = (state: ThemeState) => void;

export class ThemeStore {
  private state: ThemeState;
  private readonly listeners = new Set<Listener>();

  constructor() {
    const pref = parseThemePref(readString(THEME_KEY));
    this.state = { pref, theme: resolveTheme(pref, darkQuery()?.matches ?? false) };
    const query = darkQuery();
    query?.addEventListener?.('change', () => {
      if (this.state.pref === 'system') this.update(this.state.pref);
    });
    if (typeof window !== 'undefined') {
      window.addEventListener('storage', (e) => {
        if (e.key === THEME_KEY || e.key === null) this.update(parseThemePref(readString(THEME_KEY)));
      });
    }
  }

  get = (): ThemeState => this.state;

  /** Stores a new preference (a failed write still changes it for this page life). */
  setPref = (pref: ThemePref): void => {
    writeString(THEME_KEY, pref);
    this.update(pref);
  };

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private update(pref: ThemePref): void {
    const theme = resolveTheme(pref, darkQuery()?.matches ?? false);
    if (theme === this.state.theme && pref === this.state.pref) return;
    this.state = { pref, theme };
    this.listeners.forEach((l) => l(this.state));
  }
}

export const themeStore = new ThemeStore();

/** Applies a resolved theme to the document; returns a function that restores the old look. */
export function applyTheme(theme: Theme, doc: Document = document): () => void {
  const root = doc.documentElement;
  const previous = {
    attr: root.getAttribute('data-vl-theme'),
    scheme: root.style.colorScheme,
    rootBg: root.style.background,
    bodyBg: doc.body.style.background,
  };
  root.setAttribute('data-vl-theme', theme);
  root.style.colorScheme = theme;
  root.style.background = BACKGROUND[theme];
  doc.body.style.background = BACKGROUND[theme];
  return () => {
    if (previous.attr === null) root.removeAttribute('data-vl-theme');
    else root.setAttribute('data-vl-theme', previous.attr);
    root.style.colorScheme = previous.scheme;
    root.style.background = previous.rootBg;
    doc.body.style.background = previous.bodyBg;
  };
}
