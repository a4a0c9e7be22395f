import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Session } from '../../api/session';
import { SessionProvider } from '../../api/SessionProvider';
import { json, jwt, testServer } from '../../api/testServer';
import { LocaleProvider } from '../../i18n/LocaleProvider';
import { FlowProvider, useFlow, type FlowRecord } from '../../shell/flow';
import { RouterProvider, useRouter } from '../../shell/RouterProvider';
import type { InterviewSession } from '../room/types';
import { CompletePage } from './CompletePage';
import { testSession } from '../testing/fakes';

const session = testSession({
  llm: { baseUrl: '' },
  role: { title: 'Support engineer', kind: 'BOARD' },
} as Partial<InterviewSession>);

function Probe() {
  const { path } = useRouter();
  const { flow } = useFlow();
  return <output data-testid="probe">{`${path} ${flow.session ? 'session' : 'reset'}`}</output>;
}

function setup(flow: Partial<FlowRecord>, runs: unknown[] = []) {
  const server = testServer();
  server.on('GET /v1/auth/token', () => json(200, { token: jwt({ exp: Date.now() / 1000 + 3600 }) }));
  server.on('GET /v1/me', () =>
    json(200, { user: { id: 'u1', email: 'ngozi@example.com', name: 'Ngozi Eze' } }),
  );
  server.on('GET /v1/me/practice/s1', () => json(200, runs.shift() ?? { state: 'RUNNING' }));
  const account = new Session({
    base: server.base,
    locale: () => 'en-GB',
    fetch: server.fetch,
    tokenStore: { get: async () => 'stored', set: async () => undefined, clear: async () => undefined },
  });
  const sent: unknown[] = [];
  const fetchSpy = vi.spyOn(globalThis, 'fetch').mockImplementation(async (input, init) => {
    sent.push({ url: String(input), body: init?.body ? JSON.parse(String(init.body)) : null });
    return new Response('{}', { status: 200, headers: { 'Content-Type': 'application/json' } });
  });
  render(
    <SessionProvider session={account}>
      <LocaleProvider languages={['en-GB']}>
        <RouterProvider initial="/complete">
          <FlowProvider initial={{ home: '/me/interviews', session, ...flow }}>
            <CompletePage />
            <Probe />
          </FlowProvider>
        </RouterProvider>
      </LocaleProvider>
    </SessionProvider>,
  );
  return { sent, fetchSpy };
}

const details = { name: 'Ngozi Eze', email: 'ngozi@example.com', phone: '' };
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the completion page', () => {
  it('thanks the candidate, sends a replaced rating with the trimmed comment, and finishes home', async () => {
    const r = setup({ details, result: { reason: 'completed', elapsedSec: 20, answered: 3 } });
    expect(screen.getByRole('heading', { name: "Thank you, Ngozi. You're all done." })).toBeInTheDocument();
    expect(
      screen.getByText(/sent to Harbour & Pine\. Their nominations committee reviews/),
    ).toHaveTextContent(
      'will contact you at ngozi@example.com. You can follow where it stands in My interviews.',
    );
    expect(screen.getByText('1 min')).toBeInTheDocument();
    expect(screen.getByText('3 given')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Finish' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Skip' })).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: '2 out of 5' }));
    fireEvent.click(screen.getByRole('button', { name: '4 out of 5' }));
    expect(screen.getByRole('button', { name: '4 out of 5' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('button', { name: '2 out of 5' })).toHaveAttribute('aria-pressed', 'false');
    fireEvent.change(screen.getByRole('textbox', { name: /Anything we could do better/ }), {
      target: { value: '  Clearer questions  ' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Send feedback and finish' }));
    for (let i = 0; i < 4; i++) await settle();
    expect(r.sent).toContainEqual({
      url: expect.stringMatching(/\/v1\/sessions\/s1\/complete$/),
      body: { rating: 4, feedback: 'Clearer questions' },
    });
    expect(screen.getByTestId('probe')).toHaveTextContent('/me/interviews reset');
  });

  it('finishes even when the feedback call fails', async () => {
    const r = setup({ details, result: { reason: 'left', elapsedSec: 300, answered: 1 } });
    r.fetchSpy.mockRejectedValue(new TypeError('offline'));
    expect(
      screen.getByRole('heading', { name: 'Thanks, Ngozi. Your interview has ended.' }),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '5 out of 5' }));
    fireEvent.click(screen.getByRole('button', { name: 'Send feedback and finish' }));
    for (let i = 0; i < 6; i++) await settle();
    expect(screen.getByTestId('probe')).toHaveTextContent('/me/interviews reset');
  });

  it('leaving before answering offers to start again with the interview kept', async () => {
    setup({
      details,
      interview: { code: 'K7QM-4D2P' },
      result: { reason: 'left', elapsedSec: 12, answered: 0 },
    });
    expect(
      screen.getByRole('heading', { name: 'Your interview ended before you answered' }),
    ).toBeInTheDocument();
    expect(screen.getByText(/nothing for Harbour & Pine to review yet/)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Start again' }));
    await settle();
    expect(screen.getByTestId('probe')).toHaveTextContent('/join/details reset');
  });

  it('an own practice run waits for its score and shows the change with a full stop', async () => {
    const scored = {
      state: 'SCORED',
      answered: 4,
      insights: {
        scoring: {
          overall: 6.75,
          summary: 'Clear answers.',
          strengths: ['Structure'],
          concerns: ['Depth', 'Pace'],
        },
        previousOverall: 6,
      },
    };
    setup(
      {
        practice: { roleId: 'r1', roleTitle: 'Support engineer', company: '', self: true },
        result: { reason: 'completed', elapsedSec: 600, answered: 4 },
      },
      [{ state: 'SCORING', answered: 4 }, scored],
    );
    await act(() => vi.advanceTimersByTimeAsync(600));
    expect(screen.getByText('Preparing your feedback')).toBeInTheDocument();
    expect(
      screen.getByText(/Your feedback report for Support engineer is being prepared/),
    ).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(screen.queryByText('Preparing your feedback')).toBeNull();
    expect(screen.getByText('6.8 / 10')).toBeInTheDocument();
    expect(screen.getByText('Up 0.8 from your last run')).toHaveClass('vl-complete-up');
    expect(screen.getByText('Structure')).toBeInTheDocument();
    expect(screen.getByText('Depth')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'See full insights' }));
    await settle();
    expect(screen.getByTestId('probe')).toHaveTextContent('/me/practice/s1 reset');
  });
});
