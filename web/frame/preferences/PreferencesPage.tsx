import { useEffect } from 'react';
import { useSession } from '../../api/SessionProvider';
import { host } from '../../host/bridge';
import { useT } from '../../i18n/LocaleProvider';
import { Button } from '../shared/ui/Button';
import { panelId, tabId, Tabs } from '../shared/ui/Tabs';
import { AboutTab } from './AboutTab';
import { AvTab } from './AvTab';
import { GeneralTab } from './GeneralTab';
import { NotifTab } from './NotifTab';

export const PREF_TABS = ['av', 'notif', 'general', 'about'] as const;
export type PrefTab = (typeof PREF_TABS)[number];

export function parsePrefTab(value: string | null | undefined): PrefTab {
  return (PREF_TABS as readonly string[]).includes(value ?? '') ? (value as PrefTab) : 'av';
}

export interface PreferencesPageProps {
  /** The `tab` query parameter. */
  tab: string | null | undefined;
  onTab: (tab: PrefTab) => void;
  navigate: (path: string) => void;
  /** Inside the workspace shell: no back link, a way to the workspace settings instead. */
  inWorkspace?: boolean;
  onBack?: () => void;
}

const ID = 'vl-prefs';

export function PreferencesPage({ tab, onTab, navigate, inWorkspace = false, onBack }: PreferencesPageProps) {
  const t = useT();
  const session = useSession();
  const selected = parsePrefTab(tab);

  useEffect(() => {
    if (!inWorkspace) void host.setTitle(t('prefs.windowTitle'));
  }, [inWorkspace, t]);

  const tabs = [
    { id: 'av', label: t('prefs.tabs.av') },
    { id: 'notif', label: t('prefs.tabs.notif') },
    { id: 'general', label: t('prefs.tabs.general') },
    { id: 'about', label: t('prefs.tabs.about') },
  ];

  return (
    <main className={['vl-prefs', !inWorkspace && 'vl-prefs-standalone'].filter(Boolean).join(' ')}>
      <div className="vl-prefs-top">
        {inWorkspace ? (
          <Button variant="ghost" onClick={() => navigate('/dashboard/settings')}>
            {t('prefs.workspaceSettings')}
          </Button>
        ) : (
          <Button variant="ghost" onClick={() => (onBack ? onBack() : navigate('/'))}>
            {t('prefs.back')}
          </Button>
        )}
      </div>
      <h1 className="vl-prefs-title">{t('prefs.title')}</h1>
      <Tabs
        tabs={tabs}
        selected={selected}
        onSelect={(id) => onTab(parsePrefTab(id))}
        label={t('prefs.title')}
        idPrefix={ID}
      />
      <div
        role="tabpanel"
        id={panelId(ID, selected)}
        aria-labelledby={tabId(ID, selected)}
        className="vl-prefs-panel"
      >
        {selected === 'av' && <AvTab />}
        {selected === 'notif' && <NotifTab signedIn={session.status === 'signed-in'} />}
        {selected === 'general' && (
          <GeneralTab email={session.user?.email ?? null} onSignOut={session.signOut} navigate={navigate} />
        )}
        {selected === 'about' && <AboutTab siteUrl={session.config?.appUrl ?? null} />}
      </div>
    </main>
  );
}
