import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { API_BASE } from '../../api/config';
import { Session } from '../../api/session';
import { SessionProvider } from '../../api/SessionProvider';
import { json, jwt, testServer } from '../../api/testServer';
import { LocaleProvider } from '../../i18n/LocaleProvider';
import { FlowProvider, useFlow, type FlowRecord } from '../../shell/flow';
import { RouterProvider, useRouter } from '../../shell/RouterProvider';
import { DetailsPage } from './DetailsPage';
import type { PublicInterview } from './types';

afterEach(() => vi.unstubAllGlobals());

const interview: PublicInterview = {
  code: 'K7QM-4D2P',
  available: true,
  company: { name: 'Harbour & Pine Ltd', about: 'We move produce' },
  role: { title: 'Operations Coordinator', kind: 'HIRING', durationMin: 20 },
};

function Where() {
  const { entry } = useRouter();
  const { flow } = useFlow();
  const available = (flow.interview as PublicInterview | undefined)?.available;
  return (
    <output aria-label="where">
      {entry} {flow.session ? 'session' : '-'} {String(available)}{' '}
      {flow.details?.phone === '' ? 'no-phone' : '-'}
    </output>
  );
}

function show(flow: FlowRecord = { home: '/', code: interview.code, interview }) {
  const server = testServer(API_BASE);
  server.on('GET /v1/client-config', json(200, {}));
  server.on('GET /v1/auth/token', json(200, { token: jwt({ exp: Date.now() / 1000 + 3600 }) }));
  server.on('GET /v1/me', json(200, { user: { id: 'u1', email: 'ngozi@example.com', name: 'Ngozi Eze' } }));
  const session = new Session({
    base: server.base,
    locale: () => 'en-GB',
    fetch: server.fetch,
    tokenStore: {
      get: async () => 'session-token',
      set: async () => undefined,
      clear: async () => undefined,
    },
  });
  vi.stubGlobal('fetch', server.fetch);
  render(
    <SessionProvider session={session}>
      <LocaleProvider languages={['en-GB']}>
        <RouterProvider initial="/join/details">
          <FlowProvider initial={flow}>
            <DetailsPage />
            <Where />
          </FlowProvider>
        </RouterProvider>
      </LocaleProvider>
    </SessionProvider>,
  );
  return { server, user: userEvent.setup() };
}

const sessionsBodies = (server: ReturnType<typeof testServer>) =>
  server.seen.filter((r) => r.path.endsWith('/sessions')).map((r) => r.body as Record<string, unknown>);

describe('the details page', () => {
  it('asks for the e-mail code, resends without it, and sends the six digits however typed', async () => {
    const { server, user } = show();
    const verify = json(400, {
      error: { code: 'verify_email', message: 'We sent a code to ngozi@example.com.' },
    });
    server.on('POST /v1/public/interviews/K7QM-4D2P/sessions', verify);
    await user.click(await screen.findByRole('checkbox'));
    await user.click(screen.getByRole('button', { name: 'Continue to device check' }));
    expect(
      await screen.findByText(
        'We sent a code to ngozi@example.com. It can take a minute to arrive, so check spam too.',
      ),
    ).toBeVisible();

    server.on(
      'POST /v1/public/interviews/K7QM-4D2P/sessions',
      json(400, { error: { code: 'verify_email', message: 'We sent a new code.' } }),
    );
    await user.click(screen.getByRole('button', { name: 'Send a new code' }));
    expect(await screen.findByText(/^We sent a new code\./)).toBeVisible();

    await user.click(screen.getByRole('button', { name: 'Confirm and continue' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Enter the 6-digit code from the email.');
    expect(screen.getByLabelText('Code from your email')).toHaveFocus();

    server.on(
      'POST /v1/public/interviews/K7QM-4D2P/sessions',
      json(200, { sessionId: 's1', token: 'vlt_x' }),
    );
    await user.type(screen.getByLabelText('Code from your email'), '123 456');
    await user.click(screen.getByRole('button', { name: 'Confirm and continue' }));
    expect(await screen.findByText('/join/check session true no-phone')).toBeVisible();

    const bodies = sessionsBodies(server);
    expect(bodies.map((b) => b.emailCode ?? null)).toEqual([null, null, '123456']);
    expect(bodies[2]).toMatchObject({ name: 'Ngozi Eze', email: 'ngozi@example.com', consent: true });
    expect(bodies[2]).not.toHaveProperty('phone');
  });

  it.each([
    ['paused', '/state/paused - false -'],
    // Another device may close it in a minute, so the interview stays available.
    ['in_progress', '/state/in_progress - true -'],
  ])('a 409 %s replaces the page with its state page', async (code, where) => {
    const { server, user } = show();
    server.on('POST /v1/public/interviews/K7QM-4D2P/sessions', json(409, { error: { code, message: 'x' } }));
    await user.click(await screen.findByRole('checkbox'));
    await user.click(screen.getByRole('button', { name: 'Continue to device check' }));
    expect(await screen.findByText(where)).toBeVisible();
  });

  it('a short name stops the form before anything is sent', async () => {
    const { server, user } = show();
    const name = await screen.findByLabelText('Full name');
    await user.clear(name);
    await user.type(name, ' N ');
    await user.click(screen.getByRole('button', { name: 'Continue to device check' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Enter your full name.');
    expect(name).toHaveFocus();
    expect(sessionsBodies(server)).toEqual([]);
  });
});
