// What the candidate and workspace areas share: the sidebar frame around the routed page, the
// document title, the count badge on a nav item and the sidebar's foot.
import { Suspense, useEffect, type ReactNode } from 'react';
import { Button } from '../frame/shared/ui/Button';
import { PageSkeleton } from '../frame/shared/ui/Skeleton';
import { useT } from '../i18n/LocaleProvider';
import { PageErrorBoundary } from './ErrorBoundary';
import { AccountMenu, type AccountMenuItem } from './layout/AccountMenu';
import { SidebarShell } from './layout/SidebarShell';
import { PlatformProvider, usePlatform, type PagePlatform } from './platform';

/** The sidebar shell around an area's page; a page that throws resets when `path` changes. */
export function SidebarArea({
  platform,
  nav,
  navLabel,
  title,
  path,
  children,
}: {
  platform: PagePlatform;
  nav: ReactNode;
  navLabel: string;
  /** The page's title, shown in the window's title. */
  title: string;
  path: string;
  children: ReactNode;
}) {
  const t = useT();
  useEffect(() => {
    document.title = t('appShell.documentTitle', { title });
  }, [t, title]);

  return (
    <PlatformProvider value={platform}>
      <SidebarShell nav={nav} navLabel={navLabel}>
        <PageErrorBoundary resetKey={path}>
          <Suspense fallback={<PageSkeleton />}>{children}</Suspense>
        </PageErrorBoundary>
      </SidebarShell>
    </PlatformProvider>
  );
}

/** A nav item's count: the number for the eye, `label` for screen readers. */
export function NavBadge({ count, label }: { count: number; label: string }) {
  return (
    <span className="vl-nav-badge">
      <span aria-hidden="true">{count}</span>
      <span className="vl-sr">{label}</span>
    </span>
  );
}

/**
 * The sidebar's foot: on the desktop the join button, on the web a link to the desktop app;
 * then the account menu with the area's `items` followed by the help centre.
 */
export function NavFoot({ joinLabel, items }: { joinLabel: string; items: AccountMenuItem[] }) {
  const t = useT();
  const platform = usePlatform();
  return (
    <div className="vl-nav-foot">
      {platform.kind === 'desktop' ? (
        <Button variant="primary" onClick={platform.joinInterview}>
          {joinLabel}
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
          ...items,
          {
            label: t('appShell.helpCentre'),
            onSelect: () => platform.openExternal(`${platform.appUrl}/help`),
          },
        ]}
      />
    </div>
  );
}
