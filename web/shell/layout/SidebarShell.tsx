// The sidebar layout shared by the workspace and the candidate portal: a navigation column
// and the main area; a drawer at widths up to 900 px, collapsible on wider windows.
import { useEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent, type ReactNode } from 'react';
import { readString, writeString } from '../../frame/storage';
import { firstFocus } from '../../frame/shared/ui/focus';
import { useT } from '../../i18n/LocaleProvider';
import { useRouter } from '../RouterProvider';
import { PageLogo } from './FullPage';
import { MenuIcon, SidebarIcon } from './icons';

export const NAV_COLLAPSED_KEY = 'vl.navCollapsed';
const NARROW = '(max-width: 900px)';

function useNarrow(): boolean {
  return useSyncExternalStore(
    (onChange) => {
      if (typeof window.matchMedia !== 'function') return () => undefined;
      const query = window.matchMedia(NARROW);
      query.addEventListener('change', onChange);
      return () => query.removeEventListener('change', onChange);
    },
    () => typeof window.matchMedia === 'function' && window.matchMedia(NARROW).matches,
    () => false,
  );
}

export function SidebarShell({
  nav,
  navLabel,
  children,
}: {
  nav: ReactNode;
  navLabel: string;
  children: ReactNode;
}) {
  const t = useT();
  const { entry } = useRouter();
  const narrow = useNarrow();
  // The drawer is open for one page only: any navigation closes it.
  const [openOn, setOpenOn] = useState<string | null>(null);
  const open = openOn === entry;
  const setOpen = (value: boolean) => setOpenOn(value ? entry : null);
  const [collapsed, setCollapsed] = useState(() => readString(NAV_COLLAPSED_KEY) === '1');
  const drawer = useRef<HTMLElement>(null);
  const opener = useRef<HTMLButtonElement>(null);
  const main = useRef<HTMLDivElement>(null);
  const drawerOpen = narrow && open;

  useEffect(() => {
    if (!drawerOpen) return;
    const body = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    const root = drawer.current;
    if (root) (root.querySelector<HTMLElement>('a[href]') ?? firstFocus(root) ?? root).focus();
    const back = opener.current;
    return () => {
      document.body.style.overflow = body;
      if (back?.isConnected) back.focus();
    };
  }, [drawerOpen]);

  // Every page change starts at the top of the main area and of the window.
  useEffect(() => {
    main.current?.scrollTo?.({ top: 0 });
    window.scrollTo?.({ top: 0 });
  }, [entry]);

  const toggleCollapsed = () => {
    const next = !collapsed;
    setCollapsed(next);
    writeString(NAV_COLLAPSED_KEY, next ? '1' : '0');
  };

  const onDrawerKey = (e: KeyboardEvent) => {
    if (e.key === 'Escape' && drawerOpen) {
      e.stopPropagation();
      setOpen(false);
    }
  };

  const classes = ['vl-shell', !narrow && collapsed && 'vl-shell-collapsed', drawerOpen && 'vl-shell-drawer']
    .filter(Boolean)
    .join(' ');

  return (
    <div className={classes}>
      {narrow && (
        <header className="vl-topbar">
          <button
            ref={opener}
            type="button"
            className="vl-icon-btn"
            aria-label={t('appShell.openMenu')}
            aria-expanded={drawerOpen}
            onClick={() => setOpen(true)}
          >
            <MenuIcon />
          </button>
          <PageLogo className="vl-topbar-logo" />
        </header>
      )}
      {drawerOpen && <div className="vl-backdrop" onClick={() => setOpen(false)} aria-hidden="true" />}
      <nav
        ref={drawer}
        className="vl-nav"
        aria-label={navLabel}
        hidden={(narrow && !open) || (!narrow && collapsed)}
        tabIndex={-1}
        onKeyDown={onDrawerKey}
      >
        {drawerOpen && (
          <button type="button" className="vl-nav-close" onClick={() => setOpen(false)}>
            {t('appShell.closeMenu')}
          </button>
        )}
        {nav}
      </nav>
      <div ref={main} className="vl-main" inert={drawerOpen}>
        {!narrow && (
          <div className="vl-main-bar">
            <button
              type="button"
              className="vl-icon-btn"
              aria-label={collapsed ? t('appShell.showSidebar') : t('appShell.hideSidebar')}
              aria-pressed={collapsed}
              onClick={toggleCollapsed}
            >
              <SidebarIcon />
            </button>
          </div>
        )}
        {children}
      </div>
    </div>
  );
}
