import { screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { json, type testServer } from '../../api/testServer';
import { useFlow, type FlowRecord } from '../../shell/flow';
import { useRouter } from '../../shell/RouterProvider';
import { renderInFlow } from '../testing/render';
import { JoinPage } from './JoinPage';

afterEach(() => vi.unstubAllGlobals());

const interview = {
  code: 'K7QM-4D2P',
  available: true,
  company: { name: 'Harbour & Pine Ltd' },
  role: { title: 'Operations Coordinator', durationMin: 20 },
};

function Where() {
  const { entry } = useRouter();
  const { flow } = useFlow();
  return (
    <output aria-label="where">
      {entry} {flow.code ?? '-'} {flow.inviteToken ?? '-'} {flow.session ? 'session' : '-'}
    </output>
  );
}

function show(initialFlow: FlowRecord = { home: '/' }, initial = '/join') {
  const { server } = renderInFlow(
    <>
      <JoinPage />
      <Where />
    </>,
    { initial, flow: initialFlow },
  );
  return { server, user: userEvent.setup() };
}

const lookups = (server: ReturnType<typeof testServer>) =>
  server.seen.filter((r) => r.path.startsWith('/v1/public/interviews/')).map((r) => r.path);

describe('the join page', () => {
  it('a pasted invitation link fills the code and keeps its token for the flow', async () => {
    const { server, user } = show({ home: '/', session: { old: true } });
    server.on('GET /v1/public/interviews/K7QM-4D2P?t=inv%2F1', json(200, interview));
    await user.click(screen.getByLabelText('Interview code or link'));
    await user.paste('https://velmora.example/i/k7qm4d2p?t=inv%2F1');
    expect(screen.getByLabelText('Interview code or link')).toHaveValue('K7QM-4D2P');
    expect(await screen.findByText('Code found', { exact: false })).toBeVisible();
    expect(screen.getByText('Harbour & Pine Ltd · about 20 minutes')).toBeVisible();
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    // The old session is gone: a new code starts a new interview.
    expect(screen.getByRole('status', { name: 'where' })).toHaveTextContent(
      '/join/details K7QM-4D2P inv/1 -',
    );
    expect(lookups(server)).toEqual(['/v1/public/interviews/K7QM-4D2P?t=inv%2F1']);
  });

  it('an unavailable code goes to its state page', async () => {
    const { server, user } = show({ home: '/' }, '/join?code=FN7C-Q2RD');
    server.on(
      'GET /v1/public/interviews/FN7C-Q2RD',
      json(200, { ...interview, code: 'FN7C-Q2RD', available: false, reason: 'invite_only' }),
    );
    expect(await screen.findByText('Not available')).toBeVisible();
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    expect(screen.getByRole('status', { name: 'where' })).toHaveTextContent('/state/invite_only');
  });

  it.each([
    [404, { error: { code: 'not_found', message: 'x' } }, "We couldn't find that code."],
    [
      403,
      { error: { code: 'turnstile_required', message: 'x' } },
      'Sign in to keep looking up interview codes.',
    ],
    [
      500,
      { error: { code: 'error', message: 'x' } },
      'Something went wrong looking up that code. Try again.',
    ],
  ])('a %i answer shows its status line', async (status, body, text) => {
    const { server, user } = show();
    server.on('GET /v1/public/interviews/ZZZZ-ZZZZ', json(status, body));
    await user.type(screen.getByLabelText('Interview code or link'), 'zzzzzzzz');
    expect(screen.getByLabelText('Interview code or link')).toHaveValue('ZZZZ-ZZZZ');
    expect(await screen.findByText(text, { exact: false })).toBeVisible();
    expect(screen.getByRole('button', { name: 'Continue' })).toBeDisabled();
  });
});
