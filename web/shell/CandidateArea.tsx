// The candidate portal: the candidate shell around the page the candidate routes choose.
import { useQuery } from '../api/SessionProvider';
import { useT } from '../i18n/LocaleProvider';
import { Link } from './Link';
import { PageLogo } from './layout/FullPage';
import { usePlatform } from './platform';
import { useRouter } from './RouterProvider';
import { findRoute, type RouteTable } from './routes';
import { NavBadge, NavFoot, SidebarArea } from './SidebarArea';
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
              <NavBadge count={toTake} label={t('appShell.candidate.toTake', { count: toTake })} />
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
      <NavFoot
        joinLabel={t('appShell.candidate.joinWithCode')}
        items={[
          {
            label: t('appShell.candidate.profileAndPrivacy'),
            onSelect: () => platform.navigate('/me/profile'),
          },
        ]}
      />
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

  return (
    <SidebarArea
      platform={platform}
      nav={<CandidateNav />}
      navLabel={t('appShell.candidate.navLabel')}
      title={title}
      path={path}
    >
      {Page && found ? <Page params={found.params} /> : <h1 className="vl-page-title">{title}</h1>}
    </SidebarArea>
  );
}
