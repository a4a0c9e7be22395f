import { useEffect } from 'react';
import { host } from '../host/bridge';
import { AppShell } from '../shell/AppShell';
import { useTheme } from './hooks';
import { DialogHost } from './shared/ui/dialogs';
import { ToastHost } from './shared/ui/toasts';
import { applyTheme } from './theme';

/** Keeps the document and the native window in the resolved theme while mounted. */
function useThemeSync(): void {
  const { pref, theme } = useTheme();
  useEffect(() => applyTheme(theme), [theme]);
  useEffect(() => {
    void host.setTheme(theme, pref === 'system');
  }, [theme, pref]);
}

/** The frame around every page: the resolved theme, the shell with its pages, dialogs and toasts. */
export function AppFrame() {
  useThemeSync();
  return (
    <div className="vl-frame">
      <AppShell />
      <ToastHost />
      <DialogHost />
    </div>
  );
}
