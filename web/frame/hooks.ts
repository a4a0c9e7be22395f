// React views of the frame's module-level stores.
import { useSyncExternalStore } from 'react';
import { prefsStore, type Prefs } from './prefs';
import { themeStore, type ThemeState } from './theme';

export function usePrefs(): Prefs {
  return useSyncExternalStore(prefsStore.subscribe, prefsStore.get, prefsStore.get);
}

export function useTheme(): ThemeState {
  return useSyncExternalStore(themeStore.subscribe, themeStore.get, themeStore.get);
}
