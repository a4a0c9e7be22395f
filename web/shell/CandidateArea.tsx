// The candidate portal: the candidate shell around the page the candidate routes choose.
import { Suspense, useEffect } from 'react';
import { PageSkeleton } from '../frame/shared/ui/Skeleton';
import { useQuery } from '../api/SessionProvider';
import { Button } from '../frame/shared/ui/Button';
import { useT } from '../i18n/LocaleProvider';
import { PageErrorBoundary } from './ErrorBoundary';
import { Link } from './Link';
import { AccountMenu } from './layout/AccountMenu';
import { PageLogo } from './layout/FullPage';
import { SidebarShell } from './layout/SidebarShell';
import { PlatformProvider, usePlatform } from './platform';
import { useRouter } from './RouterProvider';
import { findRoute, type RouteTable } from './routes';
import { useCandidatePlatform } from './usePagePlatform';

interface HomeRecord {
  todo?: unknown[];
}

function CandidateNav() {
  const t = useT();
  const platform = usePlatform();
  const home = useQuery<HomeRecord>('/v1/me/home');
  const toTake = Array.isArray(home.data?.todo) ? home.data.todo.length : 0;
  return (
    <>
      <Link to="/me" exact className="vl-nav-logo" aria-label={t('appShell.candidate.homeLink')}>
        <PageLogo className="vl-nav-logo-img" />
      </Link>
      <ul className="vl-nav-items">
        <li>
          <Link to="/me" exact className="vl-nav-item">
            {t('appShell.candidate.home')}
          </Link>
        </li>
        <li>
          <Link to="/me/interviews" className="vl-nav-item">
            {t('appShell.candidate.interviews')}
            {toTake > 0 && (
              <span className="vl-nav-badge">
                <span aria-hidden="true">{toTake}</span>
                <span className="vl-sr">{t('appShell.candidate.toTake', { count: toTake })}</span>
              </span>
            )}
          </Link>
        </li>
        <li>
          <Link to="/me/practice" className="vl-nav-item">
            {t('appShell.candidate.practice')}
          </Link>
        </li>
        <li>
          <Link to="/me/profile" className="vl-nav-item">
            {t('appShell.candidate.profile')}
          </Link>
        </li>
      </ul>
      <div className="vl-nav-foot">
        {platform.kind === 'desktop' ? (
          <Button variant="primary" onClick={platform.joinInterview}>
            {t('appShell.candidate.joinWithCode')}
          </Button>
        ) : (
          <a className="vl-nav-item" href={`${platform.appUrl}/download`} target="_blank" rel="noreferrer">
            {t('appShell.getDesktopApp')}
          </a>
        )}
        <AccountMenu
          me={platform.me}
          onSignOut={() => void platform.signOut()}
          items={[
            {
              label: t('appShell.candidate.profileAndPrivacy'),
              onSelect: () => platform.navigate('/me/profile'),
            },
            {
              label: t('appShell.helpCentre'),
              onSelect: () => platform.openExternal(`${platform.appUrl}/help`),
            },
          ]}
        />
      </div>
    </>
  );
}

export function CandidateArea({ table }: { table: RouteTable }) {
  const t = useT();
  const { path } = useRouter();
  const platform = useCandidatePlatform();
  // Unknown candidate paths show the home page.
  const found = findRoute(table.candidate, path) ?? findRoute(table.candidate, '/me');
  const title = found ? found.route.title(t, found.params) : t('appShell.candidate.home');
  const Page = found?.route.page;

  useEffect(() => {
    document.title = t('appShell.documentTitle', { title });
  }, [t, title]);

  return (
    <PlatformProvider value={platform}>
      <SidebarShell nav={<CandidateNav />} navLabel={t('appShell.candidate.navLabel')}>
        <PageErrorBoundary resetKey={path}>
          <Suspense fallback={<PageSkeleton />}>
            {Page && found ? <Page params={found.params} /> : <h1 className="vl-page-title">{title}</h1>}
          </Suspense>
        </PageErrorBoundary>
      </SidebarShell>
    </PlatformProvider>
  );
}
