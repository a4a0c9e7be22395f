// The workspace: the workspace shell around the page the workspace routes choose, or the
// not-found card; and the completion notifier while it is open.
import { lazy, Suspense, useEffect } from 'react';
import { useSession } from '../api/SessionProvider';
import { Button } from '../frame/shared/ui/Button';
import { OrgTile } from '../frame/shared/ui/OrgTile';
import { PageSkeleton } from '../frame/shared/ui/Skeleton';
import { prefsStore } from '../frame/prefs';
import { host } from '../host/bridge';
import { getT } from '../i18n/current';
import { useT } from '../i18n/LocaleProvider';
import { Link } from './Link';
import { startCompletionNotifier } from './notifier';
import { usePlatform } from './platform';
import { useRouter } from './RouterProvider';
import { findRoute, normalisePath, type RouteTable } from './routes';
import { NavBadge, NavFoot, SidebarArea } from './SidebarArea';
import { useWorkspacePlatform } from './usePagePlatform';

const PreferencesPage = lazy(() =>
  import('../frame/preferences/PreferencesPage').then((m) => ({ default: m.PreferencesPage })),
);

interface WorkspaceInfo {
  name?: string;
  logoUrl?: string | null;
  usage?: { awaitingReview?: number };
}

const NAV: ReadonlyArray<{ to: string; key: string; exact?: boolean }> = [
  { to: '/dashboard', key: 'overview', exact: true },
  { to: '/dashboard/interviews', key: 'interviews' },
  { to: '/dashboard/candidates', key: 'candidates' },
  { to: '/dashboard/shortlist', key: 'shortlist' },
  { to: '/dashboard/templates', key: 'templates' },
  { to: '/dashboard/insights', key: 'insights' },
  { to: '/dashboard/settings', key: 'settings' },
];

function WorkspaceNav() {
  const t = useT();
  const platform = usePlatform();
  const workspace = (platform.me?.workspace ?? {}) as WorkspaceInfo;
  const awaiting = Number(workspace.usage?.awaitingReview ?? 0);
  return (
    <>
      <Link to="/dashboard/settings?tab=workspace" className="vl-nav-workspace">
        <OrgTile name={workspace.name} logoUrl={workspace.logoUrl ?? null} size={32} />
        <span>{workspace.name}</span>
      </Link>
      <ul className="vl-nav-items">
        {NAV.map((item) => (
          <li key={item.to}>
            <Link to={item.to} exact={item.exact} className="vl-nav-item">
              {t(`appShell.workspace.${item.key}`)}
              {item.key === 'candidates' && awaiting > 0 && (
                <NavBadge count={awaiting} label={t('appShell.workspace.awaiting', { count: awaiting })} />
              )}
            </Link>
          </li>
        ))}
      </ul>
      <NavFoot
        joinLabel={t('appShell.workspace.join')}
        items={[
          {
            label: t('appShell.workspace.profile'),
            onSelect: () => platform.navigate('/dashboard/settings?tab=profile'),
          },
          {
            label: t('appShell.workspace.notifications'),
            onSelect: () => platform.navigate('/dashboard/settings?tab=notifications'),
          },
        ]}
      />
    </>
  );
}

function NotFound() {
  const t = useT();
  const { navigate } = usePlatform();
  return (
    <section className="vl-card vl-not-found">
      <h1>{t('appShell.notFound.title')}</h1>
      <p className="vl-muted">{t('appShell.notFound.body')}</p>
      <Button variant="primary" onClick={() => navigate('/dashboard')}>
        {t('appShell.notFound.overview')}
      </Button>
    </section>
  );
}

function useCompletionNotifier(): void {
  const { api, me } = useSession();
  const active = Boolean(me?.workspace);
  useEffect(() => {
    if (!active) return;
    return startCompletionNotifier({
      fetchActivity: () => api.get('/v1/activity?limit=10'),
      enabled: () => prefsStore.get().notifyCompleted,
      sound: () => prefsStore.get().notifySound,
      allowed: () => host.notificationsAllowed(true),
      notify: (title, body, silent) => void host.notify(title, body, silent),
      title: () => getT()('appShell.interviewCompleted'),
      now: () => Date.now(),
    });
  }, [active, api]);
}

export function WorkspaceArea({ table }: { table: RouteTable }) {
  const t = useT();
  const { path, query, navigate, back } = useRouter();
  const platform = useWorkspacePlatform();
  useCompletionNotifier();
  const bare = normalisePath(path);
  const prefs = bare === '/app/preferences';
  const found = prefs ? null : findRoute(table.workspace, bare);
  const title = prefs
    ? t('appShell.workspace.preferences')
    : found
      ? found.route.title(t, found.params)
      : t('appShell.notFound.pageTitle');

  let page;
  if (prefs) {
    page = (
      <Suspense fallback={<PageSkeleton />}>
        <PreferencesPage
          tab={query.get('tab')}
          onTab={(tab) => navigate(`/app/preferences?tab=${tab}`, { replace: true })}
          navigate={(to) => navigate(to)}
          inWorkspace
          onBack={() => back('/dashboard')}
        />
      </Suspense>
    );
  } else if (found) {
    const Page = found.route.page;
    page = <Page params={found.params} />;
  } else page = <NotFound />;

  return (
    <SidebarArea
      platform={platform}
      nav={<WorkspaceNav />}
      navLabel={t('appShell.workspace.navLabel')}
      title={title}
      path={path}
    >
      {page}
    </SidebarArea>
  );
}
