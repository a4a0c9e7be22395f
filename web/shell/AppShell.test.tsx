import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE } from '../api/config';
import { setConsent } from '../api/consent';
import { resetMeasure, setMeasureSink, type MeasureBody } from '../api/measure';
import { queryCache } from '../api/query';
import { Session, type Me } from '../api/session';
import { SessionProvider } from '../api/SessionProvider';
import { json, jwt, testServer } from '../api/testServer';
import { host } from '../host/bridge';
import { LocaleProvider } from '../i18n/LocaleProvider';
import { AppShell } from './AppShell';
import { FlowProvider, useFlow } from './flow';
import { usePlatform } from './platform';
import { RouterProvider, useRouter } from './RouterProvider';
import { buildRouteTable, type Params } from './routes';

const candidate: Me = {
  user: { id: 'u1', email: 'ngozi@example.com', name: 'Ngozi Eze', accountKind: 'CANDIDATE' },
};

// Flow pages as later areas contribute them: each shows what the shell handed it.
function JoinPage() {
  const { flow } = useFlow();
  const { query, navigate } = useRouter();
  return (
    <main className="cv-page">
      <h1>Join page</h1>
      <p>
        code {query.get('code')} token {query.get('t') ?? '-'} flow {flow.code} {flow.inviteToken ?? '-'} home{' '}
        {flow.home}
      </p>
      <button type="button" onClick={() => navigate('/interview')}>
        enter room
      </button>
      <button type="button" onClick={() => navigate('/join/check')}>
        device check
      </button>
    </main>
  );
}
function RoomPage() {
  const { back } = useRouter();
  return (
    <>
      <h1>Room</h1>
      <button type="button" onClick={() => back()}>
        leave room
      </button>
    </>
  );
}
function CheckPage() {
  const { flow } = useFlow();
  return (
    <h1>
      Device check for {flow.practice?.roleTitle} by {flow.details?.name} back to {flow.home}
    </h1>
  );
}
function Broken(): never {
  throw new Error('render failed');
}
let breakHome = false;
function CandidateHome({ params }: { params: Params }) {
  const platform = usePlatform();
  if (breakHome) Broken();
  return (
    <section>
      <h1>Candidate home {Object.keys(params).length}</h1>
      <button type="button" onClick={() => platform.navigate('/me/practice')}>
        practice
      </button>
    </section>
  );
}

const table = buildRouteTable([
  {
    screens: [
      { path: '/join', title: () => 'Join an interview', page: JoinPage },
      { path: '/join/check', guard: 'session', title: () => 'Device check', page: CheckPage },
      { path: '/interview', title: () => 'Interview', page: RoomPage },
    ],
    candidate: [{ path: '/me', title: () => 'Home', page: CandidateHome }],
  },
]);

function setup({
  token = null as string | null,
  me = candidate as Me | null,
  account = undefined as (() => Me | null) | undefined,
  pending = null as string | null,
} = {}) {
  // The device sign-in calls go straight to the service's address, without the session.
  const server = testServer(API_BASE);
  vi.stubGlobal('fetch', server.fetch);
  let stored = token;
  server.on('GET /v1/client-config', json(200, { appUrl: 'https://site.test' }));
  server.on('GET /v1/auth/token', () =>
    stored ? json(200, { token: jwt({ exp: Date.now() / 1000 + 3600 }) }) : json(401, {}),
  );
  server.on('GET /v1/me', () => {
    const now = account ? account() : me;
    return now ? json(200, now) : json(401, {});
  });
  server.on('POST /v1/auth/sign-out', () => new Response(null, { status: 204 }));
  server.on('GET /v1/me/home', json(200, { todo: [{}, {}] }));
  const session = new Session({
    base: server.base,
    locale: () => 'en-GB',
    fetch: server.fetch,
    tokenStore: {
      get: async () => stored,
      set: async (t) => {
        stored = t;
      },
      clear: async () => {
        stored = null;
      },
    },
  });
  let deepLink: (link: string) => void = () => undefined;
  let menu: (id: string) => void = () => undefined;
  vi.spyOn(host, 'onDeepLink').mockImplementation((h) => {
    deepLink = h;
    return () => undefined;
  });
  vi.spyOn(host, 'onMenu').mockImplementation((h) => {
    menu = h;
    return () => undefined;
  });
  const pendingLink = vi.spyOn(host, 'pendingLink').mockResolvedValue(pending);
  const menuState = vi.spyOn(host, 'setMenuState');
  render(
    <SessionProvider session={session}>
      <LocaleProvider languages={['en-GB']}>
        <RouterProvider>
          <FlowProvider>
            <AppShell table={table} />
          </FlowProvider>
        </RouterProvider>
      </LocaleProvider>
    </SessionProvider>,
  );
  return {
    server,
    session,
    pendingLink,
    setToken: (t: string) => {
      stored = t;
    },
    menuState,
    deepLink: (link: string) => act(() => deepLink(link)),
    menu: (id: string) => act(() => menu(id)),
  };
}

