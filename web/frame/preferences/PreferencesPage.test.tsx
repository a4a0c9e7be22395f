import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { selectConsentStorage } from '../../api/consent';
import { Session } from '../../api/session';
import { SessionProvider } from '../../api/SessionProvider';
import { host } from '../../host/bridge';
import { prefsStore } from '../prefs';
import { resetToasts, ToastHost } from '../shared/ui/toasts';
import { PreferencesPage, type PrefTab } from './PreferencesPage';
import { cleanDeviceLabel } from './devices';

function reply(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status });
}

function signedInSession(signedIn: boolean): Session {
  const fetch = vi.fn(async (input: RequestInfo | URL) => {
    const url = String(input);
    if (url.endsWith('/v1/client-config')) return reply(200, { appUrl: 'https://site.test' });
    if (url.endsWith('/v1/auth/token')) return reply(200, { token: 'h.eyJleHAiOjQxMDI0NDQ4MDB9.s' });
    if (url.endsWith('/v1/me')) return reply(200, { user: { id: 'u', email: 'ada@x.org' } });
    return reply(200, {});
  });
  return new Session({
    base: 'https://api.test',
    tokenStore: {
      get: async () => (signedIn ? 'sess' : null),
      set: async () => undefined,
      clear: async () => undefined,
    },
    locale: () => 'en-GB',
    fetch: fetch as unknown as typeof globalThis.fetch,
  });
}

function Page({
  session,
  initial,
  navigate,
}: {
  session: Session;
  initial: PrefTab;
  navigate?: (p: string) => void;
}) {
  const [tab, setTab] = useState<PrefTab>(initial);
  return (
    <SessionProvider session={session}>
      <PreferencesPage tab={tab} onTab={setTab} navigate={navigate ?? vi.fn()} />
      <ToastHost />
    </SessionProvider>
  );
}

async function renderPage(initial: PrefTab, signedIn = true, navigate?: (p: string) => void) {
  const session = signedInSession(signedIn);
  render(<Page session={session} initial={initial} navigate={navigate} />);
  await waitFor(() => expect(session.state.status).toBe(signedIn ? 'signed-in' : 'signed-out'));
  return session;
}

beforeEach(() => {
  localStorage.clear();
  selectConsentStorage('local');
});
afterEach(() => {
  act(() => resetToasts());
  vi.restoreAllMocks();
  Object.defineProperty(navigator, 'globalPrivacyControl', { value: false, configurable: true });
});

describe('App preferences', () => {
  it('moves between the four tabs with the arrow keys', async () => {
    const user = userEvent.setup();
    await renderPage('av');
    screen.getByRole('tab', { name: 'Audio and video' }).focus();
    await user.keyboard('{ArrowLeft}');
    expect(screen.getByRole('tab', { name: 'About' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByRole('tab', { name: 'About' })).toHaveFocus();
    expect(screen.getAllByRole('tab').map((t) => t.tabIndex)).toEqual([-1, -1, -1, 0]);
    await user.keyboard('{Home}');
    expect(screen.getByRole('tabpanel')).toHaveAccessibleName('Audio and video');
  });

  it('writes audio and video switches at once, and says when there is no camera', async () => {
    const user = userEvent.setup();
    await renderPage('av');
    expect(await screen.findByText('No camera available')).toBeInTheDocument();
    await user.click(screen.getByRole('switch', { name: 'Join with camera on' }));
    expect(prefsStore.get().startWithCamera).toBe(false);
    expect(JSON.parse(localStorage.getItem('velmora.prefs.v1') ?? '{}').startWithCamera).toBe(false);
    expect(screen.getByRole('combobox', { name: 'Camera' })).toHaveTextContent('System default');
  });

  it('asks signed-out users to sign in for notifications', async () => {
    await renderPage('notif', false);
    expect(
      screen.getByText('Sign in to your workspace to get notified when candidates finish their interviews.'),
    ).toBeInTheDocument();
  });

  it('shows a toast when notifications are refused', async () => {
    const user = userEvent.setup();
    vi.spyOn(host, 'notificationsAllowed').mockResolvedValue(false);
    await renderPage('notif');
    await user.click(screen.getByRole('button', { name: 'Send a test notification' }));
    expect(
      await screen.findByText('Notifications are off for Velmora in your system settings.'),
    ).toBeInTheDocument();
  });

  it('changes the theme, keeps the analytics switch off and disabled under GPC, and signs out to /', async () => {
    const user = userEvent.setup();
    Object.defineProperty(navigator, 'globalPrivacyControl', { value: true, configurable: true });
    const navigate = vi.fn();
    const session = await renderPage('general', true, navigate);
    await user.click(screen.getByRole('radio', { name: 'Light' }));
    expect(localStorage.getItem('vl.theme')).toBe('light');
    const analytics = screen.getByRole('switch', { name: 'Usage analytics' });
    expect(analytics).toHaveAttribute('aria-checked', 'false');
    expect(analytics).toBeDisabled();
    await user.click(screen.getByRole('switch', { name: 'Check for updates automatically' }));
    expect(localStorage.getItem('velmora.checkUpdates')).toBe('0');
    expect(screen.getByText('Signed in as ada@x.org')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Sign out' }));
    await waitFor(() => expect(navigate).toHaveBeenCalledWith('/'));
    expect(session.state.status).toBe('signed-out');
  });

  it('tells a development build apart and shows the engine state', async () => {
    await renderPage('about');
    expect(await screen.findByText('Version 1.0.0 · development build')).toBeInTheDocument();
    expect(await screen.findByText('Running')).toHaveClass('vl-pill-green');
  });
});

describe('device labels', () => {
  it.each([
    ['HD Webcam C920 (046d:082d)', 'HD Webcam C920'],
    ['Built-in Audio Analog Stereo', 'Built-in Audio Analog Stereo'],
    ['Mic (ab:12)', 'Mic (ab:12)'],
  ])('%j shows as %j', (label, shown) => {
    expect(cleanDeviceLabel(label)).toBe(shown);
  });
});
