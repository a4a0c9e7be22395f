import { lazy, Suspense, useEffect, useRef, useState } from 'react';
import { ConsentBanner } from '../api/ConsentBanner';
import { useSession } from '../api/SessionProvider';
import { host } from '../host/bridge';
import { useT } from '../i18n/LocaleProvider';
import { FrameHome } from './FrameHome';
import { useTheme } from './hooks';
import type { PrefTab } from './preferences/PreferencesPage';
import { autoUpdate } from './prefs';
import { BrandLoader } from './shared/ui/BrandLoader';
import { PageSkeleton } from './shared/ui/Skeleton';
import { DialogHost } from './shared/ui/dialogs';
import { ToastHost } from './shared/ui/toasts';
import { applyTheme } from './theme';
import { checkUpdates } from './updates';

// A page of its own, loaded when first opened so the start stays small.
const PreferencesPage = lazy(() =>
  import('./preferences/PreferencesPage').then((m) => ({ default: m.PreferencesPage })),
);

type View = { page: 'home' } | { page: 'preferences'; tab: PrefTab };

/** Keeps the document and the native window in the resolved theme while mounted. */
function useThemeSync(): void {
  const { pref, theme } = useTheme();
  useEffect(() => applyTheme(theme), [theme]);
  useEffect(() => {
    void host.setTheme(theme, pref === 'system');
  }, [theme, pref]);
}

/**
 * The frame around every page: theme, dialogs, toasts and the consent banner. Until the
 * router arrives it switches between its start view and the App preferences page itself.
 */
export function AppFrame() {
  useThemeSync();
  const t = useT();
  const session = useSession();
  const [view, setView] = useState<View>({ page: 'home' });
  const checked = useRef(false);

  useEffect(() => {
    if (checked.current || session.status === 'loading') return;
    checked.current = true;
    if (autoUpdate()) void checkUpdates(false);
  }, [session.status]);

  useEffect(() => {
    if (view.page === 'home') void host.setTitle(t('frame.windowTitle'));
  }, [view.page, t]);

  const navigate = (path: string) => {
    if (path.startsWith('/app/preferences')) {
      const tab = new URLSearchParams(path.split('?')[1] ?? '').get('tab');
      setView({ page: 'preferences', tab: (tab as PrefTab) ?? 'av' });
    } else {
      setView({ page: 'home' });
    }
  };

  let body;
  if (session.status === 'loading') body = <BrandLoader sync />;
  else if (view.page === 'preferences') {
    body = (
      <Suspense fallback={<PageSkeleton />}>
        <PreferencesPage
          tab={view.tab}
          onTab={(tab) => setView({ page: 'preferences', tab })}
          navigate={navigate}
          onBack={() => setView({ page: 'home' })}
        />
      </Suspense>
    );
  } else body = <FrameHome onPreferences={() => navigate('/app/preferences')} />;

  return (
    <div className="vl-frame">
      {body}
      <ConsentBanner />
      <ToastHost />
      <DialogHost />
    </div>
  );
}
