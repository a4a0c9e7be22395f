// The root of every page: decides the page for the path and session, keeps users on the
// right pages, and carries out deep links and native menu commands.
import './shell.css';
import { lazy, Suspense, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { ConsentBanner } from '../api/ConsentBanner';
import { recordInterviewEnd, recordMeasure } from '../api/measure';
import { useSession } from '../api/SessionProvider';
import { readAppMode, autoUpdate } from '../frame/prefs';
import { BrandLoader } from '../frame/shared/ui/BrandLoader';
import { PageSkeleton } from '../frame/shared/ui/Skeleton';
import { checkUpdates } from '../frame/updates';
import { host } from '../host/bridge';
import { getT } from '../i18n/current';
import { useT } from '../i18n/LocaleProvider';
import { toServiceError } from '../api/errors';
import { CandidateArea } from './CandidateArea';
import { flowHomeFor, readDeepLink, type LinkState } from './deepLinks';
import { PageErrorBoundary } from './ErrorBoundary';
import { useFlow, type FlowRecord } from './flow';
import { hasWorkspace, redirectFor } from './landing';
import { OfflinePage } from './layout/OfflinePage';
import { raiseSearchShortcut, readMenuCommand } from './menuCommands';
import { NoticeArea, showNotice } from './notice';
import { candidateActions, type RunSession } from './platform';
import { isKnownPath, resolveRoute, type Resolved } from './resolve';
import { useRouter } from './RouterProvider';
import { routeTable as defaultTable, type RouteTable } from './routes';
import { ShortcutsSheet } from './ShortcutsSheet';
import { AUTH_RETURN_EVENT, DeviceSignInPage } from './signin/DeviceSignInPage';
import { SetupPage } from './signin/SetupPage';
import { WelcomePage } from './signin/WelcomePage';
import { WorkspaceArea } from './WorkspaceArea';

const PreferencesPage = lazy(() =>
  import('../frame/preferences/PreferencesPage').then((m) => ({ default: m.PreferencesPage })),
);

const FOCUS_DELAYS_MS = [0, 200, 800];
const isMac = () => typeof navigator !== 'undefined' && /Mac/.test(navigator.userAgent);

function windowTitle(
  resolved: Resolved,
  t: ReturnType<typeof useT>,
  flow: FlowRecord,
  workspace?: string,
): string {
  switch (resolved.kind) {
    case 'candidate':
      return t('appShell.title.candidate');
    case 'workspace':
      return t('appShell.title.workspace', { workspace: workspace ?? '' });
    case 'preferences':
      return t('prefs.windowTitle');
    case 'screen':
      return resolved.route.title(t, flow);
    default:
      return t('frame.windowTitle');
  }
}

/** Puts the focus on the page's heading when nothing else holds it. */
function focusHeading(): void {
  const active = document.activeElement;
  if (active && active !== document.body && active !== document.documentElement) return;
  const heading = document.querySelector<HTMLElement>('.cv-page h1');
  if (!heading) return;
  if (!heading.hasAttribute('tabindex')) heading.setAttribute('tabindex', '-1');
  heading.focus({ preventScroll: true });
}

export function AppShell({ table = defaultTable }: { table?: RouteTable }) {
  const t = useT();
  const session = useSession();
  const router = useRouter();
  const flowValue = useFlow();
  const { flow } = flowValue;
  const { status, me } = session;
  const { path, query, entry, navigate } = router;
  const [shortcuts, setShortcuts] = useState(false);
  const workspace = hasWorkspace(me);
  const signedIn = status === 'signed-in';

  const resolved = resolveRoute({ path, status, me, flow, table });
  const redirect =
    resolved.kind === 'guard'
      ? resolved.to
      : redirectFor({
          path,
          query,
          status,
          me,
          flow,
          mode: readAppMode(),
          known: isKnownPath(path, table),
        });

  useEffect(() => {
    if (redirect) navigate(redirect, { replace: true });
  }, [redirect, navigate]);

  // ---- the latest state for handlers that outlive a render (host events, timers) ----
  const latest = useRef({ session, router, flowValue });
  useLayoutEffect(() => {
    latest.current = { session, router, flowValue };
  });

  const title = windowTitle(resolved, t, flow, me?.workspace?.name);
  useEffect(() => {
    if (resolved.kind === 'preferences' || resolved.kind === 'loader') return;
    if (host.kind === 'desktop') void host.setTitle(title);
    if (resolved.kind !== 'candidate' && resolved.kind !== 'workspace') document.title = title;
  }, [title, resolved.kind]);

  useEffect(() => {
    if (status === 'loading') return;
    void host.setMenuState({ signedIn, hasWorkspace: workspace });
  }, [status, signedIn, workspace]);

  // The flow's way home follows the account's workspace while no interview is under way.
  useEffect(() => {
    if (status === 'loading') return;
    const { flow: current, setFlow: set } = latest.current.flowValue;
    if (current.interview || current.session) return;
    const home = workspace ? '/dashboard' : '/';
    if (current.home !== home) set((old) => ({ ...old, home }));
  }, [workspace, status]);

  const updateChecked = useRef(false);
  useEffect(() => {
    if (updateChecked.current || status === 'loading') return;
    updateChecked.current = true;
    if (autoUpdate()) void checkUpdates(false);
  }, [status]);

  // ---- deep links ----
  const waitingRun = useRef<string | null>(null);

  const openPracticeRun = useRef(async (run: string) => {
    try {
      const started = await latest.current.session.api.post<RunSession>(
        `/v1/me/practice/${encodeURIComponent(run)}/start`,
      );
      const { session: now, router: nowRouter, flowValue: nowFlow } = latest.current;
      candidateActions({
        path: nowRouter.path,
        me: now.me,
        api: now.api,
        navigate: nowRouter.navigate,
        setFlow: nowFlow.setFlow,
        info: () => host.info(),
        alert: async () => undefined,
      }).runPractice(started);
    } catch (error) {
      const message = toServiceError(error).message;
      showNotice(message || getT()('appShell.practiceRunFailed'));
      latest.current.router.navigate('/me/practice');
    }
  });

  const handleLink = useRef((link: unknown) => {
    const { session: s, router: r, flowValue: f } = latest.current;
    const state: LinkState = { path: r.path, status: s.status, hasWorkspace: hasWorkspace(s.me) };
    const action = readDeepLink(link, state);
    switch (action.kind) {
      case 'auth-return':
        window.dispatchEvent(new Event(AUTH_RETURN_EVENT));
        return;
      case 'practice-after-sign-in':
        waitingRun.current = action.run;
        r.navigate('/signin');
        return;
      case 'practice':
        void openPracticeRun.current(action.run);
        return;
      case 'join':
        f.setFlow(() => ({
          home: action.home,
          code: action.code,
          ...(action.token ? { inviteToken: action.token } : {}),
        }));
        r.navigate(action.to);
        return;
      case 'ignore':
        return;
    }
  });

  useEffect(() => host.onDeepLink((link) => handleLink.current(link)), []);

  // The link that started the app, asked for once the session knows who is signed in.
  const started = status !== 'loading';
  const askedPending = useRef(false);
  useEffect(() => {
    if (!started || askedPending.current) return;
    askedPending.current = true;
    host.pendingLink().then(
      (link) => {
        if (link) handleLink.current(link);
      },
      () => undefined,
    );
  }, [started]);

  // The practice link that waited for sign-in is handled once the account is in.
  useEffect(() => {
    if (!signedIn || !waitingRun.current) return;
    const run = waitingRun.current;
    waitingRun.current = null;
    void openPracticeRun.current(run);
  }, [signedIn]);

  // ---- native menu ----
  useEffect(() => {
    return host.onMenu((id) => {
      const { session: s, router: r, flowValue: f } = latest.current;
      const action = readMenuCommand(id, { path: r.path, hasWorkspace: hasWorkspace(s.me) });
      switch (action.kind) {
        case 'join':
          f.reset(flowHomeFor({ status: s.status, hasWorkspace: hasWorkspace(s.me) }));
          r.navigate('/join');
          return;
        case 'navigate':
          r.navigate(action.to);
          return;
        case 'check-updates':
          void checkUpdates(true);
          return;
        case 'shortcuts':
          setShortcuts(true);
          return;
        case 'sign-out':
          void s.signOut().then(() => latest.current.router.navigate('/', { replace: true }));
          return;
        case 'search':
          raiseSearchShortcut(isMac());
          return;
        case 'ignore':
          return;
      }
    });
  }, []);

  // ---- focus and scroll on every page change ----
  useEffect(() => {
    window.scrollTo?.({ top: 0 });
    const timers = FOCUS_DELAYS_MS.map((ms) => setTimeout(focusHeading, ms));
    return () => timers.forEach(clearTimeout);
  }, [entry]);

  // ---- interview start and end measurement ----
  const inInterview = path === '/interview';
  const practice = Boolean(flow.practice);
  useEffect(() => {
    if (!inInterview) return;
    const mode = practice ? 'practice' : 'interview';
    const since = Date.now();
    recordMeasure('interview_start', { mode });
    // Leaving the room or closing the page ends it, whichever comes first.
    let ended = false;
    const end = () => {
      if (ended) return;
      ended = true;
      recordInterviewEnd(mode, Date.now() - since);
    };
    window.addEventListener('pagehide', end);
    return () => {
      window.removeEventListener('pagehide', end);
      end();
    };
  }, [inInterview, practice]);

  let body;
  switch (resolved.kind) {
    case 'loader':
      body = <BrandLoader sync />;
      break;
    case 'candidate':
      body = <CandidateArea table={table} />;
      break;
    case 'workspace':
      body = <WorkspaceArea table={table} />;
      break;
    case 'setup':
      body = <SetupPage />;
      break;
    case 'preferences':
      body = (
        <Suspense fallback={<PageSkeleton />}>
          <PreferencesPage
            tab={query.get('tab')}
            onTab={(tab) => navigate(`/app/preferences?tab=${tab}`, { replace: true })}
            navigate={(to) => navigate(to)}
            onBack={() => router.back('/')}
          />
        </Suspense>
      );
      break;
    case 'signin':
      // A new query is a new page: "/signin" and "/signin?mode=signup" never share an attempt.
      body = <DeviceSignInPage key={entry} />;
      break;
    case 'screen': {
      const Page = resolved.route.page;
      body = (
        <PageErrorBoundary resetKey={entry}>
          <Suspense fallback={<BrandLoader />}>
            <Page params={resolved.params} />
          </Suspense>
        </PageErrorBoundary>
      );
      break;
    }
    case 'guard':
      body = null;
      break;
    case 'offline':
      body = <OfflinePage />;
      break;
    case 'welcome':
      body = <WelcomePage />;
      break;
  }

  const consent = path !== '/interview' && path !== '/join/check';
  return (
    <>
      {body}
      <NoticeArea />
      {consent && <ConsentBanner />}
      <ShortcutsSheet open={shortcuts} onClose={() => setShortcuts(false)} mac={isMac()} />
    </>
  );
}