describe('application shell', () => {
  beforeEach(() => {
    localStorage.clear();
    localStorage.setItem('velmora.checkUpdates', '0');
    queryCache.clear();
    breakHome = false;
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  it('lands a signed-in candidate in the portal and signs out to the welcome page', async () => {
    const { menuState } = setup({ token: 'sess' });
    expect(await screen.findByRole('heading', { name: 'Candidate home 0' })).toBeInTheDocument();
    const nav = screen.getByRole('navigation', { name: 'Velmora' });
    expect(within(nav).getByRole('link', { name: 'Home' })).toHaveAttribute('aria-current', 'page');
    expect(await within(nav).findByText('2 to take')).toBeInTheDocument();
    expect(document.title).toBe('Home · Velmora');
    expect(menuState).toHaveBeenLastCalledWith({ signedIn: true, hasWorkspace: false });

    await userEvent.click(within(nav).getByRole('button', { name: /Ngozi Eze/ }));
    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    expect(await screen.findByRole('heading', { name: 'Your interview, on your time.' })).toBeInTheDocument();
    expect(menuState).toHaveBeenLastCalledWith({ signedIn: false, hasWorkspace: false });
  });

  it('shows unknown candidate paths as home and keeps the shell usable when a page throws', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    setup({ token: 'sess' });
    await screen.findByRole('heading', { name: 'Candidate home 0' });
    breakHome = true;
    await userEvent.click(screen.getByRole('link', { name: 'Practice' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('This page hit a problem');
    expect(console.error).toHaveBeenCalledWith('[screen]', expect.any(Error));
    breakHome = false;
    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByRole('heading', { name: 'Candidate home 0' })).toBeInTheDocument();
  });

  it('starts the join flow from an interview link while signed out, and ignores links in the room', async () => {
    const { deepLink } = setup();
    await screen.findByRole('heading', { name: 'Your interview, on your time.' });
    deepLink('velmora://join?code=km7q4d2p&t=inv%201');
    expect(
      await screen.findByText('code KM7Q-4D2P token inv 1 flow KM7Q-4D2P inv 1 home /'),
    ).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'enter room' }));
    await screen.findByRole('heading', { name: 'Room' });
    deepLink('velmora://join?code=ABCD-2345');
    deepLink('velmora://practice?run=r1');
    expect(screen.getByRole('heading', { name: 'Room' })).toBeInTheDocument();
  });

  it('sends a practice link to sign-in first, then opens the run once signed in', async () => {
    const { deepLink, server, session } = setup({ me: candidate });
    server.on('POST /v1/auth/device/start', json(503, {}));
    server.on(
      'POST /v1/me/practice/r%2F1/start',
      json(200, { sessionId: 's1', role: { title: 'Data analyst' } }),
    );
    await screen.findByRole('heading', { name: 'Your interview, on your time.' });
    deepLink('velmora://practice?run=r/1');
    expect(await screen.findByRole('heading', { name: 'Sign in with your browser' })).toBeInTheDocument();
    // The browser's approval is the device page's business; the session signs in directly here.
    await act(() => session.signInWithToken('sess'));
    expect(
      await screen.findByRole('heading', {
        name: 'Device check for Data analyst by Ngozi Eze back to /me/practice',
      }),
    ).toBeInTheDocument();
    expect(server.calls('POST /v1/me/practice/r%2F1/start')).toHaveLength(1);
  });

  it('shows a practice run that fails to open in the notice area', async () => {
    const { deepLink, server } = setup({ token: 'sess' });
    server.on(
      'POST /v1/me/practice/r9/start',
      json(404, { error: { code: 'not_found', message: 'No such run.' } }),
    );
    await screen.findByRole('heading', { name: 'Candidate home 0' });
    deepLink('velmora://practice?run=r9');
    expect(await screen.findByText('No such run.')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Practice' })).toHaveAttribute('aria-current', 'page');
  });

  it('guards flow pages, and runs menu commands except during an interview', async () => {
    const { menu } = setup({ token: 'sess' });
    await screen.findByRole('heading', { name: 'Candidate home 0' });
    menu('shortcuts');
    const sheet = await screen.findByRole('dialog', { name: 'Keyboard shortcuts' });
    expect(within(sheet).getByText('Mute or unmute')).toBeInTheDocument();
    expect(within(sheet).getAllByText(/^Ctrl\+/)).toHaveLength(9);
    await userEvent.click(within(sheet).getByRole('button', { name: 'Close' }));

    menu('join');
    expect(await screen.findByText(/^code\s+token - flow\s+- home \/me$/)).toBeInTheDocument();
    // the device check without a session in the flow falls back to the join page
    await userEvent.click(screen.getByRole('button', { name: 'device check' }));
    expect(await screen.findByRole('heading', { name: 'Join page' })).toBeInTheDocument();
    menu('new-role');
    expect(screen.getByRole('heading', { name: 'Join page' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'enter room' }));
    await screen.findByRole('heading', { name: 'Room' });
    menu('preferences');
    menu('sign-out');
    expect(screen.getByRole('heading', { name: 'Room' })).toBeInTheDocument();
  });

  it('runs a device sign-in from the welcome page; the browser link polls at once and Cancel goes back', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const { server, deepLink } = setup({ me: candidate });
    server.on(
      'POST /v1/auth/device/start',
      json(200, {
        authorizeUrl: 'https://site.test/device',
        userCode: 'K7QM-4D2P',
        state: 's 1',
        expiresAt: new Date(Date.now() + 600_000).toISOString(),
      }),
    );
    server.on('GET /v1/auth/device/poll?state=s%201', json(200, { status: 'PENDING' }));
    await userEvent.click(await screen.findByRole('link', { name: 'Create a free account' }));
    expect(
      await screen.findByRole('heading', { name: 'Create your account in your browser' }),
    ).toBeInTheDocument();
    expect(await screen.findByText('Code K 7 Q M - 4 D 2 P')).toBeInTheDocument();
    expect(screen.getByText('K7QM-4D2P')).toHaveAttribute('aria-hidden', 'true');
    expect(open).toHaveBeenCalledWith('https://site.test/device', '_blank', 'noopener,noreferrer');
    expect(server.calls('POST /v1/auth/device/start')[0]?.body).toMatchObject({ mode: 'signup' });

    deepLink('velmora://auth?done=1');
    await vi.waitFor(() => expect(server.calls('GET /v1/auth/device/poll?state=s%201')).toHaveLength(1));
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(await screen.findByRole('heading', { name: 'Your interview, on your time.' })).toBeInTheDocument();
    deepLink('velmora://auth?done=1');
    await new Promise((r) => setTimeout(r, 20));
    expect(server.calls('GET /v1/auth/device/poll?state=s%201')).toHaveLength(1);
  });

  it('shows the error view with Try again when the service cannot start a sign-in', async () => {
    const { server } = setup({ me: null });
    server.on('POST /v1/auth/device/start', 'network');
    await userEvent.click(await screen.findByRole('button', { name: 'Sign in' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      "Can't reach Velmora. Check your connection and try again.",
    );
    server.on('POST /v1/auth/device/start', json(500, {}));
    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await vi.waitFor(() => expect(server.calls('POST /v1/auth/device/start')).toHaveLength(2));
    expect(await screen.findByRole('alert')).toBeInTheDocument();
  });

  it('takes an invited organiser from the set-up page to the workspace once they have finished', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    let joined = false;
    const invited: Me = {
      user: { id: 'u5', email: 'sam@example.com', accountKind: 'HIRING' },
      pendingInvite: { token: 'inv/7', workspaceName: 'Harbour & Pine Ltd' },
    };
    setup({
      token: 'sess',
      account: () =>
        joined ? { ...invited, pendingInvite: null, workspace: { name: 'Harbour & Pine Ltd' } } : invited,
    });
    expect(await screen.findByRole('heading', { name: 'Join Harbour & Pine Ltd' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Accept invitation' }));
    expect(open).toHaveBeenCalledWith('https://site.test/invite/inv%2F7', '_blank', 'noopener,noreferrer');
    await userEvent.click(screen.getByRole('button', { name: "I've finished" }));
    expect(screen.getByRole('heading', { name: 'Join Harbour & Pine Ltd' })).toBeInTheDocument();
    joined = true;
    await userEvent.click(screen.getByRole('button', { name: "I've finished" }));
    const nav = await screen.findByRole('navigation', { name: 'Workspace' });
    expect(screen.getByRole('link', { name: 'Overview' })).toHaveAttribute('aria-current', 'page');
    expect(nav).toHaveTextContent('Harbour & Pine Ltd');
    expect(await screen.findByRole('heading', { name: "This page doesn't exist" })).toBeInTheDocument();
  });

  it('measures the interview from entering the room to leaving it or closing the page, once each', async () => {
    setConsent({ analytics: true });
    const sent: MeasureBody[] = [];
    setMeasureSink((body) => sent.push(body));
    const names = () => sent.flatMap((b) => b.events.map((e) => `${e.name}:${e.params.mode}`));
    const { deepLink } = setup();
    await screen.findByRole('heading', { name: 'Your interview, on your time.' });
    deepLink('velmora://join?code=ABCD2345');
    await userEvent.click(await screen.findByRole('button', { name: 'enter room' }));
    expect(names()).toEqual(['interview_start:interview']);
    window.dispatchEvent(new Event('pagehide'));
    await userEvent.click(screen.getByRole('button', { name: 'leave room' }));
    expect(names()).toEqual(['interview_start:interview', 'interview_end:interview']);
    resetMeasure();
  });

  it('handles the link that started the app once the account is known, and asks for it only once', async () => {
    const { pendingLink, session } = setup({ token: 'sess', pending: 'https://site.test/i/KM7Q-4D2P?t=abc' });
    expect(
      await screen.findByText('code KM7Q-4D2P token abc flow KM7Q-4D2P abc home /me'),
    ).toBeInTheDocument();
    await act(() => session.retry());
    await screen.findByRole('heading', { name: 'Join page' });
    expect(pendingLink).toHaveBeenCalledTimes(1);
  });
});
